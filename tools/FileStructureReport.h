#pragma once

#include <QString>

#include <cstdint>
#include <span>

// File Structure Detector: the formats whose signatures the document starts with,
// and an ACPI table or FACS header found there. Pure; any thread.
namespace FileStructureReport {

// "Detected structures:" and one "- …" line per match (several may match), or
// "- Unknown / raw binary"; no final line feed.
QString fileStructureReport(std::span<const uint8_t> bytes);

} // namespace FileStructureReport
