/*
 * Drives copy, cut and paste through a window controller and checks the document bytes, the system
 * clipboard, the undo steps and the recorded alerts. Small ranges are handled before the command
 * returns; large ones run in the background, so those tests check the busy state and wait until
 * idle before they look at results. The clipboard is shared by the whole process, so a test that
 * reads it first puts known content there itself. Cutting is the delicate path, because bytes may
 * go only after the clipboard has accepted them.
 */
#include "EditingCommandsFixture.h"

#include "window/ClipboardAccess.h"
#include "support/TempDir.h"
#include "window/ClipboardFormats.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

using ClipboardCommands = EditingCommandsTest;
using Bytes = std::vector<uint8_t>;

QClipboard& clipboard()
{
    return *QGuiApplication::clipboard();
}

// Gives the raw bytes stored under one type, or an empty array when the clipboard holds no data
// object.
QByteArray clipboardData(QLatin1StringView type)
{
    const QMimeData* data = clipboard().mimeData();
    return data ? data->data(QString(type)) : QByteArray();
}

// Offers several types in one data object. Setting them one after the other would replace the
// earlier ones, and the order of preference could not be tested.
void putOnClipboard(std::initializer_list<std::pair<QLatin1StringView, QByteArray>> items)
{
    // The clipboard takes ownership in setMimeData, so the object is not deleted here.
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : items)
        data->setData(QString(type), bytes);
    clipboard().setMimeData(data);
}

TEST_F(ClipboardCommands, CopyWritesThreeFormatsAndCutDeletes)
{
    open({0x10, 0x20, 0x30, 0xDE, 0xAD, 0x60});
    view().setCaretOffset(1);
    // Nothing is selected, so the byte at the caret, 0x20 at offset 1, is copied.
    controller->copy();
    EXPECT_EQ(clipboardData(ClipboardFormats::privateBinaryMimeType), QByteArray("\x20", 1));
    EXPECT_EQ(clipboardData(ClipboardFormats::genericBinaryMimeType), QByteArray("\x20", 1));
    EXPECT_EQ(clipboard().text(), QStringLiteral("20"));

    select(3, 2);
    controller->cut();
    EXPECT_EQ(clipboard().text(), QStringLiteral("DE AD"));
    EXPECT_EQ(bytes(), (Bytes{0x10, 0x20, 0x30, 0x60}));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Edit"));
    // A single undo brings back both bytes, so the cut is one step.
    controller->performUndo();
    EXPECT_EQ(bytes(), (Bytes{0x10, 0x20, 0x30, 0xDE, 0xAD, 0x60}));

    // The caret after the last byte: nothing copied, nothing shown.
    clipboard().setText(QStringLiteral("keep"));
    view().setSelection({0, 0});
    view().setCaretOffset(6);
    controller->cut();
    EXPECT_EQ(clipboard().text(), QStringLiteral("keep"));
    EXPECT_EQ(bytes().size(), 6u);
    EXPECT_TRUE(recording.alerts.isEmpty());
}

TEST_F(ClipboardCommands, CopyAsNotations)
{
    open({0x00, 0x0A, 0xFF});
    select(0, 3);
    // Holds a pointer to the menu action, so that each notation runs through the controller and
    // not just through the formatter.
    struct Case { void (HexWindowController::*action)(); const char* text; };
    const Case cases[] = {
        {&HexWindowController::copyAsHex, "00 0A FF"},
        {&HexWindowController::copyAsCArray, "{ 0x00, 0x0A, 0xFF }"},
        {&HexWindowController::copyAsSwiftArray, "[0x00, 0x0A, 0xFF]"},
        {&HexWindowController::copyAsBase64, "AAr/"},
        {&HexWindowController::copyAsPythonBytes, "b\"\\x00\\x0a\\xff\""},
        {&HexWindowController::copyAsJSONByteArray, "[0, 10, 255]"},
    };
    for (const auto& c : cases) {
        (controller.get()->*c.action)();
        EXPECT_EQ(clipboard().text(), QString::fromLatin1(c.text));
        // Text only: no raw formats.
        EXPECT_FALSE(clipboard().mimeData()->hasFormat(QString(ClipboardFormats::privateBinaryMimeType)));
    }
}

TEST_F(ClipboardCommands, RefusedWritesAreReported)
{
    open({1, 2, 3});
    select(0, 2);
    ClipboardAccess::setWritesRefusedForTesting(true);
    controller->cut();
    controller->copyAsCArray();
    // The flag is global and must be cleared before the checks, or later clipboard writes would be
    // refused as well.
    ClipboardAccess::setWritesRefusedForTesting(false);
    // The refused cut reports under the title Copy, because the failure happens in its copying
    // half, before any deletion.
    EXPECT_EQ(recording.alertTitles(), (QStringList{QStringLiteral("Copy"), QStringLiteral("Copy as C Array")}));
    EXPECT_EQ(recording.alerts[0].informativeText,
              QStringLiteral("The pasteboard rejected the selected data. Nothing was removed."));
    EXPECT_EQ(recording.alerts[1].informativeText, QStringLiteral("The pasteboard rejected the converted text."));
    EXPECT_EQ(bytes(), (Bytes{1, 2, 3}));
}

TEST_F(ClipboardCommands, PasteSourcesInOrder)
{
    open({1, 2, 3});
    // The mode is set explicitly because the expected bytes below hold only when pasting inserts.
    if (!view().insertMode())
        controller->toggleInsertMode();
    view().setCaretOffset(1);

    // All three types are offered with different values, so the byte that arrives shows which one
    // was preferred.
    putOnClipboard({{ClipboardFormats::privateBinaryMimeType, QByteArray("\xAA", 1)},
                    {ClipboardFormats::genericBinaryMimeType, QByteArray("\xBB", 1)},
                    {ClipboardFormats::plainTextMimeType, QByteArray("CC")}});
    controller->paste();
    EXPECT_EQ(bytes(), (Bytes{1, 0xAA, 2, 3}));
    EXPECT_EQ(caret(), 2);

    // An empty private entry does not count as a source; the paste moves on to the generic type.
    putOnClipboard({{ClipboardFormats::privateBinaryMimeType, QByteArray()},
                    {ClipboardFormats::genericBinaryMimeType, QByteArray("\xBB", 1)}});
    controller->paste();
    EXPECT_EQ(bytes(), (Bytes{1, 0xAA, 0xBB, 2, 3}));

    clipboard().setText(QStringLiteral("DE AD"));
    controller->paste();
    EXPECT_EQ(bytes(), (Bytes{1, 0xAA, 0xBB, 0xDE, 0xAD, 2, 3}));
    clipboard().setText(QStringLiteral("hi"));
    controller->paste();
    EXPECT_EQ(bytes(), (Bytes{1, 0xAA, 0xBB, 0xDE, 0xAD, 'h', 'i', 2, 3}));
    // Empty text changes nothing and adds no undo step: the four undos below cover exactly the
    // four pastes that inserted bytes.
    clipboard().setText(QString());
    controller->paste();
    EXPECT_EQ(bytes().size(), 9u);

    // One step per paste.
    for (int i = 0; i < 4; ++i)
        controller->performUndo();
    EXPECT_EQ(bytes(), (Bytes{1, 2, 3}));
    EXPECT_TRUE(recording.alerts.isEmpty());
}

TEST_F(ClipboardCommands, PasteOverwritesUpToTheEndThenAppends)
{
    open({1, 2, 3, 4});
    if (view().insertMode())
        controller->toggleInsertMode();
    view().setCaretOffset(2);
    clipboard().setText(QStringLiteral("AA BB CC"));
    controller->paste();
    // Two of the three bytes replace 3 and 4, and the third extends the document.
    EXPECT_EQ(bytes(), (Bytes{1, 2, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(caret(), 5);
}

TEST_F(ClipboardCommands, CopiedHexPastesBackAsBytes)
{
    // Longer than 4,194,304 characters of hex text: still parsed as hex.
    const Bytes source = randomBytes(1'500'000, 11);
    open(source);
    select(0, int64_t(source.size()));
    controller->copyAsHex();
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(controller->statusLabel()->text(), QStringLiteral("Preparing copy as hex…"));
    waitUntilIdle();
    ASSERT_GT(clipboard().text().size(), 4'194'304);

    open({});
    controller->paste();
    EXPECT_EQ(controller->statusLabel()->text(), QStringLiteral("Preparing paste…"));
    waitUntilIdle();
    EXPECT_EQ(bytes(), source);
    // One undo must empty the document again, so even a paste prepared in the background is a
    // single step.
    controller->performUndo();
    EXPECT_TRUE(bytes().empty());
}

TEST_F(ClipboardCommands, PasteTextLimit)
{
    open({1});
    // One character above the limit of 16,777,216 bytes, since each z is one byte.
    clipboard().setText(QString(16'777'217, QLatin1Char('z')));
    controller->paste();
    EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Paste")});
    EXPECT_EQ(lastAlertText(), QStringLiteral("Clipboard text is too large to paste safely. The text source limit "
                                              "is 16777216 bytes."));
    EXPECT_EQ(bytes(), (Bytes{1}));
}

TEST_F(ClipboardCommands, ClipboardRangeLimit)
{
    // One byte above the largest range that may go to the clipboard. The cut is refused as a copy,
    // and the size check at the end shows that nothing was deleted.
    open(Bytes(16'777'217, 0));
    select(0, 16'777'217);
    controller->cut();
    EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Copy")});
    controller->copyAsBase64();
    EXPECT_EQ(recording.alertTitles().last(), QStringLiteral("Copy as Base64"));
    EXPECT_EQ(lastAlertText(), QStringLiteral("The selected range is too large to convert into clipboard text safely. "
                                              "Export the range to a file instead."));
    EXPECT_EQ(bytes().size(), 16'777'217u);
}

TEST_F(ClipboardCommands, BackgroundCutDeletesExactlyTheCopiedRange)
{
    // Ten bytes more than the selection, with a distinct first byte: after the cut, 0x22 and nine
    // times 0x11 must remain. Deleting the selection as it is at the end, which is then the whole
    // document, would leave nothing.
    Bytes source(1'048'576 + 10, 0x11);
    source[0] = 0x22;
    open(source);
    select(1, 1'048'576);
    controller->cut();
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(controller->statusLabel()->text(), QStringLiteral("Preparing cut…"));
    // The selection changes meanwhile (Select All has no busy test).
    controller->selectAll();
    waitUntilIdle();
    EXPECT_EQ(bytes(), (Bytes{0x22, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
    EXPECT_EQ(clipboardData(ClipboardFormats::privateBinaryMimeType).size(), 1'048'576);
    EXPECT_TRUE(recording.alerts.isEmpty());
}

TEST_F(ClipboardCommands, BackgroundCutRefusesWhenTheDocumentChanged)
{
    open(Bytes(1'048'576 + 10, 0x11));
    clipboard().setText(QStringLiteral("keep"));
    select(0, 1'048'576);
    controller->cut();
    ASSERT_TRUE(controller->isBusy());
    // A change that no busy test stops (a reload replaces the bytes in place of an edit).
    const uint8_t changed = 0x99;
    // The write goes to the storage directly and hits a byte inside the range without changing the
    // length, so comparing sizes alone would not notice it.
    controller->storage().overwrite(5, std::span<const uint8_t>(&changed, 1));
    waitUntilIdle();
    EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Cut")});
    EXPECT_EQ(lastAlertText(), QStringLiteral("The selected range changed before the operation completed."));
    EXPECT_EQ(bytes().size(), 1'048'586u);
    // The old clipboard text survives, so the check for a changed range comes before the clipboard
    // is written.
    EXPECT_EQ(clipboard().text(), QStringLiteral("keep"));
}

} // namespace
