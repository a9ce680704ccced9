/*
 * Runs window commands as a user would and checks the bytes, caret, selection, undo records and
 * alerts they leave. A test opens a document, sets the caret and selection, queues the reply to
 * the coming prompt and then calls the command, so the reply has to be queued first. Small edits
 * are complete when the call returns. File inserts and large fills finish in the background, and
 * their results may be read only after waitUntilIdle(). The last two tests push a table of
 * commands through the same checks by member pointer.
 */
#include "EditingCommandsFixture.h"
#include "window/EditRules.h"
#include "window/WindowPrompts.h"

#include "support/TempDir.h"

namespace {

using EditingCommands = EditingCommandsTest;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

TEST_F(EditingCommands, PatternTransformsAndUndo)
{
    open({0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
    select(1, 5);
    // Moves the caret away from the selection start, where the command will put it, so that the
    // undo below has a different position to bring back.
    view().setCaretOffset(4);
    view().setSelection({1, 5});
    answerForm(QStringLiteral("OK"), {QStringLiteral("AB CD")}, {0});
    controller->xorSelection();
    // The pattern starts at the selection, not at the document: offset 1 gets AB, offset 2 gets
    // CD, and offset 5 gets AB again.
    EXPECT_EQ(bytes(), (Bytes{0x10, 0x20 ^ 0xAB, 0x30 ^ 0xCD, 0x40 ^ 0xAB, 0x50 ^ 0xCD, 0x60 ^ 0xAB}));
    EXPECT_EQ(caret(), 1);
    EXPECT_EQ(selection(), (HexSelection{1, 5}));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("XOR Selection"));
    ASSERT_EQ(recording.forms.size(), 1);
    EXPECT_EQ(recording.forms[0].width, 440);
    EXPECT_EQ(recording.forms[0].fields.size(), 2);

    controller->performUndo();
    EXPECT_EQ(bytes(), (Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
    EXPECT_EQ(caret(), 4);
    EXPECT_EQ(selection(), (HexSelection{1, 5}));

    // XOR 00 and AND FF change nothing: no undo record, not edited.
    answerForm(QStringLiteral("OK"), {QStringLiteral("0x00")});
    controller->xorSelection();
    answerForm(QStringLiteral("OK"), {QStringLiteral("FF")}, {1});
    controller->andSelection();
    // The first XOR was already undone, so a record found here could come only from one of the two
    // commands without effect.
    EXPECT_FALSE(undoManager().canUndo());

    answerForm(QStringLiteral("OK"), {QStringLiteral("0x01")});
    controller->orSelection();
    EXPECT_EQ(bytes(), (Bytes{0x10, 0x21, 0x31, 0x41, 0x51, 0x61}));
    controller->invertSelection();
    // 0x21 inverted is 0xDE; the reversal that follows carries it to the end of the selection.
    EXPECT_EQ(bytes()[1], 0xDE);
    controller->reverseSelection();
    EXPECT_EQ(bytes(), (Bytes{0x10, 0x9E, 0xAE, 0xBE, 0xCE, 0xDE}));
    // OR, invert and reverse each add one record.
    EXPECT_EQ(undoManager().undoCount(), 3);
    EXPECT_TRUE(recording.alerts.isEmpty());
}

TEST_F(EditingCommands, SelectionRefusals)
{
    open({1, 2, 3});
    // Nothing has been selected yet, so this is refused before the bytes are touched.
    controller->invertSelection();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Select one or more bytes first."));
    select(0, 3);
    ASSERT_TRUE(controller->beginBusyStatus(QStringLiteral("Working")));
    controller->reverseSelection();
    EXPECT_EQ(lastAlertText(), EditRules::busyEditingText);
    controller->endBusyStatus();
    // With choice 1 the word is not accepted as a byte pattern, and the alert carries the
    // command's own title.
    answerForm(QStringLiteral("OK"), {QStringLiteral("hello")}, {1});
    controller->xorSelection();
    EXPECT_EQ(recording.alertTitles().last(), QStringLiteral("XOR Selection"));
    EXPECT_EQ(lastAlertText(), QStringLiteral("Invalid or empty byte pattern."));
    // The pattern is valid, but cancelling ends the command quietly. The alert count stays at
    // three: no selection, busy and invalid pattern.
    answerForm(QStringLiteral("Cancel"), {QStringLiteral("FF")});
    controller->xorSelection();
    EXPECT_EQ(recording.alerts.size(), 3);
    EXPECT_EQ(bytes(), (Bytes{1, 2, 3}));
}

TEST_F(EditingCommands, SwapsNoteTrailingBytesOnlyWhenApplied)
{
    open({1, 2, 3, 4, 5});
    select(0, 5);
    controller->swapSelection16();
    // Two whole pairs are swapped and the fifth byte stays, which the notice reports as 5 % 2 = 1.
    EXPECT_EQ(bytes(), (Bytes{2, 1, 4, 3, 5}));
    EXPECT_EQ(lastAlertText(), QStringLiteral("Completed. 1 trailing byte(s) were left unchanged because the "
                                              "selection length is not divisible by 2."));
    // Three bytes do not hold a single group of four, so this is a refusal and not a note about
    // trailing bytes.
    select(0, 3);
    controller->swapSelection32();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Selection must contain at least 4 bytes."));

    // Swapping two equal bytes changes nothing. Although one byte is left over, there is no notice
    // and no undo record, and the two alerts counted are those from above.
    open({0, 0, 5});
    select(0, 3);
    controller->swapSelection16();
    EXPECT_TRUE(recording.alerts.size() == 2);
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(EditingCommands, FillsPlaceCaretAndSelection)
{
    open(Bytes(8, 0x11));
    select(2, 4);
    answerForm(QStringLiteral("OK"), {QStringLiteral("0xAA 0xBB")});
    controller->fillSelection();
    EXPECT_EQ(bytes(), (Bytes{0x11, 0x11, 0xAA, 0xBB, 0xAA, 0xBB, 0x11, 0x11}));
    // The pattern fill leaves the caret after the filled range, 2 + 4 = 6. The FF fill below
    // leaves it at the start of its range instead.
    EXPECT_EQ(caret(), 6);
    EXPECT_EQ(selection(), (HexSelection{2, 4}));

    select(1, 2);
    controller->fillSelectionWithFF();
    EXPECT_EQ(bytes(), (Bytes{0x11, 0xFF, 0xFF, 0xBB, 0xAA, 0xBB, 0x11, 0x11}));
    EXPECT_EQ(caret(), 1);
    EXPECT_EQ(selection(), (HexSelection{1, 2}));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Fill Selection with FF"));

    // Without a selection Fill asks for a length and inserts at the caret.
    controller->context().setBookmarks({0, 8});
    // Clears the selection, since that decides between filling in place and asking for a length.
    view().setSelection({0, 0});
    view().setCaretOffset(8);
    answerForm(QStringLiteral("OK"), {QStringLiteral("0x00"), QStringLiteral("3")});
    controller->fillSelection();
    EXPECT_EQ(recording.forms.last().fields.last().label, QStringLiteral("Length:"));
    EXPECT_EQ(bytes().size(), 11u);
    EXPECT_EQ(caret(), 11);
    EXPECT_EQ(selection(), (HexSelection{8, 3}));
    // The bookmark at 8 is at the insertion point, so the three new bytes push it to 11.
    EXPECT_EQ(controller->context().bookmarks(), (std::vector<int64_t>{0, 11}));
    controller->performUndo();
    EXPECT_EQ(bytes().size(), 8u);
    EXPECT_EQ(controller->context().bookmarks(), (std::vector<int64_t>{0, 8}));
}

TEST_F(EditingCommands, LargeTransformRunsInTheBackground)
{
    open(Bytes(1'048'576, 0x0F));
    // One byte below the size at which work moves to the background, so the result can be read at
    // once. The last byte is outside the selection and keeps its value.
    select(0, 1'048'575);
    controller->invertSelection();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(bytes()[0], 0xF0);
    EXPECT_EQ(bytes().back(), 0x0F);

    select(0, 1'048'576);
    controller->fillSelectionWithZero();
    // One byte more reaches the threshold: the call returns while the fill is still running.
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(controller->statusLabel()->text(), QStringLiteral("Filling selection…"));
    waitUntilIdle();
    EXPECT_EQ(bytes(), Bytes(1'048'576, 0));
    EXPECT_EQ(caret(), 0);
}

TEST_F(EditingCommands, InsertBytesAlwaysInserts)
{
    open({1, 2, 3});
    view().setCaretOffset(1);
    answerForm(QStringLiteral("OK"), {QStringLiteral("0x00"), QStringLiteral("3")});
    controller->insertBytes();
    ASSERT_EQ(recording.forms.size(), 1);
    // The repeat count is prefilled with 1. A reply that gives no count, as for AB CD below,
    // therefore inserts its pattern once.
    EXPECT_EQ(recording.forms[0].fields[2].text, QStringLiteral("1"));
    EXPECT_EQ(bytes(), (Bytes{1, 0, 0, 0, 2, 3}));
    // The caret goes behind the inserted bytes, 1 + 3 = 4, and the selection covers them.
    EXPECT_EQ(caret(), 4);
    EXPECT_EQ(selection(), (HexSelection{1, 3}));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Insert Bytes"));

    // Overwrite mode and the end position: still an insertion (an append).
    if (view().insertMode())
        controller->toggleInsertMode();
    // Drops the selection left by the first insertion and puts the caret at 6, the end of the
    // document.
    view().setSelection({0, 0});
    view().setCaretOffset(6);
    answerForm(QStringLiteral("OK"), {QStringLiteral("AB CD")});
    controller->insertBytes();
    EXPECT_EQ(bytes(), (Bytes{1, 0, 0, 0, 2, 3, 0xAB, 0xCD}));

    // A count of zero is refused with an alert and leaves no record, so the two undos below are
    // enough to reach the opened bytes.
    answerForm(QStringLiteral("OK"), {QStringLiteral("AB"), QStringLiteral("0")});
    controller->insertBytes();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Repeat count must be a positive number."));
    controller->performUndo();
    controller->performUndo();
    EXPECT_EQ(bytes(), (Bytes{1, 2, 3}));
}

TEST_F(EditingCommands, CropRebuildsBookmarksAndUndoes)
{
    Bytes original(20);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = uint8_t(i);
    open(original);
    controller->context().setBookmarks({5, 10, 20});
    select(8, 12);
    // No reply is queued here and the crop still goes ahead; the cancelled case further down has
    // to queue its own answer.
    controller->cropToSelection();
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].buttons, (QStringList{QStringLiteral("Crop"), QStringLiteral("Cancel")}));
    EXPECT_EQ(bytes(), Bytes(original.begin() + 8, original.end()));
    // 5 lies before the crop and disappears, 10 becomes 10 - 8 = 2, and the mark at the document's
    // end moves to the new end.
    EXPECT_EQ(controller->context().bookmarks(), (std::vector<int64_t>{2, 12}));
    EXPECT_EQ(caret(), 0);
    EXPECT_EQ(selection(), (HexSelection{0, 12}));

    controller->performUndo();
    EXPECT_EQ(bytes(), original);
    EXPECT_EQ(controller->context().bookmarks(), (std::vector<int64_t>{5, 10, 20}));
    EXPECT_EQ(selection(), (HexSelection{8, 12}));

    // With all twenty bytes selected there is nothing to crop, so the user gets a notice instead.
    select(0, 20);
    controller->cropToSelection();
    EXPECT_EQ(lastAlertText(),
              QStringLiteral("The selection already covers the entire document. No bytes were changed."));
    // Leaving out one byte is enough to bring up the confirmation, which is then cancelled.
    select(1, 19);
    recording.answerNext(QStringLiteral("Cancel"));
    controller->cropToSelection();
    EXPECT_EQ(bytes(), original);
}

TEST_F(EditingCommands, InsertAndAppendFiles)
{
    TempDir dir;
    const auto file = dir.write("insert.bin", Bytes{0xAA, 0xBB});
    const auto empty = dir.write("empty.bin", Bytes{});
    open({1, 2, 3});
    view().setCaretOffset(1);
    recording.answerNextFile(file);
    controller->insertFileAtOffset();
    // Even a file of two bytes is read in the background, so the bytes are compared after the
    // wait.
    EXPECT_TRUE(controller->isBusy());
    waitUntilIdle();
    EXPECT_EQ(bytes(), (Bytes{1, 0xAA, 0xBB, 2, 3}));
    EXPECT_EQ(caret(), 3);
    EXPECT_EQ(selection(), (HexSelection{1, 2}));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Insert File"));

    recording.answerNextFile(file);
    controller->appendFileToEnd();
    waitUntilIdle();
    EXPECT_EQ(bytes(), (Bytes{1, 0xAA, 0xBB, 2, 3, 0xAA, 0xBB}));
    // An append leaves the caret at the start of the added bytes, while the insertion above left
    // it behind them.
    EXPECT_EQ(caret(), 5);
    EXPECT_EQ(selection(), (HexSelection{5, 2}));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Append File"));

    // An empty file is not a failure: it gives a notice and changes nothing.
    recording.answerNextFile(empty);
    controller->insertFileAtOffset();
    waitUntilIdle();
    EXPECT_EQ(lastAlertText(), QStringLiteral("The selected file is empty. No bytes were inserted."));

    // The read error arrives through the completion, so its alert can be checked only after the
    // wait. The document keeps its seven bytes.
    recording.answerNextFile(dir.path() / "missing.bin");
    controller->appendFileToEnd();
    waitUntilIdle();
    EXPECT_EQ(recording.alertTitles().last(), QStringLiteral("Append File Failed"));
    EXPECT_EQ(bytes().size(), 7u);
}

TEST_F(EditingCommands, DeleteRemovesSelectionOrCaretByte)
{
    open({1, 2, 3, 4});
    // Without a selection the command takes the byte under the caret, here the 2.
    view().setCaretOffset(1);
    controller->deleteSelection();
    EXPECT_EQ(bytes(), (Bytes{1, 3, 4}));
    // The caret is at the end of the three remaining bytes, so there is no byte to delete and
    // nothing changes.
    view().setCaretOffset(3);
    controller->deleteSelection();
    EXPECT_EQ(bytes(), (Bytes{1, 3, 4}));
}

TEST_F(EditingCommands, EditCurrentValuePerWidthAndOrder)
{
    struct Case { int type; QString value; Bytes expected; int64_t width; };
    // Types 1 and 2 write the same number in opposite byte orders, as do 3 and 4. For type 5 a
    // single space is a value of its own, 0x20, so the input must not be trimmed away.
    const Case cases[] = {
        {0, QStringLiteral("255"), {0xFF, 0, 0, 0, 0}, 1},
        {1, QStringLiteral("0x1234"), {0x34, 0x12, 0, 0, 0}, 2},
        {2, QStringLiteral("0x1234"), {0x12, 0x34, 0, 0, 0}, 2},
        {3, QStringLiteral("0x12345678"), {0x78, 0x56, 0x34, 0x12, 0}, 4},
        {4, QStringLiteral("0x12345678"), {0x12, 0x34, 0x56, 0x78, 0}, 4},
        {5, QStringLiteral(" "), {0x20, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        // A new document for each row, so its undo returns to five zero bytes.
        open(Bytes(5, 0));
        answerForm(QStringLiteral("Apply"), {c.value}, {c.type});
        controller->editCurrentValue();
        EXPECT_EQ(bytes(), c.expected) << c.type;
        EXPECT_EQ(caret(), 0);
        // The selection shows how many bytes the chosen type covers, while the caret stays at the
        // start.
        EXPECT_EQ(selection(), (HexSelection{0, c.width})) << c.type;
        EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Edit Value"));
        controller->performUndo();
        EXPECT_EQ(bytes(), Bytes(5, 0));
    }
}

TEST_F(EditingCommands, EditCurrentValueRefusals)
{
    open({0, 0, 0, 0, 0});
    // A four-byte type at 2 would end at 6, past the five bytes. From 1 it ends at exactly 5,
    // which the next attempt shows to be allowed.
    view().setCaretOffset(2);
    answerForm(QStringLiteral("Apply"), {QStringLiteral("1")}, {3});
    controller->editCurrentValue();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Selected type does not fit before EOF."));
    view().setCaretOffset(1);
    answerForm(QStringLiteral("Apply"), {QStringLiteral("0x01020304")}, {4});
    controller->editCurrentValue();
    EXPECT_EQ(bytes(), (Bytes{0, 1, 2, 3, 4}));
    EXPECT_EQ(selection(), (HexSelection{1, 4}));
    // One more than a single byte can hold, so the value is refused, not cut down to 0.
    answerForm(QStringLiteral("Apply"), {QStringLiteral("256")}, {0});
    controller->editCurrentValue();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Invalid value for selected type."));
    // The stored value again: nothing changes, no undo record.
    const int64_t undoCount = undoManager().undoCount();
    // The big-endian write above left 01 at offset 1, so this stores the value already there.
    answerForm(QStringLiteral("Apply"), {QStringLiteral("1")}, {0});
    controller->editCurrentValue();
    EXPECT_EQ(undoManager().undoCount(), undoCount);
    view().setCaretOffset(5);
    controller->editCurrentValue();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Caret is at EOF."));
}

TEST_F(EditingCommands, BitEditor)
{
    open({0x05, 0x00});
    answerForm(QStringLiteral("OK"), {QStringLiteral("1111 0000")});
    controller->bitEditor();
    ASSERT_EQ(recording.forms.size(), 1);
    // The current byte, 0x05, appears as a hint only. The field itself starts empty, so confirming
    // without typing is an error and does not keep the old value.
    EXPECT_EQ(recording.forms[0].fields[0].placeholder, QStringLiteral("00000101"));
    EXPECT_TRUE(recording.forms[0].fields[0].text.isEmpty());
    // The space between the two groups of four bits is accepted and ignored.
    EXPECT_EQ(bytes(), (Bytes{0xF0, 0x00}));
    EXPECT_EQ(selection(), (HexSelection{0, 1}));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Bit Edit"));

    controller->bitEditor(); // "OK" with the field left empty
    EXPECT_EQ(lastAlertText(), QStringLiteral("Invalid bit string. Enter exactly 8 bits."));
    view().setCaretOffset(2);
    controller->bitEditor();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Caret is at EOF."));
    // Neither refused attempt left a record, so one undo reaches the opened bytes.
    controller->performUndo();
    EXPECT_EQ(bytes(), (Bytes{0x05, 0x00}));
}

TEST_F(EditingCommands, GeneratorRunsAtOnceBelowTheThreshold)
{
    open({1});
    const Bytes pattern{1, 2, 3};
    // Empty until the callback runs, which tells a result not yet delivered from one of zero
    // bytes.
    std::optional<int64_t> delivered;
    auto record = [&](BackgroundResult<ByteBuffer> result) {
        ASSERT_TRUE(succeeded(result));
        delivered = int64_t(std::get<0>(result).size());
    };
    controller->context().prompts().generateRepeatedBytes(pattern, 1'048'575, QStringLiteral("Generating…"), record);
    // Below the threshold the callback has run by the time the call returns.
    EXPECT_EQ(delivered, 1'048'575);
    EXPECT_FALSE(controller->isBusy());

    delivered.reset();
    controller->context().prompts().generateRepeatedBytes(pattern, 1'048'576, QStringLiteral("Generating…"), record);
    // At 1048576 bytes the call returns first and the callback comes later. It writes to a local
    // variable, so the test has to wait for it before ending.
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(controller->statusLabel()->text(), QStringLiteral("Generating…"));

    // A second generation while busy: the runner's alert, then 409.
    std::optional<int64_t> code;
    controller->context().prompts().generateRepeatedBytes(pattern, 1'048'576, QStringLiteral("Generating…"),
                                      [&](BackgroundResult<ByteBuffer> result) {
                                          // Reading the error throws if the result holds bytes, so
                                          // an accepted second request would fail the test.
                                          code = std::get<QuorvaneError>(result).code();
                                      });
    EXPECT_EQ(code, 409);
    EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Operation Busy")});
    waitUntilIdle();
    // The refused request did not disturb the first one, which still delivers its full length.
    EXPECT_EQ(delivered, 1'048'576);
}

// A prompt runs an event loop, in which a load into this window can start (an
// open request from another launch). The edit answered afterwards would change
// bytes that the load then replaces without asking: it is refused instead.
TEST_F(EditingCommands, EditAnsweredAfterALoadStartedIsRefused)
{
    const TempDir dir;
    const fs::path other = dir.write("other.bin", std::string("other file"));
    struct Case {
        const char* name;
        void (HexWindowController::*action)();
        std::optional<RecordingInteraction::FormReply> form;
        QString title;
    };
    const QString ok = QStringLiteral("OK");
    const Case cases[] = {
        {"fill", &HexWindowController::fillSelection, RecordingInteraction::FormReply{ok, {QStringLiteral("0x01")}, {}},
         QStringLiteral("Fill Selection")},
        {"xor", &HexWindowController::xorSelection, RecordingInteraction::FormReply{ok, {QStringLiteral("0x5A")}, {}},
         QStringLiteral("XOR Selection")},
        {"insert", &HexWindowController::insertBytes,
         RecordingInteraction::FormReply{ok, {QStringLiteral("AB"), QStringLiteral("2")}, {}},
         QStringLiteral("Insert Bytes")},
        {"crop", &HexWindowController::cropToSelection, std::nullopt, QStringLiteral("Crop to Selection")},
        {"value", &HexWindowController::editCurrentValue,
         RecordingInteraction::FormReply{QStringLiteral("Apply"), {QStringLiteral("0xBEEF")}, {2}},
         QStringLiteral("Edit Value")},
        {"bits", &HexWindowController::bitEditor, RecordingInteraction::FormReply{ok, {QStringLiteral("10101010")}, {}},
         QStringLiteral("Bit Edit")},
    };
    const Bytes original{1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(original);
        view().setCaretOffset(2);
        view().setSelection({2, 4});
        // The refusal raises an alert too, which calls the hook again. The flag keeps that from
        // starting a second load.
        bool loading = false;
        const auto startLoad = [&] {
            if (loading)
                return;
            loading = true;
            controller->beginLoadFileInCurrentWindow(other, false, [](std::optional<QuorvaneError>) {});
        };
        // Both hooks are set because some commands ask through a form and crop asks through an
        // alert. Either way the load begins while the command is waiting for its answer.
        recording.onForm = [&](const FormSpec&) { startLoad(); };
        recording.onAlert = [&](const AlertSpec&) { startLoad(); };
        if (c.form)
            recording.answerNextForm(*c.form);
        (controller.get()->*c.action)();
        // Shows that a prompt really appeared; without it the checks below would not exercise the
        // case.
        ASSERT_TRUE(loading);
        // The load has begun but its bytes have not arrived, so the opened content must still be
        // there unchanged.
        EXPECT_EQ(bytes(), original);
        EXPECT_FALSE(document->isEdited());
        ASSERT_FALSE(recording.alerts.isEmpty());
        EXPECT_EQ(recording.alerts.last().messageText, c.title);
        EXPECT_EQ(lastAlertText(), EditRules::busyEditingText);
        // The hooks refer to locals of this pass through the loop, so they are removed before
        // those go out of scope.
        recording.onForm = nullptr;
        recording.onAlert = nullptr;
        waitUntilIdle();
        // Refusing the edit must not stop the load, which completes with the content of the other
        // file.
        EXPECT_EQ(bytes(), TempDir::read(other));
        // Alerts outlast open(), so an old one could otherwise satisfy the check for the next
        // command.
        recording.alerts.clear();
    }
}

// Every command's edit is one undo step that brings back the bytes, the caret
// and the selection from before it.
TEST_F(EditingCommands, UndoRestoresBytesCaretAndSelection)
{
    struct Case {
        const char* name;
        void (HexWindowController::*action)();
        std::optional<RecordingInteraction::FormReply> form;
    };
    const QString ok = QStringLiteral("OK");
    const Case cases[] = {
        {"fill", &HexWindowController::fillSelection, RecordingInteraction::FormReply{ok, {QStringLiteral("0x01 0x02")}, {}}},
        {"fill 00", &HexWindowController::fillSelectionWithZero, std::nullopt},
        {"fill FF", &HexWindowController::fillSelectionWithFF, std::nullopt},
        {"xor", &HexWindowController::xorSelection, RecordingInteraction::FormReply{ok, {QStringLiteral("0x5A")}, {}}},
        {"and", &HexWindowController::andSelection, RecordingInteraction::FormReply{ok, {QStringLiteral("0x0F")}, {}}},
        {"or", &HexWindowController::orSelection, RecordingInteraction::FormReply{ok, {QStringLiteral("0x80")}, {}}},
        {"invert", &HexWindowController::invertSelection, std::nullopt},
        {"reverse", &HexWindowController::reverseSelection, std::nullopt},
        {"swap16", &HexWindowController::swapSelection16, std::nullopt},
        {"swap32", &HexWindowController::swapSelection32, std::nullopt},
        {"insert", &HexWindowController::insertBytes, RecordingInteraction::FormReply{ok, {QStringLiteral("AB CD"), QStringLiteral("2")}, {}}},
        {"crop", &HexWindowController::cropToSelection, std::nullopt},
        {"value", &HexWindowController::editCurrentValue, RecordingInteraction::FormReply{QStringLiteral("Apply"), {QStringLiteral("0xBEEF")}, {2}}},
        {"bits", &HexWindowController::bitEditor, RecordingInteraction::FormReply{ok, {QStringLiteral("10101010")}, {}}},
        {"cut", &HexWindowController::cut, std::nullopt},
    };
    // Twelve different values, 0x30 to 0x3B, so that reversing and swapping also change the bytes.
    Bytes original(12);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = uint8_t(0x30 + i);
    for (const auto& c : cases) {
        open(original);
        controller->context().setBookmarks({1, 4, 12});
        // The caret is inside the selection, away from its ends at 2 and 8, so an undo that merely
        // put it at an edge would be noticed.
        view().setCaretOffset(5);
        view().setSelection({2, 6});
        if (c.form)
            recording.answerNextForm(*c.form);
        (controller.get()->*c.action)();
        // Guards against a command that did nothing, for which the comparison after the undo would
        // prove little.
        EXPECT_NE(bytes(), original) << c.name;
        // One record per command, however many bytes or bookmarks it changed; otherwise the single
        // undo below could not restore everything.
        ASSERT_EQ(undoManager().undoCount(), 1) << c.name;
        controller->performUndo();
        EXPECT_EQ(bytes(), original) << c.name;
        EXPECT_EQ(caret(), 5) << c.name;
        EXPECT_EQ(selection(), (HexSelection{2, 6})) << c.name;
        // Commands that change the length, such as insert, crop and cut, can move or drop
        // bookmarks, so the undo has to bring these back along with the bytes.
        EXPECT_EQ(controller->context().bookmarks(), (std::vector<int64_t>{1, 4, 12})) << c.name;
    }
}

} // namespace
