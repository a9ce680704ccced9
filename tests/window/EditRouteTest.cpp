// Every edit of a document window, typed in the view or run as a command, takes
// one route: the undo record, the bookmark shift and the edited state. Each case
// is applied both ways, then undone and redone with its bytes, caret, selection
// and bookmarks.
#include "EditingCommandsFixture.h"

#include "window/EditRoute.h"
#include "window/WindowContext.h"

#include <numeric>

namespace {

// A snapshot of the window taken before and after an edit. The defaulted comparison covers bytes,
// caret, selection and bookmarks together, so a difference in one of them fails the check.
struct WindowState {
    std::vector<uint8_t> bytes;
    int64_t caret = 0;
    HexSelection selection;
    std::vector<int64_t> bookmarks;

    bool operator==(const WindowState&) const = default;
};

// GoogleTest finds this by name and uses it in failure messages. It prints sizes instead of
// contents, so two states that differ just in a byte value or a bookmark position print alike.
void PrintTo(const WindowState& s, std::ostream* os)
{
    *os << "{" << s.bytes.size() << " bytes, caret " << s.caret << ", selection " << s.selection.start << "+"
        << s.selection.length << ", " << s.bookmarks.size() << " bookmarks}";
}

class EditRouteTest : public EditingCommandsTest {
protected:
    WindowState state() const
    {
        return {bytes(), caret(), selection(), controller->context().bookmarks()};
    }

    // Undo gives back `before`, redo `after`, twice over.
    void expectUndoAndRedo(const WindowState& before, const WindowState& after, const std::string& name)
    {
        // The second round shows that a redo leaves a record which can be undone again. The loop
        // ends in the redone state, so a caller may undo once more.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(undoManager().canUndo()) << name;
            controller->performUndo();
            EXPECT_EQ(state(), before) << name << " undone";
            controller->performRedo();
            EXPECT_EQ(state(), after) << name << " redone";
        }
    }
};

struct Case {
    const char* name;
    // The range must lie within the sixteen bytes, because spliced() erases it without a bounds
    // check.
    int64_t start, removed;
    std::vector<uint8_t> inserted;
    std::vector<int64_t> bookmarksAfter; // of {2, 6, 12} in a 16-byte document
};

// Bookmarks before the edit stay, and those at or after the end of the removed range move by
// inserted minus removed. With 4 bytes at 5 replaced by one, 2 stays, 6 is dropped and 12 becomes
// 12 - 4 + 1 = 9. A replacement of equal length keeps the bookmark inside it.
const Case cases[] = {
    {"insert at the start", 0, 0, {0xA1, 0xA2}, {4, 8, 14}},
    {"insert before a bookmark", 6, 0, {0xA1}, {2, 7, 13}},
    {"insert at the end", 16, 0, {0xA1, 0xA2, 0xA3}, {2, 6, 12}},
    {"overwrite of the same length", 5, 3, {0xB1, 0xB2, 0xB3}, {2, 6, 12}},
    {"shorter replacement over a bookmark", 5, 4, {0xC1}, {2, 9}},
    {"longer replacement", 1, 1, {0xD1, 0xD2, 0xD3, 0xD4}, {5, 9, 15}},
    {"delete across a bookmark", 3, 5, {}, {2, 7}},
    {"delete to the end", 10, 6, {}, {2, 6}},
};

std::vector<uint8_t> spliced(std::vector<uint8_t> bytes, const Case& c)
{
    bytes.erase(bytes.begin() + c.start, bytes.begin() + c.start + c.removed);
    bytes.insert(bytes.begin() + c.start, c.inserted.begin(), c.inserted.end());
    return bytes;
}

// Each byte equals its own offset, so a byte that ends up in the wrong place shows in the
// comparison.
std::vector<uint8_t> sixteen()
{
    std::vector<uint8_t> bytes(16);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

TEST_F(EditRouteTest, TypedAndCommandedEditsRecordUndoBookmarksAndEditedState)
{
    for (const bool typed : {true, false}) {
        for (const Case& c : cases) {
            const std::string name = std::string(typed ? "typed " : "commanded ") + c.name;
            open(sixteen());
            controller->context().setBookmarks({2, 6, 12});
            // With nothing selected, a paste in overwrite mode would replace bytes; insert mode
            // makes the cases that remove nothing true insertions.
            view().setInsertMode(true);
            select(c.start, c.removed);
            const WindowState before = state();
            const int64_t n = int64_t(c.inserted.size());
            if (typed) {
                // A case without inserted bytes has nothing to paste, so it goes through the
                // view's delete instead.
                if (n > 0)
                    view().paste(c.inserted);
                else
                    view().deleteSelectionOrByte(false);
            } else {
                // The last two arguments are the caret and selection to leave behind: just after
                // the new bytes, and around them. For one byte at 5 that is caret 6 and selection
                // {5, 1}.
                ASSERT_TRUE(controller->context().edits().replace(c.start, c.removed, c.inserted, "Edit",
                                                                  c.start + n, {c.start, n}))
                    << name;
            }
            const WindowState after = state();
            EXPECT_EQ(after.bytes, spliced(sixteen(), c)) << name;
            EXPECT_EQ(after.bookmarks, c.bookmarksAfter) << name;
            EXPECT_TRUE(document->isEdited()) << name;
            EXPECT_FALSE(controller->context().edits().hasAnnouncedEdit()) << name;
            EXPECT_EQ(undoManager().undoCount(), 1) << name;
            // The command was told where to put the caret, so its position is known here. For
            // typed edits the caret is checked through undo and redo alone.
            if (!typed) {
                EXPECT_EQ(after.caret, c.start + n) << name;
            }
            expectUndoAndRedo(before, after, name);
            // The helper left the edit redone, so this single undo brings back the bytes that were
            // opened.
            controller->performUndo();
            EXPECT_FALSE(document->isEdited()) << name << ": back where it was saved";
        }
    }
}

TEST_F(EditRouteTest, TypedDigitsAreOneStepAndTheSecondDigitNeedsNoAnnouncement)
{
    open(sixteen());
    controller->context().setBookmarks({2, 6, 12});
    select(6, 0);
    const WindowState before = state();
    QTest::keyClicks(&view(), "7e"); // overwrite mode: replaces byte 6
    const WindowState after = state();
    EXPECT_EQ(after.bytes[6], 0x7E);
    EXPECT_EQ(after.bookmarks, before.bookmarks);
    // Two key presses, one record: the second digit completes the byte that the first one began.
    EXPECT_EQ(undoManager().undoCount(), 1);
    expectUndoAndRedo(before, after, "typed digits");
    // In insert mode a digit starts a new byte: the bookmarks behind it move.
    view().setInsertMode(true);
    // The bookmark at 2 sits exactly at the insertion point, so it moves to 3 along with the later
    // ones.
    select(2, 0);
    const WindowState beforeInsert = state();
    QTest::keyClicks(&view(), "f");
    const WindowState afterInsert = state();
    EXPECT_EQ(afterInsert.bytes.size(), 17u);
    // A single digit fills the high half of the new byte and leaves the low half zero.
    EXPECT_EQ(afterInsert.bytes[2], 0xF0);
    EXPECT_EQ(afterInsert.bookmarks, (std::vector<int64_t>{3, 7, 13}));
    expectUndoAndRedo(beforeInsert, afterInsert, "typed insert");
}

TEST_F(EditRouteTest, AnInsertThatGrowsTheBufferLeavesABackgroundViewAsItWas)
{
    for (const bool typed : {true, false}) {
        open(sixteen());
        controller->context().setBookmarks({2, 6, 12});
        view().setInsertMode(true);
        HexStorage& storage = controller->storage();
        ASSERT_EQ(storage.capacity(), storage.count()) << "no room: the insert must grow the buffer";
        // Holding this snapshot keeps the old buffer in use during the edit, as a background
        // reader would. The growth has to go to another buffer and leave these sixteen bytes
        // readable.
        const ByteView held = storage.snapshot();
        select(4, 0);
        const WindowState before = state();
        const std::vector<uint8_t> inserted(40, 0xEE);
        if (typed)
            view().paste(inserted);
        else
            ASSERT_TRUE(controller->context().edits().replace(4, 0, inserted, "Insert Bytes", 44, {4, 40}));
        EXPECT_EQ(std::vector<uint8_t>(held.data(), held.data() + held.size()), sixteen());
        EXPECT_NE(storage.bytes().data(), held.data());
        const WindowState after = state();
        // spliced() reads just the start, the removed count and the inserted bytes, so the name
        // and bookmarks can stay empty.
        EXPECT_EQ(after.bytes, spliced(sixteen(), {"", 4, 0, inserted, {}}));
        EXPECT_EQ(after.bookmarks, (std::vector<int64_t>{2, 46, 52}));
        expectUndoAndRedo(before, after, typed ? "typed grow" : "commanded grow");
        // Undo and redo rewrote the document several times since the last look, and the held bytes
        // must have survived that too.
        EXPECT_EQ(std::vector<uint8_t>(held.data(), held.data() + held.size()), sixteen());
        // Unshared: a growth leaves room, and the insert after it stays in place.
        const auto insertOne = [&] {
            // Drops the selection left by the edit before, which a paste would otherwise replace
            // instead of inserting.
            select(0, 0);
            if (typed)
                view().paste(std::vector<uint8_t>{1});
            else
                controller->context().edits().replace(0, 0, std::vector<uint8_t>{1}, "Insert Bytes", 1, {0, 1});
        };
        // This first insert may still move the buffer, so the address is read after it and
        // compared after the next one.
        insertOne();
        EXPECT_GT(storage.capacity(), storage.count());
        const uint8_t* data = storage.bytes().data();
        insertOne();
        EXPECT_EQ(storage.bytes().data(), data);
        // 16 original bytes, 40 from the growth and one from each small insert.
        EXPECT_EQ(storage.count(), 58);
    }
}

TEST_F(EditRouteTest, ACommandedEditIsRefusedWhileBusyAndChangesNothing)
{
    open(sixteen());
    ASSERT_TRUE(controller->beginBusyStatus("Working…"));
    // The refusal shows in the return value and in one alert titled with the action name that was
    // passed in.
    EXPECT_FALSE(controller->context().edits().replace(0, 0, std::vector<uint8_t>{1}, "Insert Bytes", 1, {0, 1}));
    controller->endBusyStatus();
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].messageText, "Insert Bytes");
    EXPECT_EQ(bytes(), sixteen());
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_FALSE(document->isEdited());
}

} // namespace
