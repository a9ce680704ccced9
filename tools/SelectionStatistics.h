#pragma once

#include <QString>

#include <cstdint>
#include <span>

// Selection Statistics: what the bytes of a selection (or of the document) are
// made of. Pure; any thread.
namespace SelectionStatistics {

// Nine lines (scope, length, entropy, unique values, minimum, maximum, 00, FF and
// printable counts), no final line feed; "There are no bytes to analyze." for none.
QString selectionStatisticsReport(std::span<const uint8_t> bytes, const QString& scopeName);

} // namespace SelectionStatistics
