/*
 * Drives the router against real temporary files and checks what becomes of documents, windows,
 * alerts and the recent list. Most opens finish later: a test makes the request, runs the event
 * loop through waitFor until the callback or reply arrives, and only then looks at the result. The
 * recorder takes the place of alerts and file dialogs, so answers have to be queued before the
 * call that leads to the question. Documents and recent files belong to shared state, which is why
 * some tests clear the recent list before checking it.
 */
#include "OpeningFixture.h"

#include "interaction/FileDialogFolders.h"

#include "core/FileStatus.h"
#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/StableReadAhead.h"
#include "editor_view/HexEditorView.h"

#include <QApplication>

#include <cerrno>

namespace {

using OpeningTest = OpeningFixture;

TEST_F(OpeningTest, NewWindowReadsHiddenThenShowsTheFileUnedited)
{
    const auto path = file("a.bin", 70000);
    std::vector<std::optional<QuorvaneError>> results;
    router().openURLInNewWindow(path, [&](std::optional<QuorvaneError> r) { results.push_back(r); });

    // While the read runs the document is listed, hidden, named by its file,
    // and no search for an open copy finds it.
    ASSERT_EQ(documents().size(), 1u);
    const auto document = documents().front();
    EXPECT_TRUE(document->isPendingInitialLoad());
    EXPECT_EQ(document->filePath(), path);
    EXPECT_TRUE(document->windowControllers().empty());
    EXPECT_FALSE(HexDocument::documentShowingFile(path));
    EXPECT_TRUE(router().hasPendingLoads());
    // The window may already exist at this point, so the check is that none is visible, not that
    // none is there.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<HexDocumentWindow*>(window) && window->isVisible());

    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    // The callback passes an optional error, and an empty one means the file opened.
    EXPECT_FALSE(results.front());
    EXPECT_FALSE(document->isPendingInitialLoad());
    EXPECT_FALSE(document->isEdited());
    EXPECT_EQ(document->untitledNumber(), 0);
    EXPECT_EQ(document->storage()->count(), 70000);
    ASSERT_NE(controllerOf(document), nullptr);
    EXPECT_TRUE(controllerOf(document)->window()->isVisible());
    // The window was built during the read: it shows the installed bytes, not the empty document.
    EXPECT_EQ(controllerOf(document)->editor()->storage(), document->storage());
    EXPECT_TRUE(controllerOf(document)->statusLabel()->text().contains(QStringLiteral("70000 bytes")));
    // Whatever was reserved for the read must have been given back by now, or finished opens would
    // go on counting against later ones.
    EXPECT_EQ(document->openingReadReservationHolder().count(), 0u);
    EXPECT_EQ(DocumentController::shared().recentDocumentURLs().front(), path);
    EXPECT_TRUE(recorder.alerts.isEmpty());
}

// A read begun ahead serves the next new-window open only when that open is
// of its file, unchanged since; any other open reads as usual, and the read
// ahead is used up either way.
TEST_F(OpeningTest, AReadAheadServesOnlyItsOwnUnchangedFile)
{
    // Copies the storage's bytes into a vector so that they can be compared with what TempDir
    // reads from disk.
    const auto bytesOf = [](const std::shared_ptr<HexDocument>& document) {
        const auto bytes = document->storage()->bytes();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    // The files differ in size and in seed, so serving the wrong read would show up in the
    // comparison.
    const auto a = file("a.bin", 5000, 1);
    const auto b = file("b.bin", 6000, 2);
    const auto limit = QuorvaneResourceLimits::maximumDocumentByteCount();

    // The read ahead is of a, but b is opened first. That open must show b's bytes and use the
    // read ahead up, leaving the open of a to read for itself.
    router().setReadAhead(std::make_shared<StableReadAhead>(a, limit));
    const auto shownB = openInNewWindow(b);
    ASSERT_TRUE(shownB);
    EXPECT_EQ(bytesOf(shownB), TempDir::read(b));
    const auto shownA = openInNewWindow(a);
    ASSERT_TRUE(shownA);
    EXPECT_EQ(bytesOf(shownA), TempDir::read(a));
    // The recorded status must belong to the bytes shown, since a stale one would make an
    // untouched file look changed, or hide a real change.
    EXPECT_EQ(shownA->recordedFileStatus(), SecureFileAccess::fileStatus(a, true));

    // Changed after the read ahead ended: the window shows the file as it is now.
    const auto c = file("c.bin", 5000, 4);
    const auto ahead = std::make_shared<StableReadAhead>(c, limit);
    // Waiting first makes sure the old 5000 bytes have been read before the file is rewritten with
    // 7000. Otherwise the read ahead might pick up the new contents and the changed case would not
    // be tested.
    ahead->wait();
    dir.write("c.bin", randomBytes(7000, 3));
    router().setReadAhead(ahead);
    const auto changed = openInNewWindow(c);
    ASSERT_TRUE(changed);
    EXPECT_EQ(bytesOf(changed), TempDir::read(c));
    EXPECT_EQ(changed->recordedFileStatus(), SecureFileAccess::fileStatus(c, true));
}

TEST_F(OpeningTest, FailedReadLeavesNoDocumentAndShowsNothingItself)
{
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // error. A single optional could not tell a success from no answer yet.
    std::optional<std::optional<QuorvaneError>> result;
    router().openURLInNewWindow(dir.file("missing.bin"), [&](std::optional<QuorvaneError> r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_TRUE((*result)->is(QuorvaneError::posixDomain, ENOENT));
    EXPECT_TRUE(documents().empty());
    EXPECT_FALSE(router().hasPendingLoads());
    EXPECT_TRUE(recorder.alerts.isEmpty());
    EXPECT_TRUE(DocumentController::shared().recentDocumentURLs().empty());
    // The window built during the read went with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<HexDocumentWindow*>(window), nullptr);
}

TEST_F(OpeningTest, RequestsForAPendingFileJoinItsReadInOrder)
{
    const auto path = file("a.bin");
    // The second request names the file through this link, so joining the read depends on
    // recognising the same file under another path.
    std::filesystem::create_symlink(path, dir.file("link.bin"));
    std::vector<std::string> order;
    router().openURLInNewWindow(path, [&](std::optional<QuorvaneError> r) { order.push_back(r ? "new:error" : "new"); });
    router().openURLInCurrentWindow(dir.file("link.bin"), [&](Result r) {
        order.push_back(r == Result::success ? "current" : "current:other");
    });
    router().openURLInNewWindow(path, [&](std::optional<QuorvaneError> r) { order.push_back(r ? "joined:error" : "joined"); });
    // Checked before the event loop runs again: the three requests have made one document between
    // them, not three.
    EXPECT_EQ(documents().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"new", "current", "joined"}));
    EXPECT_EQ(documents().size(), 1u);
}

TEST_F(OpeningTest, AFailedJoinedLoadGivesEachCurrentWindowRequestItsAlert)
{
    const auto missing = dir.file("missing.bin");
    // Only failures are counted, so a request that succeeded, or was not answered, would leave the
    // wait below short of three.
    int failures = 0;
    router().openURLInNewWindow(missing, [&](std::optional<QuorvaneError> r) { failures += r ? 1 : 0; });
    router().openURLInCurrentWindow(missing, [&](Result r) { failures += r == Result::failed ? 1 : 0; });
    router().openURLInCurrentWindow(missing, [&](Result r) { failures += r == Result::failed ? 1 : 0; });
    ASSERT_TRUE(waitFor([&] { return failures == 3; }));
    // The new-window requester shows nothing; each joined current-window request shows one.
    EXPECT_EQ(recorder.alertTitles(), (QStringList{"Open Failed", "Open Failed"}));
    EXPECT_TRUE(documents().empty());
}

TEST_F(OpeningTest, AFileAlreadyOpenComesForwardEvenWhileItsWindowIsBusy)
{
    const auto path = file("a.bin");
    const auto document = openInNewWindow(path);
    ASSERT_TRUE(document);
    ASSERT_TRUE(controllerOf(document)->beginBusyStatus(QStringLiteral("Working")));
    // Emptying the list lets the check at the end prove that bringing an open file forward enters
    // it again.
    DocumentController::shared().clearRecentDocuments();

    std::optional<Result> current;
    router().openURLInCurrentWindow(path, [&](Result r) { current = r; });
    // Nothing is waited for: with no file to read, the answer has arrived before the call returns.
    // The busy window does not matter because its contents are not replaced.
    EXPECT_EQ(current, Result::success);
    std::optional<std::optional<QuorvaneError>> fresh;
    router().openURLInNewWindow(path, [&](std::optional<QuorvaneError> r) { fresh = r; });
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(*fresh);
    EXPECT_EQ(documents().size(), 1u);
    EXPECT_TRUE(recorder.alerts.isEmpty());
    EXPECT_EQ(DocumentController::shared().recentDocumentURLs().front(), path);
    controllerOf(document)->endBusyStatus();
}

TEST_F(OpeningTest, ABusyCurrentWindowRefusesUnderOpenFailed)
{
    const auto document = openInNewWindow(file("a.bin"));
    ASSERT_TRUE(controllerOf(document)->beginBusyStatus(QStringLiteral("Working")));
    std::optional<Result> result;
    router().openURLInCurrentWindow(file("b.bin"), [&](Result r) { result = r; });
    // Unlike a file that is already open, b.bin would have to replace the contents of the busy
    // window. The refusal comes within the call, without a read.
    EXPECT_EQ(result, Result::failed);
    ASSERT_EQ(recorder.alerts.size(), 1);
    EXPECT_EQ(recorder.alerts[0].messageText, "Open Failed");
    EXPECT_EQ(recorder.alerts[0].informativeText, "Another operation is already running.");
    controllerOf(document)->endBusyStatus();
}

TEST_F(OpeningTest, OpenIntoTheCurrentWindowReplacesItsDocument)
{
    const auto first = file("a.bin", 3000, 1);
    const auto second = file("b.bin", 5000, 2);
    const auto document = openInNewWindow(first);
    HexWindowController* controller = controllerOf(document);
    // Bookmarks and a caret away from 0 are set so that the checks below can see them being reset;
    // left over, they would point into the wrong file.
    controller->context().setBookmarks({5, 9});
    controller->editor()->setCaretOffset(100);

    std::vector<bool> busyDuringQuestion;
    std::optional<Result> result;
    router().openURLInCurrentWindow(second, [&](Result r) { result = r; });
    // The document has no unsaved changes, so no question comes first and the window is busy as
    // soon as the call returns.
    EXPECT_TRUE(controller->isBusy());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result, Result::success);
    EXPECT_EQ(documents().size(), 1u);
    EXPECT_EQ(document->filePath(), second);
    EXPECT_EQ(document->storage()->count(), 5000);
    // The editor must move to the new storage together with the document, or the window would go
    // on showing the old file.
    EXPECT_EQ(controller->editor()->storage(), document->storage());
    EXPECT_EQ(controller->editor()->caretOffset(), 0);
    EXPECT_TRUE(controller->context().bookmarks().empty());
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(document->isEdited());
    EXPECT_EQ(DocumentController::shared().recentDocumentURLs().front(), second);
}

TEST_F(OpeningTest, TheUnsavedChangesQuestionDecidesTheReplacement)
{
    const auto first = file("a.bin", 3000, 1);
    const auto second = file("b.bin", 5000, 2);
    const auto document = openInNewWindow(first);
    HexWindowController* controller = controllerOf(document);
    DocumentController::shared().clearRecentDocuments();
    // Marks the document as edited, which is what brings up the question. The file on disk is not
    // touched.
    document->noteUnrecordedChange();

    // Not busy while the question is up.
    bool busyWhileAsked = true;
    recorder.onAlert = [&](const AlertSpec&) { busyWhileAsked = controller->isBusy(); };
    recorder.answerNext(QStringLiteral("Cancel"));
    std::optional<Result> result;
    router().openURLInCurrentWindow(second, [&](Result r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result, Result::cancelled);
    EXPECT_EQ(recorder.alertTitles(), QStringList{"Replace Current Document?"});
    EXPECT_FALSE(busyWhileAsked);
    EXPECT_EQ(document->filePath(), first);
    EXPECT_TRUE(document->isEdited());
    // A cancelled replacement must not enter the second file in the recent list, which was emptied
    // above for this check.
    EXPECT_TRUE(DocumentController::shared().recentDocumentURLs().empty());

    recorder.answerNext(QStringLiteral("Don't Save"));
    // Without the reset, the old cancelled result would end the next wait at once, before the
    // second open had finished.
    result.reset();
    router().openURLInCurrentWindow(second, [&](Result r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result, Result::success);
    EXPECT_EQ(document->filePath(), second);
    EXPECT_FALSE(document->isEdited());
    // The first file was left as it was.
    EXPECT_EQ(TempDir::read(first), randomBytes(3000, 1));
}

TEST_F(OpeningTest, OpenDialogOpensALinksTarget)
{
    const auto target = file("target.bin");
    std::filesystem::create_symlink(target, dir.file("link.bin"));
    recorder.answerNextFile(dir.file("link.bin"));
    router().forwardOpenDocument();
    ASSERT_TRUE(waitFor([&] { return HexDocument::documentShowingFile(target) != nullptr; }));
    // The document takes the path of the target, not of the link that was chosen, so later
    // searches and saves work on the real file.
    EXPECT_EQ(HexDocument::documentShowingFile(target)->filePath(), std::filesystem::canonical(target));

    // Cancelled: nothing.
    recorder.answerNextFile(std::nullopt);
    // The dialog is answered with no file, so the count stays at the one document opened above.
    router().forwardOpenDocument();
    EXPECT_EQ(documents().size(), 1u);
}

TEST_F(OpeningTest, OneOpenDialogAtATimeStartingWhereTheLastFileWasChosen)
{
    // The last used folder outlives a single test, so it is cleared here; otherwise the first
    // dialog could start in a folder left by an earlier one.
    FileDialogFolders::forgetLastUsedFolder();
    const auto first = file("first.bin");
    // Dialogs now stay open until the test answers them, so the second request arrives while the
    // first dialog is still up.
    recorder.holdOpenLaterDialogs = true;
    router().forwardOpenDocument();
    router().forwardOpenDocument();
    // The second request brought the existing dialog to the front instead of adding another.
    ASSERT_EQ(recorder.openDialogs.size(), 1);
    EXPECT_EQ(recorder.raisedOpenDialogs, 1);
    // Nothing chosen yet and no document: the working folder.
    std::error_code error;
    EXPECT_EQ(recorder.openDialogs[0].directory,
              QFile::decodeName(QByteArray::fromStdString(std::filesystem::current_path(error).native())));
    recorder.answerHeldOpenDialog(first);
    ASSERT_TRUE(waitFor([&] { return HexDocument::documentShowingFile(first) != nullptr; }));

    // Closed: the next Open shows a dialog again, in the folder of the last choice.
    router().forwardOpenDocument();
    ASSERT_EQ(recorder.openDialogs.size(), 2);
    EXPECT_EQ(recorder.openDialogs[1].directory, QFile::decodeName(QByteArray::fromStdString(dir.path().native())));
    // Cancels the dialog so that none is left waiting for an answer when the test ends.
    recorder.answerHeldOpenDialog(std::nullopt);
}

// Each new document window finds a free spot instead of covering the one before.
TEST_F(OpeningTest, NewDocumentWindowsDoNotOpenOnTopOfEachOther)
{
    const auto a = openInNewWindow(file("a.bin", 100, 1));
    const auto b = openInNewWindow(file("b.bin", 100, 2));
    const auto c = openInNewWindow(file("c.bin", 100, 3));
    const QPoint pa = controllerOf(a)->window()->pos();
    const QPoint pb = controllerOf(b)->window()->pos();
    const QPoint pc = controllerOf(c)->window()->pos();
    EXPECT_NE(pa, pb);
    EXPECT_NE(pb, pc);
    // The first and third are compared as well, because a placement that alternated between two
    // spots would pass the other two checks.
    EXPECT_NE(pa, pc);
}

TEST_F(OpeningTest, AFileThatAnotherWindowTookMeanwhileRedirectsThePendingLoad)
{
    const auto a = file("a.bin", 100, 1);
    const auto b = file("b.bin", 200, 2);
    const auto existing = openInNewWindow(a);
    std::optional<std::optional<QuorvaneError>> result;
    router().openURLInNewWindow(b, [&](std::optional<QuorvaneError> r) { result = r; });
    // Another route installs the same file in the existing window while the read runs.
    existing->replaceContentsForSingleWindowOpen(std::make_shared<HexStorage>(randomBytes(200, 2)), b, std::nullopt,
                                                 std::nullopt);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    // The request succeeds although its own document is gone: the file is showing in the existing
    // window, and that is the only document left.
    EXPECT_FALSE(*result);
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents().front(), existing);
    EXPECT_EQ(DocumentController::shared().recentDocumentURLs().front(), b);
}

// ---- Open requests ----------------------------------------------------------------

TEST_F(OpeningTest, ARequestOpensItsFilesOneAfterAnotherAndAnswersOnce)
{
    const auto a = file("a.bin", 100, 1), b = file("b.bin", 200, 2), c = file("c.bin", 300, 3);
    // Four paths with b named twice, so three documents are expected, in the order of the request.
    router().openFiles({a, b, c, b});
    ASSERT_TRUE(waitFor([&] { return !replies.empty(); }));
    // Keeps the event loop running a little longer, so that a second reply sent by mistake would
    // arrive and fail the comparison.
    QTest::qWait(50);
    EXPECT_EQ(replies, std::vector<Reply>{Reply::success});
    // The same file twice opens once.
    ASSERT_EQ(documents().size(), 3u);
    EXPECT_EQ(documents()[0]->filePath(), a);
    EXPECT_EQ(documents()[1]->filePath(), b);
    EXPECT_EQ(documents()[2]->filePath(), c);
    EXPECT_TRUE(recorder.alerts.isEmpty());
}

TEST_F(OpeningTest, AFailedFileAlertsOnceAndTheRequestAnswersFailure)
{
    const auto a = file("a.bin"), c = file("c.bin");
    // The missing file stands in the middle to show that a failure does not stop the request: c is
    // still opened, giving two documents, but the single reply is failure.
    router().openFiles({a, dir.file("missing.bin"), c});
    ASSERT_TRUE(waitFor([&] { return !replies.empty(); }));
    EXPECT_EQ(replies, std::vector<Reply>{Reply::failure});
    EXPECT_EQ(recorder.alertTitles(), QStringList{"Open Failed"});
    EXPECT_EQ(documents().size(), 2u);
}

TEST_F(OpeningTest, CancellingTheFirstFileOpensNoneOfTheOthers)
{
    const auto document = openInNewWindow(file("a.bin"));
    // The first file of a request goes into the current window, so unsaved changes there bring up
    // the question. Cancelling it leaves a.bin as the only document, and c.bin is not tried.
    document->noteUnrecordedChange();
    recorder.answerNext(QStringLiteral("Cancel"));
    router().openFiles({file("b.bin"), file("c.bin")});
    ASSERT_TRUE(waitFor([&] { return !replies.empty(); }));
    EXPECT_EQ(replies, std::vector<Reply>{Reply::cancel});
    EXPECT_EQ(documents().size(), 1u);
}

TEST_F(OpeningTest, AnEmptyRequestFailsAtOnceAndAFailedOnlyFileGetsTheUntitledWindow)
{
    router().openFiles({});
    // Checked without waiting: an empty request is answered within the call, and it does not bring
    // up an untitled window.
    EXPECT_EQ(replies, std::vector<Reply>{Reply::failure});
    EXPECT_TRUE(documents().empty());

    router().openFiles({dir.file("missing.bin")});
    // The replies of both requests collect in one list, so the wait is for the second entry.
    ASSERT_TRUE(waitFor([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies.back(), Reply::failure);
    ASSERT_EQ(documents().size(), 1u);
    // An empty path together with the name shows that this is a new untitled document, not what is
    // left of the failed load.
    EXPECT_TRUE(documents().front()->filePath().empty());
    EXPECT_EQ(documents().front()->displayName(), "Untitled");
}

TEST_F(OpeningTest, TheUntitledFallbackWaitsUntilNoRequestIsPending)
{
    router().openFiles({dir.file("missing1.bin")});
    // Made before the event loop runs, so the second request is already pending when the first one
    // fails.
    router().openFiles({dir.file("missing2.bin")});
    ASSERT_TRUE(waitFor([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies, (std::vector<Reply>{Reply::failure, Reply::failure}));
    // Gives a second fallback window time to appear. Two failed requests must share one untitled
    // document, not get one each.
    QTest::qWait(20);
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_TRUE(documents().front()->filePath().empty());
    EXPECT_EQ(recorder.alertTitles(), (QStringList{"Open Failed", "Open Failed"}));
}

} // namespace
