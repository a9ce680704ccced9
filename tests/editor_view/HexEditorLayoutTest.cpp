#include "editor_view/HexEditorLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr double kCap = HexLayout::maximumRepresentableDocumentDimension;

TEST(HexLayout, IntegerClampedNeverTraps)
{
    struct Case { double x; int64_t expected; };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {std::nan(""), kMax},
        {-std::nan(""), kMin},
        {INFINITY, kMax},
        {-INFINITY, kMin},
        {kCap, kMax}, // the cap itself saturates
        {-kCap, kMin},
        {std::nextafter(kCap, 0.0), int64_t(std::nextafter(kCap, 0.0))},
        {1e300, kMax},
        {-1e300, kMin},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexLayout::integerClamped(c.x), c.expected) << c.x;
}

TEST(HexLayout, RowCountKeepsATrailingRowForTheEndCaret)
{
    EXPECT_EQ(HexLayout::rowCount(0, 16), 1);
    EXPECT_EQ(HexLayout::rowCount(15, 16), 1);
    EXPECT_EQ(HexLayout::rowCount(16, 16), 2);
    EXPECT_EQ(HexLayout::rowCount(32, 16), 3);
    EXPECT_EQ(HexLayout::rowCount(int64_t(1) << 30, 8), (int64_t(1) << 27) + 1);
    EXPECT_EQ(HexLayout::rowCount(100, 0), 1);
}

TEST(HexLayout, ClampedOffsetSaturates)
{
    EXPECT_EQ(HexLayout::clampedOffset(5, -10, 20), 0);
    EXPECT_EQ(HexLayout::clampedOffset(5, 100, 20), 20);
    EXPECT_EQ(HexLayout::clampedOffset(5, 3, 20), 8);
    EXPECT_EQ(HexLayout::clampedOffset(kMax - 1, kMax, 20), 20);
    EXPECT_EQ(HexLayout::clampedOffset(-5, kMin, 20), 0);
}

HexEditorLayout measured(double cw, double fontHeight)
{
    HexEditorLayout layout;
    layout.setFontMetrics(cw, fontHeight);
    return layout;
}

TEST(HexEditorLayout, FontMetricsAreAtLeastOne)
{
    auto l = measured(7.5, 15);
    EXPECT_DOUBLE_EQ(l.charWidth, 7.5);
    EXPECT_DOUBLE_EQ(l.rowHeight, 22);
    EXPECT_DOUBLE_EQ(l.offsetWidth, 75);
    l = measured(std::nan(""), -20);
    EXPECT_DOUBLE_EQ(l.charWidth, 1);
    EXPECT_DOUBLE_EQ(l.rowHeight, 1);
    EXPECT_DOUBLE_EQ(l.offsetWidth, 10);
}

TEST(HexEditorLayout, ColumnsAndDesiredSize)
{
    auto l = measured(8, 13); // rh 20, offset column 80
    l.relayout(32, 16);
    EXPECT_DOUBLE_EQ(l.hexStart, 102);
    EXPECT_DOUBLE_EQ(l.asciiStart, 3 * 128 + 102 + 28);
    EXPECT_DOUBLE_EQ(l.desiredDocumentSize.width(), l.asciiStart + 128 + 24);
    EXPECT_DOUBLE_EQ(l.desiredDocumentSize.height(), 4 * 20); // 3 rows + header band
    l.relayout(0, 8);
    EXPECT_DOUBLE_EQ(l.desiredDocumentSize.height(), 2 * 20);
    EXPECT_DOUBLE_EQ(l.hexCellX(3), 102 + 3 * 3 * 8);
    EXPECT_DOUBLE_EQ(l.asciiCellX(3), l.asciiStart + 24);

    // Beyond what a double can count, the size stops at the cap.
    auto huge = measured(1e300, 1e300);
    huge.relayout(kMax, 8);
    EXPECT_EQ(huge.desiredDocumentSize.width(), kCap);
    EXPECT_EQ(huge.desiredDocumentSize.height(), kCap);
}

TEST(HexEditorLayout, RowsForBand)
{
    auto l = measured(8, 13); // rh 20
    struct Case { double minY, maxY; int64_t count; int64_t first, last; };
    const Case cases[] = {
        {0, 100, 1000, 0, 6},          // header band: first data row is 0; two below the row under maxY
        {45, 45, 1000, 1, 3},
        {0, 100, 20, 0, 1},            // stops at the last row
        {0, 0, 0, 0, 0},               // empty document: the one empty row
        {1e300, 2e300, 1000, kMax - 1, 62}, // far below the document: nothing to draw
        {-50, -10, 1000, 0, 1},
    };
    for (const auto& c : cases) {
        const auto r = l.rowsForBand(c.minY, c.maxY, c.count, 16);
        EXPECT_EQ(r.first, c.first) << c.minY;
        EXPECT_EQ(r.last, c.last) << c.minY << " " << c.maxY;
    }
    const auto none = l.rowsForBand(std::nan(""), 10, 1000, 16);
    EXPECT_LT(none.last, none.first);
    l.rowHeight = 0;
    const auto zero = l.rowsForBand(0, 10, 1000, 16);
    EXPECT_LT(zero.last, zero.first);
}

TEST(HexEditorLayout, OffsetForPoint)
{
    auto l = measured(8, 13); // rh 20, hexStart 102, asciiStart 514 at 16 per row
    l.relayout(100, 16);
    const double rowY = 2 * 20 + 5; // data row 1
    struct Case { double x, y; int64_t expected; };
    const Case cases[] = {
        {l.hexCellX(3) + 1, rowY, 19},
        {l.hexCellX(3) + 12, rowY, 19},      // second digit: same byte
        {5, rowY, 16},                       // offset column: the row's first byte
        {l.asciiStart - 3, rowY, 31},        // gap before ASCII: the row's last byte
        {l.asciiCellX(5) + 2, rowY, 21},
        {l.asciiCellX(500), rowY, 31},       // past the ASCII column
        {l.hexCellX(2), 3, 2},               // header band counts as the first data row
        {l.hexCellX(2), 1e6, 100},           // below the data: the end position
        {l.hexCellX(2), -1e6, 2},
        {std::nan(""), rowY, 7},             // unusable point: the caret
        {1e300, 1e300, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(l.offsetForPoint({c.x, c.y}, 100, 16, 7), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(l.offsetForPoint({std::nan(""), 0}, 100, 16, 500), 100); // the caret, clamped

    EXPECT_TRUE(l.isOnHighDigit(l.hexCellX(3) + 7.9));
    EXPECT_FALSE(l.isOnHighDigit(l.hexCellX(3) + 8.1));
    EXPECT_FALSE(l.isOnHighDigit(l.hexCellX(3) + 23.9)); // the blank after the cell
}

TEST(HexEditorLayout, CaretRect)
{
    auto l = measured(8, 13);
    l.relayout(32, 16);
    EXPECT_EQ(l.caretRect(17, 16, false, true), QRectF(l.hexCellX(1), 2 * 20 + 3, 1.4, 14));
    EXPECT_EQ(l.caretRect(17, 16, false, false), QRectF(l.hexCellX(1) + 8, 2 * 20 + 3, 1.4, 14));
    EXPECT_EQ(l.caretRect(17, 16, true, false), QRectF(l.asciiCellX(1), 2 * 20 + 3, 1.4, 14));
    // At the end of a full row the caret stands in the first column of the empty last row.
    EXPECT_EQ(l.caretRect(32, 16, false, true).topLeft(), QPointF(l.hexCellX(0), 3 * 20 + 3));
}

TEST(HexEditorLayout, ScrollRangesCountRows)
{
    auto l = measured(8, 13); // rh 20
    l.relayout(int64_t(1) << 30, 8);
    // 2^27 + 1 data rows plus the header band, 30 rows visible.
    EXPECT_EQ(l.verticalScrollMaximum(int64_t(1) << 30, 8, 610), (int64_t(1) << 27) + 2 - 30);
    EXPECT_EQ(l.verticalScrollMaximum(10, 8, 610), 0);
    EXPECT_EQ(l.verticalScrollMaximum(kMax, 8, 610), INT_MAX);
    EXPECT_EQ(l.horizontalScrollMaximum(1e9), 0);
    EXPECT_EQ(l.horizontalScrollMaximum(l.desiredDocumentSize.width() - 10.5), 11);
}

} // namespace
