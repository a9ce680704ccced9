/*
 * Tests reading, saving and window handling of documents whose bytes live in a replaceable storage
 * object. A read reserves its file against saves until a window exists, installs the bytes on the
 * main thread and records the file's status, which later saves compare with the disk. A save off
 * the main thread writes a snapshot taken beforehand, while one on the main thread writes the live
 * bytes. Recording windows answer the questions and log the calls, injected system calls make
 * reads and syncs fail, and the main event loop must turn while a test waits for other threads.
 */
#include "document/HexDocument.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SecureFileAccess.h"
#include "document/DocumentController.h"
#include "support/RecordingWindowController.h"
#include "support/SyscallInjector.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Copies the bytes out, so the result can be compared even after the storage changes.
std::vector<uint8_t> bytesOf(const HexStorage& storage)
{
    const auto span = storage.bytes();
    return {span.begin(), span.end()};
}

// Keeps the main event loop running during the wait, since both completions and the installing of
// read bytes depend on it. False means that about 10 seconds passed without the condition coming
// true.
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

// Runs fn on another thread while the main thread keeps its event loop turning
// (the read installs its bytes on the main thread and waits for it).
template <typename Fn>
void runOffMainThread(Fn fn)
{
    auto done = std::async(std::launch::async, std::move(fn));
    // Polls with a zero timeout instead of blocking. A blocked main thread could not install the
    // bytes, and the read would wait for it forever.
    EXPECT_TRUE(waitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // Rethrows on the main thread whatever fn threw on the other one.
    done.get();
}

// Turns an expected exception into a value to inspect. Exceptions of other types pass through and
// fail the test by themselves.
QuorvaneError errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const QuorvaneError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    // Reached after the failure has been noted; it just gives the caller something to return.
    return QuorvaneError::app(0, {});
}

// Probes by taking an output reservation and releasing it at once, so the probe leaves nothing
// held. A refusal must carry code 1207; another code fails the test, although the answer is still
// false.
bool canReserveForOutput(const fs::path& path)
{
    try {
        SecureFileAccess::reserveOutputURL(path)->release();
        return true;
    } catch (const QuorvaneError& error) {
        EXPECT_EQ(error.code(), 1207);
        return false;
    }
}

// Returns the save's error, or nothing when it succeeded. It uses Save As even for the document's
// own path.
std::optional<QuorvaneError> saveAndWait(HexDocument& document, const fs::path& destination)
{
    bool called = false;
    std::optional<QuorvaneError> result;
    document.save(destination, {}, Document::SaveOperation::SaveAs, [&](std::optional<QuorvaneError> error) {
        called = true;
        result = error;
    });
    EXPECT_TRUE(waitUntil([&] { return called; }));
    return result;
}

class HexDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<RecordingWindowController::Log>();
        // The factory captures the fixture, so TearDown() has to clear it before the fixture is
        // destroyed. All windows made through it write to the same log.
        HexDocument::setWindowControllerFactory([this](const std::shared_ptr<HexDocument>&) {
            return std::make_unique<RecordingWindowController>(log);
        });
    }
    void TearDown() override
    {
        HexDocument::setWindowControllerFactory({});
        auto& controller = DocumentController::shared();
        // Closing takes a document off the list and drops its windows, so the loop ends and the
        // log gets no late calls from them.
        while (!controller.documents().empty())
            controller.documents().front()->close();
        controller.setDocumentFactory({});
    }

    TempDir dir;
    std::shared_ptr<RecordingWindowController::Log> log;
};

TEST_F(HexDocumentTest, ReadKeepsTheReservationUntilTheWindowExists)
{
    // The same length and number give the same bytes again, which lets later tests rebuild the
    // expected content instead of keeping it.
    const std::vector<uint8_t> content = randomBytes(3000, 1);
    const fs::path file = dir.write("file.bin", content);
    auto document = HexDocument::create();
    // Keeps the old object alive, so its address cannot be reused and the comparison after the
    // read means something.
    const auto oldStorage = document->storage();

    document->read(file);
    EXPECT_NE(document->storage(), oldStorage) << "a read installs a new storage object";
    EXPECT_EQ(bytesOf(*document->storage()), content);
    const FileVersion status = SecureFileAccess::fileStatus(file, true);
    ASSERT_TRUE(document->recordedFileStatus());
    EXPECT_EQ(*document->recordedFileStatus(), status);
    EXPECT_EQ(document->fileModificationDate(), status.modificationDate());
    EXPECT_FALSE(canReserveForOutput(file)) << "no save may take the file before the window exists";

    // Making the window is what ends the opening phase and releases the reservation; showing it is
    // not needed.
    document->makeWindowControllers();
    EXPECT_EQ(document->windowControllers().size(), 1u);
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "show w"), 0) << "the window is not shown";
    EXPECT_TRUE(canReserveForOutput(file));

    // A document dropped before its window existed gives the reservation back.
    auto unshown = HexDocument::create();
    unshown->read(file);
    EXPECT_FALSE(canReserveForOutput(file));
    // Destroys the document without a window or a call to close(), so the reservation has to be
    // given back by destruction alone.
    unshown.reset();
    EXPECT_TRUE(canReserveForOutput(file));
}

TEST_F(HexDocumentTest, ReadOffTheMainThreadInstallsThereAndTellsTheWindows)
{
    const fs::path file = dir.write("file.bin", randomBytes(100, 2));
    auto document = HexDocument::create();
    // With a window already present, the read has nobody to hold the reservation for and must tell
    // the window to reload.
    document->makeWindowControllers();
    log->calls.clear();

    runOffMainThread([&] { document->read(file); });
    EXPECT_EQ(bytesOf(*document->storage()), randomBytes(100, 2));
    EXPECT_EQ(log->calls, std::vector<std::string>{"reload w"});
    EXPECT_TRUE(canReserveForOutput(file)) << "a shown document releases the reservation at once";
}

TEST_F(HexDocumentTest, FailedReadChangesNothingAndHoldsNothing)
{
    const fs::path folder = dir.file("folder");
    fs::create_directory(folder);
    const fs::path file = dir.write("file.bin", randomBytes(64, 3));
    auto document = HexDocument::create();
    // Gives the document content and a date, so a failed read that replaced either would be
    // noticed at the end.
    document->read(QByteArray("keep"));
    document->setFileModificationDate(12.5);
    const auto storage = document->storage();

    const QuorvaneError directory = errorOf([&] { document->read(folder); });
    EXPECT_EQ(directory.code(), 1201);
    EXPECT_EQ(directory.description(), "Directories cannot be opened as binary files.");
    // Even a refused directory must leave no reservation behind.
    EXPECT_TRUE(canReserveForOutput(folder));

    // A read that fails midway.
    {
        // The scope bounds the injection, so the checks after it use the real system calls again.
        SyscallInjector inject;
        inject.read = [](int, void*, size_t) { return ssize_t(failWith(EIO)); };
        const QuorvaneError failed = errorOf([&] { document->read(file); });
        EXPECT_TRUE(failed.isPosix());
        EXPECT_EQ(failed.code(), EIO);
    }
    EXPECT_TRUE(canReserveForOutput(file));

    // A file being saved cannot be read.
    auto output = SecureFileAccess::reserveOutputURL(file);
    EXPECT_EQ(errorOf([&] { document->read(file); }).code(), 1208);
    output->release();

    // Compares the object, not just the bytes: after three failed reads the original storage is
    // still installed.
    EXPECT_EQ(document->storage(), storage);
    EXPECT_EQ(document->fileModificationDate(), 12.5);
    EXPECT_FALSE(document->recordedFileStatus());
    EXPECT_EQ(document->openingReadReservationHolder().count(), 0u);
}

TEST_F(HexDocumentTest, ReadingDataChecksTheLimitAndKeepsTheDate)
{
    auto document = HexDocument::create();
    document->setFileModificationDate(7.0);
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    document->read(QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(bytesOf(*document->storage()), (std::vector<uint8_t>{0, 1, 2}));
    // Data in memory brings no date of its own, so the earlier one stays.
    EXPECT_EQ(document->fileModificationDate(), 7.0);
    EXPECT_EQ(document->data(), QByteArray("\x00\x01\x02", 3));

    // One byte over the limit, in address space that is never touched.
    const int64_t limit = QuorvaneResourceLimits::maximumDocumentByteCount();
    const size_t size = size_t(limit) + 1;
    // The pages may not be accessed, so looking at a single byte would crash the test. The limit
    // must therefore be checked on the size before any copying. MAP_NORESERVE keeps the large
    // range from claiming swap space.
    void* region = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    const QuorvaneError tooLarge =
        errorOf([&] { document->read(std::span(static_cast<const uint8_t*>(region), size)); });
    ::munmap(region, size);
    EXPECT_EQ(tooLarge.code(), 1205);
    EXPECT_EQ(tooLarge.description(), "The selected file exceeds Quorvane Pro's safe in-memory document limit of "
                                          + QString::number(limit) + " bytes.");
    EXPECT_EQ(bytesOf(*document->storage()), (std::vector<uint8_t>{0, 1, 2}));
}

TEST_F(HexDocumentTest, WriteUsesTheSnapshotOffTheMainThreadAndTheLiveBytesOnIt)
{
    auto document = HexDocument::create();
    document->read(QByteArray("before"));
    const fs::path out = dir.file("out.bin");

    // Off the main thread without a snapshot.
    runOffMainThread([&] {
        // With no snapshot stored, a write off the main thread must fail rather than read bytes
        // the main thread may be changing.
        const QuorvaneError error = errorOf([&] { document->write(out); });
        EXPECT_EQ(error.code(), 1210);
        EXPECT_EQ(error.description(), "The asynchronous document save did not have a valid content snapshot.");
    });
    EXPECT_FALSE(fs::exists(out));

    // The snapshot is the bytes as they were; a later edit does not reach the file.
    document->save(out, {}, Document::SaveOperation::SaveAs, [](std::optional<QuorvaneError>) {});
    // save() has returned but may not have finished writing. Its snapshot was taken inside the
    // call, so the file keeps the lower-case b.
    document->storage()->overwrite(0, std::vector<uint8_t>{'B'});
    // The storage was changed directly, without an undo record, so the document is told about the
    // change.
    document->noteUnrecordedChange();
    // Waits on the saving state, because the completion passed above records nothing.
    ASSERT_TRUE(waitUntil([&] { return !document->isSaving(); }));
    EXPECT_EQ(TempDir::read(out), (std::vector<uint8_t>{'b', 'e', 'f', 'o', 'r', 'e'}));
    EXPECT_TRUE(document->isEdited()) << "the edit was not saved";

    // On the main thread the live bytes are written and a stored snapshot is dropped.
    EXPECT_TRUE(document->canAsynchronouslyWrite(out, {}, Document::SaveOperation::Save));
    document->storage()->overwrite(1, std::vector<uint8_t>{'E'});
    document->write(out);
    // The live bytes went from "before" to "Before" and then "BEfore". The stored snapshot lacks
    // the last step, so writing it would give a lower-case e.
    EXPECT_EQ(TempDir::read(out), (std::vector<uint8_t>{'B', 'E', 'f', 'o', 'r', 'e'}));
    // A leftover snapshot would let this write succeed with old bytes; error 1210 shows that it is
    // gone.
    runOffMainThread([&] { EXPECT_EQ(errorOf([&] { document->write(out); }).code(), 1210); });
}

TEST_F(HexDocumentTest, SaveReplacesTheFileAndRecordsItsNewStatus)
{
    const fs::path file = dir.write("doc.bin", randomBytes(1000, 4));
    auto document = HexDocument::create();
    DocumentController::shared().addDocument(document);
    document->read(file);
    document->setFilePath(file);
    // Also releases the read's reservation, which would otherwise block the save to the same file.
    document->makeWindowControllers();
    document->storage()->insert(0, std::vector<uint8_t>{0xAA, 0xBB});
    document->noteUnrecordedChange();

    EXPECT_FALSE(saveAndWait(*document, file));
    // Rebuilds the original 1000 bytes and puts the two inserted ones in front, 1002 in all.
    std::vector<uint8_t> expected = randomBytes(1000, 4);
    expected.insert(expected.begin(), {0xAA, 0xBB});
    EXPECT_EQ(TempDir::read(file), expected);
    EXPECT_FALSE(document->isEdited());
    // Saving replaced the file, so the status from the read no longer fits; the document must hold
    // that of the new file.
    EXPECT_EQ(*document->recordedFileStatus(), SecureFileAccess::fileStatus(file, true));
    EXPECT_FALSE(document->fileChangedOnDisk()) << "the new inode is recorded";
    EXPECT_EQ(log->title, "doc.bin[*]");

    // A failing save reports its error and leaves the file and the edited state.
    document->noteUnrecordedChange();
    {
        SyscallInjector inject;
        // Fails the step that forces the data to disk. Bytes that may not be stored must not
        // replace the good file.
        inject.fsync = [](int) { return failWith(EIO); };
        const std::optional<QuorvaneError> error = saveAndWait(*document, file);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), EIO);
    }
    EXPECT_EQ(TempDir::read(file), expected);
    EXPECT_TRUE(document->isEdited());

    // Declining to replace a file changed by someone else is a cancellation.
    dir.write("doc.bin", std::string("changed elsewhere"));
    // The window will answer no. The file now has another size than the recorded one, so the
    // question is sure to be asked.
    log->replaceChangedFile = false;
    bool called = false;
    document->save(file, {}, Document::SaveOperation::Save, [&](std::optional<QuorvaneError> error) {
        called = true;
        // Leaves just this callback when it fails. The flag is set beforehand, so the wait below
        // still ends.
        ASSERT_TRUE(error);
        EXPECT_TRUE(HexDocument::isUserCancelled(*error));
    });
    ASSERT_TRUE(waitUntil([&] { return called; }));
    // The other application's text is untouched, since declining stops the save before anything is
    // written.
    EXPECT_EQ(TempDir::read(file).size(), std::string("changed elsewhere").size());
}

TEST_F(HexDocumentTest, SavingThroughASymbolicLinkWritesItsTargetAndKeepsTheLink)
{
    const fs::path target = dir.write("target.bin", randomBytes(100, 7));
    const fs::path link = dir.file("link.bin");
    fs::create_symlink(target, link);
    auto document = HexDocument::create();
    DocumentController::shared().addDocument(document);
    document->read(link);
    // The document's path is the link, not the target, so the save has to resolve the link itself.
    document->setFilePath(link);
    document->makeWindowControllers();
    document->storage()->insert(0, std::vector<uint8_t>{0x11});
    document->noteUnrecordedChange();

    EXPECT_FALSE(saveAndWait(*document, link));
    std::vector<uint8_t> expected = randomBytes(100, 7);
    expected.insert(expected.begin(), 0x11);
    EXPECT_EQ(TempDir::read(target), expected);
    // Replacing the file at the link's own path would turn the link into a regular file and leave
    // the target with its old bytes.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_FALSE(document->isEdited());
}

TEST_F(HexDocumentTest, SaveAnywayReplacesOnlyTheVersionShownAtTheQuestion)
{
    const fs::path file = dir.write("doc.bin", std::string("loaded"));
    auto document = HexDocument::create();
    DocumentController::shared().addDocument(document);
    document->read(file);
    document->setFilePath(file);
    document->makeWindowControllers();
    document->storage()->overwrite(0, std::vector<uint8_t>{'L'});
    document->noteUnrecordedChange();
    // Saves with the Save operation to the document's own path, the case in which the window is
    // asked about outside changes.
    const auto saveOwnFile = [&] {
        bool called = false;
        std::optional<QuorvaneError> result;
        document->save(file, {}, Document::SaveOperation::Save, [&](std::optional<QuorvaneError> error) {
            called = true;
            result = error;
        });
        EXPECT_TRUE(waitUntil([&] { return called; }));
        return result;
    };

    // Another application rewrites the file, and rewrites it again while the
    // question about the first change is open: "Save Anyway" was given for a
    // version that is no longer there.
    dir.write("doc.bin", std::string("their first change"));
    log->replaceChangedFile = true;
    // Runs while the question is open, so the version on disk when the answer comes is not the one
    // the question was about.
    log->whileAskingAboutChangedFile = [&] { dir.write("doc.bin", std::string("their second change")); };
    const std::optional<QuorvaneError> refused = saveOwnFile();
    ASSERT_TRUE(refused);
    // The answer covers the first change, so the write finds a version nobody agreed to replace
    // and refuses with 1214.
    EXPECT_EQ(refused->code(), 1214);
    // 19 bytes for the second change against 18 for the first, so the size tells which version is
    // on disk.
    EXPECT_EQ(TempDir::read(file).size(), std::string("their second change").size());
    EXPECT_TRUE(document->isEdited());

    // Asked again about the version now on disk, "Save Anyway" replaces it.
    log->whileAskingAboutChangedFile = nullptr;
    log->calls.clear();
    EXPECT_FALSE(saveOwnFile());
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "confirm w"), 1);
    // The document's own edited bytes, "loaded" with its first letter changed, and nothing from
    // the other application.
    EXPECT_EQ(TempDir::read(file), (std::vector<uint8_t>{'L', 'o', 'a', 'd', 'e', 'd'}));
    EXPECT_FALSE(document->isEdited());
}

TEST_F(HexDocumentTest, OpenDocumentURLsSkipsTheExcludedAndUntitledButNotPending)
{
    auto& controller = DocumentController::shared();
    auto a = HexDocument::create();
    auto untitled = HexDocument::create();
    auto pending = HexDocument::create();
    auto b = HexDocument::create();
    a->setFilePath("/files/a.bin");
    pending->setFilePath("/files/pending.bin");
    // Marks the document as still waiting for its content. It already has a path and is listed,
    // but it cannot show the file yet.
    pending->setPendingInitialLoad(true);
    b->setFilePath("/files/b.bin");
    for (const auto& d : {a, untitled, pending, b})
        controller.addDocument(d);

    // The order is that of the controller's list. The untitled document has no path to give, and a
    // is the one excluded.
    EXPECT_EQ(HexDocument::openDocumentURLs(a.get()),
              (std::vector<fs::path>{"/files/pending.bin", "/files/b.bin"}));
    EXPECT_EQ(HexDocument::openDocumentURLs(nullptr),
              (std::vector<fs::path>{"/files/a.bin", "/files/pending.bin", "/files/b.bin"}));
    // The same-file search does skip the pending document.
    EXPECT_EQ(HexDocument::documentShowingFile("/files/pending.bin"), nullptr);
    EXPECT_EQ(HexDocument::documentShowingFile("/files/b.bin"), b);
}

TEST_F(HexDocumentTest, ReplaceContentsForSingleWindowOpen)
{
    const fs::path file = dir.write("opened.bin", std::string("abc"));
    auto document = HexDocument::create();
    document->makeWindowControllers();
    // Sets an old date and an unsaved change, both of which the replacement has to overwrite.
    document->setFileModificationDate(1.0);
    document->noteUnrecordedChange();
    log->calls.clear();

    // These bytes are not those in the file. The call takes the storage as given, and the file
    // supplies just the path, date and status.
    auto storage = std::make_shared<HexStorage>(std::vector<uint8_t>{1, 2, 3});
    const auto status = SecureFileAccess::fileStatus(file, true);
    document->replaceContentsForSingleWindowOpen(storage, file, status.modificationDate(), status);
    EXPECT_EQ(document->storage(), storage) << "the given object, not a copy";
    EXPECT_EQ(document->filePath(), file);
    EXPECT_EQ(document->fileModificationDate(), status.modificationDate());
    EXPECT_EQ(document->recordedFileStatus(), status);
    EXPECT_FALSE(document->isEdited());
    EXPECT_EQ(log->title, "opened.bin[*]");
    EXPECT_EQ(log->filePath, QString::fromStdString(file.native()));
    // The caller supplies the storage itself, so telling the windows to reload is left to it.
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "reload w"), 0) << "controllers are not notified";

    // Missing values must clear what the first call recorded; keeping them would tie the document
    // to an outdated version.
    document->replaceContentsForSingleWindowOpen(storage, file, std::nullopt, std::nullopt);
    EXPECT_FALSE(document->fileModificationDate()) << "no date clears the date";
    EXPECT_FALSE(document->recordedFileStatus());
}

TEST_F(HexDocumentTest, ActivateOpenWindowsShowsEveryExistingWindowInOrder)
{
    auto document = HexDocument::create();
    document->addWindowController(std::make_unique<RecordingWindowController>(log, true, "a"));
    // Created with false, so it has no window yet. Activating must pass over it instead of making
    // one.
    document->addWindowController(std::make_unique<RecordingWindowController>(log, false, "b"));
    document->addWindowController(std::make_unique<RecordingWindowController>(log, true, "c"));
    log->calls.clear();
    document->activateOpenWindows();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"show a", "show c"}));
}

TEST_F(HexDocumentTest, UntitledDocumentsOfTheControllerAreHexDocuments)
{
    // Sets the controller's document factory, which TearDown() clears again so that it does not
    // reach other tests.
    HexDocument::registerDocumentType();
    auto shown = DocumentController::shared().openUntitledDocumentAndDisplay(true);
    // The controller returns the base type, so the cast is what shows that the registered type was
    // made.
    ASSERT_NE(dynamic_cast<HexDocument*>(shown.get()), nullptr);
    EXPECT_EQ(shown->windowControllers().size(), 1u);
    // Earlier entries, such as the title, may come first; what matters is that showing the window
    // is the last step.
    EXPECT_EQ(log->calls.back(), "show w");
    EXPECT_EQ(shown->displayName(), "Untitled");
}

} // namespace
