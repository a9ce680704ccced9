#pragma once

#include "core/ExportTextBuffer.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Compares the document's bytes with another file at equal offsets and
// reports every offset whose bytes differ, including the offsets only one of
// them has. The other file is streamed through the stable read, so it is
// never held whole and a change to it while it is read fails the export.
namespace DifferenceReportExporter {

inline constexpr std::string_view title = "Quorvane Pro Difference Report";
inline constexpr std::string_view columnHeading = "Offset      Current  Compared";

// The compared file's name as it may appear on its report line: control
// characters become \n, \r, \t or \xNN and invalid UTF-8 becomes U+FFFD (one
// per maximal invalid sequence), so that a name cannot forge report lines.
std::string escapedName(std::string_view nameBytes);

// The streaming report: begin() with the compared file's size, the file's
// chunks in order, then end(). Text goes to the sink as it is produced.
class Report {
public:
    Report(std::span<const uint8_t> current, std::string_view comparedName, ExportTextSink sink);

    // The seven header lines.
    void begin(int64_t comparedSize);
    // Rows for the differing offsets of one chunk starting at `offset`.
    void processChunk(std::span<const uint8_t> chunk, int64_t offset);
    // Rows for the document's tail past the compared file, the total, and
    // everything still buffered.
    void end();

    int64_t differences() const noexcept { return differences_; }

private:
    void appendLine(std::string_view line);
    void putRow(int64_t offset, int current, int compared);

    std::span<const uint8_t> current_;
    std::string comparedName_;
    ExportTextBuffer buffer_;
    int64_t comparedSize_ = 0;
    int64_t differences_ = 0;
};

// Creates the writer first (a destination that is the compared file gives
// 1206 before anything is read), streams the compared file under the
// in-memory document limit, and installs the complete report.
void write(std::span<const uint8_t> current, const std::filesystem::path& comparedFile,
    std::string_view comparedName, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths);

} // namespace DifferenceReportExporter
