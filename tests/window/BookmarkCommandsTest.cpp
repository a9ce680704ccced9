/*
 * Drives the bookmark, backup and session offset commands through real windows and checks the
 * alerts, the suggested file names and the bytes written to disk. A test opens one or more
 * documents, queues the answer for the next file dialog, runs a command and waits until the window
 * is idle before it takes the alert. Documents are also entered in the shared DocumentController,
 * since the protection of open files looks beyond one window. That registry and the settings
 * outlive a test, so both are cleaned between tests.
 */
#include "window/HexWindowController.h"
#include "window/EditRules.h"
#include "window/BookmarkCommands.h"
#include "window/ReportWindows.h"

#include "core/HexStorage.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "support/TempDir.h"
#include "window/BookmarksFile.h"
#include "window/FrequencyWindowController.h"
#include "window/SessionOffsets.h"
#include "window/WindowWidgets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <numeric>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each byte equals its offset, and the values wrap to 0 after 255.
Bytes iota(size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

// Decodes the native path bytes as Qt does for file names, so that expected messages and folders
// compare equal to the text shown by the window.
QString pathText(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Windows of documents in the registry, with recorded alerts and dialogs.
class BookmarkCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One settings folder serves all tests of the process, and the variable is set once,
        // before the first QSettings object below is built. The folder is static because it must
        // outlive the individual fixtures.
        static QTemporaryDir settingsFolder;
        static bool isolated = false;
        if (!isolated) {
            qputenv("XDG_CONFIG_HOME", settingsFolder.path().toLocal8Bit());
            isolated = true;
        }
        // Clears what an earlier test stored, so that a saved session offset cannot reach the next
        // test.
        QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro")).clear();
    }

    void TearDown() override
    {
        // Background work has to end before its window goes. The null check is for a test that has
        // already destroyed its own window. A timeout leaves TearDown at once, and the members are
        // then released by their destructors.
        for (auto& controller : controllers) {
            if (controller) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isBusy(); }, 20000));
            }
        }
        // Windows go first, then the registry entries, then the last references to the documents
        // held here.
        controllers.clear();
        for (const auto& document : documents)
            DocumentController::shared().removeDocument(document.get());
        documents.clear();
        // Delivers events still queued while the recording interaction exists.
        QCoreApplication::processEvents();
    }

    // A window of a document; with a file name, the bytes are that file's.
    HexWindowController& open(const Bytes& bytes, const std::string& fileName = {})
    {
        // The same bytes go to memory and to disk, so a new window starts unedited and later
        // differences come from the test.
        auto document = HexDocument::create();
        document->storage()->setBytes(std::span<const uint8_t>(bytes));
        if (!fileName.empty())
            document->setFilePath(dir.write(fileName, std::span<const uint8_t>(bytes)));
        DocumentController::shared().addDocument(document);
        documents.push_back(document);
        // The windows are held by pointer, so references returned earlier stay valid when the
        // vector grows and a test can work with several windows.
        controllers.push_back(std::make_unique<HexWindowController>(document));
        return *controllers.back();
    }

    // Events are processed again after the busy state ends, so that follow-up work queued by the
    // command has run before the caller looks at alerts or bookmarks. A timeout fails the test but
    // returns only from this helper, not from the test body.
    static void waitIdle(HexWindowController& window)
    {
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isBusy(); }, 20000));
        QCoreApplication::processEvents();
    }

    // The informative text of the only alert recorded since the last call, under its title.
    std::pair<QString, QString> takeAlert()
    {
        // Exactly one alert is expected. With more, the check fails, the newest is returned and
        // the rest are dropped, so later calls start from an empty list.
        EXPECT_EQ(recording.alerts.size(), 1);
        if (recording.alerts.isEmpty())
            return {};
        const AlertSpec alert = recording.alerts.takeLast();
        recording.alerts.clear();
        return {alert.messageText, alert.informativeText};
    }

    // Builds the expected pair in the order takeAlert() returns it, title before text.
    static std::pair<QString, QString> alert(const char* title, const QString& text)
    {
        return {QString::fromUtf8(title), text};
    }

    // The file must be queued before the command, because the dialog is answered as soon as it is
    // asked for.
    void importFile(HexWindowController& window, const fs::path& file)
    {
        recording.answerNextFile(file);
        window.importBookmarks();
        waitIdle(window);
    }

    TempDir dir;
    RecordingInteraction recording;
    std::vector<std::shared_ptr<HexDocument>> documents;
    std::vector<std::unique_ptr<HexWindowController>> controllers;
};

TEST_F(BookmarkCommandsTest, AddAndVisitWithWrapAround)
{
    HexWindowController& w = open(iota(64));
    w.nextBookmark();
    EXPECT_EQ(takeAlert(), alert("Bookmarks", "No bookmarks are set."));
    w.previousBookmark();
    EXPECT_EQ(takeAlert(), alert("Bookmarks", "No bookmarks are set."));

    // Added out of order to show that the list is kept sorted, whatever the order of insertion.
    const std::pair<int64_t, const char*> added[] = {{48, "Added bookmark at 0x00000030."},
                                                     {16, "Added bookmark at 0x00000010."},
                                                     {32, "Added bookmark at 0x00000020."}};
    for (const auto& [offset, message] : added) {
        w.editor()->setCaretOffset(offset);
        w.addBookmark();
        EXPECT_EQ(takeAlert(), alert("Bookmarks", QString::fromUtf8(message)));
    }
    EXPECT_EQ(w.context().bookmarks(), (std::vector<int64_t>{16, 32, 48}));
    // The caret is still at 32 from the last round, so this is a duplicate and the list does not
    // grow.
    w.addBookmark();
    EXPECT_EQ(takeAlert(), alert("Bookmarks", "Bookmark already exists at 0x00000020."));

    // From 32 the next bookmark is 48, and one byte is selected there. Beyond the last one the
    // search wraps to 16, and going back from 16 wraps to 48.
    w.nextBookmark();
    EXPECT_EQ(w.editor()->caretOffset(), 48);
    EXPECT_EQ(w.editor()->selection(), (HexSelection{48, 1}));
    w.nextBookmark();
    EXPECT_EQ(w.editor()->caretOffset(), 16);
    w.previousBookmark();
    EXPECT_EQ(w.editor()->caretOffset(), 48);

    // At the end the byte count itself is a bookmark, and jumping there selects nothing.
    w.editor()->setCaretOffset(64);
    w.addBookmark();
    // Drops the message of the addition, so that the check below proves that jumping itself raises
    // no alert.
    recording.alerts.clear();
    w.editor()->setCaretOffset(0);
    // Nothing lies before offset 0, so the search wraps to the highest bookmark, 64.
    w.previousBookmark();
    EXPECT_EQ(w.editor()->caretOffset(), 64);
    EXPECT_EQ(w.editor()->selection(), (HexSelection{64, 0}));
    EXPECT_TRUE(recording.alerts.isEmpty());
    // Bookmarks never mark the document edited.
    EXPECT_FALSE(w.hexDocument()->isEdited());

    // Four are cleared: 16, 32, 48 and the one at the end. Clearing an empty list still reports,
    // with a count of 0.
    w.clearBookmarks();
    EXPECT_EQ(takeAlert(), alert("Bookmarks", "Cleared 4 bookmark(s)."));
    w.clearBookmarks();
    EXPECT_EQ(takeAlert(), alert("Bookmarks", "Cleared 0 bookmark(s)."));
}

TEST_F(BookmarkCommandsTest, BusyWindowRefusesTheEditingCommands)
{
    HexWindowController& w = open(iota(16));
    // With a bookmark present, the commands cannot stop at their "no bookmarks" messages, so the
    // alerts below come from the busy check.
    w.context().setBookmarks({4});
    ASSERT_TRUE(w.beginBusyStatus(QStringLiteral("Working\u2026")));
    const QString busy = EditRules::busyEditingText;
    w.addBookmark();
    EXPECT_EQ(takeAlert(), alert("Bookmarks", busy));
    w.showBookmarks();
    EXPECT_EQ(takeAlert(), alert("Bookmarks", busy));
    w.clearBookmarks();
    EXPECT_EQ(takeAlert(), alert("Bookmarks", busy));
    w.exportBookmarks();
    EXPECT_EQ(takeAlert(), alert("Export Bookmarks", busy));
    w.importBookmarks();
    EXPECT_EQ(takeAlert(), alert("Import Bookmarks", busy));
    // Export and import are refused before they ask for a file.
    EXPECT_TRUE(recording.saveDialogs.isEmpty());
    EXPECT_TRUE(recording.openDialogs.isEmpty());
    // Moving the caret is allowed while busy.
    w.nextBookmark();
    EXPECT_EQ(w.editor()->caretOffset(), 4);
    // The refused add at caret 0 and the refused clear have both left the list as it was.
    EXPECT_EQ(w.context().bookmarks(), std::vector<int64_t>{4});
    w.endBusyStatus();
}

TEST_F(BookmarkCommandsTest, ShowBookmarksOpensAReportWindow)
{
    HexWindowController& w = open(iota(255), "list.bin");
    w.showBookmarks();
    EXPECT_EQ(takeAlert(), alert("Bookmarks", "No bookmarks are set."));
    // The document has 255 bytes, so 255 is the end position, which is accepted as a bookmark.
    w.context().setBookmarks({0, 255});
    w.showBookmarks();
    // The report is built in the background: the window is busy as soon as the command returns,
    // and the report exists only after the wait.
    EXPECT_TRUE(w.isBusy());
    waitIdle(w);
    EXPECT_TRUE(recording.alerts.isEmpty());
    ASSERT_EQ(w.context().reports().count(), 1u);
    FrequencyWindowController& report = *w.context().reports().windows().front();
    EXPECT_EQ(report.window()->windowTitle(), QStringLiteral("Bookmarks"));
    // Each line has a running number, the offset in hexadecimal and the same offset in decimal.
    EXPECT_EQ(report.textView()->toPlainText(), QStringLiteral("01  0x00000000  (0)\n02  0x000000FF  (255)\n"));
    // The closed report leaves the list once pending events have been processed.
    report.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.context().reports().windows().empty());
}

TEST_F(BookmarkCommandsTest, ExportThenImportRoundTrips)
{
    HexWindowController& w = open(iota(10));
    w.exportBookmarks();
    EXPECT_EQ(takeAlert(), alert("Export Bookmarks", "No bookmarks to export."));

    w.context().setBookmarks({0, 10});
    const fs::path file = dir.file("Bookmarks.json");
    // No path stands for a cancelled dialog.
    recording.answerNextFile(std::nullopt);
    w.exportBookmarks(); // cancelled: nothing at all
    ASSERT_EQ(recording.saveDialogs.size(), 1);
    EXPECT_EQ(recording.saveDialogs[0].suggestedName, QStringLiteral("Bookmarks.json"));
    // Untitled, and no file chosen yet in this run: the home folder.
    EXPECT_EQ(recording.saveDialogs[0].directory, QDir::homePath());
    EXPECT_TRUE(recording.alerts.isEmpty());

    recording.answerNextFile(file);
    w.exportBookmarks();
    waitIdle(w);
    EXPECT_EQ(takeAlert(), alert("Export Bookmarks", "Exported 2 bookmark(s) to " + pathText(file) + "."));
    // The expected bytes come from the serializer itself, so this checks that the file holds its
    // output unchanged, not what the format looks like.
    EXPECT_EQ(TempDir::read(file), [] {
        const QByteArray expected = BookmarksFile::serialized(std::vector<int64_t>{0, 10});
        return Bytes(expected.begin(), expected.end());
    }());

    // Into a smaller document: the offsets beyond it are dropped.
    HexWindowController& other = open(iota(5));
    // An import replaces the list instead of merging: 1 and 2 disappear. Of the offsets 0 and 10,
    // 10 exceeds the size of 5 and is dropped, so one is counted.
    other.context().setBookmarks({1, 2});
    importFile(other, file);
    EXPECT_EQ(takeAlert(), alert("Import Bookmarks", "Imported 1 bookmark(s)."));
    EXPECT_EQ(other.context().bookmarks(), std::vector<int64_t>{0});
    EXPECT_FALSE(other.hexDocument()->isEdited());

    // 5 equals the size and is kept, its duplicate is dropped, and the result is sorted. The count
    // in the message is taken after this: 2, not 3.
    importFile(other, dir.write("dupes.json", std::string("[5, 5, 3]")));
    EXPECT_EQ(takeAlert(), alert("Import Bookmarks", "Imported 2 bookmark(s)."));
    EXPECT_EQ(other.context().bookmarks(), (std::vector<int64_t>{3, 5}));

    // A valid list with no offset in range is a success, not a refusal, and it empties the
    // bookmarks.
    importFile(other, dir.write("beyond.json", std::string("[6, 7]")));
    EXPECT_EQ(takeAlert(), alert("Import Bookmarks", "Imported 0 bookmark(s)."));
    EXPECT_TRUE(other.context().bookmarks().empty());
}

TEST_F(BookmarkCommandsTest, RefusedImportChangesNoBookmarkAndSaysWhy)
{
    HexWindowController& w = open(iota(100));
    const std::vector<int64_t> kept{1, 2, 3};
    struct Case {
        std::string name;
        std::string content;
        QString reason;
    };
    // Makes 100,001 entries, one zero and 100,000 more. They are all the same offset, so the limit
    // applies to entries as written and not to distinct bookmarks.
    std::string tooMany = "[0";
    for (int i = 0; i < 100'000; ++i)
        tooMany += ",0";
    tooMany += "]";
    // Valid JSON padded with spaces to one byte over the limit, so that the size alone can be the
    // reason for refusal.
    std::string oversized = "[1]";
    oversized.append(size_t(BookmarksFile::maxImportBytes) + 1 - oversized.size(), ' ');
    const std::vector<Case> cases = {
        {"format.json", R"({"format": "Other", "bookmarks": [1]})",
         "Bookmark file has an unsupported format identifier."},
        {"version.json", R"({"version": "1", "bookmarks": [1]})", "Bookmark file has an unsupported version."},
        {"object.json", R"({"marks": [1]})", "Bookmark file must contain a bookmarks array."},
        {"entry.json", R"([1, true])", "Bookmark at index 1 is not an integer offset."},
        {"fraction.json", R"({"bookmarks": [1, 2, 4.5]})",
         "Bookmark at index 2 is not a valid non-negative integer offset."},
        {"negative.json", "[-1]", "Bookmark at index 0 is not a valid non-negative integer offset."},
        {"many.json", tooMany, "Bookmark file contains too many entries to import safely."},
        {"large.json", oversized, "Bookmark file is too large to import safely."},
        {"broken.json", "[1, 2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, so that one failing case cannot spoil the ones after it.
        w.context().setBookmarks(kept);
        importFile(w, dir.write(c.name, c.content));
        const auto [title, text] = takeAlert();
        EXPECT_EQ(title, QStringLiteral("Import Bookmarks Failed"));
        // An empty reason marks the case where the wording is left open and any non-empty
        // explanation passes.
        if (!c.reason.isEmpty())
            EXPECT_EQ(text, c.reason);
        else
            EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(w.context().bookmarks(), kept);
    }
}

TEST_F(BookmarkCommandsTest, ClosingTheWindowDuringAnImportDiscardsItsResult)
{
    HexWindowController& w = open(iota(10));
    w.context().setBookmarks({1});
    recording.answerNextFile(dir.write("list.json", std::string("[2]")));
    w.importBookmarks();
    // Makes sure the import is still pending, or closing the window would prove nothing.
    ASSERT_TRUE(w.isBusy());
    // From here the reference w is dangling. The empty slot stays in the list, and TearDown skips
    // it.
    controllers.back().reset();
    // First the worker has to finish, then its queued result is delivered to the thread of the
    // window that is gone. Neither a crash nor an alert may follow.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recording.alerts.isEmpty());
}

TEST_F(BookmarkCommandsTest, OutputsNeverOverwriteAnOpenDocument)
{
    HexWindowController& first = open(Bytes{1, 2, 3}, "first.bin");
    HexWindowController& second = open(Bytes{4, 5}, "second.bin");
    const fs::path firstFile = first.hexDocument()->filePath();
    const fs::path secondFile = second.hexDocument()->filePath();
    HexWindowController& untitled = open(Bytes{9});

    // Extra paths passed in come first, followed by the files of the open documents, including
    // those of other windows.
    const std::vector<fs::path> listed = first.protectedOutputURLs({"/x"});
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(listed.front(), fs::path("/x"));
    EXPECT_NE(std::find(listed.begin(), listed.end(), firstFile), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), secondFile), listed.end());
    // The list covers all registered documents, so it has the same length from either window. The
    // untitled document has no path to add.
    EXPECT_EQ(untitled.protectedOutputURLs({}).size(), first.protectedOutputURLs({}).size());
    EXPECT_TRUE(first.hasFileURLForMenu());
    EXPECT_FALSE(untitled.hasFileURLForMenu());

    const QString refused = QStringLiteral("Choose a different output destination. Writing to %1 would overwrite an "
                                           "open document or another input file.");
    // A backup onto the own file, onto the other document's file, and a bookmark export onto it.
    recording.answerNextFile(firstFile);
    first.createBackupCopy();
    waitIdle(first);
    EXPECT_EQ(takeAlert(), alert("Create Backup Copy Failed", refused.arg("first.bin")));
    recording.answerNextFile(secondFile);
    first.saveAtomicBackup();
    waitIdle(first);
    // The failure title here is "Save Backup Failed", while a successful run is reported as "Save
    // Atomic Backup".
    EXPECT_EQ(takeAlert(), alert("Save Backup Failed", refused.arg("second.bin")));
    untitled.context().setBookmarks({0});
    recording.answerNextFile(secondFile);
    untitled.exportBookmarks();
    waitIdle(untitled);
    EXPECT_EQ(takeAlert(), alert("Export Bookmarks Failed", refused.arg("second.bin")));

    // A refusal has to come before any write, so both files must still hold their first bytes.
    EXPECT_EQ(TempDir::read(firstFile), (Bytes{1, 2, 3}));
    EXPECT_EQ(TempDir::read(secondFile), (Bytes{4, 5}));
    EXPECT_EQ(dir.entries().size(), 2u); // no temporary file left behind
}

TEST_F(BookmarkCommandsTest, BackupsCopyTheBytesInMemoryAndLeaveTheDocumentAlone)
{
    HexWindowController& w = open(Bytes{1, 2, 3, 4}, "fw.bin");
    // Overwrites the first byte in memory only. Memory now has AA 02 03 04 and the disk 01 02 03
    // 04, so the backups show which of the two they copy.
    w.editor()->setCaretOffset(0);
    w.editor()->setSelection({0, 1});
    w.editor()->replaceSelection(Bytes{0xAA});
    ASSERT_TRUE(w.hexDocument()->isEdited());

    recording.answerNextFile(std::nullopt);
    w.createBackupCopy();
    ASSERT_EQ(recording.saveDialogs.size(), 1);
    EXPECT_EQ(recording.saveDialogs[0].suggestedName, QStringLiteral("fw-backup.bin"));
    EXPECT_EQ(recording.saveDialogs[0].directory, pathText(dir.path()));

    const fs::path copy = dir.file("fw-backup.bin");
    recording.answerNextFile(copy);
    w.createBackupCopy();
    EXPECT_TRUE(w.isBusy());
    waitIdle(w);
    EXPECT_EQ(takeAlert(), alert("Create Backup Copy", "Saved backup: " + pathText(copy)));
    EXPECT_EQ(TempDir::read(copy), (Bytes{0xAA, 2, 3, 4}));

    // The atomic backup replaces an existing file whole.
    const fs::path bak = dir.write("fw.bin.bak", std::string("older and longer"));
    // The old file has 16 bytes and the new content 4. Writing over it without replacing it would
    // leave 12 old bytes behind.
    recording.answerNextFile(bak);
    w.saveAtomicBackup();
    EXPECT_EQ(recording.saveDialogs.last().suggestedName, QStringLiteral("fw.bin.bak"));
    EXPECT_EQ(recording.saveDialogs.last().directory, pathText(dir.path()));
    waitIdle(w);
    EXPECT_EQ(takeAlert(), alert("Save Atomic Backup", "Saved: " + pathText(bak)));
    EXPECT_EQ(TempDir::read(bak), (Bytes{0xAA, 2, 3, 4}));

    // A backup is not a save: the edited mark, the path and the file on disk stay as they were.
    EXPECT_TRUE(w.hexDocument()->isEdited());
    EXPECT_EQ(w.hexDocument()->filePath(), dir.file("fw.bin"));
    EXPECT_EQ(TempDir::read(dir.file("fw.bin")), (Bytes{1, 2, 3, 4}));

    // Busy: the runner's own alert, then the failure with 409.
    ASSERT_TRUE(w.beginBusyStatus(QStringLiteral("Working\u2026")));
    recording.answerNextFile(dir.file("late.bin"));
    w.createBackupCopy();
    ASSERT_EQ(recording.alerts.size(), 2);
    EXPECT_EQ(recording.alerts[0].messageText, QStringLiteral("Operation Busy"));
    EXPECT_EQ(recording.alerts[1].messageText, QStringLiteral("Create Backup Copy Failed"));
    EXPECT_EQ(recording.alerts[1].informativeText, QStringLiteral("Another operation is already running."));
    w.endBusyStatus();
    // The refused command has not created the chosen file.
    EXPECT_FALSE(fs::exists(dir.file("late.bin")));
}

TEST_F(BookmarkCommandsTest, UntitledBackupProposals)
{
    HexWindowController& w = open(Bytes{1});
    // Both dialogs are cancelled, so the test sees the proposals without writing anything. Without
    // a document path the folder is the home folder.
    recording.answerNextFile(std::nullopt);
    w.createBackupCopy();
    recording.answerNextFile(std::nullopt);
    w.saveAtomicBackup();
    ASSERT_EQ(recording.saveDialogs.size(), 2);
    EXPECT_EQ(recording.saveDialogs[0].suggestedName, QStringLiteral("Untitled-backup.bin"));
    EXPECT_EQ(recording.saveDialogs[0].directory, QDir::homePath());
    EXPECT_EQ(recording.saveDialogs[1].suggestedName, QStringLiteral("Untitled.bak"));
    EXPECT_EQ(recording.saveDialogs[1].directory, QDir::homePath());
    EXPECT_TRUE(recording.alerts.isEmpty());
}

TEST_F(BookmarkCommandsTest, RestoreLastSessionOffset)
{
    HexWindowController& untitled = open(Bytes{1});
    // The key is built from the file path, so an untitled document has none.
    EXPECT_EQ(untitled.bookmarkCommands().sessionOffsetKey(), std::nullopt);
    untitled.restoreLastSessionOffset();
    EXPECT_EQ(takeAlert(), alert("Session", "Current document has no file path."));

    HexWindowController& w = open(iota(200), "dir with space.bin");
    const std::optional<QString> key = w.bookmarkCommands().sessionOffsetKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, SessionOffsets::key(w.hexDocument()->filePath()));
    // The path is percent-encoded as a whole: each slash becomes %2F and each space %20, so the
    // path cannot be read as nested settings groups.
    EXPECT_TRUE(key->endsWith(QStringLiteral("%2Fdir%20with%20space.bin")));
    w.restoreLastSessionOffset();
    EXPECT_EQ(takeAlert(), alert("Session", "No saved offset for this file."));

    SessionOffsets::store(key, 100);
    // Gives the window a different caret and a selection, to show that restoring moves the caret
    // to 100 (0x64) and resets the selection to {0, 0}.
    w.editor()->setCaretOffset(7);
    w.editor()->setSelection({5, 3});
    w.restoreLastSessionOffset();
    EXPECT_TRUE(recording.alerts.isEmpty());
    EXPECT_EQ(w.editor()->caretOffset(), 100);
    EXPECT_EQ(w.editor()->selection(), (HexSelection{0, 0}));
    EXPECT_TRUE(w.statusLabel()->text().contains(QStringLiteral("0x00000064")));
    // Restoring keeps the entry; the end position is accepted.
    SessionOffsets::store(key, 200);
    w.restoreLastSessionOffset();
    EXPECT_EQ(w.editor()->caretOffset(), 200);
    // One past the size of 200 is refused, and the caret stays where the previous restore put it.
    SessionOffsets::store(key, 201);
    w.restoreLastSessionOffset();
    EXPECT_EQ(takeAlert(), alert("Session", "The saved offset is outside the current file."));
    EXPECT_EQ(w.editor()->caretOffset(), 200);
}

} // namespace
