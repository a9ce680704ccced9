#pragma once

#include <QString>

#include <cstdint>
#include <span>

// Data Inspector Detail: the bytes at the caret read as integers of each width
// and as little-endian floats. Pure; any thread.
namespace DataInspector {

// The lines for the byte at `caret` and those after it (0 <= caret < size), no
// final line feed. Widths that do not fit before the end are left out.
QString dataInspectorReport(std::span<const uint8_t> bytes, int64_t caret);

// The shortest text that reads back as the same value: fixed notation from 1e-4
// up to the largest exactly representable integer (2^24 for Float32, 2^53 for
// Float64) with ".0" on integral values, scientific notation otherwise; "0.0" and
// "-0.0" for the zeros; "nan", "-nan", "inf", "-inf".
QString floatText(float value);
QString floatText(double value);

} // namespace DataInspector
