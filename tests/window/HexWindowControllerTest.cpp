/*
 * Drives a HexWindowController through its public surface and checks the document, undo history,
 * labels and alerts that result. The fixture clears the settings before each test, and open()
 * fills a new document before it builds the controller on it. Edits follow one path: register an
 * undo record, change the storage, then report the change with markManualEdit. Background work is
 * started through the controller's context and finishes on the test's event loop, so tests wait
 * with qWaitFor, and a Gate holds work back where the busy state itself is examined. Alerts and
 * beeps are collected by the fixture's recording.
 */
#include "window/HexWindowController.h"
#include "window/EditRoute.h"
#include "window/ReportWindows.h"

#include "core/HexStorage.h"
#include "core/InputLimits.h"
#include "core/QuorvaneResourceLimits.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "editor_view/HexFileDropView.h"
#include "interaction/RecordingInteraction.h"
#include "window/FrequencyWindowController.h"
#include "window/UndoRecords.h"
#include "window/WindowWidgets.h"
#include "window/WindowDefaults.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <numeric>
#include <thread>

namespace {

// Settings go to a folder of this process, set before the first QSettings use.
void isolateSettings()
{
    // Static, so the folder exists until the process ends and the path put into the environment
    // stays valid for every test.
    static QTemporaryDir folder;
    static bool done = false;
    if (!done) {
        qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
        done = true;
    }
    // Removes the keys left by an earlier test or loop round; otherwise a stored row width would
    // decide the next controller's start state.
    QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro")).clear();
}

std::vector<uint8_t> iota(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The uint8_t start value makes the count wrap after 255. Below 257 bytes each value equals
    // its own offset, so a test can tell from the bytes which range it received.
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

std::vector<uint8_t> contents(const HexWindowController& controller)
{
    const auto bytes = controller.storage().bytes();
    return {bytes.begin(), bytes.end()};
}

// Members are destroyed in reverse order: first the controller, then the document, then the
// recording. Keep this order, so that the controller's destructor still finds the document it was
// built on.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { isolateSettings(); }

    // Can be called repeatedly in one test. The new controller is built before the assignment
    // destroys the old one, and the returned reference is valid only until the next open() or
    // controller.reset().
    HexWindowController& open(std::vector<uint8_t> bytes)
    {
        document = HexDocument::create();
        document->storage()->setBytes(std::span<const uint8_t>(bytes));
        controller = std::make_unique<HexWindowController>(document);
        return *controller;
    }

    // Needs open() first, or a document set by the test, since the pointer starts out null.
    UndoManager& undo() { return document->undoManager(); }

    // No test hands this to the controller, yet alerts and beeps arrive here, so it is declared
    // first and outlives the objects that report to it.
    RecordingInteraction recording;
    std::shared_ptr<HexDocument> document;
    std::unique_ptr<HexWindowController> controller;
};

// Lets the test hold a background work until it says so.
struct Gate {
    // Atomic because the test thread sets it while a worker thread reads it.
    std::atomic<bool> open{false};
    // Meant for the worker only: called on the test thread it would block the code that opens the
    // gate. Held work ends only once open is set, so set it before waiting for the result.
    void wait() const
    {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

TEST_F(WindowTest, BuildsToolbarViewAndStatusLinesAtTheDefaultSize)
{
    HexWindowController& c = open(iota(4));
    HexDocumentWindow* window = c.window();
    // An ASSERT, because the following lines dereference the window.
    ASSERT_TRUE(window);
    EXPECT_EQ(window->findChild<HexEditorView*>("hexEditorView"), c.editor());
    EXPECT_EQ(window->findChild<ElidedLabel*>("statusLabel"), c.statusLabel());
    EXPECT_EQ(window->findChild<ElidedLabel*>("inspectorLabel"), c.inspectorLabel());
    // Compares pointers, so it proves that the editor works on the document's own storage and not
    // on a copy of the bytes.
    EXPECT_EQ(c.editor()->storage(), document->storage());
    EXPECT_EQ(c.editor()->delegate(), &c);
    EXPECT_EQ(c.editor()->maximumByteCount(), QuorvaneResourceLimits::maximumDocumentByteCount());

    const QStringList titles{"Find", "Replace", "Go To", "Range", "Insert", "Fill", "Compare", "Strings", "Bookmark",
                             "Checksums", "Frequency", "Insert/Overwrite"};
    const QStringList actions{"find", "replace", "goToOffset", "selectRange", "insertBytes", "fillSelection",
                              "compareWithFile", "exportASCIIStrings", "addBookmark", "showChecksums",
                              "showByteFrequency", "toggleInsertMode"};
    // Stops the test on a wrong count, as the loop below indexes three lists with the same i.
    ASSERT_EQ(c.toolbarButtons().size(), 12);
    for (qsizetype i = 0; i < 12; ++i) {
        EXPECT_EQ(c.toolbarButtons()[i]->text(), titles[i]);
        EXPECT_EQ(c.toolbarButtons()[i]->objectName(), actions[i]);
        // Without focus, a click on a button leaves the keyboard with the editor, and typing goes
        // on at the caret.
        EXPECT_EQ(c.toolbarButtons()[i]->focusPolicy(), Qt::NoFocus);
    }

    // The content area, not the frame, has the default size; the window starts at (100, 100).
    EXPECT_EQ(c.dropView()->size(), QSize(1120, 760));
    EXPECT_EQ(window->pos(), QPoint(100, 100));
    EXPECT_GE(c.dropView()->minimumWidth(), 740);
    EXPECT_EQ(c.dropView()->minimumHeight(), 460);
    // Qt replaces [*] with the modified marker when the window is flagged as modified, and hides
    // it otherwise.
    EXPECT_TRUE(window->windowTitle().endsWith("[*]"));

    // The window has not been shown yet, so the layout is run by hand; without this the geometries
    // below might not have been computed.
    c.dropView()->layout()->activate();
    // Geometry: toolbar on top, the lines 8 above the bottom, the inspector right of the centre.
    const QRect toolbar = window->findChild<QWidget*>("toolbar")->geometry();
    EXPECT_EQ(toolbar, QRect(0, 0, 1120, 44));
    // QRect::bottom() is y + height - 1, hence the + 1 to get the edge itself: 752 here. The same
    // holds for right().
    EXPECT_EQ(c.statusLabel()->geometry().bottom() + 1, 760 - 8);
    EXPECT_EQ(c.statusLabel()->x(), 12);
    // The right half starts at 560, and a gap of 8 puts the inspector at 568 or further right.
    EXPECT_GE(c.inspectorLabel()->x(), 1120 / 2 + 8);
    EXPECT_EQ(c.inspectorLabel()->geometry().right() + 1, 1120 - 12);
    EXPECT_EQ(c.editor()->geometry().top(), 44);
    EXPECT_EQ(c.editor()->geometry().bottom() + 1, c.statusLabel()->y() - 4);
    EXPECT_EQ(c.editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // The narrowest window (the toolbar's buttons decide) lets the inspector give way first.
    const int narrow = c.dropView()->minimumWidth();
    EXPECT_LT(narrow, 1000);
    // resize() sets the size of the whole window, so the height that the window has beyond the
    // drop view is added to leave 460 for the content.
    window->resize(narrow, 460 + window->height() - c.dropView()->height());
    window->layout()->activate();
    ASSERT_EQ(c.dropView()->width(), narrow);
    // Drops the cached layout data first, so that activate() really computes the positions for the
    // narrow width.
    c.dropView()->layout()->invalidate();
    c.dropView()->layout()->activate();
    // The inspector may use the space from narrow / 2 + 8 to 12 before the right edge. At a width
    // of 740 that is 378 to 728, so at most 350.
    EXPECT_LE(c.inspectorLabel()->width(), narrow - 12 - (narrow / 2 + 8));
    EXPECT_GE(c.inspectorLabel()->x(), narrow / 2 + 8);
    EXPECT_LE(c.statusLabel()->geometry().right() + 1, c.inspectorLabel()->x() - 12);

    c.showWindow();
    EXPECT_TRUE(c.hasPresentedInitialWindow());
    EXPECT_TRUE(window->isVisible());
}

// Only 8, 16 and 32 are taken as row widths, also when stored as numeric text. Other numbers, text
// that is no number and a missing key lead to 16.
TEST_F(WindowTest, StoredBytesPerRowAndInsertModeAreApplied)
{
    const struct {
        QVariant stored;
        int64_t expected;
    } cases[] = {{8, 8}, {16, 16}, {32, 32}, {12, 16}, {64, 16}, {0, 16}, {"32", 32}, {"wide", 16}, {{}, 16}};
    for (const auto& row : cases) {
        // Cleared in each round, because the row with the invalid QVariant writes no key and would
        // otherwise read the value of the row before it.
        isolateSettings();
        QSettings defaults(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"));
        if (row.stored.isValid())
            defaults.setValue(WindowDefaults::bytesPerRowKey, row.stored);
        // Ties the flag to the rows that expect 32, so both true and false are checked without a
        // second table.
        defaults.setValue(WindowDefaults::insertModeKey, row.expected == 32);
        defaults.sync();
        HexWindowController& c = open(iota(4));
        EXPECT_EQ(c.editor()->bytesPerRow(), row.expected) << row.stored.toString().toStdString();
        EXPECT_EQ(c.editor()->insertMode(), row.expected == 32);
    }
}

TEST_F(WindowTest, UndoDepthFollowsTheDocumentLimit)
{
    // The cap is derived from the largest document allowed, since deeper histories of large
    // records cost more memory.
    const int target = UndoRecords::undoLevelsFor(QuorvaneResourceLimits::maximumDocumentByteCount());
    // Covers the sides of the rule: 0 and values above the target become the target, while a
    // smaller preset is kept. With a target of 20, for instance, 3 stays 3 and 21 becomes 20.
    for (const int preset : {0, 3, target + 1, 1000}) {
        document = HexDocument::create();
        document->undoManager().setLevelsOfUndo(preset);
        // A local controller, gone at the end of each round before the next round replaces the
        // document.
        HexWindowController c(document);
        const int expected = preset == 0 || preset > target ? target : preset;
        EXPECT_EQ(document->undoManager().levelsOfUndo(), expected) << preset;
    }
}

TEST_F(WindowTest, StatusAndInspectorLinesFollowTheCaret)
{
    HexWindowController& c = open({0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(c.statusLabel()->text(), "Size: 4 bytes  |  Offset: 0x00000000  |  Mode: Overwrite  |  Selection: 0");
    EXPECT_EQ(c.statusLabel()->toolTip(), c.statusLabel()->text());
    // The byte at the caret is 0xDE, which is 222 unsigned and 222 - 256 = -34 as a signed byte.
    EXPECT_TRUE(c.inspectorLabel()->text().startsWith("UInt8: 222  |  Int8: -34"));
    // Offset 4 is one past the last byte. The caret may stand there, but there is no byte to
    // decode, so the inspector shows EOF.
    c.editor()->setCaretOffset(4);
    c.editor()->setSelection({1, 9}); // shown as stored
    EXPECT_EQ(c.statusLabel()->text(), "Size: 4 bytes  |  Offset: 0x00000004  |  Mode: Overwrite  |  Selection: 9");
    EXPECT_EQ(c.inspectorLabel()->text(), "EOF");
    EXPECT_EQ(c.inspectorLabel()->toolTip(), "EOF");
}

// ---- Busy state and runners --------------------------------------------------

TEST_F(WindowTest, SecondOperationWhileBusyIsRefusedWith409)
{
    HexWindowController& c = open(iota(64));
    QSignalSpy state(&c, &HexWindowController::stateChanged);
    Gate gate;
    std::optional<BackgroundResult<int>> first;
    // The first work is held by the gate, which keeps the controller busy for as long as the
    // checks below need it.
    c.context().runBackgroundTask(
        "Working…",
        [&gate] {
            gate.wait();
            return 7;
        },
        [&](BackgroundResult<int> result) { first = std::move(result); });
    EXPECT_TRUE(c.isBusy());
    EXPECT_GE(state.count(), 1);
    EXPECT_EQ(c.statusLabel()->text(), "Working…");
    EXPECT_NE(c.statusLabel()->toolTip(), "Working…"); // the tool tip keeps the last full line
    EXPECT_FALSE(c.editor()->isEditingEnabled());
    for (QPushButton* button : c.toolbarButtons())
        EXPECT_FALSE(button->isEnabled());

    // The second work returns nothing, so its successful result would carry std::monostate.
    std::optional<BackgroundResult<std::monostate>> second;
    bool workRan = false;
    c.context().runBackgroundSnapshotTask(
        "Other…", std::nullopt, [&](ByteView) { workRan = true; },
        [&](BackgroundResult<std::monostate> result) { second = std::move(result); });
    ASSERT_TRUE(second.has_value()); // at once, before the runner returned
    ASSERT_FALSE(succeeded(*second));
    EXPECT_TRUE(std::get<QuorvaneError>(*second).is(QuorvaneError::appDomain, 409));
    EXPECT_EQ(std::get<QuorvaneError>(*second).description(), "Another operation is already running.");
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].messageText, "Operation Busy");
    EXPECT_EQ(recording.alerts[0].informativeText, "Another operation is already running.");

    // Undo and redo only beep while busy.
    c.performUndo();
    EXPECT_EQ(recording.beeps, 1);

    // Everything above relies on the first work still being held, so the gate opens only now.
    gate.open = true;
    // qWaitFor runs the event loop, which delivers the completion to this thread. The ten seconds
    // are only an upper bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 10000));
    // Checked after the first work has finished, to show that the refused work was dropped and not
    // queued to run later.
    EXPECT_FALSE(workRan);
    ASSERT_TRUE(succeeded(*first));
    EXPECT_EQ(std::get<int>(*first), 7);
    EXPECT_FALSE(c.isBusy());
    EXPECT_TRUE(c.editor()->isEditingEnabled());
    EXPECT_TRUE(c.toolbarButtons().front()->isEnabled());
    EXPECT_TRUE(c.statusLabel()->text().startsWith("Size: 64 bytes"));
}

TEST_F(WindowTest, ClosingTheWindowDuringWorkGives410)
{
    open(iota(16));
    Gate gate;
    std::optional<BackgroundResult<int>> outcome;
    // A QPointer turns null when its object is destroyed, so the completion can tell whether the
    // controller is gone without touching it.
    QPointer<HexWindowController> watched = controller.get();
    controller->context().runBackgroundTask(
        "Working…",
        [&gate] {
            gate.wait();
            return 1;
        },
        [&, watched](BackgroundResult<int> result) {
            EXPECT_FALSE(watched); // the completion must not touch the controller
            outcome = std::move(result);
        });
    // Destroyed before the gate opens, so the work is certain to end after its controller. The
    // completion must still run, once, with the value 1 replaced by an error.
    controller.reset();
    gate.open = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    ASSERT_FALSE(succeeded(*outcome));
    const auto& error = std::get<QuorvaneError>(*outcome);
    EXPECT_TRUE(error.is(QuorvaneError::appDomain, 410));
    EXPECT_EQ(error.description(), "The editor window was closed before the operation completed.");
}

TEST_F(WindowTest, WorkErrorsArriveAfterTheBusyStateEnded)
{
    HexWindowController& c = open(iota(16));
    std::vector<std::pair<bool, QuorvaneError>> seen;
    // Stores the busy state as seen inside the completion. A completion may start the next
    // operation, which works only if the busy state has already ended. std::get throws if the
    // result is unexpectedly a success.
    const auto record = [&](auto result) {
        seen.emplace_back(c.isBusy(), std::get<QuorvaneError>(result));
    };
    // Three kinds of exception are mapped: an application error passes unchanged, std::bad_alloc
    // becomes ENOMEM and another standard exception becomes EIO. Each task is awaited before the
    // next starts, or the next would be refused as busy.
    c.context().runBackgroundTask("A", []() -> int { throw QuorvaneError::app(1234, "Boom"); }, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1; }, 10000));
    c.context().runBackgroundTask("B", []() -> int { throw std::bad_alloc(); }, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 10000));
    c.context().runBackgroundTask("C", []() -> int { throw std::runtime_error("odd"); }, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 10000));
    for (const auto& [busy, error] : seen)
        EXPECT_FALSE(busy);
    EXPECT_TRUE(seen[0].second.is(QuorvaneError::appDomain, 1234));
    EXPECT_TRUE(seen[1].second.is(QuorvaneError::posixDomain, ENOMEM));
    EXPECT_EQ(seen[1].second.displayText(), "Cannot allocate memory");
    EXPECT_TRUE(seen[2].second.is(QuorvaneError::posixDomain, EIO));
}

TEST_F(WindowTest, SnapshotRunnersHandTheWorkTheNormalizedRange)
{
    HexWindowController& c = open(iota(50));
    // Starts a snapshot task and waits for it, so that calls can follow each other without meeting
    // the busy state.
    const auto run = [&](std::optional<HexSelection> selection) {
        std::optional<BackgroundResult<std::vector<uint8_t>>> out;
        c.context().runBackgroundSnapshotTask(
            "Reading…", selection, [](ByteView bytes) { return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.size()); },
            [&](auto result) { out = std::move(result); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
        return std::get<0>(*out);
    };
    EXPECT_EQ(run(std::nullopt), iota(50));
    const std::vector<uint8_t> all = iota(50);
    // The range {10, 100} reaches past the 50 bytes and is cut to 40, offsets 10 to 49.
    EXPECT_EQ(run(HexSelection{10, 100}), std::vector<uint8_t>(all.begin() + 10, all.end()));

    std::optional<BackgroundResult<int64_t>> offset;
    // Packs three facts into one number: the offset 10, the size 5 and the first byte 10 give
    // 10000 + 50 + 10 = 10060. This shows that the view reports its offset within the document and
    // not from 0.
    c.context().runBackgroundSelectionSnapshotTask(
        "Checking…", {10, 5}, [](ByteView range) { return range.offset() * 1000 + range.size() * 10 + range.data()[0]; },
        [&](auto result) { offset = std::move(result); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return offset.has_value(); }, 10000));
    EXPECT_EQ(std::get<0>(*offset), 10 * 1000 + 5 * 10 + 10);

    // The work sees the bytes as they were when it started, even after an edit.
    Gate gate;
    std::optional<BackgroundResult<uint8_t>> seen;
    c.context().runBackgroundSnapshotTask(
        "Reading…", std::nullopt,
        [&gate](ByteView bytes) {
            gate.wait();
            return bytes.data()[0];
        },
        [&](auto result) { seen = std::move(result); });
    // Changes the first byte while the work is held. The work must still read the old 0, not 0xFF.
    c.storage().overwrite(0, std::vector<uint8_t>{0xFF});
    gate.open = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.has_value(); }, 10000));
    EXPECT_EQ(std::get<0>(*seen), 0);
}

TEST_F(WindowTest, SmallSelectionMutationsRunAtOnceLargeOnesInTheBackground)
{
    const int64_t threshold = InputLimits::backgroundThresholdBytes;
    // Ten bytes more than the threshold, so that neither range below covers the whole buffer and
    // the byte after it can be checked.
    HexWindowController& c = open(std::vector<uint8_t>(size_t(threshold) + 10, 0x0F));
    const auto invert = [](ByteBuffer& bytes) {
        for (auto& b : bytes)
            b = uint8_t(~b);
    };

    bool done = false;
    // One byte below the threshold is the longest range that still runs synchronously.
    c.context().edits().runSelectionMutation("Inverting selection…", {0, threshold - 1}, invert, [&](auto result) {
        EXPECT_FALSE(c.isBusy());
        EXPECT_TRUE(c.context().edits().applyCompletedSelectionMutation(result, {0, threshold - 1}, "Invert Selection"));
        done = true;
    });
    EXPECT_TRUE(done); // synchronous: the completion ran before the runner returned
    EXPECT_EQ(c.storage().at(threshold - 2), 0xF0);
    // The first byte after the range keeps 0x0F, while the inverted ones became 0xF0.
    EXPECT_EQ(c.storage().at(threshold - 1), 0x0F);
    EXPECT_EQ(undo().undoActionName(), "Invert Selection");
    EXPECT_EQ(c.editor()->selection(), (HexSelection{0, threshold - 1}));
    // Moved on purpose before the undo. Undo brings back the selection from before the edit, {0,
    // 0}, and stores the current one for redo, which is why redo gives {3, 3} and not the edited
    // range.
    c.editor()->setSelection({3, 3});
    c.performUndo();
    EXPECT_EQ(c.storage().at(threshold - 2), 0x0F);
    EXPECT_EQ(c.editor()->selection(), (HexSelection{0, 0}));
    c.performRedo();
    EXPECT_EQ(c.storage().at(threshold - 2), 0xF0);
    EXPECT_EQ(c.editor()->selection(), (HexSelection{3, 3}));

    done = false;
    // A range of exactly the threshold already goes to the background.
    c.context().edits().runSelectionMutation("Inverting selection…", {0, threshold}, invert, [&](auto result) {
        EXPECT_TRUE(c.context().edits().applyCompletedSelectionMutation(result, {0, threshold}, "Invert Selection"));
        done = true;
    });
    EXPECT_FALSE(done);
    EXPECT_TRUE(c.isBusy());
    EXPECT_EQ(c.statusLabel()->text(), "Inverting selection…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    // This byte is inverted a second time and returns to 0x0F. The byte at threshold - 1 lay
    // outside the first range, so it is inverted for the first time.
    EXPECT_EQ(c.storage().at(0), 0x0F);
    EXPECT_EQ(c.storage().at(threshold - 1), 0xF0);
    EXPECT_EQ(c.editor()->selection(), (HexSelection{0, threshold}));
}

TEST_F(WindowTest, ApplyingAMutationResult)
{
    HexWindowController& c = open(iota(8));
    using Result = BackgroundResult<ByteBuffer>;
    // A failure, a result for a range that shrank, and equal bytes change nothing.
    EXPECT_FALSE(c.context().edits().applyCompletedSelectionMutation(Result(QuorvaneError::app(5, "Nope")), {0, 2}, "Reverse Selection"));
    // The range {6, 3} ends at 9 in a document of 8 bytes, so the result no longer fits.
    EXPECT_FALSE(c.context().edits().applyCompletedSelectionMutation(Result(ByteBuffer{1, 2, 3}), {6, 3}, "Reverse Selection"));
    // Offsets 2 and 3 already hold 2 and 3. Such a result is dropped without an alert or an undo
    // step, which is why only two alerts are counted.
    EXPECT_FALSE(c.context().edits().applyCompletedSelectionMutation(Result(ByteBuffer{2, 3}), {2, 2}, "Reverse Selection"));
    ASSERT_EQ(recording.alerts.size(), 2);
    EXPECT_EQ(recording.alerts[0].messageText, "Reverse Selection Failed");
    EXPECT_EQ(recording.alerts[0].informativeText, "Nope");
    EXPECT_EQ(recording.alerts[1].messageText, "Reverse Selection");
    EXPECT_EQ(recording.alerts[1].informativeText, "The selected range changed before the operation completed.");
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(document->isEdited());
    EXPECT_EQ(contents(c), iota(8));
}

// ---- Undo ------------------------------------------------------------------------

TEST_F(WindowTest, TypedEditUndoesAndRedoesWithCaretAndSelection)
{
    HexWindowController& c = open(std::vector<uint8_t>(8, 0x41));
    c.editor()->setCaretOffset(5);
    c.editor()->setSelection({5, 0});
    // The first digit sets the high half of the byte and the second the low half; the caret then
    // stands on the next byte.
    QTest::keyClicks(c.editor(), "7e");
    EXPECT_EQ(c.storage().at(5), 0x7E);
    EXPECT_EQ(c.editor()->caretOffset(), 6);
    EXPECT_FALSE(c.context().edits().hasAnnouncedEdit());
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(undo().undoCount(), 1); // the two digits are one step
    EXPECT_EQ(undo().undoActionName(), "Edit");
    // The second round shows that a redo puts back an undo step that works just like the first.
    for (int round = 0; round < 2; ++round) {
        c.performUndo();
        EXPECT_EQ(c.storage().at(5), 0x41);
        EXPECT_EQ(c.editor()->caretOffset(), 5);
        EXPECT_EQ(c.editor()->selection(), (HexSelection{5, 0}));
        EXPECT_EQ(undo().redoActionName(), "Edit");
        // Undoing the only step returns to the unedited state, so the mark clears by itself.
        EXPECT_FALSE(document->isEdited());
        c.performRedo();
        EXPECT_EQ(c.storage().at(5), 0x7E);
        EXPECT_TRUE(document->isEdited());
    }
}

TEST_F(WindowTest, LengthChangingEditsCarryTheBookmarks)
{
    HexWindowController& c = open(iota(40));
    c.context().setBookmarks({4, 20, 30});
    c.editor()->setCaretOffset(7);
    c.editor()->setSelection({7, 2});
    // A command inserts 3 bytes at 10.
    const bool registered = c.context().edits().registerUndoEdit(10, 0, 3, "Insert Bytes");
    // Registering comes before the change, because the record needs the old bytes, caret and
    // selection. markManualEdit comes last and receives the result of the registration.
    c.storage().insert(10, std::vector<uint8_t>{0xA, 0xB, 0xC});
    c.context().edits().adjustBookmarksForEdit(10, 0, 3);
    c.context().edits().markManualEdit(13, {10, 3}, registered);
    // Bookmark 4 lies before the insertion and stays; 20 and 30 lie behind it and move by 3.
    EXPECT_EQ(c.context().bookmarks(), (std::vector<int64_t>{4, 23, 33}));
    EXPECT_EQ(c.editor()->selection(), (HexSelection{10, 3}));

    c.performUndo();
    EXPECT_EQ(contents(c), iota(40));
    EXPECT_EQ(c.context().bookmarks(), (std::vector<int64_t>{4, 20, 30}));
    EXPECT_EQ(c.editor()->caretOffset(), 7);
    EXPECT_EQ(c.editor()->selection(), (HexSelection{7, 2}));
    c.performRedo();
    EXPECT_EQ(c.storage().count(), 43);
    EXPECT_EQ(c.context().bookmarks(), (std::vector<int64_t>{4, 23, 33}));
    EXPECT_EQ(c.editor()->caretOffset(), 13);
    EXPECT_EQ(c.editor()->selection(), (HexSelection{10, 3}));

    // A deletion drops a bookmark; undo brings it back. A same-length edit keeps them.
    c.context().setBookmarks({5, 10, 20});
    c.context().edits().registerUndoEdit(8, 4, 1, "Delete");
    // Offsets 8 to 11 are replaced by one byte. Bookmark 10 is inside and goes, 20 becomes 20 - 4
    // + 1 = 17, and 5 is untouched.
    c.context().edits().adjustBookmarksForEdit(8, 4, 1);
    EXPECT_EQ(c.context().bookmarks(), (std::vector<int64_t>{5, 17}));
    c.storage().replace(8, 4, std::vector<uint8_t>{0xEE});
    c.context().edits().markManualEdit(8, {8, 1}, true);
    c.performUndo();
    EXPECT_EQ(c.context().bookmarks(), (std::vector<int64_t>{5, 10, 20}));
    c.context().edits().registerUndoEdit(0, 4, 4, "Fill Selection");
    c.storage().overwrite(0, std::vector<uint8_t>{9, 9, 9, 9});
    c.context().edits().markManualEdit(0, {0, 4}, true);
    // Set after the edit, so the undo below would overwrite them if a same-length record restored
    // bookmarks too.
    c.context().setBookmarks({1, 2});
    c.performUndo();
    EXPECT_EQ(c.context().bookmarks(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(c.storage().at(0), 0);
}

TEST_F(WindowTest, SnapshotUndoRestoresTheWholeBufferAndClampsState)
{
    HexWindowController& c = open(iota(32));
    // A bookmark at 32, the position just past the last byte, is valid and must survive the round
    // trip.
    c.context().setBookmarks({0, 16, 32});
    c.editor()->setCaretOffset(30);
    c.editor()->setSelection({20, 12});
    // A crop to [8, 12).
    const bool registered = c.context().edits().registerUndoSnapshot("Crop to Selection", 4);
    ASSERT_TRUE(registered);
    // Taken before the buffer is exchanged; it must keep showing the 32 old bytes afterwards.
    const ByteView before = c.storageSnapshot();
    // The span points into a temporary vector, which lives until the end of this statement, long
    // enough for the call.
    c.storage().setBytes(std::span<const uint8_t>(iota(32)).subspan(8, 4));
    c.context().setBookmarks({0, 4});
    c.context().edits().markManualEdit(0, {0, 4}, registered);
    EXPECT_EQ(before.size(), 32); // the snapshot shared the old buffer

    c.performUndo();
    EXPECT_EQ(contents(c), iota(32));
    EXPECT_EQ(c.context().bookmarks(), (std::vector<int64_t>{0, 16, 32}));
    EXPECT_EQ(c.editor()->caretOffset(), 30);
    EXPECT_EQ(c.editor()->selection(), (HexSelection{20, 12}));
    c.performRedo();
    EXPECT_EQ(c.storage().count(), 4);
    EXPECT_EQ(c.context().bookmarks(), (std::vector<int64_t>{0, 4}));
    EXPECT_EQ(c.editor()->selection(), (HexSelection{0, 4}));

    // A record that no longer fits the document is clamped: a stored selection past
    // the end is shortened and a caret beyond it becomes the end.
    UndoRecords::UndoEditRecord stray;
    // Far past the end of the 4 bytes, so the restored byte is appended at offset 4 and the count
    // becomes 5.
    stray.start = 100;
    stray.restoreBytes = {1};
    stray.caretOffset = 99;
    // With 5 bytes, a selection from 2 can hold at most 3, so {2, 50} becomes {2, 3}.
    stray.selection = {2, 50};
    c.context().edits().restoreEditRecord(stray, "Edit");
    EXPECT_EQ(c.storage().count(), 5);
    EXPECT_EQ(c.editor()->caretOffset(), 5);
    EXPECT_EQ(c.editor()->selection(), (HexSelection{2, 3}));
}

TEST_F(WindowTest, RecordsOverTheLimitDropTheHistoryAndKeepTheDocumentEdited)
{
    const int64_t limit = UndoRecords::maxRecordBytes;
    HexWindowController& c = open(iota(16));
    // A small step that exists beforehand, so that the test can see the whole history go when a
    // later record is too large.
    ASSERT_TRUE(c.context().edits().registerUndoEdit(0, 1, 1, "Edit"));
    c.storage().overwrite(0, std::vector<uint8_t>{0xAA});
    c.context().edits().markManualEdit(1, {1, 0}, true);
    EXPECT_TRUE(undo().canUndo());

    // Inserting exactly the limit is undoable.
    std::vector<uint8_t> block(size_t(limit), 0x5A);
    EXPECT_TRUE(c.context().edits().registerUndoEdit(4, 0, limit, "Insert Bytes"));
    c.storage().insert(4, block);
    c.context().edits().markManualEdit(4, {4, limit}, true);
    EXPECT_EQ(undo().undoCount(), 2);
    // Takes the large block out again, leaving 16 bytes and one step to redo, which must also
    // vanish below.
    c.performUndo();
    EXPECT_EQ(c.storage().count(), 16);

    // One byte more: made without undo, every step of the window gone, still edited.
    document->undoManager().markSaved();
    block.push_back(0x5A);
    // Returning false does not forbid the edit. It tells the caller that no undo exists, and the
    // caller passes this on to markManualEdit.
    const bool registered = c.context().edits().registerUndoEdit(4, 0, limit + 1, "Insert Bytes");
    EXPECT_FALSE(registered);
    c.storage().insert(4, block);
    c.context().edits().markManualEdit(4, {4, limit + 1}, registered);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(undo().canRedo());
    // No history is left to derive the edited state from, so the mark has to be kept apart from
    // it.
    EXPECT_TRUE(document->isEdited());

    // A whole-buffer change leaving more than the limit is not undoable either.
    c.context().edits().registerUndoEdit(0, 0, 1, "Edit");
    EXPECT_TRUE(undo().canUndo());
    // The second argument is the size after the change. The 16 + limit + 1 bytes now in the
    // document are not what is passed here.
    EXPECT_FALSE(c.context().edits().registerUndoSnapshot("Replace All", limit + 1));
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(c.context().edits().registerUndoSnapshot("Replace All", -1)); // negative is too large
}

TEST_F(WindowTest, EditorEditsWithoutARecordMarkTheDocument)
{
    HexWindowController& c = open(iota(4));
    // Unannounced on a clean document marks it; announced without a record always does.
    c.hexEditorDidEdit(*c.editor());
    EXPECT_TRUE(document->isEdited());
    document->undoManager().markSaved();
    // Keeps the announcement below from leaving an undo record, which gives the case of an
    // announced edit without one.
    undo().disableUndoRegistration();
    c.hexEditorWillEdit(*c.editor(), 0, 1, 1, "Edit");
    undo().enableUndoRegistration();
    // The announcement stays pending between hexEditorWillEdit and hexEditorDidEdit; the second
    // call ends it.
    EXPECT_TRUE(c.context().edits().hasAnnouncedEdit());
    c.hexEditorDidEdit(*c.editor());
    EXPECT_TRUE(document->isEdited());
    EXPECT_FALSE(c.context().edits().hasAnnouncedEdit());
    // Announced with a record: the record counts the change, nothing sticky.
    document->undoManager().markSaved();
    c.hexEditorWillEdit(*c.editor(), 0, 1, 1, "Edit");
    c.storage().overwrite(0, std::vector<uint8_t>{9});
    c.hexEditorDidEdit(*c.editor());
    EXPECT_TRUE(document->isEdited());
    c.performUndo();
    // A mark set apart from the history would still be there after the undo, so this proves that
    // the record alone carried the change.
    EXPECT_FALSE(document->isEdited());
}

// The document and its undo manager outlive the controller here, so an action left behind would
// refer to an object that no longer exists.
TEST_F(WindowTest, TheControllerRemovesItsUndoActionsWhenDestroyed)
{
    HexWindowController& c = open(iota(4));
    c.context().edits().registerUndoEdit(0, 1, 1, "Edit");
    EXPECT_TRUE(undo().canUndo());
    controller.reset();
    EXPECT_FALSE(document->undoManager().canUndo());
}

// ---- Search entry points and report windows ------------------------------------

TEST_F(WindowTest, FindAndReplaceRefuseWhileBusy)
{
    HexWindowController& c = open(iota(4));
    EXPECT_EQ(c.context().lastSearchRequest(), SearchRequest{});
    // Enters the busy state without any work, so nothing ends it on its own: endBusyStatus() has
    // to be called.
    ASSERT_TRUE(c.beginBusyStatus("Working…"));
    c.find();
    c.replace();
    ASSERT_EQ(recording.alertTitles(), (QStringList{"Find", "Replace"}));
    EXPECT_EQ(recording.alerts[0].informativeText,
              "Another operation is already running. Wait for it to finish before editing.");
    c.endBusyStatus();
}

TEST_F(WindowTest, ReportWindowsAreKeptUntilTheyClose)
{
    HexWindowController& c = open(iota(4));
    auto report = std::make_unique<FrequencyWindowController>(QString("line\n") + QString(10000, 'x'), c.window());
    // Ownership moves to the report list further down, so the raw pointer is kept for the checks.
    FrequencyWindowController* raw = report.get();
    QWidget* window = raw->window();
    EXPECT_EQ(window->windowTitle(), "Byte Frequency");
    // The window is a top-level one, although the document's window was passed to the constructor.
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->size(), QSize(640, 420));
    EXPECT_EQ(window->minimumSize(), QSize(440, 260));
    QPlainTextEdit* text = raw->textView();
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
    // The line of 10000 characters stays one block, so only the line break separates the text into
    // two.
    EXPECT_EQ(text->document()->blockCount(), 2);

    c.context().reports().show(std::move(report));
    ASSERT_EQ(c.context().reports().count(), 1u);
    // A report window leads back to the controller that shows it, just as the main window does.
    EXPECT_EQ(HexWindowController::controllerOwning(window), &c);
    EXPECT_EQ(HexWindowController::controllerOwning(c.window()), &c);
    window->close();
    EXPECT_TRUE(c.context().reports().windows().empty());
    // The window pointer serves only for the lookup and must be used before the pending deletions
    // are carried out below.
    EXPECT_EQ(HexWindowController::controllerOwning(window), nullptr);
    // Carries out deletions requested with deleteLater now; they would otherwise wait for an event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(WindowTest, ClosingWhileBusyIsRefused)
{
    HexWindowController& c = open(iota(4));
    c.showWindow();
    ASSERT_TRUE(c.beginBusyStatus("Saving…"));
    // QWidget::close() returns false when the close event is ignored, and the window stays
    // visible.
    EXPECT_FALSE(c.window()->close());
    EXPECT_EQ(recording.alertTitles(), QStringList{"Operation in Progress"});
    EXPECT_TRUE(c.window()->isVisible());
    c.endBusyStatus();
}

TEST_F(WindowTest, ChecksumsAndByteFrequencyRunInTheBackground)
{
    HexWindowController& c = open(std::vector<uint8_t>{0xFF, 0xFF, 0x41});
    c.editor()->setSelection({0, 2});
    c.showChecksums();
    EXPECT_TRUE(c.isBusy());
    EXPECT_EQ(c.statusLabel()->text(), "Calculating checksums…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.alerts.isEmpty(); }, 10000));
    EXPECT_EQ(recording.alerts[0].messageText, "Checksums");
    // The second offset is inclusive: two bytes from 0 end at 1.
    EXPECT_TRUE(recording.alerts[0].informativeText.startsWith("Selection 0x00000000 - 0x00000001\nSize: 2 bytes\n"));
    // 0xFF + 0xFF is 0x1FE, and the sum keeps its low eight bits, 0xFE. The third byte, 0x41, is
    // outside the selection and not counted.
    EXPECT_TRUE(recording.alerts[0].informativeText.contains("SUM8: FE"));

    c.showByteFrequency();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.context().reports().windows().empty(); }, 10000));
    FrequencyWindowController& report = *c.context().reports().windows().front();
    EXPECT_EQ(report.window()->windowTitle(), "Byte Frequency");
    // The frequency covers the whole document, not the selection {0, 2}: 0x41 lies outside it and
    // is one byte of three.
    EXPECT_TRUE(report.textView()->toPlainText().contains("0x41  1          33.333%"));
    EXPECT_TRUE(report.window()->isVisible());

    // While busy the runner refuses and the failure alert follows.
    ASSERT_TRUE(c.beginBusyStatus("Working…"));
    c.showByteFrequency();
    // mid(1) skips the checksum alert. Two alerts follow from one call: one from the runner that
    // refuses, and one from the command that receives the refusal as its result.
    EXPECT_EQ(recording.alertTitles().mid(1), (QStringList{"Operation Busy", "Byte Frequency Failed"}));
    EXPECT_EQ(recording.alerts.back().informativeText, "Another operation is already running.");
    c.endBusyStatus();
}

TEST_F(WindowTest, AMutationResultIsRefusedWhenTheBytesChangedMeanwhile)
{
    const int64_t n = InputLimits::backgroundThresholdBytes;
    HexWindowController& c = open(std::vector<uint8_t>(size_t(n), 1));
    std::optional<BackgroundResult<ByteBuffer>> out;
    // The work changes its own buffer, so the 9 reaches the document only if the result is
    // applied.
    c.context().edits().runSelectionMutation("Inverting selection…", {0, n}, [](ByteBuffer& bytes) { bytes[0] = 9; },
                                         [&](auto result) { out = std::move(result); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
    // A change that slipped in while the work ran (busy normally prevents it).
    c.storage().overwrite(5, std::vector<uint8_t>{7});
    c.context().edits().markManualEdit(5, {5, 0}, false);
    // The range and its length still fit, so the refusal shows that a content change is noticed
    // too. Applying the result would have put the old 1 back at offset 5.
    EXPECT_FALSE(c.context().edits().applyCompletedSelectionMutation(*out, {0, n}, "Invert Selection"));
    EXPECT_EQ(recording.alertTitles(), QStringList{"Invert Selection"});
    EXPECT_EQ(recording.alerts[0].informativeText, "The selected range changed before the operation completed.");
    EXPECT_EQ(c.storage().at(0), 1);
    EXPECT_EQ(c.storage().at(5), 7);
}

TEST_F(WindowTest, DropsAfterTheControllerWentDoNothingAndLaterShowsKeepTheFrame)
{
    HexWindowController& c = open(iota(4));
    c.showWindow();
    c.window()->resize(c.window()->width() + 40, c.window()->height());
    const QSize resized = c.window()->size();
    c.showWindow(); // later calls only bring the window forward
    EXPECT_EQ(c.window()->size(), resized);

    // Copies of both handlers, so that they can still be called after the controller has been
    // destroyed.
    const FileDropHandler viewHandler = c.editor()->fileDropHandler();
    const FileDropHandler windowHandler = c.dropView()->fileDropHandler();
    ASSERT_TRUE(viewHandler && windowHandler);
    controller.reset();
    viewHandler("/nonexistent/file.bin");
    windowHandler("/nonexistent/file.bin");
    // Gives calls that a handler may have queued the chance to run, so that a late alert or beep
    // is not missed by the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recording.alerts.isEmpty());
    EXPECT_EQ(recording.beeps, 0);
}
