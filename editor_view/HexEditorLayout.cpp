/*
 * Turns font metrics, document length and row width into the positions that painting, hit testing
 * and scrolling use, and maps points back to byte offsets. setFontMetrics comes first, then
 * relayout whenever the length or row width changes, since the column starts build on the measured
 * widths. Row numbers pass through integerClamped and overflow checks, so huge coordinates end in
 * a clamped result.
 */
#include "editor_view/HexEditorLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace HexLayout {

int64_t integerClamped(double x) noexcept
{
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    // Compare before casting: an out-of-range double cast to int64_t is undefined.
    if (!std::isfinite(x))
        return std::signbit(x) ? lowest : highest;
    if (x <= -maximumRepresentableDocumentDimension)
        return lowest;
    if (x >= maximumRepresentableDocumentDimension)
        return highest;
    return static_cast<int64_t>(x);
}

int64_t rowCount(int64_t byteCount, int64_t bytesPerRow) noexcept
{
    // The + 1 gives the end position its own row when the last one is full: at 16 per row, 15
    // bytes make 1 row, 16 make 2, and an empty document has 1.
    if (bytesPerRow < 1)
        return 1;
    return std::max<int64_t>(byteCount, 0) / bytesPerRow + 1;
}

int64_t clampedOffset(int64_t o, int64_t d, int64_t byteCount) noexcept
{
    int64_t sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of d tells which end
    // was passed.
    if (__builtin_add_overflow(o, d, &sum))
        return d < 0 ? 0 : byteCount;
    return std::clamp<int64_t>(sum, 0, std::max<int64_t>(byteCount, 0));
}

} // namespace HexLayout

namespace {

double cappedDimension(double v) noexcept
{
    if (!std::isfinite(v) || v > HexLayout::maximumRepresentableDocumentDimension)
        return HexLayout::maximumRepresentableDocumentDimension;
    return v;
}

int saturatedInt(int64_t v) noexcept
{
    return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX));
}

} // namespace

void HexEditorLayout::setFontMetrics(double advanceOfW, double fontHeight) noexcept
{
    // !(x >= 1) also catches NaN.
    charWidth = advanceOfW >= 1 ? advanceOfW : 1;
    const double h = fontHeight + 7;
    rowHeight = h >= 1 ? h : 1;
    offsetWidth = charWidth * 10;
}

void HexEditorLayout::relayout(int64_t byteCount, int64_t bytesPerRow) noexcept
{
    hexStart = offsetWidth + 22;
    const double w = double(bytesPerRow) * charWidth;
    // A byte takes three character widths in the hex area and one in the ASCII area. With
    // charWidth 8 and 16 bytes per row, hexStart is 102, w 128, asciiStart 514 and the width 666.
    asciiStart = 3 * w + hexStart + 28;
    const double width = asciiStart + w + 24;
    const double rows = double(std::max<int64_t>(HexLayout::rowCount(byteCount, bytesPerRow), 1));
    const double height = (rows + 1) * rowHeight;
    desiredDocumentSize = QSizeF(cappedDimension(width), cappedDimension(height));
}

HexLayout::RowRange HexEditorLayout::rowsForBand(double minY, double maxY, int64_t byteCount,
                                                 int64_t bytesPerRow) const noexcept
{
    using HexLayout::integerClamped;
    if (!std::isfinite(rowHeight) || !(rowHeight > 0) || !std::isfinite(minY) || !std::isfinite(maxY))
        return {};
    const int64_t lastRow = HexLayout::rowCount(byteCount, bytesPerRow) - 1;
    // The quotient is a layout row; less 1 it is the data row. With rowHeight 20 the band 45...95
    // gives first 1 and last 5, cut to lastRow. A band below the document ends with first > last,
    // so nothing is drawn.
    const int64_t first = std::max<int64_t>(integerClamped(minY / rowHeight), 1) - 1;
    const int64_t below = std::max<int64_t>(integerClamped(maxY / rowHeight), 0);
    int64_t last = 0;
    if (__builtin_add_overflow(below, 1, &last))
        last = lastRow;
    return {first, std::min(last, lastRow)};
}

int64_t HexEditorLayout::offsetForPoint(QPointF p, int64_t byteCount, int64_t bytesPerRow,
                                        int64_t caretOffset) const noexcept
{
    using HexLayout::integerClamped;
    const int64_t count = std::max<int64_t>(byteCount, 0);
    const bool usableMetrics = std::isfinite(charWidth) && charWidth > 0 && std::isfinite(rowHeight) && rowHeight > 0;
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !usableMetrics || bytesPerRow < 1)
        return std::clamp<int64_t>(caretOffset, 0, count);

    // The header band counts as the first data row.
    const int64_t row = std::max<int64_t>(integerClamped(p.y() / rowHeight), 1);
    // Left of the hex area the value is negative and becomes column 0; in the gap before the ASCII
    // area it is cut to the last column. With hexStart 102, charWidth 8, rowHeight 20 and 16 bytes
    // per row, the point (130, 45) gives row 2, column 1, offset 17.
    const double columnValue = p.x() >= asciiStart ? (p.x() - asciiStart) / charWidth
                                                   : (p.x() - hexStart) / (3 * charWidth);
    int64_t column = std::isfinite(columnValue) ? integerClamped(columnValue) : 0;
    column = std::clamp<int64_t>(column, 0, bytesPerRow - 1);

    int64_t offset = 0;
    if (__builtin_mul_overflow(row - 1, bytesPerRow, &offset) || __builtin_add_overflow(offset, column, &offset))
        offset = std::numeric_limits<int64_t>::max();
    return std::clamp<int64_t>(offset, 0, count);
}

bool HexEditorLayout::isOnHighDigit(double x) const noexcept
{
    // A cell is two digits and a blank, and the blank counts as the second digit. Left of hexStart
    // the remainder is negative and the answer true, so callers check x first.
    return std::fmod(x - hexStart, 3 * charWidth) < charWidth;
}

QRectF HexEditorLayout::caretRect(int64_t caretOffset, int64_t bytesPerRow, bool asciiArea,
                                  bool highNibble) const noexcept
{
    if (bytesPerRow < 1)
        return {};
    const int64_t row = caretOffset / bytesPerRow;
    const int64_t column = caretOffset % bytesPerRow;
    const double y = double(row + 1) * rowHeight + 3;
    double x = asciiArea ? asciiCellX(column) : hexCellX(column);
    if (!asciiArea && !highNibble)
        x += charWidth;
    return QRectF(x, y, 1.4, std::max(rowHeight - 6, 1.0));
}

int64_t HexEditorLayout::fullyVisibleRows(double viewportHeight) const noexcept
{
    if (!(rowHeight > 0) || !(viewportHeight > 0))
        return 0;
    return std::max<int64_t>(HexLayout::integerClamped(std::floor(viewportHeight / rowHeight)), 0);
}

int HexEditorLayout::verticalScrollMaximum(int64_t byteCount, int64_t bytesPerRow,
                                           double viewportHeight) const noexcept
{
    // Layout rows: the header band plus the data rows.
    const int64_t layoutRows = HexLayout::rowCount(byteCount, bytesPerRow) + 1;
    // 100 bytes at 16 per row make 8 layout rows; with 5 fully visible the maximum is 3, which
    // puts the last row at the bottom. A document that fits gives 0.
    return saturatedInt(layoutRows - fullyVisibleRows(viewportHeight));
}

int HexEditorLayout::horizontalScrollMaximum(double viewportWidth) const noexcept
{
    const double excess = std::ceil(desiredDocumentSize.width() - viewportWidth);
    if (!(excess > 0))
        return 0;
    return saturatedInt(HexLayout::integerClamped(excess));
}
