// The JSON preset reader over arbitrary bytes, and a preset's rules folded over
// a small document: every accepted preset keeps the reader's limits, and every
// failure is a QuorvaneError.
#include "base/QuorvaneError.h"
#include "tools/JSONPatchPreset.h"
#include "tools/JSONPresetApplication.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray json(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Odd first bytes put the input's pieces (split at '|') into a preset's
    // string fields, so the rule checks are reached without a seed corpus.
    if (data[0] & 1) {
        QList<QByteArray> pieces = json.split('|');
        for (QByteArray& piece : pieces)
            piece.replace('"', '\'').replace('\\', '/');
        while (pieces.size() < 4)
            pieces.append(QByteArray("01"));
        json = "{\"name\": \"" + pieces[0] + "\", \"rules\": [{\"find\": \"" + pieces[1] + "\", \"replace\": \""
            + pieces[2] + "\"}, {\"name\": \"" + pieces[3] + "\", \"find\": \"" + pieces.value(4, "02")
            + "\", \"replace\": \"" + pieces.value(5, "") + "\"}]}";
    }
    JSONPatchPreset preset;
    try {
        preset = parseJSONPatchPreset(json, QStringLiteral("Default"), 4096);
    } catch (const QuorvaneError&) {
        return 0;
    }
    if (preset.rules.size() > 512 || preset.name.toUcs4().size() > 512)
        std::abort();
    for (const auto& rule : preset.rules)
        if (rule.find.empty() || rule.find.size() > 4096 || rule.replace.size() > 4096
            || rule.name.toUcs4().size() > 512)
            std::abort();
    const std::vector<uint8_t> document(json.begin(), json.begin() + std::min<qsizetype>(json.size(), 256));
    try {
        const auto run = JSONPresetApplication::foldRules(preset, document, {0, 4, 64}, data[0], {1, data[0]}, data[0]);
        const int64_t count = run.bytes ? int64_t(run.bytes->size()) : int64_t(document.size());
        if (count > int64_t(document.size()) + data[0] || run.selection.start + run.selection.length > count)
            std::abort();
    } catch (const QuorvaneError& error) {
        if (error.code() != 2103)
            std::abort();
    }
    return 0;
}
