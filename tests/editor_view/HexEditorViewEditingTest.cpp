/*
 * Drives the hex view with typed keys, clicks and direct calls, and checks the bytes, caret,
 * selection, beeps and the exact sequence of delegate calls. Most tests are tables whose rows each
 * get a harness of their own, so no entry state leaks from one case to the next. Setup goes
 * through the same view and would be logged too, so the delegate log is cleared just before the
 * tested action. The rule behind the logs is that a change to the bytes is announced before it
 * happens and reported afterwards, while an action that changes no byte announces nothing. A
 * seeded random run checks that rule over mixed input.
 */
#include "KeySequence.h"
#include "ViewHarness.h"

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// Turns bytes into text such as "0A FF " so that a failed comparison shows readable hex.
std::string describe(const Bytes& b)
{
    std::string out;
    // Two digits, a space and the terminating zero fill the four characters exactly.
    char buf[4];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        out += buf;
    }
    return out;
}

// Where prepare clicks before typing: AsciiColumn on byte 0, SecondDigit on the low digit of byte
// 2. None leaves the entry in the state a new view starts in.
enum class Click { None, AsciiColumn, SecondDigit };

// One typing scenario. Byte strings are hex text, and keys mixes plain characters with names in
// braces for the others.
struct TypingCase {
    const char* name;
    const char* initial;
    bool insertMode;
    // A negative value keeps the caret where the click put it, and then the selection is not
    // assigned either.
    int64_t caret;
    HexSelection selection;
    Click click;
    const char* keys;
    const char* expected;
    int64_t expectedCaret;
    // One announcement covers both digits of a byte. Typing 5A over selection {1, 3} gives
    // "W(1,3,1) S D D": three bytes are to become one, the selection clears, then each digit
    // reports its edit. Typing 42 over 41 gives "W(0,1,1) D", because the equal first digit
    // changes nothing and only the second is announced. Typing 41 over 41 leaves just "S" for the
    // move.
    const char* expectedCalls;
    int expectedBeeps = 0;
};

// One table for typed input in both modes; the calls are what the delegate saw
// (W = announcement (start, removed, inserted), D = did edit, S = selection changed).
const TypingCase typingCases[] = {
    // Overwrite mode, hex column.
    {"two digits over 00", "00 00 00 00 00 00 00 00 00 00", false, 5, {}, Click::None, "AB",
     "00 00 00 00 00 AB 00 00 00 00", 6, "W(5,1,1) D D"},
    {"lowercase digits", "00 00", false, 0, {}, Click::None, "ab", "AB 00", 1, "W(0,1,1) D D"},
    {"the byte already there", "41 00", false, 0, {}, Click::None, "41", "41 00", 1, "S"},
    {"equal high digit defers the announcement", "41 00", false, 0, {}, Click::None, "42", "42 00", 1, "W(0,1,1) D"},
    {"a full byte then the next", "00 00 00", false, 0, {}, Click::None, "1234", "12 34 00", 2,
     "W(0,1,1) D D W(1,1,1) D D"},
    {"at the end appends", "10 20", false, 2, {}, Click::None, "7F", "10 20 7F", 3, "W(2,0,1) D D"},
    {"over a selection", "01 02 03 04 05", false, 4, {1, 3}, Click::None, "5A", "01 5A 05", 2,
     "W(1,3,1) S D D"},
    {"selection reaching past the end", "01 02 03", false, 0, {1, 50}, Click::None, "E", "01 E0", 1,
     "W(1,2,1) S D"},
    {"non-hex character beeps", "00", false, 0, {}, Click::None, "g", "00", 0, "", 1},
    {"space beeps in the hex column", "00", false, 0, {}, Click::None, " ", "00", 0, "", 1},
    {"keys without printable text beep", "00", false, 0, {}, Click::None, "{Home}{Tab}{Esc}{Ret}{F5}", "00", 0, "", 5},
    {"modifier press is silent", "00", false, 0, {}, Click::None, "{Shift}", "00", 0, "", 0},
    {"Ctrl key is passed on", "00", false, 0, {}, Click::None, "{CtrlZ}", "00", 0, "", 0},
    // A click on the second digit starts with the low digit, and announces it.
    {"click second digit, new low digit", "00 00 12 00", false, -1, {}, Click::SecondDigit, "7",
     "00 00 17 00", 3, "W(2,1,1) D"},
    {"click second digit, same low digit", "00 00 12 00", false, -1, {}, Click::SecondDigit, "2",
     "00 00 12 00", 3, "S"},
    {"click second digit in insert mode writes in place", "00 00 12 00", true, -1, {}, Click::SecondDigit,
     "7", "00 00 17 00", 3, "W(2,1,1) D"},
    // A high digit then Forward Delete leaves the entry at the high digit.
    {"overwrite: digit, Delete, digit", "00 11 22", false, 0, {}, Click::None, "A{Del}B", "B1 22", 0,
     "W(0,1,1) D W(0,1,0) D W(0,1,1) D"},
    {"insert: digit, Delete, digit", "00 11 22", true, 0, {}, Click::None, "A{Del}B", "B0 00 11 22", 0,
     "W(0,0,1) D W(0,1,0) D W(0,0,1) D"},
    // Insert mode, hex column.
    {"insert two digits", "00 01 02 03 04 05 06 07 08 09", true, 3, {}, Click::None, "7F",
     "00 01 02 7F 03 04 05 06 07 08 09", 4, "W(3,0,1) D D"},
    {"insert at the end", "AA", true, 1, {}, Click::None, "C", "AA C0", 1, "W(1,0,1) D"},
    {"insert over a selection", "01 02 03 04", true, 0, {1, 2}, Click::None, "9", "01 90 04", 1, "W(1,2,1) S D"},
    {"insert equal digits still inserts", "41", true, 0, {}, Click::None, "41", "41 41", 1, "W(0,0,1) D D"},
    // ASCII column.
    {"ascii overwrite", "00 00", false, 0, {}, Click::AsciiColumn, "a", "61 00", 1, "W(0,1,1) D"},
    {"ascii same character only moves", "61 00", false, 0, {}, Click::AsciiColumn, "a", "61 00", 1, "S"},
    {"ascii over a selection", "01 02 03 04 05", false, 0, {1, 3}, Click::AsciiColumn, "Z", "01 5A 05", 2,
     "W(1,3,1) S D"},
    {"ascii one-byte selection holding it", "01 5A 03", true, 0, {1, 1}, Click::AsciiColumn, "Z", "01 5A 03", 2,
     "S"},
    {"ascii insert", "01 02", true, 1, {}, Click::AsciiColumn, "xy", "01 78 79 02", 3, "W(1,0,1) D W(2,0,1) D"},
    {"ascii at the end appends", "01", false, 1, {}, Click::AsciiColumn, "~", "01 7E", 2, "W(1,0,1) D"},
    {"ascii space is printable", "01", false, 0, {}, Click::AsciiColumn, " ", "20", 1, "W(0,1,1) D"},
    {"ascii non-ASCII character beeps", "01", false, 0, {}, Click::AsciiColumn, "{e-acute}{Tab}", "01", 0, "", 2},
};

// The order matters: the click chooses the column and moves the caret, so the explicit caret has
// to follow it, and clearing the log comes last.
void prepare(ViewHarness& h, const TypingCase& c)
{
    h.view->setInsertMode(c.insertMode);
    if (c.click == Click::AsciiColumn)
        h.click(h.asciiPoint(0));
    if (c.click == Click::SecondDigit)
        h.click(h.hexDigitPoint(2, true));
    // Assigning the caret puts the entry back to the high digit, which would undo a click on the
    // second digit. The SecondDigit cases therefore carry -1.
    if (c.caret >= 0) {
        h.view->setCaretOffset(c.caret);
        h.view->setSelection(c.selection);
    }
    h.delegate.clear();
}

TEST(HexEditorViewTyping, Table)
{
    for (const auto& c : typingCases) {
        SCOPED_TRACE(c.name);
        ViewHarness h(hexBytes(c.initial));
        prepare(h, c);
        typeKeys(h, c.keys);
        // Both sides go through describe, so a mismatch prints as hex.
        EXPECT_EQ(describe(h.bytes()), describe(hexBytes(c.expected)));
        EXPECT_EQ(h.view->caretOffset(), c.expectedCaret);
        EXPECT_EQ(h.delegate.log(), c.expectedCalls);
        EXPECT_EQ(h.interaction.beeps, c.expectedBeeps);
    }
}

TEST(HexEditorViewTyping, HalfTypedByteShowsTheCaretBeforeTheSecondDigit)
{
    ViewHarness h(hexBytes("00 41"));
    typeKeys(h, "A");
    EXPECT_FALSE(h.view->editingHighNibble());
    // The first key changed the byte and was announced at once, so nothing is left pending, and
    // the caret waits on the byte for its second digit.
    EXPECT_FALSE(h.view->pendingLowNibbleEditAnnouncement());
    EXPECT_EQ(h.view->caretOffset(), 0);
    h.view->setCaretOffset(1);
    typeKeys(h, "4"); // equal high digit: pending
    EXPECT_FALSE(h.view->editingHighNibble());
    // Byte 41 already has the high digit 4, so no byte has changed yet and the announcement waits
    // for a second digit that differs.
    EXPECT_TRUE(h.view->pendingLowNibbleEditAnnouncement());
    typeKeys(h, "{R}"); // arrows finish the entry
    EXPECT_TRUE(h.view->editingHighNibble());
    // The pending announcement is dropped, not sent, because the byte never changed.
    EXPECT_FALSE(h.view->pendingLowNibbleEditAnnouncement());
}

TEST(HexEditorViewTyping, RefusedWhenOverTheLimitOrDisabled)
{
    // With the caret at the end, both modes have to add a byte, so the limit must stop overwrite
    // mode as well as insert mode.
    for (bool insert : {false, true}) {
        ViewHarness h(hexBytes("01 02 03"));
        h.view->setInsertMode(insert);
        // Equal to the current count, so the document is full but not over the limit.
        h.view->setMaximumByteCount(3);
        h.view->setCaretOffset(3);
        h.delegate.clear();
        typeKeys(h, "5"); // would append a fourth byte
        EXPECT_EQ(h.bytes(), hexBytes("01 02 03"));
        EXPECT_EQ(h.view->caretOffset(), 3);
        EXPECT_EQ(h.delegate.log(), "");
        EXPECT_EQ(h.interaction.beeps, 1);
        h.view->paste(hexBytes("AA"));
        h.view->replaceSelection(hexBytes("AA"));
        // One beep from the key plus one each from paste and replaceSelection.
        EXPECT_EQ(h.interaction.beeps, 3);
        EXPECT_EQ(h.bytes(), hexBytes("01 02 03"));
    }

    ViewHarness h(hexBytes("01 02 03"));
    // Gives the deletions below something to remove, so that their refusal means something.
    h.view->setSelection({0, 2});
    h.view->setEditingEnabled(false);
    h.delegate.clear();
    typeKeys(h, "5{Del}{BS}{R}{CtrlZ}");
    h.view->paste(hexBytes("AA"));
    h.view->replaceSelection(hexBytes("AA"));
    h.view->deleteSelectionOrByte(false);
    // Five keys and three direct calls, one beep each. Ctrl+Z beeps here too, though the typing
    // table shows it silent while editing is enabled.
    EXPECT_EQ(h.interaction.beeps, 8);
    EXPECT_EQ(h.bytes(), hexBytes("01 02 03"));
    EXPECT_EQ(h.delegate.log(), "");
}

TEST(HexEditorViewTyping, RandomKeysAlwaysAnnounceWhatTheyChange)
{
    // Random typing, moves, deletions, clicks and mode switches; typeKeys checks
    // every key against the announcement rule and the announced range.
    static const char* const keys[] = {"0", "7", "a", "F", "5", "x", " ", "{Del}", "{BS}", "{L}", "{R}",
                                       "{U}", "{D}", "{SL}", "{SR}", "{SD}", "{Home}"};
    // The fixed seed repeats the same picks on every run, so the history in a failure message can
    // be followed again.
    std::mt19937 rng(20261219);
    for (int round = 0; round < 6; ++round) {
        // Between 0 and 39 bytes, so a round may start with an empty document.
        ViewHarness h(Bytes(size_t(rng() % 40), 0x41));
        std::string history; // the picks so far, for the failure message
        for (int step = 0; step < 120; ++step) {
            // Picks 0 to 16 are the keys above, 17 switches the mode, 18 to 20 click, 21 pastes,
            // and 22 and 23 set a selection. In an empty document there is no byte to click, so 18
            // to 20 fall through to the selection branch.
            const unsigned pick = rng() % 24;
            history += " " + std::to_string(pick);
            SCOPED_TRACE(history);
            const int64_t count = h.storage->count();
            if (pick < 17) {
                typeKeys(h, keys[pick]);
            } else if (pick == 17) {
                h.view->setInsertMode(!h.view->insertMode());
            } else if (pick < 21 && count > 0) {
                const int64_t o = int64_t(rng() % uint64_t(count));
                // 18 hits the second digit, 19 the first and 20 the ASCII column.
                h.click(pick == 18 ? h.hexDigitPoint(o, true) : pick == 19 ? h.hexDigitPoint(o) : h.asciiPoint(o));
            } else if (pick == 21) {
                const Bytes bytes(rng() % 3, uint8_t(rng()));
                // The direct paste does not go through typeKeys, so the harness's halfTypedByte is
                // reset by hand. Pasting nothing changes nothing and leaves it alone.
                if (!bytes.empty())
                    h.halfTypedByte.reset();
                h.view->paste(bytes);
            } else {
                const uint32_t n = rng() % 8;
                // Start and length may reach past the end on purpose, since the view stores
                // selections as assigned and has to cope with them when it edits.
                h.view->setSelection({int64_t(rng() % 50), n});
            }
            // An assertion, not an expectation, because later steps would build on a caret outside
            // the document. The count itself is a valid position: the end.
            ASSERT_LE(h.view->caretOffset(), h.storage->count());
            ASSERT_GE(h.view->caretOffset(), 0);
        }
        // Every announcement is followed by its report.
        const std::string log = h.delegate.log();
        // Goes to 1 at an announcement and back to 0 at a report, so a second announcement before
        // any report fails. Repeated reports, such as those for the two digits of one byte, are
        // fine.
        size_t pending = 0;
        for (const auto& call : h.delegate.calls) {
            if (call[0] == 'W') {
                EXPECT_EQ(pending, 0u);
                ++pending;
            } else if (call == "D") {
                pending = 0;
            }
        }
        // No round may end with an announcement that was never reported.
        EXPECT_EQ(pending, 0u);
    }
}

// One caret scenario over count zero bytes, which no key here may change.
struct MoveCase {
    const char* name;
    int64_t count;
    int64_t caret;
    HexSelection selection;
    const char* keys;
    int64_t expectedCaret;
    // Start and length, covering the bytes at both the anchor and the caret. Moving from 5 to 6
    // with Shift gives {5, 2}, and going back to 4 gives {4, 2} because the anchor stays at 5. At
    // the end position there is no byte to include, so 9 to 10 gives {9, 1}.
    HexSelection expectedSelection;
    int expectedBeeps = 0;
};

// Extending an existing selection holds the end away from the caret. With {4, 3}, bytes 4 to 6,
// and the caret going from 2 to 3, byte 6 stays fixed and the result is {3, 4}. Vertical moves
// step by 16 and clamp: 3 goes down to 19, while 40 of 45 stops at 45.
const MoveCase moveCases[] = {
    {"right", 20, 5, {}, "{R}", 6, {0, 0}},
    {"left clears a selection", 20, 5, {2, 3}, "{L}", 4, {0, 0}},
    {"shift right selects both ends", 20, 5, {}, "{SR}", 6, {5, 2}},
    {"shift left at the start", 20, 0, {}, "{SL}", 0, {0, 1}},
    {"shift right twice", 20, 5, {}, "{SR}{SR}", 7, {5, 3}},
    {"shift right then back keeps the anchor", 20, 5, {}, "{SR}{SL}{SL}", 4, {4, 2}},
    {"shift right to the end adds no byte", 10, 9, {}, "{SR}", 10, {9, 1}},
    {"extend a selection after the caret", 20, 2, {4, 3}, "{SR}", 3, {3, 4}},
    {"extend a selection before the caret", 20, 6, {2, 3}, "{SL}", 5, {2, 4}},
    {"up on the first row goes to 0", 40, 3, {}, "{U}", 0, {0, 0}},
    {"down on the last row goes to the end", 45, 40, {}, "{D}", 45, {0, 0}},
    {"down a row", 45, 3, {}, "{D}", 19, {0, 0}},
    {"shift down a row", 45, 3, {}, "{SD}", 19, {3, 17}},
    {"ctrl right moves too", 20, 5, {}, "{CR}", 6, {0, 0}},
    {"left at 0 stays", 20, 0, {}, "{L}", 0, {0, 0}},
    {"right at the end stays", 20, 20, {}, "{R}", 20, {0, 0}},
    {"home beeps and moves nothing", 20, 5, {}, "{Home}", 5, {0, 0}, 1},
};

TEST(HexEditorViewCaret, MoveTable)
{
    for (const auto& c : moveCases) {
        SCOPED_TRACE(c.name);
        ViewHarness h(Bytes(size_t(c.count), 0));
        h.view->setCaretOffset(c.caret);
        h.view->setSelection(c.selection);
        h.delegate.clear();
        typeKeys(h, c.keys);
        EXPECT_EQ(h.view->caretOffset(), c.expectedCaret);
        EXPECT_EQ(h.view->selection(), c.expectedSelection);
        EXPECT_EQ(h.interaction.beeps, c.expectedBeeps);
        // Moving and selecting must leave the contents alone, and so must the key that only beeps.
        EXPECT_EQ(h.bytes(), Bytes(size_t(c.count), 0));
    }
}

TEST(HexEditorViewCaret, SettersKeepTheirRules)
{
    ViewHarness h(Bytes(32, 0));
    h.view->setCaretOffset(-5);
    EXPECT_EQ(h.view->caretOffset(), 0);
    // Clamps to 32, the position after the last byte, not to the last byte at 31.
    h.view->setCaretOffset(1000);
    EXPECT_EQ(h.view->caretOffset(), 32);

    // Selections are stored as assigned and always reported, equal values too.
    h.delegate.clear();
    h.view->setSelection({30, 100});
    h.view->setSelection({30, 100});
    EXPECT_EQ(h.view->selection(), (HexSelection{30, 100}));
    EXPECT_EQ(h.delegate.log(), "S S");
    // The caret assignment does not report.
    h.view->setCaretOffset(3);
    // The log is unchanged since the two selection assignments, so the caret setter added nothing.
    EXPECT_EQ(h.delegate.log(), "S S");

    struct Case { int64_t assigned, stored; };
    // The row width is held between 8 and 32 but not rounded to a multiple of 8: 31 is stored as
    // it is.
    for (const Case c : {Case{5, 8}, Case{8, 8}, Case{16, 16}, Case{31, 31}, Case{40, 32}, Case{-3, 8}}) {
        h.view->setBytesPerRow(c.assigned);
        EXPECT_EQ(h.view->bytesPerRow(), c.stored);
    }
}

// One deletion, by Backspace when backward is set and by Delete otherwise.
struct DeleteCase {
    const char* name;
    const char* initial;
    int64_t caret;
    HexSelection selection;
    bool backward;
    const char* expected;
    int64_t expectedCaret;
    const char* expectedCalls;
};

// With a selection both keys do the same: they remove it and leave the caret at its start. A
// selection of {2, 100} in four bytes is cut to the two that exist, hence W(2,2,0). With nothing
// to remove at either edge, the delegate hears nothing.
const DeleteCase deleteCases[] = {
    {"backspace at 0 does nothing", "01 02", 0, {}, true, "01 02", 0, ""},
    {"delete at the end does nothing", "01 02", 2, {}, false, "01 02", 2, ""},
    {"backspace", "01 02 03 04", 3, {}, true, "01 02 04", 2, "W(2,1,0) D"},
    {"forward delete keeps the caret", "01 02 03 04", 1, {}, false, "01 03 04", 1, "W(1,1,0) D"},
    {"selection", "01 02 03 04 05", 4, {1, 3}, false, "01 05", 1, "W(1,3,0) S D"},
    {"selection backward", "01 02 03 04 05", 4, {1, 3}, true, "01 05", 1, "W(1,3,0) S D"},
    {"selection past the end", "01 02 03 04", 0, {2, 100}, true, "01 02", 2, "W(2,2,0) S D"},
    {"everything", "01 02 03", 0, {0, 3}, false, "", 0, "W(0,3,0) S D"},
};

TEST(HexEditorViewDelete, Table)
{
    for (const auto& c : deleteCases) {
        SCOPED_TRACE(c.name);
        ViewHarness h(hexBytes(c.initial));
        h.view->setCaretOffset(c.caret);
        h.view->setSelection(c.selection);
        h.delegate.clear();
        typeKeys(h, c.backward ? "{BS}" : "{Del}");
        EXPECT_EQ(describe(h.bytes()), describe(hexBytes(c.expected)));
        EXPECT_EQ(h.view->caretOffset(), c.expectedCaret);
        EXPECT_EQ(h.delegate.log(), c.expectedCalls);
        // Reaching an edge of the document is not an error, so those cases stay silent too.
        EXPECT_EQ(h.interaction.beeps, 0);
        if (c.selection.length > 0) {
            EXPECT_EQ(h.view->selection(), (HexSelection{0, 0}));
        }
        // The delegate recorded the contents at the announcement, and they must still be the
        // initial bytes. This is what shows that the call comes before the change.
        if (!h.delegate.bytesAtAnnouncements.empty()) {
            EXPECT_EQ(h.delegate.bytesAtAnnouncements.front(), hexBytes(c.initial));
        }
    }
}

TEST(HexEditorViewDelete, ForwardDeleteKeepsTheDragAnchor)
{
    ViewHarness h(Bytes(20, 0));
    // Press and release without a move set both the caret and the anchor to byte 10.
    h.press(h.hexDigitPoint(10));
    h.release(h.hexDigitPoint(10));
    typeKeys(h, "{Del}{SR}");
    // The anchor of the click survives the delete (the caret was not assigned).
    EXPECT_EQ(h.view->caretOffset(), 11);
    // Delete leaves the caret at 10, and Shift+Right moves it to 11. With the anchor still at 10,
    // bytes 10 and 11 are selected.
    EXPECT_EQ(h.view->selection(), (HexSelection{10, 2}));
}

// One replacement, by paste or by replaceSelection. The main difference shows in
// expectedSelection: replaceSelection leaves the new bytes selected, while paste leaves no
// selection after it has written or moved.
struct ReplaceCase {
    const char* name;
    bool paste; // else replaceSelection
    bool insertMode;
    const char* initial;
    int64_t caret;
    HexSelection selection;
    const char* bytes;
    const char* expected;
    int64_t expectedCaret;
    HexSelection expectedSelection;
    const char* expectedCalls;
};

// Without a selection, overwrite mode replaces as many bytes as are left and appends the rest:
// three bytes at caret 2 of 3 give W(2,1,3). Equal bytes count as an edit for replaceSelection,
// but a paste that would change nothing only moves the caret. An empty replacement deletes the
// selection, whereas an empty paste keeps both bytes and selection.
const ReplaceCase replaceCases[] = {
    {"replace a selection", false, false, "01 02 03 04", 0, {1, 2}, "AA BB CC", "01 AA BB CC 04", 4, {1, 3},
     "W(1,2,3) S D"},
    {"replace overwrites from the caret", false, false, "01 02 03 04", 1, {}, "AA BB", "01 AA BB 04", 3, {1, 2},
     "W(1,2,2) S D"},
    {"replace near the end appends the rest", false, false, "01 02 03", 2, {}, "AA BB CC", "01 02 AA BB CC", 5,
     {2, 3}, "W(2,1,3) S D"},
    {"replace at the end appends", false, false, "01", 1, {}, "AA", "01 AA", 2, {1, 1}, "W(1,0,1) S D"},
    {"replace inserts in insert mode", false, true, "01 02", 1, {}, "AA", "01 AA 02", 2, {1, 1}, "W(1,0,1) S D"},
    {"replace with equal bytes is still an edit", false, false, "01 02", 0, {0, 2}, "01 02", "01 02", 2, {0, 2},
     "W(0,2,2) S D"},
    {"replace a selection with nothing deletes it", false, false, "01 02 03", 0, {1, 1}, "", "01 03", 1, {1, 0},
     "W(1,1,0) S D"},
    {"replace nothing with nothing", false, false, "01 02 03", 1, {}, "", "01 02 03", 1, {0, 0}, ""},
    {"paste over a selection", true, false, "01 02 03 04", 0, {1, 2}, "AA BB CC", "01 AA BB CC 04", 4, {0, 0},
     "W(1,2,3) S D"},
    {"paste overwrites from the caret", true, false, "01 02 03 04", 1, {}, "AA BB", "01 AA BB 04", 3, {0, 0},
     "W(1,2,2) D"},
    {"paste near the end appends the rest", true, false, "01 02 03", 2, {}, "AA BB", "01 02 AA BB", 4, {0, 0},
     "W(2,1,2) D"},
    {"paste inserts in insert mode", true, true, "01 02", 1, {}, "AA BB", "01 AA BB 02", 3, {0, 0}, "W(1,0,2) D"},
    {"paste of equal bytes only moves", true, false, "01 02 03", 1, {}, "02 03", "01 02 03", 3, {0, 0}, "S"},
    {"paste of equal bytes over a selection", true, false, "01 02 03", 0, {1, 2}, "02 03", "01 02 03", 3, {0, 0},
     "S"},
    {"paste of equal bytes in insert mode inserts", true, true, "01 02 03", 1, {}, "02", "01 02 02 03", 2, {0, 0},
     "W(1,0,1) D"},
    {"paste of nothing", true, false, "01 02", 0, {0, 1}, "", "01 02", 0, {0, 1}, ""},
};

TEST(HexEditorViewReplace, ReplaceSelectionAndPasteTable)
{
    for (const auto& c : replaceCases) {
        SCOPED_TRACE(c.name);
        ViewHarness h(hexBytes(c.initial));
        h.view->setInsertMode(c.insertMode);
        h.view->setCaretOffset(c.caret);
        h.view->setSelection(c.selection);
        h.delegate.clear();
        const Bytes bytes = hexBytes(c.bytes);
        if (c.paste)
            h.view->paste(bytes);
        else
            h.view->replaceSelection(bytes);
        EXPECT_EQ(describe(h.bytes()), describe(hexBytes(c.expected)));
        EXPECT_EQ(h.view->caretOffset(), c.expectedCaret);
        EXPECT_EQ(h.view->selection(), c.expectedSelection);
        EXPECT_EQ(h.delegate.log(), c.expectedCalls);
        EXPECT_EQ(h.interaction.beeps, 0);
        // Cases that change nothing have no announcement, so there is no snapshot to compare.
        if (!h.delegate.bytesAtAnnouncements.empty()) {
            EXPECT_EQ(h.delegate.bytesAtAnnouncements.front(), hexBytes(c.initial));
        }
    }
}

TEST(HexEditorViewReplace, BytesFromTheDocumentItself)
{
    // A caller may hand the view bytes that live in the storage it edits.
    ViewHarness h(hexBytes("01 02 03 04"));
    // Inserting at 0 shifts every existing byte, so the result is right only if the source is not
    // disturbed by the shift that makes room for it.
    h.view->setInsertMode(true);
    h.view->setCaretOffset(0);
    h.view->paste(h.storage->bytes());
    EXPECT_EQ(h.bytes(), hexBytes("01 02 03 04 01 02 03 04"));
}

TEST(HexEditorViewReplace, EditsDoNotCopyTheWholeBuffer)
{
    // Typing over a large document writes in place: the buffer keeps its address.
    ViewHarness h(Bytes(size_t(8) << 20, 0));
    // Kept only to compare addresses; nothing is read through it after the edit.
    const uint8_t* before = h.storage->bytes().data();
    typeKeys(h, "AB");
    // Holds because the typed byte replaces one that exists, so the size stays the same. A copy of
    // the 8 MiB buffer would show up as a new address.
    EXPECT_EQ(h.storage->bytes().data(), before);
    EXPECT_EQ(h.storage->at(0), 0xAB);
}

TEST(HexEditorViewKeys, ViewKeysWinOverShortcutsUnlessCtrlIsHeld)
{
    ViewHarness h(hexBytes("01 02 03"));
    // Qt triggers window shortcuts only in an active window, so without this wait a count of 0
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    auto* menuDelete = new QAction(&h.window);
    // Delete and A are also keys that the view handles itself, while Ctrl+Backspace belongs to the
    // menu.
    menuDelete->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Backspace),
                              QKeySequence(Qt::Key_A)});
    h.window.addAction(menuDelete);
    QSignalSpy triggered(menuDelete, &QAction::triggered);

    h.view->setCaretOffset(1);
    QTest::keyClick(h.view, Qt::Key_Delete);
    QTest::keyClick(h.view, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(triggered.count(), 0);
    // Delete removes the 02 at offset 1, then A becomes the high digit of the 03 that moved there,
    // which makes A3.
    EXPECT_EQ(h.bytes(), hexBytes("01 A3"));

    QTest::keyClick(h.view, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(triggered.count(), 1);
    // The action ran instead of the view's Backspace, so the bytes are the same as before.
    EXPECT_EQ(h.bytes(), hexBytes("01 A3"));

    // Alt with a letter stays a menu mnemonic.
    auto* mnemonic = new QAction(&h.window);
    mnemonic->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F));
    h.window.addAction(mnemonic);
    QSignalSpy opened(mnemonic, &QAction::triggered);
    QTest::keyClick(h.view, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(opened.count(), 1);
    // F is a hex digit, so unchanged bytes show that the view did not also type it.
    EXPECT_EQ(h.bytes(), hexBytes("01 A3"));
}

} // namespace
