#pragma once

#include "core/HexSelection.h"
#include "core/ByteBuffer.h"
#include "tools/JSONPatchPreset.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Applying a JSON patch preset to a document's bytes, as a pure computation:
// each rule replaces the leftmost non-overlapping occurrences of its find bytes
// in the previous rule's output, and carries the bookmarks, the caret and the
// selection across the edit. Nothing reaches the document before every rule
// has succeeded; a dry run computes the same and installs nothing.
namespace JSONPresetApplication {

struct RuleResult {
    // The new bytes; none when no occurrence differed from its replacement, in
    // which case the source itself is the result.
    std::optional<ByteBuffer> bytes;
    int64_t replacements = 0;
    std::vector<int64_t> bookmarks;
    int64_t caret = 0;
    HexSelection selection;
};

// One rule over `source`, with the bookmarks (sorted) in source offsets. The
// count after every single replacement must stay within maxCount. Raises 2103
// when the output would grow past maxCount or an offset leaves the int64 range.
RuleResult applyJSONPresetRule(std::span<const uint8_t> source, std::span<const uint8_t> find,
    std::span<const uint8_t> replacement, std::vector<int64_t> bookmarks, int64_t caret, HexSelection selection,
    int64_t maxCount);

struct RunResult {
    // The final bytes when some rule produced new ones (compare `changed`).
    std::optional<ByteBuffer> bytes;
    bool changed = false;
    std::vector<int64_t> bookmarks;
    int64_t caret = 0;
    HexSelection selection;
    QString report;
};

// Folds every rule of the preset over `source`. The growth allowance is what
// the document may gain beyond its present size; the selection is normalized
// to the source first. Any error aborts the whole run.
RunResult foldRules(const JSONPatchPreset& preset, std::span<const uint8_t> source, std::vector<int64_t> bookmarks, int64_t caret,
    HexSelection selection, int64_t growthAllowance);

// The growth allowance of a document of `count` bytes under the document limit,
// capped at the generated-input limit.
int64_t growthAllowance(int64_t count, int64_t documentLimit, int64_t generatedInputLimit) noexcept;

} // namespace JSONPresetApplication
