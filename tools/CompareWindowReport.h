#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <span>

// The Compare window: the document against another file, offset by offset from 0,
// listing the first 300 differing bytes and counting all of them. The other file
// is read in chunks, never held whole. Pure apart from the read; any thread.
namespace CompareWindowReport {

inline constexpr int64_t maximumRows = 300;

// The state carried through the read: the text so far and the counts.
struct State {
    int64_t otherCount = 0;
    int64_t shown = 0;
    int64_t total = 0;
    QString lines;
};

// The state for an other file of `otherCount` bytes, with the heading lines.
State makeState(int64_t otherCount, int64_t currentCount, const QString& comparedName);
// Compares one chunk of the other file starting at file offset `offset`; bytes
// past the document's end are not compared (the size difference covers them).
void compareChunk(State& state, std::span<const uint8_t> current, std::span<const uint8_t> chunk, int64_t offset);
// The complete text, ending with a line feed.
QString finish(State state, int64_t currentCount);

// Reads `other` with the stable read under the document limit and builds the
// report; raises the read's errors.
QString compareWindowReport(std::span<const uint8_t> current, const std::filesystem::path& other,
                            const QString& comparedName);

} // namespace CompareWindowReport
