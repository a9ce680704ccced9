/*
 * Checks what a document does around its content: naming, edited state, saving, and ownership of
 * its window controllers. A fake subclass supplies the write step and can run it on either thread,
 * hold it or make it fail, while a recording window controller logs what the document tells its
 * windows. Completions arrive through the main event loop, so a test has to keep that loop turning
 * until the result is in. Documents are put in the shared controller's list, which the fixture
 * empties afterwards.
 */
#include "document/Document.h"
#include "document/DocumentController.h"
#include "support/RecordingWindowController.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// A document whose save writes a fixed text; it can run on the main thread or a
// pool thread, fail, or wait for the test before writing.
class FakeDocument : public Document {
public:
    // Returned by canAsynchronouslyWrite(), and so decides whether the write runs on a pool thread
    // or on the main thread.
    bool asynchronous = true;
    bool fail = false;
    // Holds the write back until the matching promise is set. A default-constructed future is not
    // valid and means no waiting.
    std::shared_future<void> gate;
    // Atomic, like the flag below, because the write may run on a pool thread while the test reads
    // from the main thread.
    std::atomic<int> saves{0};
    std::atomic<bool> savedOnMainThread{false};

protected:
    bool canAsynchronouslyWrite(const fs::path&, const QString&, SaveOperation) override { return asynchronous; }
    FileVersion saveToDestination(const fs::path& destination, const QString&,
                                  const std::optional<LastSeenDestination>&, InPlaceRewrite) override
    {
        // Counted before the gate and the failure, so this is the number of attempts, not of files
        // written.
        ++saves;
        savedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (gate.valid())
            gate.wait();
        // Throws before the destination is opened, so a failed save neither creates nor truncates
        // it.
        if (fail)
            throw std::runtime_error("the disk is full");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file. The stat below therefore sees all 5 bytes.
        std::ofstream(destination, std::ios::binary | std::ios::trunc) << "saved";
        struct stat st {};
        if (::stat(destination.c_str(), &st) != 0)
            throw std::runtime_error("cannot stat");
        return FileVersion::fromStat(st);
    }
};

// Held through a shared pointer by the test and the completion, so a completion that comes late
// still has somewhere to write.
struct SaveResult {
    bool called = false;
    int calls = 0;
    std::exception_ptr error;
};

// Runs the event loop while it waits, because completions are delivered there; merely sleeping
// would never let one arrive. Gives up with false after about 10 seconds, so a lost completion
// fails the test instead of hanging it.
bool waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

int countOf(const std::vector<std::string>& calls, const std::string& call)
{
    return int(std::count(calls.begin(), calls.end(), call));
}

FileVersion statusOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return FileVersion::fromStat(st);
}

class DocumentTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        auto& controller = DocumentController::shared();
        // The controller is shared between tests, and a document left in the list would keep its
        // untitled number and shift the names in the next test.
        while (!controller.documents().empty())
            controller.removeDocument(controller.documents().front().get());
        controller.clearRecentDocuments();
    }

    std::shared_ptr<FakeDocument> makeListedDocument()
    {
        auto document = std::make_shared<FakeDocument>();
        DocumentController::shared().addDocument(document);
        // The controller's list holds a reference as well, so the document lives on when the
        // caller drops this one.
        return document;
    }

    // Saves and waits for the completion; checks it came once, after save() returned.
    SaveResult saveAndWait(FakeDocument& document, const fs::path& destination,
                           Document::SaveOperation operation = Document::SaveOperation::SaveAs)
    {
        auto result = std::make_shared<SaveResult>();
        document.save(destination, QStringLiteral("type.x"), operation, [result](std::exception_ptr error) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            result->called = true;
            ++result->calls;
            result->error = error;
        });
        // Holds for main-thread saves too: the completion is queued, not called from inside
        // save().
        EXPECT_FALSE(result->called) << "the completion runs after save() returned";
        EXPECT_TRUE(waitUntil([&] { return result->called; }));
        // One more turn of the event loop gives a wrongly repeated completion the chance to run
        // before the calls are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(result->calls, 1);
        return *result;
    }

    TempDir dir;
};

TEST_F(DocumentTest, UntitledNamesTakeTheLowestFreeNumberWhenFirstNeeded)
{
    auto first = makeListedDocument();
    auto second = makeListedDocument();
    auto third = makeListedDocument();
    // A document that gets a path before anyone asks its name uses no number.
    third->setFilePath(dir.file("named.bin"));
    auto fourth = makeListedDocument();

    // Numbers go by the order of asking, not of creation. The first to ask gets the plain name,
    // which stands for number 1, then fourth gets 2 and second gets 3.
    EXPECT_EQ(first->displayName(), "Untitled");
    EXPECT_EQ(fourth->displayName(), "Untitled 2");
    EXPECT_EQ(second->displayName(), "Untitled 3");
    EXPECT_EQ(first->displayName(), "Untitled") << "the name stays once given";
    EXPECT_EQ(third->displayName(), "named.bin");

    // Frees number 1 while 2 and 3 are still held, so the next document to ask takes 1 and not 4.
    first->close();
    auto fifth = makeListedDocument();
    EXPECT_EQ(fifth->displayName(), "Untitled") << "a closed document's number is free again";

    // Getting a path gives the number up.
    fourth->setFilePath(dir.file("saved.bin"));
    EXPECT_EQ(fourth->displayName(), "saved.bin");
    auto sixth = makeListedDocument();
    // fourth held 2 until it got a path, and 1 and 3 are in use, so 2 is the lowest free number.
    EXPECT_EQ(sixth->displayName(), "Untitled 2");
}

TEST_F(DocumentTest, DisplayNameAndTitleOfFilePaths)
{
    // A raw pointer is enough here, because the controller's list keeps the document alive.
    Document* document = makeListedDocument().get();
    // Qt replaces "[*]" in a window title with the modified marker and reads a doubled "[*][*]" as
    // literal text. A name that contains the marker is therefore doubled in the title, and one
    // single marker is added at the end.
    const struct {
        fs::path path;
        QString name;
        QString title;
    } cases[] = {
        {"/data/dump.bin", "dump.bin", "dump.bin[*]"},
        {"/data/folder/", "folder", "folder[*]"},
        {"/data/odd[*]name", "odd[*]name", "odd[*][*]name[*]"},
        {"/data/caf\xc3\xa9.bin", QString::fromUtf8("caf\xc3\xa9.bin"), QString::fromUtf8("caf\xc3\xa9.bin[*]")},
    };
    for (const auto& c : cases) {
        document->setFilePath(c.path);
        EXPECT_EQ(document->displayName(), c.name) << c.path;
        EXPECT_EQ(document->windowTitle(), c.title) << c.path;
    }
}

TEST_F(DocumentTest, EditedStateFollowsHistoryAndUnrecordedChanges)
{
    auto document = makeListedDocument();
    auto log = std::make_shared<RecordingWindowController::Log>();
    document->addWindowController(std::make_unique<RecordingWindowController>(log));
    QSignalSpy spy(document.get(), &Document::editedChanged);
    EXPECT_FALSE(document->isEdited());

    UndoManager& undo = document->undoManager();
    // The handler is empty because only the position in the history matters here, not what undoing
    // does.
    undo.registerUndo(this, "Edit", [] {});
    EXPECT_TRUE(document->isEdited());
    EXPECT_TRUE(log->edited) << "windows follow the edited state";
    undo.undo();
    EXPECT_FALSE(document->isEdited()) << "back where it was loaded";
    EXPECT_FALSE(log->edited);

    document->noteUnrecordedChange();
    EXPECT_TRUE(document->isEdited());
    // Moves through the history and back to the position that counted as unedited before. The
    // unrecorded change has to outweigh that position.
    undo.redo();
    undo.undo();
    EXPECT_TRUE(document->isEdited()) << "a change without undo record is sticky";
    undo.removeAllActions();
    EXPECT_TRUE(document->isEdited()) << "dropping history never makes it look saved";
    // Clears the sticky change too, which undoing could not do.
    document->markUnchanged();
    EXPECT_FALSE(document->isEdited());
    EXPECT_FALSE(log->edited);
    // The state flips four times: the edit, its undo, the unrecorded change and markUnchanged().
    // Further signals are allowed.
    EXPECT_GE(spy.count(), 4);
}

TEST_F(DocumentTest, AsynchronousSaveRecordsTheFileAndMarksSavedAsOfTheSnapshot)
{
    auto document = makeListedDocument();
    auto log = std::make_shared<RecordingWindowController::Log>();
    document->addWindowController(std::make_unique<RecordingWindowController>(log));
    UndoManager& undo = document->undoManager();
    undo.registerUndo(this, "Edit", [] {});

    std::promise<void> release;
    // Stops the write inside saveToDestination(), so the checks and the second edit below surely
    // happen while the save is running.
    document->gate = release.get_future().share();
    const fs::path destination = dir.file("out.bin");
    auto result = std::make_shared<SaveResult>();
    document->save(destination, QStringLiteral("type.x"), Document::SaveOperation::SaveAs,
                   [result](std::exception_ptr error) {
                       result->called = true;
                       result->error = error;
                   });
    // True as soon as save() returns, even though the write is still held at the gate.
    EXPECT_TRUE(document->isSaving());
    // An edit made while the write runs is not part of the saved file.
    undo.registerUndo(this, "Edit", [] {});
    // Must come before the wait, since the write cannot finish until the gate opens.
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return result->called; }));

    EXPECT_FALSE(result->error);
    EXPECT_FALSE(document->isSaving());
    EXPECT_FALSE(document->savedOnMainThread);
    EXPECT_EQ(document->filePath(), destination);
    EXPECT_EQ(document->fileType(), QStringLiteral("type.x"));
    ASSERT_TRUE(document->recordedFileStatus());
    // The recorded status has to be that of the file just written, or the document would later
    // take its own save for a change by someone else.
    EXPECT_EQ(*document->recordedFileStatus(), statusOf(destination));
    EXPECT_EQ(document->fileModificationDate(), document->recordedFileStatus()->modificationDate());
    EXPECT_EQ(log->title, "out.bin[*]");
    EXPECT_EQ(log->filePath, QString::fromStdString(destination.native()));
    EXPECT_EQ(DocumentController::shared().recentDocumentURLs().front(), destination);

    EXPECT_TRUE(document->isEdited()) << "the edit made during the save is unsaved";
    // Two edits were registered and the snapshot held the first. One undo therefore returns to the
    // saved position, not to the state before any edit.
    undo.undo();
    EXPECT_FALSE(document->isEdited()) << "the saved state is the one the snapshot had";
    EXPECT_FALSE(document->fileChangedOnDisk());
}

TEST_F(DocumentTest, SaveWithoutSnapshotRunsOnTheMainThreadButCompletesLater)
{
    auto document = makeListedDocument();
    document->asynchronous = false;
    // The write itself happens inside save(), yet saveAndWait() still checks that the completion
    // comes after the return.
    const SaveResult result = saveAndWait(*document, dir.file("main.bin"));
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(document->savedOnMainThread);
    EXPECT_EQ(document->filePath(), dir.file("main.bin"));
}

TEST_F(DocumentTest, FailedSaveChangesNothing)
{
    auto document = makeListedDocument();
    const fs::path original = dir.file("original.bin");
    // Gives the document a path that differs from the destination, so a failed Save As that
    // adopted the new path would show.
    document->setFilePath(original);
    document->noteUnrecordedChange();
    document->fail = true;

    const SaveResult result = saveAndWait(*document, dir.file("elsewhere.bin"));
    ASSERT_TRUE(result.error);
    EXPECT_THROW(std::rethrow_exception(result.error), std::runtime_error);
    EXPECT_EQ(document->filePath(), original);
    // The save was given a type, but a type is recorded only once the write has succeeded.
    EXPECT_FALSE(document->fileType());
    EXPECT_FALSE(document->recordedFileStatus());
    EXPECT_TRUE(document->isEdited());
    EXPECT_FALSE(document->isSaving());
}

TEST_F(DocumentTest, SavingOverAFileChangedOnDiskAsksFirst)
{
    auto document = makeListedDocument();
    auto log = std::make_shared<RecordingWindowController::Log>();
    document->addWindowController(std::make_unique<RecordingWindowController>(log));
    const fs::path file = dir.write("file.bin", std::string("first version"));
    document->setFilePath(file);
    // Setting a path records no status, so the test supplies the version the document is taken to
    // have loaded.
    document->setRecordedFileStatus(statusOf(file));
    EXPECT_FALSE(document->fileChangedOnDisk());

    // Unchanged: no question.
    log->calls.clear();
    // This save rewrites the file with other bytes, and the document must record the result. The
    // next check would otherwise mistake it for an outside change.
    EXPECT_FALSE(saveAndWait(*document, file, Document::SaveOperation::Save).error);
    EXPECT_EQ(countOf(log->calls, "confirm w"), 0);

    // Someone else rewrites the file (another size): the window is asked.
    dir.write("file.bin", std::string("another application's version"));
    EXPECT_TRUE(document->fileChangedOnDisk());
    log->replaceChangedFile = false;
    log->calls.clear();
    // Copies the atomic's current value, so the comparison below shows that the write step was
    // never reached.
    const int savesBefore = document->saves;
    const SaveResult cancelled = saveAndWait(*document, file, Document::SaveOperation::Save);
    ASSERT_TRUE(cancelled.error);
    EXPECT_THROW(std::rethrow_exception(cancelled.error), Document::SaveCancelled);
    EXPECT_EQ(document->saves, savesBefore) << "nothing was written";
    // The other version is still there in full; the fake's own text would be 5 bytes long.
    EXPECT_EQ(TempDir::read(file).size(), std::string("another application's version").size());
    EXPECT_EQ(countOf(log->calls, "confirm w"), 1);

    // Saving as another file does not ask; answering "Save Anyway" saves.
    EXPECT_FALSE(saveAndWait(*document, dir.file("copy.bin")).error);
    EXPECT_EQ(countOf(log->calls, "confirm w"), 1);
    // The Save As moved the document to copy.bin, so its path is set back to make the file its own
    // destination again.
    document->setFilePath(file);
    log->replaceChangedFile = true;
    EXPECT_FALSE(saveAndWait(*document, file, Document::SaveOperation::Save).error);
    // The length of "saved", which shows that the other version was replaced.
    EXPECT_EQ(TempDir::read(file).size(), 5u);
    EXPECT_FALSE(document->fileChangedOnDisk());
}

TEST_F(DocumentTest, CloseDropsWindowsAndLeavesTheList)
{
    auto log = std::make_shared<RecordingWindowController::Log>();
    // Observes the document without owning it, to show that nothing else still holds it after the
    // close.
    std::weak_ptr<FakeDocument> weak;
    {
        // The inner scope ends the test's own reference, without which the weak pointer could not
        // expire.
        auto document = makeListedDocument();
        weak = document;
        document->addWindowController(std::make_unique<RecordingWindowController>(log, true, "a"));
        document->addWindowController(std::make_unique<RecordingWindowController>(log, false, "b"));
        document->showWindows();
        // Drops the title and show calls made so far, leaving just those made by close().
        log->calls.clear();
        document->close();
        EXPECT_TRUE(document->windowControllers().empty());
        EXPECT_FALSE(DocumentController::shared().contains(document.get()));
    }
    EXPECT_EQ(log->calls, (std::vector<std::string>{"close a", "close b"}));
    // Both controllers are destroyed, including b, which was created with false.
    EXPECT_EQ(log->destroyed, 2);
    EXPECT_TRUE(weak.expired());
}

TEST_F(DocumentTest, RemovedWindowControllerIsHandedBack)
{
    auto document = makeListedDocument();
    auto log = std::make_shared<RecordingWindowController::Log>();
    auto controller = std::make_unique<RecordingWindowController>(log);
    DocumentWindowController* raw = controller.get();
    document->addWindowController(std::move(controller));
    EXPECT_EQ(log->title, "Untitled[*]") << "a new controller gets the title at once";
    // Ownership moves back to the caller, so the controller is not destroyed while this pointer
    // lives.
    auto removed = document->removeWindowController(raw);
    EXPECT_EQ(removed.get(), raw);
    EXPECT_TRUE(document->windowControllers().empty());
    EXPECT_EQ(log->destroyed, 0);
    // The pointer still refers to a live object here. It is no longer in the list, so the result
    // is null and not an error.
    EXPECT_EQ(document->removeWindowController(raw), nullptr);
}

} // namespace
