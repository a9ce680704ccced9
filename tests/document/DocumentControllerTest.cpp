/*
 * Exercises the shared controller's list of documents, its lookup by path, its factory for
 * untitled documents and its recent files. The controller is a single object that outlives a test,
 * so the fixture empties its documents, factory and recent list after each one. The documents here
 * refuse to be saved and make a window only when a test hands them a log, so the log shows which
 * window calls the controller caused.
 */
#include "document/Document.h"
#include "document/DocumentController.h"
#include "support/RecordingWindowController.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace {

class PlainDocument : public Document {
public:
    // Null in documents made by the fixture's add(), which then get no window. The factory test
    // sets it before the controller sees the document.
    std::shared_ptr<RecordingWindowController::Log> log;
    void makeWindowControllers() override
    {
        if (log)
            addWindowController(std::make_unique<RecordingWindowController>(log));
    }

protected:
    FileVersion saveToDestination(const fs::path&, const QString&,
                                  const std::optional<LastSeenDestination>&, InPlaceRewrite) override
    {
        throw std::runtime_error("not saved in these tests");
    }
};

// Gives false when either file is missing. The device is compared too, because inode numbers are
// unique only within one file system.
bool sameInode(const fs::path& a, const fs::path& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

class DocumentControllerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Takes the front again after each removal, since removing changes the list that is being
        // walked.
        while (!controller.documents().empty())
            controller.removeDocument(controller.documents().front().get());
        controller.setDocumentFactory({});
        controller.clearRecentDocuments();
    }

    std::shared_ptr<PlainDocument> add(const fs::path& path = {})
    {
        auto document = std::make_shared<PlainDocument>();
        // An empty path leaves the document untitled.
        document->setFilePath(path);
        controller.addDocument(document);
        return document;
    }

    DocumentController& controller = DocumentController::shared();
    TempDir dir;
};

TEST_F(DocumentControllerTest, KeepsCreationOrderWithoutRepeats)
{
    auto a = add();
    auto b = add();
    auto c = add();
    controller.addDocument(b);
    // Neither the repeated document nor the null pointer may add an entry, so the count below
    // stays at 3.
    controller.addDocument(nullptr);
    ASSERT_EQ(controller.documents().size(), 3u);
    controller.removeDocument(b.get());
    // Removing a document that is no longer listed does nothing: the size is 2 afterwards, not 1.
    controller.removeDocument(b.get());
    ASSERT_EQ(controller.documents().size(), 2u);
    EXPECT_EQ(controller.documents()[0], a);
    EXPECT_EQ(controller.documents()[1], c);
    EXPECT_FALSE(controller.contains(b.get()));
}

TEST_F(DocumentControllerTest, OpenUntitledDocumentUsesTheFactory)
{
    // Has to run before a factory is set. Without one there is no document to make and the result
    // is null.
    EXPECT_EQ(controller.openUntitledDocumentAndDisplay(true), nullptr) << "no document type registered";

    auto log = std::make_shared<RecordingWindowController::Log>();
    controller.setDocumentFactory([log] {
        auto document = std::make_shared<PlainDocument>();
        document->log = log;
        return document;
    });
    auto hidden = controller.openUntitledDocumentAndDisplay(false);
    ASSERT_NE(hidden, nullptr);
    // This document has a log and would have made a window if asked, so an empty list shows that
    // it was not asked.
    EXPECT_TRUE(hidden->windowControllers().empty());
    EXPECT_TRUE(log->calls.empty());

    auto shown = controller.openUntitledDocumentAndDisplay(true);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowControllers().size(), 1u);
    // The title arrives when the window controller is added, which comes before the window is
    // shown.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"title w", "show w"}));
    ASSERT_EQ(controller.documents().size(), 2u);
    EXPECT_EQ(controller.documents()[0], hidden);
    EXPECT_EQ(controller.documents()[1], shown);
}

TEST_F(DocumentControllerTest, FindsDocumentsByResolvedPathThenByIdentity)
{
    const fs::path real = dir.write("real.bin", std::string("x"));
    const fs::path other = dir.write("other.bin", std::string("y"));
    fs::create_directory(dir.file("sub"));
    // The link leads back to the directory that holds sub, so sub/up/real.bin resolves to
    // real.bin.
    fs::create_symlink(dir.path(), dir.file("sub/up"));
    fs::create_hard_link(real, dir.file("hard.bin"));

    auto untitled = add();
    auto otherDocument = add(other);
    auto realDocument = add(real);

    int sameFileCalls = 0;
    const DocumentController::SameFileTest sameFile = [&](const fs::path& a, const fs::path& b) {
        ++sameFileCalls;
        return sameInode(a, b);
    };

    // Through a link in the folder and with "." and "..": equal after resolving.
    EXPECT_EQ(controller.documentForPath(dir.file("sub/up/real.bin"), sameFile), realDocument);
    EXPECT_EQ(controller.documentForPath(dir.path() / "sub" / ".." / "real.bin", sameFile), realDocument);
    EXPECT_EQ(sameFileCalls, 0) << "path equality is tried first";
    // A hard link is another path to the same inode.
    EXPECT_EQ(controller.documentForPath(dir.file("hard.bin"), sameFile), realDocument);
    // With an empty test only resolved paths are compared, and a hard link has a path of its own.
    EXPECT_EQ(controller.documentForPath(dir.file("hard.bin"), {}), nullptr);
    // Names are bytes: no case folding, nothing for a missing file, nothing for no path.
    EXPECT_EQ(controller.documentForPath(dir.file("REAL.bin"), sameFile), nullptr);
    EXPECT_EQ(controller.documentForPath(dir.file("missing.bin"), sameFile), nullptr);
    EXPECT_EQ(controller.documentForPath({}, sameFile), nullptr);
    // The filter skips documents (a pending load, for instance).
    EXPECT_EQ(controller.documentForPath(real, sameFile, [&](const Document& d) { return &d != realDocument.get(); }),
              nullptr);
    EXPECT_EQ(controller.documentForPath(other, sameFile), otherDocument);
}

TEST_F(DocumentControllerTest, RecentDocumentsAreMostRecentFirstWithoutRepeats)
{
    // The expected values fit a maximum of 10: i runs from 0 to 12, /f3 to /f12 remain, and /f5
    // then moves to the front ahead of /f12.
    for (int i = 0; i < DocumentController::maximumRecentDocumentCount + 3; ++i)
        controller.noteNewRecentDocumentURL("/f" + std::to_string(i));
    controller.noteNewRecentDocumentURL("/f5");
    // An empty path is not recorded, otherwise it would stand at index 0.
    controller.noteNewRecentDocumentURL({});
    const auto& recent = controller.recentDocumentURLs();
    ASSERT_EQ(recent.size(), size_t(DocumentController::maximumRecentDocumentCount));
    EXPECT_EQ(recent[0], "/f5");
    EXPECT_EQ(recent[1], "/f12");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), fs::path("/f5")), 1);
}

} // namespace
