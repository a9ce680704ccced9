/*
 * Turns the replace text into bytes by the kind of the candidate found: integers and floating
 * values are parsed and written in that candidate's width and byte order, and other kinds go by
 * the request's mode. Throughout, no value means that the text cannot be used, while empty bytes
 * are a valid result that deletes the occurrence. Callers must keep the two apart.
 */
#include "search/ReplacementBytes.h"

#include "core/HexParser.h"
#include "core/TextScalars.h"
#include "search/SearchCandidates.h"
#include "search/SearchLimits.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Expects trimmed text. The parser answers with either an int64_t or a uint64_t, and each takes
// its own way to bytes.
std::optional<Bytes> integerReplacement(const QString& text, const CandidateKind::Integer& kind)
{
    if (TextScalars::exceedsScalarCount(text, SearchLimits::maxTextInputCharacters))
        return std::nullopt;
    const std::optional<ParsedSearchInteger> parsed = parseSearchInteger(text);
    if (!parsed)
        return std::nullopt;
    if (const auto* value = std::get_if<int64_t>(&*parsed)) {
        // The candidate's signedness first; a value only the other one holds
        // (200 in a signed byte) is written that way.
        if (auto bytes = integerBytes(*value, kind.width, kind.isSigned, kind.endianness))
            return bytes;
        // Reached only when the candidate's own signedness refused the value; none here makes the
        // whole replacement fail.
        return integerBytes(*value, kind.width, !kind.isSigned, kind.endianness);
    }
    // A uint64_t has no sign to choose, so only the width and byte order of the candidate count.
    return unsignedIntegerBytes(std::get<uint64_t>(*parsed), kind.width, kind.endianness);
}

std::optional<Bytes> floatingReplacement(const QString& text, const CandidateKind::Floating& kind)
{
    if (TextScalars::exceedsScalarCount(text, SearchLimits::maxTextInputCharacters))
        return std::nullopt;
    const std::optional<double> value = parseSearchDouble(text);
    if (!value)
        return std::nullopt;
    return floatBytes(*value, kind.width, kind.endianness);
}

std::optional<Bytes> rawReplacement(const SearchRequest& request)
{
    if (request.mode == SearchMode::hexValues) {
        const QString trimmed = request.replaceText.trimmed();
        // Decided before parsing, so blank hex input means deletion and does not depend on what
        // the parser makes of an empty string.
        if (trimmed.isEmpty())
            return Bytes{};
        return HexParser::parseHexBytes(trimmed, HexParser::editorMaxOutputBytes,
                                        HexParser::editorMaxInputCharacters);
    }
    // Text is taken as typed, spaces included.
    const QString& text = request.replaceText;
    if (text.isEmpty())
        return Bytes{};
    // Checked before encoding, so overlong text is refused without building its bytes.
    if (TextScalars::exceedsScalarCount(text, SearchLimits::maxTextInputCharacters))
        return std::nullopt;
    std::optional<Bytes> bytes = bytesForText(text, request.textEncoding);
    // The scalar count does not bound the bytes, since one scalar can take several: in UTF-8 "é"
    // is one scalar but two bytes.
    if (bytes && int64_t(bytes->size()) > SearchLimits::maxGeneratedInputBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<Bytes> replacementBytes(const SearchRequest& request, const SearchCandidateKind& kind)
{
    if (const auto* integer = std::get_if<CandidateKind::Integer>(&kind))
        return integerReplacement(request.replaceText.trimmed(), *integer);
    if (const auto* floating = std::get_if<CandidateKind::Floating>(&kind))
        return floatingReplacement(request.replaceText.trimmed(), *floating);
    // Gets the request untrimmed, because spaces count in text mode; the hex branch trims for
    // itself.
    return rawReplacement(request);
}
