/*
 * Loads a find/replace preset from JSON and checks it completely before handing it out.
 * readJSONPatchPreset fetches the bytes, derives a fallback name from the path and passes both to
 * parseJSONPatchPreset, which decodes the hex text into byte vectors. A fault is thrown as a
 * QuorvaneError with its own message, so a caller gets either a whole preset or none.
 */
#include "tools/JSONPatchPreset.h"

#include "base/FileNames.h"
#include "core/HexParser.h"
#include "core/TextScalars.h"
#include "base/QuorvaneError.h"
#include "core/SecureFileAccess.h"
#include "base/ErrorCodes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace {

// Code points, so that a name of 512 emoji is as long as one of 512 letters; a
// lone surrogate counts as one.
bool tooLong(const QString& name)
{
    return TextScalars::exceedsScalarCount(name, JSONPatchPreset::maxNameCodePoints);
}

// The index is zero-based, unlike the number in a default rule name: the first rule is index 0
// here but "Rule 1" there.
QuorvaneError invalidRule(qsizetype index)
{
    return QuorvaneError::app(ErrorCode::presetRuleInvalid, u"Invalid rule at index "_s + QString::number(index) + u"."_s);
}

} // namespace

JSONPatchPreset parseJSONPatchPreset(const QByteArray& bytes, const QString& defaultName, int64_t maxFileBytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Must come before the object test: after a syntax error the document is null, and it would be
    // reported as not being an object.
    if (parseError.error != QJsonParseError::NoError)
        throw QuorvaneError::app(ErrorCode::presetInvalidJSON, parseError.errorString());
    if (!document.isObject())
        throw QuorvaneError::app(ErrorCode::presetNotObject, u"Preset must be a JSON object."_s);
    const QJsonObject top = document.object();

    JSONPatchPreset preset;
    // A missing key yields an undefined value, for which isString is false, so it takes the
    // default as a number would. The default is held to the same length limit.
    const QJsonValue name = top.value("name"_L1);
    preset.name = name.isString() ? name.toString() : defaultName;
    if (tooLong(preset.name))
        throw QuorvaneError::app(ErrorCode::presetNameTooLong, u"Preset name is too long to import safely."_s);

    const QJsonValue rulesValue = top.value("rules"_L1);
    if (!rulesValue.isArray())
        throw QuorvaneError::app(ErrorCode::presetMissingRules, u"Preset is missing rules array."_s);
    const QJsonArray rules = rulesValue.toArray();
    // Runs over the whole array before the count is tested, so an oversized array with one
    // non-object element is reported as missing rules, not as too many.
    for (const QJsonValue& rule : rules)
        if (!rule.isObject())
            throw QuorvaneError::app(ErrorCode::presetMissingRules, u"Preset is missing rules array."_s);
    if (rules.size() > JSONPatchPreset::maxRules)
        throw QuorvaneError::app(ErrorCode::presetTooManyRules, u"Preset contains too many rules to apply safely."_s);

    // Hex text of one rule: output up to the file's limit, input three characters a byte.
    int64_t maxInput = 0;
    // Two digits and a separator make three characters, so a limit of 4 bytes allows 12. A product
    // too large for int64_t becomes the largest value instead of wrapping to a small or negative
    // limit.
    if (__builtin_mul_overflow(maxFileBytes, int64_t(3), &maxInput))
        maxInput = INT64_MAX;
    preset.rules.reserve(size_t(rules.size()));
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QJsonObject object = rules.at(i).toObject();
        const QJsonValue find = object.value("find"_L1);
        const QJsonValue replace = object.value("replace"_L1);
        // isString, not toString: a number must not read as an empty replacement.
        if (!find.isString() || !replace.isString())
            throw invalidRule(i);
        JSONPatchPreset::Rule parsed;
        auto findBytes = HexParser::parseHexBytes(find.toString(), maxFileBytes, maxInput);
        if (!findBytes)
            throw invalidRule(i);
        parsed.find = std::move(*findBytes);
        const QString replaceText = replace.toString();
        // Blank text skips the hex parser and leaves parsed.replace empty, which means deletion;
        // other text that does not parse is an error.
        if (!replaceText.trimmed().isEmpty()) {
            auto replaceBytes = HexParser::parseHexBytes(replaceText, maxFileBytes, maxInput);
            if (!replaceBytes)
                throw invalidRule(i);
            parsed.replace = std::move(*replaceBytes);
        }
        const QJsonValue ruleName = object.value("name"_L1);
        parsed.name = ruleName.isString() ? ruleName.toString() : u"Rule "_s + QString::number(i + 1);
        if (tooLong(parsed.name))
            throw QuorvaneError::app(ErrorCode::presetRuleNameTooLong,
                u"Rule name at index "_s + QString::number(i) + u" is too long to import safely."_s);
        preset.rules.push_back(std::move(parsed));
    }
    return preset;
}

// Works on the native bytes of the name and decodes to QString last, so the extension is split off
// before any conversion.
QString defaultPresetName(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(FileNames::splitExtension(path.filename().native()).stem));
}

JSONPatchPreset readJSONPatchPreset(const std::filesystem::path& path, int64_t maxFileBytes)
{
    QByteArray bytes;
    try {
        bytes = SecureFileAccess::readData(path, maxFileBytes);
    } catch (const QuorvaneError& error) {
        // Only the size error is reworded for presets; the bare throw below passes the original
        // exception on unchanged.
        if (error.is(QuorvaneError::appDomain, ErrorCode::fileTooLarge))
            throw QuorvaneError::app(ErrorCode::presetFileTooLarge, u"Preset file is too large to import safely."_s);
        throw;
    }
    return parseJSONPatchPreset(bytes, defaultPresetName(path), maxFileBytes);
}
