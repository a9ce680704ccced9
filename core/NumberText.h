#pragma once

#include <QString>

// Numbers in reports read the same on every machine: C printf semantics in the C locale, whatever
// locale the application runs in (exact ties round to even, as the C library does).
namespace NumberText {

// "%*.*f": `decimals` digits after the point, right-justified to at least `width` characters.
QString fixed(double value, int decimals, int width = 0);

} // namespace NumberText
