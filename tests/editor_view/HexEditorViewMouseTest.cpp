/*
 * Sends mouse events to the viewport of a shown hex view and checks the caret, the selection and
 * the delegate's log. Each test builds its own ViewHarness, which turns byte offsets into viewport
 * points through the view's own layout, so no state carries over between tests. The log
 * accumulates, so tests that compare it clear it just before the action they measure.
 */
#include "KeySequence.h"
#include "ViewHarness.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Area = HexEditorView::EditingArea;

TEST(HexEditorViewMouse, ClickTable)
{
    ViewHarness h(Bytes(100, 0)); // 16 per row: rows 0...6
    const auto& l = h.view->hexLayout();
    const double row1 = h.rowMiddle(16);
    // The gap takes the digit rule of the cell pattern continued past the last cell.
    const bool gapHigh = l.isOnHighDigit(h.view->documentPointForViewportPoint(h.viewportPoint({l.asciiStart - 3, row1})).x());
    struct Case {
        const char* name;
        QPoint point;
        int64_t caret;
        Area area;
        bool high;
        // True when the caret sits on a low digit whose high digit was not typed first, so typing
        // there must announce its own edit.
        bool pending;
    };
    const Case cases[] = {
        {"first digit", h.hexDigitPoint(19), 19, Area::Hex, true, false},
        {"second digit", h.hexDigitPoint(19, true), 19, Area::Hex, false, true},
        {"blank after a cell", h.viewportPoint({l.hexCellX(3) + 2.5 * l.charWidth, row1}), 19, Area::Hex, false, true},
        {"ascii cell", h.asciiPoint(21), 21, Area::Ascii, true, false},
        {"offset column", h.viewportPoint({5, row1}), 16, Area::Hex, true, false},
        {"gap before ascii", h.viewportPoint({l.asciiStart - 3, row1}), 31, Area::Hex, gapHigh, !gapHigh},
        {"header band", h.viewportPoint({l.hexCellX(2) + 1, l.rowHeight / 2}), 2, Area::Hex, true, false},
        {"below the data", h.viewportPoint({l.hexCellX(2) + 1, l.rowTop(9)}), 100, Area::Hex, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects 50, so every click has to move the caret; the clear that follows drops
        // whatever this call logged.
        h.view->setCaretOffset(50);
        h.delegate.clear();
        h.click(c.point);
        EXPECT_EQ(h.view->caretOffset(), c.caret);
        EXPECT_EQ(h.view->editingArea(), c.area);
        EXPECT_EQ(h.view->editingHighNibble(), c.high);
        EXPECT_EQ(h.view->pendingLowNibbleEditAnnouncement(), c.pending);
        EXPECT_EQ(h.view->selection(), (HexSelection{c.caret, 0}));
        EXPECT_EQ(h.delegate.log(), "S");
    }
    EXPECT_EQ(h.interaction.beeps, 0);
}

TEST(HexEditorViewMouse, DragSelectsInclusively)
{
    ViewHarness h(Bytes(20, 0));
    h.press(h.hexDigitPoint(10));
    h.dragTo(h.hexDigitPoint(4));
    EXPECT_EQ(h.view->caretOffset(), 4);
    // Both the pressed byte and the byte under the pointer count: 4 through 10 is 7 bytes.
    EXPECT_EQ(h.view->selection(), (HexSelection{4, 7}));
    // Dragging past the end reaches the end position, which adds no byte.
    h.dragTo(h.viewportPoint({h.view->hexStart(), h.view->hexLayout().rowTop(5)}));
    EXPECT_EQ(h.view->caretOffset(), 20);
    // The anchor stays at 10 when the drag changes direction, leaving bytes 10 through 19.
    EXPECT_EQ(h.view->selection(), (HexSelection{10, 10}));
    h.dragTo(h.hexDigitPoint(12));
    h.release(h.hexDigitPoint(12));
    // Shift-arrows extend from the drag's start.
    typeKeys(h, "{SR}");
    EXPECT_EQ(h.view->caretOffset(), 13);
    // The drag left bytes 10 through 12 selected, and the key adds byte 13, making 4.
    EXPECT_EQ(h.view->selection(), (HexSelection{10, 4}));

    // After the release a move does nothing.
    h.dragTo(h.hexDigitPoint(2));
    // dragTo reports the left button as held even now, so the view can't rely on the event's
    // buttons to know that a drag is on.
    EXPECT_EQ(h.view->caretOffset(), 13);
}

TEST(HexEditorViewMouse, NothingWhileEditingIsDisabled)
{
    ViewHarness h(Bytes(20, 0));
    h.press(h.hexDigitPoint(10));
    h.view->setEditingEnabled(false);
    h.delegate.clear();
    h.dragTo(h.hexDigitPoint(14));
    h.release(h.hexDigitPoint(14)); // still ends the drag
    h.click(h.hexDigitPoint(3));
    EXPECT_EQ(h.view->caretOffset(), 10);
    EXPECT_EQ(h.delegate.log(), "");
    EXPECT_EQ(h.interaction.beeps, 0);
    h.view->setEditingEnabled(true);
    // The release sent while editing was disabled must have ended the drag, or this move would
    // resume it and take the caret to 14.
    h.dragTo(h.hexDigitPoint(14));
    EXPECT_EQ(h.view->caretOffset(), 10);

    QTest::mouseClick(h.view->viewport(), Qt::RightButton, Qt::NoModifier, h.hexDigitPoint(5));
    EXPECT_EQ(h.view->caretOffset(), 10);
    QTest::mouseDClick(h.view->viewport(), Qt::LeftButton, Qt::NoModifier, h.hexDigitPoint(5));
    EXPECT_EQ(h.view->caretOffset(), 5);
}

TEST(HexEditorViewMouse, ClicksFollowTheScrolledRows)
{
    ViewHarness h(Bytes(size_t(1) << 20, 0));
    h.view->verticalScrollBar()->setValue(1000);
    ASSERT_EQ(h.view->firstVisibleRow(), 1000);
    // The top viewport row is layout row 1000, data row 999.
    const QPoint p(int(h.view->hexLayout().hexCellX(5) + 2), int(h.view->rowHeight() / 2));
    h.click(p);
    // The header takes layout row 0, so data rows lag by one: 999 * 16 + 5 = 15989.
    EXPECT_EQ(h.view->caretOffset(), 999 * 16 + 5);
}

} // namespace
