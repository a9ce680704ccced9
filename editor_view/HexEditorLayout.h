#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>

// The pure geometry of the hex editor view, in document coordinates (y grows
// downwards, layout row 0 is the header band, data row r starts at (r+1)·rowHeight).
// Everything is double or int64_t: a large document is far taller than an int
// pixel range.
namespace HexLayout {

// The largest double below 2^63; document sizes are capped at it.
inline constexpr double maximumRepresentableDocumentDimension = 9223372036854774784.0;

// double to int64_t without undefined behaviour: non-finite values go to the end
// their sign names, values beyond ±maximumRepresentableDocumentDimension saturate,
// anything else is truncated toward zero.
int64_t integerClamped(double x) noexcept;

// Data rows including the trailing row that holds the caret at the end position.
int64_t rowCount(int64_t byteCount, int64_t bytesPerRow) noexcept;

// o + d clamped to 0...byteCount; on overflow 0 for negative d, else byteCount.
int64_t clampedOffset(int64_t o, int64_t d, int64_t byteCount) noexcept;

struct RowRange {
    int64_t first = 0;
    int64_t last = -1; // inclusive; last < first means nothing to draw
};

} // namespace HexLayout

// Font-derived metrics and the column positions computed from them.
struct HexEditorLayout {
    double charWidth = 8;
    double rowHeight = 20;
    double offsetWidth = 92;
    double hexStart = 112;
    double asciiStart = 0;
    QSizeF desiredDocumentSize{0, 0};

    // Measured once from the font: advance of "W" and the font's line height.
    void setFontMetrics(double advanceOfW, double fontHeight) noexcept;
    // Columns and wanted size for this document and row width.
    void relayout(int64_t byteCount, int64_t bytesPerRow) noexcept;

    // The data rows that a dirty band minY...maxY touches (up to two rows below).
    HexLayout::RowRange rowsForBand(double minY, double maxY, int64_t byteCount,
                                    int64_t bytesPerRow) const noexcept;

    // The byte offset under a document point, clamped to 0...byteCount; the
    // caret (clamped) when the point or the metrics are not usable.
    int64_t offsetForPoint(QPointF p, int64_t byteCount, int64_t bytesPerRow,
                           int64_t caretOffset) const noexcept;
    // Whether a hex-area point lies on a cell's first digit.
    bool isOnHighDigit(double x) const noexcept;

    // The caret bar (1.4 wide) before the cell, or before its second digit.
    QRectF caretRect(int64_t caretOffset, int64_t bytesPerRow, bool asciiArea,
                     bool highNibble) const noexcept;

    double hexCellX(int64_t column) const noexcept { return hexStart + 3.0 * double(column) * charWidth; }
    double asciiCellX(int64_t column) const noexcept { return asciiStart + double(column) * charWidth; }
    double rowTop(int64_t row) const noexcept { return double(row + 1) * rowHeight; }

    // Vertical scrolling counts layout rows (the header band is row 0).
    int64_t fullyVisibleRows(double viewportHeight) const noexcept;
    int verticalScrollMaximum(int64_t byteCount, int64_t bytesPerRow, double viewportHeight) const noexcept;
    int horizontalScrollMaximum(double viewportWidth) const noexcept;
};
