/*
 * Runs the JSON preset and hex patch commands end to end on files in a temporary directory. A test
 * queues the file for the next dialog with answerNextFile, starts the command, calls
 * waitUntilIdle, and then compares bytes, alerts, bookmarks, selection and undo state. When no
 * file is queued, the dialog counts as cancelled. Applying a preset or patch makes one undo step,
 * and none when the bytes come out equal.
 */
#include "EditingCommandsFixture.h"

#include "support/TempDir.h"
#include "window/WindowContext.h"

#include <QFile>

namespace {

class PatchCommands : public EditingCommandsTest {
protected:
    std::filesystem::path preset(const std::string& name, const std::string& json) const { return dir.write(name, json); }
    // Every patch goes to the same file name, so a test must let the command finish with
    // waitUntilIdle before it writes the next one.
    std::filesystem::path patch(const std::string& text) const { return dir.write("p.hexpatch", text); }
    std::vector<int64_t> bookmarks() const { return controller->context().bookmarks(); }
    void setBookmarks(std::vector<int64_t> b) const { controller->context().setBookmarks(std::move(b)); }

    TempDir dir;
};

TEST_F(PatchCommands, DryRunReportsAndChangesNothing)
{
    const Bytes original{1, 2, 3, 1, 2, 3};
    open(original);
    select(4, 2);
    setBookmarks({1, 5});
    recording.answerNextFile(preset("Fix.patch.json",
        R"({"rules": [{"find": "01 02", "replace": "09", "name": "shrink"}, {"find": "03", "replace": "03"}]})"));
    controller->dryRunJSONPreset();
    waitUntilIdle();
    ASSERT_EQ(recording.openDialogs.size(), 1);
    EXPECT_EQ(recording.openDialogs.front().title, QStringLiteral("Dry Run JSON Preset"));
    EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Dry Run JSON Preset")});
    // The preset has no name of its own, so the file name is used with just its last extension
    // removed. The unnamed second rule is reported by its position, counted from 1.
    EXPECT_EQ(lastAlertText(), QStringLiteral("Preset: Fix.patch\nshrink: 2 match(es)\nRule 2: 2 match(es)\nTotal: 4"));
    // The first rule would shrink the six bytes to four, so unchanged bytes, selection and
    // bookmarks show that the matches were only counted.
    EXPECT_EQ(bytes(), original);
    EXPECT_FALSE(document->isEdited());
    EXPECT_EQ(selection(), (HexSelection{4, 2}));
    EXPECT_EQ(bookmarks(), (std::vector<int64_t>{1, 5}));
}

TEST_F(PatchCommands, ApplyInstallsTheResultAsOneUndoStep)
{
    const Bytes original{1, 2, 3, 1, 2, 3};
    open(original);
    view().setCaretOffset(5);
    view().setSelection({5, 1});
    setBookmarks({1, 2, 5});
    recording.answerNextFile(preset("grow.json", R"({"name": "Grow", "rules": [{"find": "02", "replace": "0A 0B"}]})"));
    controller->applyJSONPreset();
    waitUntilIdle();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Preset: Grow\nRule 1: 2 match(es)\nTotal: 2"));
    // Both 02 bytes become two bytes, so six bytes grow to eight. Of the bookmarks {1, 2, 5}, 1 is
    // dropped, 2 has one added byte before it and becomes 3, and 5 has two and becomes 7.
    EXPECT_EQ(bytes(), (Bytes{1, 0x0A, 0x0B, 3, 1, 0x0A, 0x0B, 3}));
    // The bookmark inside an occurrence is dropped; the others move with the growth before them.
    EXPECT_EQ(bookmarks(), (std::vector<int64_t>{3, 7}));
    // The selection moves by the same rule: 5 + 2 = 7, with its length kept.
    EXPECT_EQ(selection(), (HexSelection{7, 1}));
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("JSON Preset"));
    undoManager().undo();
    EXPECT_EQ(bytes(), original);
    EXPECT_FALSE(document->isEdited());

    // Rules that cancel out report their matches and change nothing at all.
    recording.answerNextFile(preset("swap.json",
        R"({"rules": [{"find": "01", "replace": "07"}, {"find": "07", "replace": "01"}]})"));
    // Each rule works on the output of the one before: rule 1 turns two 01 into 07, and rule 2
    // finds those two and turns them back. The result equals the start, so no undo step is made.
    controller->applyJSONPreset();
    waitUntilIdle();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Preset: swap\nRule 1: 2 match(es)\nRule 2: 2 match(es)\nTotal: 4"));
    EXPECT_FALSE(document->isEdited());
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(PatchCommands, PresetFailuresAndCancel)
{
    open({1, 2, 3});
    // No file is queued, so the dialog is cancelled, which must stay silent.
    controller->applyJSONPreset();
    EXPECT_TRUE(recording.alerts.isEmpty());
    recording.answerNextFile(preset("bad.json", R"({"rules": [{"find": "01", "replace": 5}]})"));
    controller->applyJSONPreset();
    waitUntilIdle();
    EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Apply JSON Preset Failed")});
    // "replace" is a number where the rules above use a string. This message counts rules from 0,
    // while the match report counts from 1.
    EXPECT_EQ(lastAlertText(), QStringLiteral("Invalid rule at index 0."));
    // This is one byte more than 8 MiB (8 * 1,048,576 = 8,388,608). The spaces are not valid JSON
    // either, but the message about the size is the one shown.
    recording.answerNextFile(preset("big.json", std::string(8'388'609, ' ')));
    controller->dryRunJSONPreset();
    waitUntilIdle();
    EXPECT_EQ(recording.alertTitles().last(), QStringLiteral("Dry Run JSON Preset Failed"));
    EXPECT_EQ(lastAlertText(), QStringLiteral("Preset file is too large to import safely."));
    EXPECT_EQ(bytes(), (Bytes{1, 2, 3}));
}

TEST_F(PatchCommands, ExportWritesTheSelectionAtItsOffset)
{
    Bytes original(0x300, 0);
    original[0x1F0] = 0xDE;
    original[0x1F1] = 0xAD;
    open(original);
    select(0x1F0, 2);
    const auto destination = dir.file("out.hexpatch");
    recording.answerNextFile(destination);
    controller->exportHexPatch();
    waitUntilIdle();
    ASSERT_EQ(recording.saveDialogs.size(), 1);
    EXPECT_EQ(recording.saveDialogs.front().suggestedName, QStringLiteral("Patch.hexpatch"));
    EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Export Hex Patch")});
    EXPECT_EQ(lastAlertText(), QStringLiteral("Exported 2 byte(s) to ") + QFile::decodeName(destination.c_str())
            + QStringLiteral("."));
    const Bytes text = TempDir::read(destination);
    // The patch carries the offset of the selection, 0x1F0 padded to eight digits, and just the
    // two selected bytes.
    EXPECT_EQ(std::string(text.begin(), text.end()), "QuorvanePatch 1\nOFFSET 0x000001F0\nDATA DE AD\n");

    // An empty selection is refused before any dialog; cancel shows nothing.
    recording.alerts.clear();
    select(3, 0);
    controller->exportHexPatch();
    EXPECT_EQ(lastAlertText(), QStringLiteral("Select one or more bytes first."));
    select(3, 1);
    controller->exportHexPatch();
    // The refused call opened no dialog, so the second one belongs to the one-byte selection. That
    // dialog has no queued answer and is cancelled, which leaves the alert count at 1.
    EXPECT_EQ(recording.saveDialogs.size(), 2);
    EXPECT_EQ(recording.alerts.size(), 1);
}

TEST_F(PatchCommands, ExportRefusesLargeSelectionsAndProtectedFiles)
{
    // One byte more than 16 MiB (16 * 1,048,576 = 16,777,216). The refusal must come before a save
    // dialog opens.
    open(Bytes(16'777'217, 7));
    select(0, 16'777'217);
    controller->exportHexPatch();
    EXPECT_EQ(lastAlertText(), QStringLiteral("The selected range is too large to export as one text patch safely. "
                                              "Export the raw selection or split the patch into smaller ranges."));
    EXPECT_TRUE(recording.saveDialogs.isEmpty());

    // The document's own file is protected.
    const auto file = dir.write("doc.bin", std::string("abcd"));
    open({'a', 'b', 'c', 'd'});
    // Ties the open document to the file that is then chosen as the destination. The export has to
    // fail and leave "abcd" on disk.
    document->setFilePath(file);
    select(0, 2);
    recording.answerNextFile(file);
    controller->exportHexPatch();
    waitUntilIdle();
    EXPECT_EQ(recording.alertTitles().last(), QStringLiteral("Export Hex Patch Failed"));
    EXPECT_EQ(TempDir::read(file), (Bytes{'a', 'b', 'c', 'd'}));
}

TEST_F(PatchCommands, ApplyOverwritesThenExtends)
{
    const Bytes original{1, 2, 3, 4};
    // An empty alert marks a case that must succeed without a message.
    struct Case {
        std::string text;
        Bytes result;
        QString alert;
    };
    // An offset may equal the size but not pass it. In four bytes, offset 3 with three bytes
    // overwrites one and appends two, offset 4 only appends, and offset 5 would leave a gap and is
    // refused.
    const Case cases[] = {
        {"QuorvanePatch 1\nOFFSET 1\nDATA AA BB", {1, 0xAA, 0xBB, 4}, {}},
        {"QuorvanePatch 1\nOFFSET 3\nDATA AA BB CC", {1, 2, 3, 0xAA, 0xBB, 0xCC}, {}},
        {"QuorvanePatch 1\nOFFSET 4\nDATA AA", {1, 2, 3, 4, 0xAA}, {}},
        {"QuorvanePatch 1\nOFFSET 5\nDATA AA", original, QStringLiteral("Patch offset is outside the file.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        open(original);
        setBookmarks({2, 4});
        // The recording outlives each pass of the loop, so it is emptied for the checks below to
        // see this case alone.
        recording.alerts.clear();
        recording.answerNextFile(patch(c.text));
        controller->applyHexPatch();
        waitUntilIdle();
        EXPECT_EQ(bytes(), c.result);
        if (!c.alert.isEmpty()) {
            EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Apply Hex Patch")});
            EXPECT_EQ(lastAlertText(), c.alert);
            // A refused patch makes no undo step, so the undo checks below do not apply.
            continue;
        }
        // No success message; the patched bytes are selected; one undo brings the original back.
        EXPECT_TRUE(recording.alerts.isEmpty());
        EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Apply Patch"));
        undoManager().undo();
        EXPECT_EQ(bytes(), original);
    }
    // A patch that grows the document moves the bookmark at the old end.
    open(original);
    setBookmarks({2, 4});
    recording.answerNextFile(patch("QuorvanePatch 1\nOFFSET 3\nDATA AA BB CC"));
    controller->applyHexPatch();
    waitUntilIdle();
    EXPECT_EQ(selection(), (HexSelection{3, 3}));
    // The document grows from four to six bytes, so the bookmark at the old end, 4, moves to 6.
    // The one at 2 lies before the patch and stays.
    EXPECT_EQ(bookmarks(), (std::vector<int64_t>{2, 6}));
}

TEST_F(PatchCommands, ApplyOfEqualBytesOrOfABadFile)
{
    open({1, 2, 3, 4});
    // The patch writes 02 03 over the same two bytes, so it succeeds silently without marking the
    // document as edited.
    recording.answerNextFile(patch("QuorvanePatch 1\nOFFSET 1\nDATA 02 03"));
    controller->applyHexPatch();
    waitUntilIdle();
    EXPECT_TRUE(recording.alerts.isEmpty());
    EXPECT_FALSE(document->isEdited());
    EXPECT_FALSE(undoManager().canUndo());

    // The patch is the same apart from a UTF-8 byte order mark in front, which is enough for the
    // header to be rejected.
    recording.answerNextFile(patch("\xEF\xBB\xBFQuorvanePatch 1\nOFFSET 1\nDATA 02 03"));
    controller->applyHexPatch();
    waitUntilIdle();
    EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Apply Hex Patch Failed")});
    EXPECT_EQ(lastAlertText(), QStringLiteral("Invalid or unsupported Quorvane patch header."));
    // Nothing is queued this time, so the dialog is cancelled and the alert count stays at 1.
    controller->applyHexPatch();
    EXPECT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(bytes(), (Bytes{1, 2, 3, 4}));
}

} // namespace
