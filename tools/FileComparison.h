#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// Compare With File: the document's bytes against a file read in chunks, offset
// by offset from 0 (nothing is aligned). Pure apart from the read; any thread.
namespace FileComparison {

struct Summary {
    int64_t currentCount = 0;
    int64_t otherCount = 0;
    // The first differing offset; the shorter size when only the sizes differ;
    // none when the two are identical.
    std::optional<int64_t> firstMismatch;
    // Differing offsets inside both, plus the size difference.
    int64_t mismatchCount = 0;

    bool operator==(const Summary&) const = default;
};

// The state carried through the read.
struct State {
    int64_t otherCount = 0;
    std::optional<int64_t> firstMismatch;
    int64_t mismatchCount = 0;
};

// Compares one chunk of the other file, starting at file offset `offset`;
// bytes beyond the document are not compared.
void compareChunk(State& state, std::span<const uint8_t> current, std::span<const uint8_t> chunk, int64_t offset);
// Adds the size difference.
Summary finish(const State& state, int64_t currentCount);

// Reads the other file with the stable read under the document limit and
// compares it; raises the read's errors.
Summary compareWithFile(std::span<const uint8_t> current, const std::filesystem::path& other);

// The alert's informative text ("Files are identical." / "Files are different." with the details).
QString summaryText(const Summary& summary, const QString& comparedName);

} // namespace FileComparison
