// Saving, loading, replacing, reverting and closing through real documents in
// the registry, real files and the safe save; questions answered by a recorder.
#include "window/HexWindowController.h"
#include "window/EditRules.h"

#include "core/HexStorage.h"
#include "core/SecureFileAccess.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "window/DocumentFlowRules.h"
#include "window/SessionOffsets.h"
#include "window/WindowWidgets.h"

#include "tests/support/SyscallInjector.h"
#include "tests/support/TempDir.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <optional>
#include <vector>

// Readable failure output.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Each test drives real window controllers over files in the fixture's TempDir and compares three
// things: the bytes on disk, the state of the document, and the alerts that were recorded. A test
// gets its window from open or openUntitled, acts on it, and then runs the event loop through save
// or waitIdle, because reading and writing finish asynchronously. An answer to a question or a
// file dialog has to be queued in recording before the call that asks. The document registry and
// the settings are shared by the whole process, so TearDown has to empty both.
class DocumentFlowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, so the folder lives as long as the process: settings are opened in it long after
        // this function has returned.
        static QTemporaryDir config;
        // Has to come before the first QSettings is built. On Linux the user settings are then
        // kept in the temporary folder; without this, the clear() in TearDown would wipe real
        // settings of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // Needed before the first makeWindowControllers, since add dereferences the
        // HexWindowController it expects to find there.
        HexWindowController::registerWindowControllerFactory();
    }

    // A window that is still working gets up to 20 seconds to finish, so that no read or save is
    // left running when the members it may use, such as the temporary folder, are destroyed.
    // Waiting is an expectation and not an assertion, so the remaining documents are closed even
    // after a timeout.
    void TearDown() override
    {
        for (const auto& document : documents) {
            auto* controller = controllerOf(*document);
            if (controller && controller->isBusy()) {
                EXPECT_TRUE(QTest::qWaitFor([controller] { return !controller->isBusy(); }, 20000));
            }
            // Documents that a test has already closed are still in the list, so this can be the
            // second close() of the same document.
            document->close();
        }
        // The references are dropped before the events are processed, so that whatever the closing
        // posted runs while recording and dir still exist.
        documents.clear();
        QCoreApplication::processEvents();
        // An offset stored by one test would otherwise be visible to the next; the test of the
        // busy window, for example, expects no keys at all.
        QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro")).clear();
    }

    // Returns null for a document without a window, which is normal in TearDown after a test has
    // closed it, and also when the first controller is of another type. Later controllers are not
    // looked at.
    static HexWindowController* controllerOf(const HexDocument& document)
    {
        if (document.windowControllers().empty())
            return nullptr;
        return dynamic_cast<HexWindowController*>(document.windowControllers().front().get());
    }

    // A document with a window, in the registry: read from the file, or untitled with the bytes.
    HexWindowController& open(const fs::path& file)
    {
        auto document = HexDocument::create();
        document->read(file);
        // As the shell does after the read.
        document->setFilePath(file);
        return add(document);
    }
    // No path is set, so the document counts as untitled although it has content: saving it has to
    // ask for a destination.
    HexWindowController& openUntitled(const Bytes& bytes)
    {
        auto document = HexDocument::create();
        document->read(std::span<const uint8_t>(bytes));
        return add(document);
    }
    // Registers the document before its window is made and shown. The list keeps the document
    // alive until TearDown, but the returned reference is good only while the document keeps its
    // controller, so a test must not use it after closing the document.
    HexWindowController& add(const std::shared_ptr<HexDocument>& document)
    {
        DocumentController::shared().addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        documents.push_back(document);
        return *controllerOf(*document);
    }

    // Types bytes over the start of the document, one undoable edit each.
    static void overwrite(HexWindowController& window, const Bytes& bytes)
    {
        window.editor()->setCaretOffset(0);
        // The selection is exactly as long as the new bytes, so they replace and do not insert:
        // three bytes over 65536 leave 65536. The call moves the caret and the selection, so tests
        // that depend on either set them afterwards.
        window.editor()->setSelection({0, static_cast<int64_t>(bytes.size())});
        window.editor()->replaceSelection(bytes);
    }

    // Returns a copy, so a test can keep the result and compare it after later edits or after the
    // storage has been replaced.
    static Bytes contents(const HexWindowController& window)
    {
        const auto span = window.storage().bytes();
        return Bytes(span.begin(), span.end());
    }

    // Events are processed before the wait, for work that starts only from the event loop, and
    // after it, for what the end of the work has posted. The assertion leaves only this helper:
    // after a timeout the calling test goes on.
    static void waitIdle(HexWindowController& window)
    {
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isBusy(); }, 20000));
        QCoreApplication::processEvents();
    }

    // Runs a save and waits for its result.
    static DocumentSaveResult save(HexWindowController& window, const fs::path& destination,
                                   Document::SaveOperation operation = Document::SaveOperation::Save)
    {
        // Stays empty until the completion has run, which tells a save that reported failure from
        // one that reported nothing. A timeout fails the expectation below and is then returned as
        // failed.
        std::optional<DocumentSaveResult> result;
        window.performDocumentSave(destination, operation, DocumentFlowRules::savingStatus(destination),
                                   [&](DocumentSaveResult r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        return result.value_or(DocumentSaveResult::failed);
    }

    QStringList alertTitles() const { return recording.alertTitles(); }
    QString lastAlertText() const
    {
        return recording.alerts.isEmpty() ? QString() : recording.alerts.last().informativeText;
    }
    // Returns nothing when no offset was stored, which keeps that case apart from a stored offset
    // of 0. The key comes from the same function the program has for it, and the file must be one
    // that yields a key.
    static std::optional<qlonglong> storedOffset(const fs::path& file)
    {
        QSettings settings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"));
        const QString key = *SessionOffsets::key(file);
        if (!settings.contains(key))
            return std::nullopt;
        return settings.value(key).toLongLong();
    }
    // Recognises the temporary files of the safe save by a fixed part of their name, so this check
    // depends on that naming: if it changes, the expectations using it would pass without testing
    // anything.
    bool temporaryFilesLeft() const
    {
        for (const std::string& name : dir.entries())
            if (name.find(".quorvane.") != std::string::npos)
                return true;
        return false;
    }

    // Declared ahead of documents and therefore destroyed after them, so it can still be asked
    // while documents go away.
    RecordingInteraction recording;
    TempDir dir;
    std::vector<std::shared_ptr<HexDocument>> documents;
    // Valid byte offsets run from 0 to 65535. The revert test depends on this size: it puts a
    // bookmark on 65535 and the caret on 60000.
    const Bytes original = randomBytes(65536, 7);
};

// ---- Saving ---------------------------------------------------------------------------

TEST_F(DocumentFlowsTest, SaveWritesTheEditedBytesAndClearsTheEditedMark)
{
    const fs::path file = dir.write("fw.bin", original);
    HexWindowController& window = open(file);
    overwrite(window, {0xDE, 0xAD});
    ASSERT_TRUE(window.hexDocument()->isEdited());
    EXPECT_TRUE(window.window()->isWindowModified());

    window.saveDocument();
    // Checked before the event loop runs: the busy state and the status text have to be set by the
    // time saveDocument returns, or a second command could start in between.
    EXPECT_TRUE(window.isBusy());
    EXPECT_EQ(window.statusLabel()->text(), QStringLiteral("Saving fw.bin\u2026"));
    waitIdle(window);

    EXPECT_EQ(TempDir::read(file), contents(window));
    EXPECT_EQ(TempDir::read(file)[0], 0xDE);
    EXPECT_FALSE(window.hexDocument()->isEdited());
    EXPECT_FALSE(window.window()->isWindowModified());
    EXPECT_TRUE(recording.alerts.isEmpty());
    EXPECT_FALSE(temporaryFilesLeft());

    // An unchanged document is written again (the safe save gives it a new inode).
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    window.saveDocument();
    waitIdle(window);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // Equal inodes would mean that the save was skipped for lack of changes, or that it wrote into
    // the existing file.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_TRUE(recording.alerts.isEmpty());
}

// The target survives because the bytes go to a temporary file that replaces it only when
// complete. The test therefore looks for three things after the failure: the old bytes in the
// file, no temporary file beside it, and the edits still in the document.
TEST_F(DocumentFlowsTest, AWriteFailingMidwayKeepsTheFileAndTheEditsAndSaysWhy)
{
    const fs::path file = dir.write("fw.bin", original);
    HexWindowController& window = open(file);
    overwrite(window, {1, 2, 3});
    const Bytes edited = contents(window);
    {
        // Lives only inside this block, so the retry further down reaches the real write.
        SyscallInjector inject;
        int calls = 0;
        // Half of the bytes reach the temporary file, then the disk is full.
        inject.write = [&calls](int fd, const void* buffer, size_t count) -> ssize_t {
            // A short write is not an error: if the whole 65536 bytes are offered, 32768 are taken
            // and the writer has to come back for the rest. That second call then meets the full
            // disk.
            if (++calls == 1)
                return SyscallInjector::real().write(fd, buffer, count / 2);
            return failWith(ENOSPC);
        };
        EXPECT_EQ(save(window, file), DocumentSaveResult::failed);
        // Fewer than two calls would mean that the short count was taken for a finished write.
        EXPECT_GE(calls, 2);
    }
    EXPECT_EQ(TempDir::read(file), original);
    EXPECT_FALSE(temporaryFilesLeft());
    EXPECT_TRUE(window.hexDocument()->isEdited());
    EXPECT_EQ(contents(window), edited);
    EXPECT_FALSE(window.isBusy());
    ASSERT_EQ(alertTitles(), QStringList{QStringLiteral("Save Failed")});
    EXPECT_EQ(lastAlertText(), QStringLiteral("Could not write the document data.\nNo space left on device."));

    // Nothing stays reserved: the retry goes through.
    EXPECT_EQ(save(window, file), DocumentSaveResult::success);
    EXPECT_EQ(TempDir::read(file), edited);
}

// A folder that takes no temporary file (here: a name too long for one) leaves
// only a rewrite in place, which the user is asked about first.
TEST_F(DocumentFlowsTest, ARewriteInPlaceIsAskedForAndCancelLeavesTheFile)
{
    // 210 characters stay below the limit of 255 bytes that is usual for a file name on Linux, so
    // the file itself can be created. Only the longer temporary name goes past the limit.
    const std::string name(210, 'n');
    const fs::path file = dir.write(name, original);
    // Taken before any save, to show at the end that the same file was written and not replaced by
    // a new one.
    const ino_t inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st.st_ino;
    }();
    HexWindowController& window = open(file);
    overwrite(window, {1, 2, 3});
    const Bytes edited = contents(window);

    recording.answerNext(QStringLiteral("Cancel"));
    EXPECT_EQ(save(window, file), DocumentSaveResult::cancelled);
    ASSERT_EQ(recording.alerts.size(), 1);
    // A reference into the list of alerts. It is read only until the next alert is recorded, since
    // a growing list may move its elements.
    const AlertSpec& question = recording.alerts[0];
    EXPECT_EQ(question.messageText, QStringLiteral("Save ") + QString::fromStdString(name) + QStringLiteral(" in place?"));
    EXPECT_EQ(question.informativeText,
              QStringLiteral("Its folder does not allow a temporary file, so the file will be rewritten directly. If "
                             "the disk fills up or the editor stops while it writes, the file on disk will be "
                             "damaged. Save As can write a copy elsewhere."));
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Save in Place"), QStringLiteral("Cancel")}));
    // Index 1 is Cancel, so confirming the question without reading it leaves the file alone.
    EXPECT_EQ(question.defaultButton, 1);
    EXPECT_EQ(TempDir::read(file), original);
    EXPECT_TRUE(window.hexDocument()->isEdited());
    EXPECT_FALSE(window.isBusy());

    // A failure once writing began: the file is incomplete, the document keeps every byte.
    {
        SyscallInjector inject;
        inject.write = [](int, const void*, size_t) -> ssize_t { return failWith(ENOSPC); };
        recording.answerNext(QStringLiteral("Save in Place"));
        EXPECT_EQ(save(window, file), DocumentSaveResult::failed);
    }
    // The three are the cancelled question, the question of this save, and the failure. Consent is
    // not remembered: each of the three saves in this test needs its own answer.
    ASSERT_EQ(alertTitles().size(), 3);
    EXPECT_EQ(alertTitles()[2], QStringLiteral("Save Failed"));
    EXPECT_EQ(lastAlertText(), QStringLiteral("Could not write the document data. The file on disk is incomplete; "
                                              "the document still holds every byte. Save As can write them "
                                              "elsewhere.\nNo space left on device."));
    EXPECT_TRUE(window.hexDocument()->isEdited());
    EXPECT_EQ(contents(window), edited);

    recording.answerNext(QStringLiteral("Save in Place"));
    EXPECT_EQ(save(window, file), DocumentSaveResult::success);
    EXPECT_EQ(TempDir::read(file), edited);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, inode) << "rewritten in place";
    EXPECT_FALSE(window.hexDocument()->isEdited());
}

// A document that is open elsewhere must not lose its file underneath it. The refusal has to come
// before anything is written, and it must leave the first window with its own path and its edits.
TEST_F(DocumentFlowsTest, SaveAsOntoAnotherOpenDocumentsFileIsRefusedAndWritesNothing)
{
    const fs::path mine = dir.write("mine.bin", original);
    const Bytes otherBytes = randomBytes(300, 3);
    const fs::path theirs = dir.write("theirs.bin", otherBytes);
    HexWindowController& window = open(mine);
    HexWindowController& other = open(theirs);
    overwrite(window, {9});

    // The dialog hands over the file of the other window without objection, so it is the save that
    // has to refuse it.
    recording.answerNextFile(theirs);
    window.saveDocumentAs();
    waitIdle(window);

    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Save Failed")});
    EXPECT_EQ(lastAlertText(), QStringLiteral("Choose a different output destination. Writing to theirs.bin would "
                                              "overwrite an open document or another input file."));
    EXPECT_EQ(TempDir::read(theirs), otherBytes);
    EXPECT_EQ(TempDir::read(mine), original);
    EXPECT_EQ(window.hexDocument()->filePath(), mine);
    EXPECT_TRUE(window.hexDocument()->isEdited());
    EXPECT_FALSE(other.hexDocument()->isEdited());
    EXPECT_FALSE(window.isBusy());
    EXPECT_FALSE(temporaryFilesLeft());
}

// A save and an export claim their destination in the same place, so holding a claim here stands
// for a running export. The save cannot get its own claim and ends as failed with the file unread
// and unwritten.
TEST_F(DocumentFlowsTest, SaveWhileAnExportWritesTheFileIsRefusedUntilItEnds)
{
    const fs::path file = dir.write("fw.bin", original);
    HexWindowController& window = open(file);
    overwrite(window, {5});
    auto exportClaim = SecureFileAccess::reserveOutputURL(file);

    EXPECT_EQ(save(window, file), DocumentSaveResult::failed);
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Save Failed")});
    EXPECT_EQ(lastAlertText(), QStringLiteral("Another operation is already reading or writing fw.bin. Choose a "
                                              "different destination or wait for that operation to finish."));
    EXPECT_EQ(TempDir::read(file), original);
    EXPECT_FALSE(window.isBusy());

    // Released by hand, because the claim would otherwise last to the end of the test and the
    // retry would be refused too.
    exportClaim->release();
    EXPECT_EQ(save(window, file), DocumentSaveResult::success);
    EXPECT_EQ(TempDir::read(file), contents(window));
}

// The injected write holds the first save in the middle of its work, while this thread keeps using
// the second window. That works only because the save writes on another thread, which is also why
// both flags are atomic.
TEST_F(DocumentFlowsTest, WhileASaveRunsItsDestinationCannotBeOpenedOrWritten)
{
    const fs::path file = dir.write("fw.bin", original);
    const fs::path copy = dir.write("copy.bin", Bytes{1});
    HexWindowController& window = open(file);
    HexWindowController& second = openUntitled({1, 2});
    std::atomic<bool> writing{false};
    std::atomic<bool> proceed{false};
    SyscallInjector inject;
    inject.write = [&](int fd, const void* buffer, size_t count) -> ssize_t {
        writing = true;
        while (!proceed)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return SyscallInjector::real().write(fd, buffer, count);
    };
    std::optional<DocumentSaveResult> result;
    window.performDocumentSave(copy, Document::SaveOperation::SaveAs, QStringLiteral("Saving"),
                               [&](DocumentSaveResult r) { result = r; });
    // The write waits until the end of the test, whatever fails before.
    auto finishSave = [&] {
        proceed = true;
        return QTest::qWaitFor([&] { return result.has_value(); }, 20000);
    };
    // Even on this early exit the writer has to be let go first: it waits on variables of this
    // function, which are gone after the return.
    if (!QTest::qWaitFor([&] { return writing.load(); }, 20000)) {
        ADD_FAILURE() << "the save never wrote";
        finishSave();
        return;
    }

    // The drop is refused because a save is writing copy.bin, not because another window shows it:
    // the first window still has fw.bin as its path at this point.
    second.openDroppedFile(copy);
    waitIdle(second);
    EXPECT_EQ(second.storage().count(), 2);
    // An empty path is how an untitled document is recognised; the refused load must not have set
    // one.
    EXPECT_EQ(second.hexDocument()->filePath(), fs::path());
    EXPECT_EQ(save(second, copy, Document::SaveOperation::SaveAs), DocumentSaveResult::failed);
    EXPECT_EQ(alertTitles(), (QStringList{QStringLiteral("Open Dropped File Failed"), QStringLiteral("Save Failed")}));
    EXPECT_EQ(recording.alerts.value(0).informativeText,
              QStringLiteral("copy.bin is currently being written by another save or export. Wait for that operation "
                             "to finish before opening or reading it."));
    EXPECT_TRUE(window.isBusy());

    ASSERT_TRUE(finishSave());
    EXPECT_EQ(*result, DocumentSaveResult::success);
    EXPECT_EQ(TempDir::read(copy), original);
    // Save As takes over the new path only with the success of the write.
    EXPECT_EQ(window.hexDocument()->filePath(), copy);
    EXPECT_EQ(recording.alerts.size(), 2);
}

// Follows one untitled document through a cancelled dialog, its first save, and a Save As onto its
// own file. The suggested name and folder change on the way: first the untitled name and the home
// folder, later the name and folder of the file.
TEST_F(DocumentFlowsTest, SaveAsRetitlesTheWindowAndSaveOfAnUntitledDocumentAsksWhere)
{
    HexWindowController& window = openUntitled({1, 2, 3});
    const QString untitled = window.hexDocument()->displayName();

    // Cancelled dialog: nothing starts.
    window.saveDocument();
    // No file was queued for the dialog, which makes it return as cancelled.
    ASSERT_EQ(recording.saveDialogs.size(), 1);
    EXPECT_EQ(recording.saveDialogs[0].suggestedName, untitled);
    // Untitled, and no file chosen yet in this run: the home folder, never the working folder.
    EXPECT_EQ(recording.saveDialogs[0].directory, QDir::homePath());
    EXPECT_FALSE(window.isBusy());
    EXPECT_TRUE(recording.alerts.isEmpty());

    // In a window title Qt reads [*] as the place of the modified mark. A file name that contains
    // it has to have it doubled to be shown as text, so we[*]ird.bin becomes we[*][*]ird.bin,
    // followed by the one real mark.
    const fs::path target = dir.file("we[*]ird.bin");
    recording.answerNextFile(target);
    window.saveDocument();
    waitIdle(window);
    EXPECT_EQ(TempDir::read(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(window.hexDocument()->filePath(), target);
    EXPECT_EQ(window.hexDocument()->fileType(), HexDocument::fallbackFileType);
    EXPECT_EQ(window.window()->windowTitle(), QStringLiteral("we[*][*]ird.bin[*]"));
    EXPECT_EQ(window.window()->windowFilePath(), QFile::decodeName(QByteArray::fromStdString(target.native())));

    // Save As onto the window's own file is allowed; it starts in the document's folder.
    overwrite(window, {7});
    recording.answerNextFile(target);
    window.saveDocumentAs();
    waitIdle(window);
    EXPECT_EQ(recording.saveDialogs.last().directory, QFile::decodeName(QByteArray::fromStdString(dir.path().native())));
    EXPECT_EQ(recording.saveDialogs.last().suggestedName, QStringLiteral("we[*]ird.bin"));
    EXPECT_TRUE(recording.alerts.isEmpty());
    // Only the first byte was overwritten, so 1, 2, 3 became 7, 2, 3.
    EXPECT_EQ(TempDir::read(target), (Bytes{7, 2, 3}));
}

// The two commands refuse before they show a file dialog, so nobody picks a destination for a save
// that cannot start. The lower-level call has no command name to put in its title and uses a
// general one.
TEST_F(DocumentFlowsTest, SaveAndSaveAsWhileBusyAreRefused)
{
    HexWindowController& window = openUntitled({1});
    ASSERT_TRUE(window.beginBusyStatus(QStringLiteral("Working")));
    window.saveDocument();
    window.saveDocumentAs();
    // No events are processed between the call and the check, so a value here proves that the
    // completion ran inside the call. Callers must be ready for that.
    std::optional<DocumentSaveResult> result;
    window.performDocumentSave(dir.file("x.bin"), Document::SaveOperation::SaveAs, QStringLiteral("Saving"),
                               [&](DocumentSaveResult r) { result = r; });
    // Refused before the call returned.
    EXPECT_EQ(result, DocumentSaveResult::failed);
    window.endBusyStatus();
    EXPECT_EQ(alertTitles(),
              (QStringList{QStringLiteral("Save"), QStringLiteral("Save As"), QStringLiteral("Operation Busy")}));
    EXPECT_EQ(recording.alerts[0].informativeText, EditRules::busyEditingText);
    EXPECT_TRUE(recording.saveDialogs.isEmpty());
    EXPECT_FALSE(fs::exists(dir.file("x.bin")));
}

// Goes through the question twice: once for a file that was replaced before the save, and once for
// a file that changes again while the question is open. Permission to overwrite holds for one
// version of the file, so the second case must end in a failure.
TEST_F(DocumentFlowsTest, AFileChangedOnDiskIsReplacedOnlyAfterAsking)
{
    const fs::path file = dir.write("fw.bin", original);
    HexWindowController& window = open(file);
    overwrite(window, {0xAA});
    const Bytes theirs = randomBytes(100, 11);
    dir.write("fw.bin.new", theirs);
    // A rename puts a different file under the same name, as programs do that save through a
    // temporary file. Both the inode and the size change, from 65536 bytes to 100.
    fs::rename(dir.file("fw.bin.new"), file);

    recording.answerNext(QStringLiteral("Cancel"));
    EXPECT_EQ(save(window, file), DocumentSaveResult::cancelled);
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].messageText, QStringLiteral("The file has been changed by another application."));
    EXPECT_EQ(recording.alerts[0].informativeText, QStringLiteral("Saving will replace the version on disk."));
    EXPECT_EQ(recording.alerts[0].buttons, (QStringList{QStringLiteral("Save Anyway"), QStringLiteral("Cancel")}));
    EXPECT_EQ(TempDir::read(file), theirs);
    EXPECT_TRUE(window.hexDocument()->isEdited());
    EXPECT_FALSE(window.isBusy());

    recording.answerNext(QStringLiteral("Save Anyway"));
    EXPECT_EQ(save(window, file), DocumentSaveResult::success);
    EXPECT_EQ(recording.alerts.size(), 2);
    EXPECT_EQ(TempDir::read(file), contents(window));

    // "Save Anyway" covers the version shown at the question only: a rewrite
    // while the question is open fails the save and is kept.
    overwrite(window, {0xBB});
    dir.write("fw.bin", theirs);
    const Bytes later = randomBytes(120, 12);
    // Runs while the question is on screen, before its answer is given back, and so falls between
    // the check that led to the question and the write that follows the answer.
    recording.onAlert = [&](const AlertSpec& alert) {
        if (alert.buttons.contains(QStringLiteral("Save Anyway")))
            dir.write("fw.bin", later);
    };
    recording.answerNext(QStringLiteral("Save Anyway"));
    EXPECT_EQ(save(window, file), DocumentSaveResult::failed);
    // The function refers to local variables of this test, while recording outlives them and is
    // still in place during TearDown.
    recording.onAlert = nullptr;
    // Two questions from the first half, then the third question and the failure it led to.
    ASSERT_EQ(recording.alerts.size(), 4);
    EXPECT_EQ(recording.alerts[3].messageText, QStringLiteral("Save Failed"));
    EXPECT_EQ(recording.alerts[3].informativeText,
              QStringLiteral("The output file changed or was replaced by another process while the export was running. "
                             "Nothing was overwritten; choose the destination again."));
    EXPECT_EQ(TempDir::read(file), later);
    EXPECT_TRUE(window.hexDocument()->isEdited());
    // Claiming a path that is still reserved throws, so a claim that succeeds shows that the
    // failed save has let go of it.
    EXPECT_NO_THROW(SecureFileAccess::reserveOutputURL(file)->release());
}

// The completion has to be called even when its window is gone, or a caller waiting for it would
// wait forever. No alert is expected, as there is no window left to show it on. What the file
// holds afterwards is not checked here.
TEST_F(DocumentFlowsTest, AWindowClosedDuringTheSaveGivesItsReservationBack)
{
    const fs::path file = dir.write("fw.bin", original);
    HexWindowController& window = open(file);
    std::optional<DocumentSaveResult> result;
    window.performDocumentSave(file, Document::SaveOperation::Save, QStringLiteral("Saving"),
                               [&](DocumentSaveResult r) { result = r; });
    // Closes the document directly and so passes by the refusal that a busy window gives to a
    // user. The window reference must not be used from here on.
    documents.front()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    EXPECT_EQ(*result, DocumentSaveResult::failed);
    EXPECT_TRUE(recording.alerts.isEmpty());
    EXPECT_NO_THROW(SecureFileAccess::reserveOutputURL(file)->release());
}

// ---- Replacing, reloading, reverting ----------------------------------------------------

TEST_F(DocumentFlowsTest, ADroppedFileReplacesTheDocument)
{
    const fs::path first = dir.write("first.bin", original);
    const Bytes secondBytes = randomBytes(40, 5);
    const fs::path second = dir.write("second.bin", secondBytes);
    HexWindowController& window = open(first);
    // Saved, so not edited, but with an undo history.
    overwrite(window, {0});
    ASSERT_EQ(save(window, first), DocumentSaveResult::success);
    ASSERT_TRUE(window.hexDocument()->undoManager().canUndo());
    // This is the offset that must be stored for first.bin when the window moves on to another
    // file; the new document itself starts at 0.
    window.editor()->setCaretOffset(300);
    window.context().setBookmarks({4, 9});

    window.openDroppedFile(second);
    EXPECT_TRUE(window.isBusy());
    waitIdle(window);

    EXPECT_TRUE(recording.alerts.isEmpty());
    EXPECT_EQ(contents(window), secondBytes);
    // Loading exchanges the storage object. An editor that still held the old one would show and
    // change bytes that no longer belong to the document.
    EXPECT_EQ(window.editor()->storage(), window.hexDocument()->storage());
    EXPECT_EQ(window.hexDocument()->filePath(), second);
    EXPECT_EQ(window.window()->windowTitle(), QStringLiteral("second.bin[*]"));
    EXPECT_FALSE(window.hexDocument()->isEdited());
    EXPECT_EQ(window.editor()->caretOffset(), 0);
    EXPECT_EQ(window.editor()->selection(), (HexSelection{0, 0}));
    EXPECT_TRUE(window.context().bookmarks().empty());
    EXPECT_FALSE(window.hexDocument()->undoManager().canUndo());
    EXPECT_EQ(storedOffset(first), 300);
    EXPECT_EQ(DocumentController::shared().recentDocumentURLs().front(), second);
    // The new file's recorded status is the one read: saving asks nothing.
    EXPECT_FALSE(window.hexDocument()->fileChangedOnDisk());
}

// Four drops that must not start a read: the window's own file, a file open in another window, a
// folder, and a file dropped during other work. The document is edited beforehand, so a mistaken
// replacement would show up as a question.
TEST_F(DocumentFlowsTest, DroppingAnOpenFileOrAFolderReadsNothing)
{
    const fs::path mine = dir.write("mine.bin", original);
    const fs::path theirs = dir.write("theirs.bin", Bytes{1});
    HexWindowController& window = open(mine);
    open(theirs);
    overwrite(window, {3});

    window.openDroppedFile(mine);
    window.openDroppedFile(theirs);
    EXPECT_FALSE(window.isBusy());
    EXPECT_EQ(window.hexDocument()->filePath(), mine);
    EXPECT_TRUE(window.hexDocument()->isEdited());
    // The file that was already open ends up first among the recent files although nothing was
    // read.
    EXPECT_EQ(DocumentController::shared().recentDocumentURLs().front(), theirs);

    window.openDroppedFile(dir.path());
    EXPECT_EQ(recording.beeps, 1);
    EXPECT_TRUE(recording.alerts.isEmpty());

    ASSERT_TRUE(window.beginBusyStatus(QStringLiteral("Working")));
    // This file is not open anywhere, so the busy state is the only reason left for the refusal.
    window.openDroppedFile(dir.write("third.bin", Bytes{2}));
    window.endBusyStatus();
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Open Dropped File")});
    EXPECT_EQ(lastAlertText(), DocumentFlowRules::dropWhileBusyMessage);
}

// Takes the three answers in turn on the same window. Each step starts from the result of the one
// before, so their order matters: the bytes saved in the second step are those read back in the
// third.
TEST_F(DocumentFlowsTest, ReplacingAnEditedDocumentAlwaysAsks)
{
    const fs::path first = dir.write("first.bin", original);
    const fs::path second = dir.write("second.bin", Bytes{4, 4});
    HexWindowController& window = open(first);
    overwrite(window, {0x11});
    const Bytes edited = contents(window);

    // Cancel keeps everything.
    recording.answerNext(QStringLiteral("Cancel"));
    window.openDroppedFile(second);
    waitIdle(window);
    ASSERT_EQ(alertTitles(), QStringList{QStringLiteral("Replace Current Document?")});
    EXPECT_EQ(recording.alerts[0].buttons,
              (QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")}));
    EXPECT_EQ(contents(window), edited);
    EXPECT_TRUE(window.hexDocument()->isEdited());
    EXPECT_TRUE(window.hexDocument()->undoManager().canUndo());
    EXPECT_EQ(window.hexDocument()->filePath(), first);
    EXPECT_FALSE(window.isBusy());

    // Save writes the old file, then the new one loads.
    recording.answerNext(QStringLiteral("Save"));
    window.openDroppedFile(second);
    // Waiting for an idle window would not be enough, since the save and the load are separate
    // operations and the window can be idle between them. The new path shows that the load has
    // finished as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.hexDocument()->filePath() == second && !window.isBusy(); }, 20000));
    EXPECT_EQ(TempDir::read(first), edited);
    EXPECT_EQ(contents(window), (Bytes{4, 4}));
    EXPECT_EQ(recording.alerts.size(), 2);

    // Don't Save discards.
    overwrite(window, {0x22});
    recording.answerNext(QStringLiteral("Don't Save"));
    window.openDroppedFile(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.hexDocument()->filePath() == first && !window.isBusy(); }, 20000));
    // The edit of 0x22 never reached the disk.
    EXPECT_EQ(TempDir::read(second), (Bytes{4, 4}));
    EXPECT_EQ(contents(window), edited);
    EXPECT_FALSE(window.hexDocument()->isEdited());
}

// The user chose to save, so the edits may be given up only once they are on disk. The claim makes
// that save fail, and the load must then not begin.
TEST_F(DocumentFlowsTest, AFailedSaveStopsTheReplacement)
{
    const fs::path first = dir.write("first.bin", original);
    const fs::path second = dir.write("second.bin", Bytes{4});
    HexWindowController& window = open(first);
    overwrite(window, {0x11});
    auto exportClaim = SecureFileAccess::reserveOutputURL(first);
    recording.answerNext(QStringLiteral("Save"));
    window.openDroppedFile(second);
    waitIdle(window);
    EXPECT_EQ(alertTitles(), (QStringList{QStringLiteral("Replace Current Document?"), QStringLiteral("Save Failed")}));
    EXPECT_EQ(window.hexDocument()->filePath(), first);
    EXPECT_TRUE(window.hexDocument()->isEdited());
}

// Both errors go to the completion and not to an alert, so the caller decides what to show. Code
// 409 means the window was busy when asked, code 410 that it was closed while the file was being
// read.
TEST_F(DocumentFlowsTest, ALoadWhileBusyOrOutlivedByItsWindowReportsWhy)
{
    const fs::path file = dir.write("fw.bin", original);
    const fs::path other = dir.write("other.bin", Bytes{1, 2});
    HexWindowController& window = open(file);

    std::optional<QuorvaneError> busy;
    ASSERT_TRUE(window.beginBusyStatus(QStringLiteral("Working")));
    window.beginLoadFileInCurrentWindow(other, false, [&](std::optional<QuorvaneError> e) {
        // A load without an error is recorded as code 0. The variable being set thus means only
        // that the completion ran, and the code tells how it ended.
        busy = e.value_or(QuorvaneError::app(0, QString()));
    });
    window.endBusyStatus();
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->code(), 409);
    EXPECT_EQ(busy->description(), QStringLiteral("Another operation is already running."));

    std::optional<QuorvaneError> gone;
    window.beginLoadFileInCurrentWindow(other, false, [&](std::optional<QuorvaneError> e) {
        gone = e.value_or(QuorvaneError::app(0, QString()));
    });
    // Closed before the event loop has had a turn, so the load cannot yet have been delivered to
    // the window.
    documents.front()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.has_value(); }, 20000));
    EXPECT_EQ(gone->code(), 410);
    EXPECT_EQ(gone->description(), QStringLiteral("The editor window was closed before the file finished opening."));
    EXPECT_TRUE(recording.alerts.isEmpty());
    // The read gave its reservation back.
    EXPECT_NO_THROW(SecureFileAccess::reserveOutputURL(other)->release());
}

// Reverting stays on the same document, so the place of the user is kept as far as the new length
// allows. The file shrinks from 65536 to 100 bytes here, to make some of the positions fall
// outside.
TEST_F(DocumentFlowsTest, RevertRestoresTheDiskBytesAndKeepsWhatStillFits)
{
    const fs::path file = dir.write("fw.bin", original);
    HexWindowController& window = open(file);
    overwrite(window, {1, 2, 3, 4});
    window.context().setBookmarks({10, 100, 65535});
    window.editor()->setCaretOffset(60000);
    window.editor()->setSelection({50, 20});
    const Bytes shorter(original.begin(), original.begin() + 100);
    dir.write("fw.bin", shorter);

    // Cancel: nothing.
    recording.answerNext(QStringLiteral("Cancel"));
    window.revertDocument();
    EXPECT_FALSE(window.isBusy());
    EXPECT_EQ(window.storage().count(), 65536);
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].messageText, QStringLiteral("Revert Changes?"));
    EXPECT_EQ(recording.alerts[0].informativeText,
              QStringLiteral("Discard unsaved changes to fw.bin and reload the version currently on disk?"));

    // No answer is queued for this question; the answer the recorder gives by itself lets the
    // revert go on.
    window.revertDocument();
    waitIdle(window);
    EXPECT_EQ(contents(window), shorter);
    EXPECT_EQ(window.editor()->storage(), window.hexDocument()->storage());
    EXPECT_FALSE(window.hexDocument()->isEdited());
    EXPECT_FALSE(window.hexDocument()->undoManager().canUndo());
    // The caret at 60000 moves to 100, the position after the last byte. The selection from 50 to
    // 70 fits and stays, the bookmark at 100 is still allowed because it equals the length, and
    // the one at 65535 is dropped.
    EXPECT_EQ(window.editor()->caretOffset(), 100);
    EXPECT_EQ(window.editor()->selection(), (HexSelection{50, 20}));
    EXPECT_EQ(window.context().bookmarks(), (std::vector<int64_t>{10, 100}));
    // No other file takes over the window, so unlike a reload or a replacement, a revert stores no
    // offset.
    EXPECT_FALSE(storedOffset(file).has_value());
    EXPECT_EQ(recording.alerts.size(), 2);

    // Asked also without unsaved changes; a failed read changes nothing.
    fs::remove(file);
    window.revertDocument();
    waitIdle(window);
    EXPECT_EQ(alertTitles().last(), QStringLiteral("Revert Failed"));
    EXPECT_EQ(contents(window), shorter);
}

// A reload goes the way of a replacement by the same file: the old offset is stored and the caret
// starts at 0, where a revert would have kept it. It also reports its success in an alert.
TEST_F(DocumentFlowsTest, ReloadReadsAnUneditedDocumentWithoutAsking)
{
    const fs::path file = dir.write("fw.bin", original);
    HexWindowController& window = open(file);
    window.editor()->setCaretOffset(77);
    const Bytes changed = randomBytes(500, 9);
    dir.write("fw.bin", changed);

    window.reloadFromDisk();
    waitIdle(window);
    EXPECT_EQ(contents(window), changed);
    EXPECT_EQ(window.editor()->caretOffset(), 0);
    EXPECT_EQ(storedOffset(file), 77);
    ASSERT_EQ(alertTitles(), QStringList{QStringLiteral("Reload from Disk")});
    EXPECT_EQ(lastAlertText(), QStringLiteral("Reloaded: fw.bin"));

    // Edited: asked first; Cancel does nothing.
    overwrite(window, {0});
    recording.answerNext(QStringLiteral("Cancel"));
    window.reloadFromDisk();
    EXPECT_FALSE(window.isBusy());
    EXPECT_EQ(alertTitles().last(), QStringLiteral("Replace Current Document?"));
    EXPECT_TRUE(window.hexDocument()->isEdited());
}

// The window is busy and without a file at once, so the text of the alert shows which of the two
// was tested first.
TEST_F(DocumentFlowsTest, CommandsOnAnUntitledDocumentSayThereIsNoFile)
{
    HexWindowController& window = openUntitled({1});
    ASSERT_TRUE(window.beginBusyStatus(QStringLiteral("Working")));
    // Reload tests the file before the busy state; Revert the other way round.
    window.reloadFromDisk();
    window.revertDocument();
    window.endBusyStatus();
    // The same command again after the busy state has ended: now it gets as far as the missing
    // file.
    window.revertDocument();
    window.revealInFinder();
    window.copyFilePath();
    EXPECT_EQ(alertTitles(), (QStringList{QStringLiteral("Reload from Disk"), QStringLiteral("Revert"),
                                          QStringLiteral("Revert"), QStringLiteral("Show in File Manager"),
                                          QStringLiteral("Copy File Path")}));
    EXPECT_EQ(recording.alerts[1].informativeText, EditRules::busyEditingText);
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(recording.alerts[i].informativeText, DocumentFlowRules::noFilePathMessage);
}

TEST_F(DocumentFlowsTest, ShowInFileManagerSaysSoWhenNoFileManagerStarts)
{
    // The name contains characters that mean something in rich text. They have to appear in the
    // message as they are, neither taken as markup nor escaped.
    const fs::path file = dir.write("a<b>x&amp;.bin", original);
    HexWindowController& window = open(file);
    window.revealInFinder();
    // The folder is opened and not the file, which could otherwise start in the program registered
    // for it.
    ASSERT_EQ(recording.desktopURLs.size(), 1);
    EXPECT_EQ(recording.desktopURLs[0], QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(dir.path().native()))));
    EXPECT_TRUE(recording.alerts.isEmpty());

    // From here on, the recorder answers that the request to the desktop failed.
    recording.desktopAnswer = false;
    window.revealInFinder();
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].messageText, QStringLiteral("Show in File Manager"));
    EXPECT_EQ(recording.alerts[0].informativeText, QStringLiteral("No file manager could be started to show a<b>x&amp;.bin."));
}

TEST_F(DocumentFlowsTest, CopyFilePathPutsThePathOnTheClipboard)
{
    const fs::path file = dir.write("f\xC3\xBC r.bin", original);
    HexWindowController& window = open(file);
    // A known old text, so a copy that did nothing cannot pass because of what the clipboard held
    // before.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    window.copyFilePath();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(file.native()));
    EXPECT_TRUE(recording.alerts.isEmpty());
}

// ---- Closing ---------------------------------------------------------------------------

TEST_F(DocumentFlowsTest, ClosingAnEditedDocumentAlwaysAsks)
{
    const fs::path file = dir.write("fw.bin", original);
    HexWindowController& window = open(file);
    // A weak reference, so the test itself does not keep the document alive. The fixture's list
    // still does, which is why the last check also accepts a document that exists but has no
    // window controllers.
    std::weak_ptr<HexDocument> document = window.hexDocument();
    overwrite(window, {0x33});
    window.editor()->setCaretOffset(4096);
    QPointer<HexDocumentWindow> shown = window.window();

    recording.answerNext(QStringLiteral("Cancel"));
    // The close is refused at once, and the registry, the edits and the settings must look as if
    // it had not been tried. In particular, no offset may be stored yet.
    EXPECT_FALSE(shown->close());
    QCoreApplication::processEvents();
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].messageText,
              QStringLiteral("Do you want to save the changes made to the document \u201Cfw.bin\u201D?"));
    EXPECT_EQ(recording.alerts[0].informativeText, QStringLiteral("Your changes will be lost if you don't save them."));
    EXPECT_TRUE(DocumentController::shared().contains(document.lock().get()));
    EXPECT_TRUE(window.hexDocument()->isEdited());
    EXPECT_FALSE(storedOffset(file).has_value());

    recording.answerNext(QStringLiteral("Don't Save"));
    // Discarding needs no further work, so here the window closes within the call. With Save it
    // returns false first and closes later.
    EXPECT_TRUE(shown->close());
    QCoreApplication::processEvents();
    EXPECT_EQ(TempDir::read(file), original);
    EXPECT_FALSE(DocumentController::shared().contains(document.lock().get()));
    EXPECT_EQ(storedOffset(file), 4096);
    EXPECT_TRUE(document.expired() || document.lock()->windowControllers().empty());
}

TEST_F(DocumentFlowsTest, SaveInTheCloseQuestionClosesOnlyAfterTheSaveSucceeded)
{
    const fs::path file = dir.write("fw.bin", original);
    HexWindowController& window = open(file);
    // Used only to look the document up in the registry. The fixture keeps the object alive, so
    // the address cannot be reused by another document meanwhile.
    const HexDocument* document = window.hexDocument().get();
    overwrite(window, {0x44});
    const Bytes edited = contents(window);
    QPointer<HexDocumentWindow> shown = window.window();

    // A failed save keeps the window open.
    auto exportClaim = SecureFileAccess::reserveOutputURL(file);
    recording.answerNext(QStringLiteral("Save"));
    // Also false for the answer Save: the write is asynchronous, so this attempt to close is
    // refused, and the window closes itself after a save that succeeded.
    EXPECT_FALSE(shown->close());
    waitIdle(window);
    EXPECT_EQ(alertTitles().last(), QStringLiteral("Save Failed"));
    EXPECT_TRUE(DocumentController::shared().contains(document));
    exportClaim->release();

    recording.answerNext(QStringLiteral("Save"));
    EXPECT_FALSE(shown->close());
    // Waits on the registry and not on the window, whose controller may be gone as soon as the
    // save has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !DocumentController::shared().contains(document); }, 20000));
    EXPECT_EQ(TempDir::read(file), edited);
    // The first question, the failure of its save, and the second question. The successful save
    // adds none.
    EXPECT_EQ(recording.alerts.size(), 3);
}

// The refusal during other work is a plain message and offers no way to close anyway. Once the
// work has ended, the same window closes without a question.
TEST_F(DocumentFlowsTest, ABusyWindowRefusesToCloseAndAnUnchangedOneClosesWithoutAsking)
{
    HexWindowController& window = openUntitled({1, 2});
    const HexDocument* document = window.hexDocument().get();
    QPointer<HexDocumentWindow> shown = window.window();
    ASSERT_TRUE(window.beginBusyStatus(QStringLiteral("Working")));
    EXPECT_FALSE(shown->close());
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Operation in Progress")});
    EXPECT_EQ(lastAlertText(), DocumentFlowRules::closeWhileBusyMessage);
    window.endBusyStatus();

    // Bookmarks are not part of the content: changing them must not mark the document as edited,
    // or the close below would ask.
    window.context().setBookmarks({1});
    EXPECT_TRUE(shown->close());
    EXPECT_EQ(recording.alerts.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(DocumentController::shared().contains(document));
    // An untitled document stores no offset.
    EXPECT_TRUE(QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro")).allKeys().isEmpty());
}

// ---- Rules ------------------------------------------------------------------------------

TEST(DocumentFlowRules, EditorStateAfterARevertKeepsWhatFits)
{
    // One row holds the state before the reload, the new length in count, and the state expected
    // after it.
    struct Case {
        int64_t caret;
        HexSelection selection;
        std::vector<int64_t> bookmarks;
        int64_t count;
        int64_t caretAfter;
        HexSelection selectionAfter;
        std::vector<int64_t> bookmarksAfter;
    };
    const Case cases[] = {
        {5, {2, 3}, {0, 5, 10}, 100, 5, {2, 3}, {0, 5, 10}},
        {500, {90, 50}, {10, 100, 101}, 100, 100, {90, 10}, {10, 100}},
        {7, {200, 5}, {1}, 0, 0, {0, 0}, {}},
    };
    // The second row has 100 bytes: the caret goes from 500 to 100, the selection of 50 bytes at
    // 90 is cut to the 10 that are left, and the bookmark at 101 goes while 100 stays. In the
    // third row the file is empty, so the caret and the selection fall back to 0 and the bookmark
    // at 1 is dropped.
    for (const Case& c : cases) {
        const auto state = DocumentFlowRules::reloadedEditorState(c.caret, c.selection, c.bookmarks, c.count);
        EXPECT_EQ(state.caretOffset, c.caretAfter);
        EXPECT_EQ(state.selection, c.selectionAfter);
        EXPECT_EQ(state.bookmarks, c.bookmarksAfter);
    }
}

TEST(DocumentFlowRules, AnswersAndTexts)
{
    using Choice = DocumentFlowRules::UnsavedChangesChoice;
    EXPECT_EQ(DocumentFlowRules::unsavedChangesChoice(QStringLiteral("Save")), Choice::save);
    EXPECT_EQ(DocumentFlowRules::unsavedChangesChoice(QStringLiteral("Don't Save")), Choice::discard);
    EXPECT_EQ(DocumentFlowRules::unsavedChangesChoice(QStringLiteral("Cancel")), Choice::cancel);
    // A question that ends without a button gives an empty text. It counts as Cancel, so unsaved
    // bytes are never discarded without an explicit answer.
    EXPECT_EQ(DocumentFlowRules::unsavedChangesChoice(QString()), Choice::cancel);
    // Only a save that succeeded lets the replacement go on. Cancelled and failed both stop it but
    // stay apart, so the caller can tell a decision of the user from an error.
    EXPECT_EQ(DocumentFlowRules::preparationAfterSave(DocumentSaveResult::success),
              DocumentReplacementPreparation::proceed);
    EXPECT_EQ(DocumentFlowRules::preparationAfterSave(DocumentSaveResult::cancelled),
              DocumentReplacementPreparation::cancelled);
    EXPECT_EQ(DocumentFlowRules::preparationAfterSave(DocumentSaveResult::failed),
              DocumentReplacementPreparation::failed);
    // Only the last part of the path is shown. Its two bytes C3 BC are UTF-8 for the single
    // character U+00FC, so a conversion byte by byte would give two wrong characters.
    EXPECT_EQ(DocumentFlowRules::savingStatus("/home/user/a/f\xC3\xBC.bin"), QStringLiteral("Saving f\u00FC.bin\u2026"));
    EXPECT_EQ(DocumentFlowRules::openingStatus("/x/y.bin"), QStringLiteral("Opening y.bin\u2026"));
}

} // namespace
