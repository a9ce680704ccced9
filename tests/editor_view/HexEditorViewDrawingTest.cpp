/*
 * Compares the view's layout and scroll ranges with values computed by hand, and its painting with
 * pixels sampled from an image of the viewport. Sample positions come from the view's own layout
 * in document coordinates and are converted to viewport coordinates, so they stay right when the
 * view is scrolled. The caret bar serves as the marker in most drawing tests: it is yellow only
 * while the view has focus and can be edited.
 */
#include "ViewHarness.h"

#include <QImage>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Bytes = std::vector<uint8_t>;

// Any part that the view leaves unpainted stays magenta and so cannot pass for a painted colour.
QImage rendered(HexEditorView* view)
{
    QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    view->viewport()->render(&image);
    return image;
}

// The colour in the middle of the caret bar as painted.
QColor caretPixel(const ViewHarness& h, const QImage& image)
{
    const QRectF caret = h.view->hexLayout().caretRect(h.view->caretOffset(), h.view->bytesPerRow(),
                                                    h.view->editingArea() == HexEditorView::EditingArea::Ascii,
                                                    h.view->editingHighNibble());
    const QPointF p = h.view->viewportPointForDocumentPoint(caret.center());
    // Floor keeps a point just outside the image outside: -0.5 becomes -1, while a plain cast
    // would give 0 and read the edge pixel.
    return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
}

// Compared for exact equality, so a blended or partly covered pixel does not count as the caret.
const QColor yellow(0xFF, 0xD6, 0x0A);

std::shared_ptr<HexStorage> largeStorage(int64_t size)
{
    // Untouched document-sized memory: only the painted rows are ever read.
    ByteBuffer bytes;
    bytes.resize(size_t(size));
    return std::make_shared<HexStorage>(std::move(bytes));
}

TEST(HexEditorViewLayout, MetricsAtEachRowWidth)
{
    ViewHarness h(Bytes(1000, 0));
    HexEditorView* v = h.view;
    EXPECT_GE(v->charWidth(), 1);
    EXPECT_DOUBLE_EQ(v->offsetWidth(), 10 * v->charWidth());
    for (int64_t bpr : {8, 16, 32}) {
        SCOPED_TRACE(bpr);
        v->setBytesPerRow(bpr);
        const double w = double(bpr) * v->charWidth();
        EXPECT_DOUBLE_EQ(v->hexStart(), v->offsetWidth() + 22);
        EXPECT_DOUBLE_EQ(v->asciiStart(), 3 * w + v->hexStart() + 28);
        EXPECT_DOUBLE_EQ(v->desiredDocumentSize().width(), v->asciiStart() + w + 24);
        // The division gives the full rows and the 1 adds the row that holds the remainder or just
        // the end caret. For 1000 bytes that is 126 rows at 8, 63 at 16 and 32 at 32 bytes per
        // row. The header band adds one more row to the height below.
        const int64_t rows = 1000 / bpr + 1;
        EXPECT_DOUBLE_EQ(v->desiredDocumentSize().height(), double(rows + 1) * v->rowHeight());
        const int64_t visible = int64_t(std::floor(v->viewport()->height() / v->rowHeight()));
        // The vertical bar counts rows, not pixels, and only rows that fit completely count as
        // visible.
        EXPECT_EQ(v->verticalScrollBar()->maximum(), std::max<int64_t>(0, rows + 1 - visible));
        EXPECT_EQ(v->verticalScrollBar()->pageStep(), visible);
        // The horizontal bar counts pixels. Rounding up keeps the last fraction of a pixel
        // reachable.
        EXPECT_EQ(v->horizontalScrollBar()->maximum(),
                  std::max(0, int(std::ceil(v->desiredDocumentSize().width() - v->viewport()->width()))));
    }
    // A new row width keeps the first visible row (clamped to the new range).
    v->setBytesPerRow(8);
    v->verticalScrollBar()->setValue(60);
    // Doubling the row width roughly halves the row count, so row 60 may lie past the new maximum,
    // which is why the expected value takes the smaller of the two.
    v->setBytesPerRow(16);
    EXPECT_EQ(v->firstVisibleRow(), std::min(60, v->verticalScrollBar()->maximum()));

    // An edit that changes the byte count re-lays out.
    const double before = v->desiredDocumentSize().height();
    v->setCaretOffset(0);
    v->setSelection({0, 500});
    // Removes 500 of 1000 bytes, which at 16 per row takes the data rows from 63 to 32.
    v->deleteSelectionOrByte(false);
    EXPECT_LT(v->desiredDocumentSize().height(), before);
}

TEST(HexEditorViewLayout, CaretScrollsByWholeRowsThroughAGibibyte)
{
    ViewHarness h;
    const int64_t size = int64_t(1) << 30;
    h.view->setStorage(largeStorage(size));
    h.view->setBytesPerRow(8); // 2^27 rows: billions of pixels
    QScrollBar* vertical = h.view->verticalScrollBar();
    const int64_t visible = int64_t(std::floor(h.view->viewport()->height() / h.view->rowHeight()));
    // size / 8 full rows, one trailing row for the end caret and one for the header band.
    EXPECT_EQ(vertical->maximum(), (size / 8 + 2) - visible);

    h.view->setCaretOffset(size);
    // The smallest first row that shows the caret's row (layout row size/8 + 1).
    const double caretBottom = double(size / 8 + 1) * h.view->rowHeight() + 3 + (h.view->rowHeight() - 6) + 2;
    // Looks for the smallest whole row that, placed on top, still leaves the caret's bottom inside
    // the viewport, hence the rounding up. The bottom is the row's top plus a 3 pixel inset, the
    // bar's height of rowHeight - 6 and a margin of 2.
    const auto expectedFirst = int64_t(std::ceil((caretBottom - h.view->viewport()->height()) / h.view->rowHeight()));
    EXPECT_EQ(h.view->firstVisibleRow(), std::min<int64_t>(expectedFirst, vertical->maximum()));
    // The pixel position no longer fits in an int, so a scroll bar counting pixels could not reach
    // this row.
    EXPECT_GT(double(h.view->firstVisibleRow()) * h.view->rowHeight(), double(INT_MAX));

    const QImage end = rendered(h.view);
    EXPECT_EQ(caretPixel(h, end), yellow);

    // Back to the start scrolls only until the first data row is on top.
    h.view->setCaretOffset(0);
    // Row 0 is the header band, so the first data row is row 1.
    EXPECT_EQ(h.view->firstVisibleRow(), 1);
    EXPECT_EQ(caretPixel(h, rendered(h.view)), yellow);
}

TEST(HexEditorViewDrawing, PaintsTheEndOfALargeDocument)
{
    ViewHarness h;
    h.view->setStorage(largeStorage(int64_t(64) << 20));
    for (int64_t bpr : {8, 16, 32}) {
        h.view->setBytesPerRow(bpr);
        // Starts 100 bytes before the end and is 1000 long, so 900 of its positions have no byte
        // behind them.
        h.view->setSelection({(int64_t(64) << 20) - 100, 1000}); // reaches past the end
        h.view->setCaretOffset(h.storage->count());
        // The large storage was given to the view directly, so the end position is taken from
        // there. This later assignment decides where the caret is painted.
        h.view->setCaretOffset(h.view->storage()->count());
        const QImage image = rendered(h.view);
        EXPECT_EQ(caretPixel(h, image), yellow) << bpr;
        h.view->horizontalScrollBar()->setValue(h.view->horizontalScrollBar()->maximum());
        // The image is not examined: the call only has to get through painting at the far right.
        rendered(h.view);
    }
}

TEST(HexEditorViewDrawing, CaretOnlyWhileFocusedAndEditable)
{
    ViewHarness h(Bytes(40, 0x41));
    // Gives the focus somewhere to go within the same window.
    auto* other = new QLineEdit(&h.window);
    other->show();
    h.view->setCaretOffset(17);
    EXPECT_EQ(caretPixel(h, rendered(h.view)), yellow);

    // The second digit moves the bar one character on.
    h.click(h.hexDigitPoint(17, true));
    // Offset 17 at 16 bytes per row is column 1 of data row 1. The low digit starts one character
    // to the right of its cell.
    const QRectF low = h.view->hexLayout().caretRect(17, 16, false, false);
    EXPECT_DOUBLE_EQ(low.left(), h.view->hexLayout().hexCellX(1) + h.view->charWidth());
    EXPECT_EQ(caretPixel(h, rendered(h.view)), yellow);

    // Focus stays with the view here, so disabling alone must hide the caret.
    h.view->setEditingEnabled(false);
    EXPECT_NE(caretPixel(h, rendered(h.view)), yellow);
    h.view->setEditingEnabled(true);
    other->setFocus();
    EXPECT_NE(caretPixel(h, rendered(h.view)), yellow);
    h.view->setFocus();
    EXPECT_EQ(caretPixel(h, rendered(h.view)), yellow);
}

TEST(HexEditorViewDrawing, SelectionAndStripes)
{
    ViewHarness h(Bytes(64, 0));
    const auto& l = h.view->hexLayout();
    auto sample = [&](const QImage& image, double x, double y) {
        const QPointF p = h.view->viewportPointForDocumentPoint({x, y});
        return image.pixelColor(int(p.x()), int(p.y()));
    };
    // Puts the caret in data row 2, away from the pixels sampled for the highlight in row 1.
    h.view->setCaretOffset(40);
    // Start 17 and length 2 cover columns 1 and 2 of data row 1, so columns 0 and 3 serve as the
    // unselected neighbours.
    h.view->setSelection({17, 2});
    const QImage image = rendered(h.view);
    const double row1 = l.rowTop(1) + l.rowHeight / 2;
    // Left of the digits, inside the highlight's margin: selected bytes 17 and 18 only.
    const QColor selected = sample(image, l.hexCellX(1) - 1, row1);
    EXPECT_EQ(sample(image, l.hexCellX(2) - 1, row1), selected);
    EXPECT_NE(sample(image, l.hexCellX(0) - 1, row1), selected);
    EXPECT_NE(sample(image, l.hexCellX(3) - 1, row1), selected);
    EXPECT_EQ(sample(image, l.asciiCellX(1) - 0.5, row1), selected);

    // Even data rows carry the stripe.
    const QColor row0 = sample(image, 4, l.rowTop(0) + 1);
    const QColor row2 = sample(image, 4, l.rowTop(2) + 1);
    // 64 bytes fill data rows 0 to 3, so each of the sampled rows holds data.
    const QColor row3 = sample(image, 4, l.rowTop(3) + 1);
    EXPECT_EQ(row0, row2);
    EXPECT_NE(row2, row3);
    // The stripe has to be the lighter of the two backgrounds, not merely a different one.
    EXPECT_GT(row2.lightnessF(), row3.lightnessF());
}

TEST(HexEditorViewDrawing, EmptyDocumentHasOneRowAndTheEndCaret)
{
    ViewHarness h;
    // The header band plus the single empty row.
    EXPECT_DOUBLE_EQ(h.view->desiredDocumentSize().height(), 2 * h.view->rowHeight());
    EXPECT_EQ(caretPixel(h, rendered(h.view)), yellow);
    EXPECT_EQ(h.view->objectName(), QStringLiteral("hexEditorView"));
}

} // namespace
