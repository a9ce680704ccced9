/*
 * Checks when the shell may end and what it asks first. Answers are queued in the recorder before
 * a quit is requested, and the review of edited documents uses them up in order. Termination shows
 * as the fixture's counter, so one test can ask to quit several times. The tests go from quits
 * blocked by running work, through cancelled, failed and slow saves, to the rule that ends the
 * application with its last document window; one of them lets Qt really leave its event loop.
 */
#include "OpeningFixture.h"

#include "app/QuitController.h"
#include "core/HexStorage.h"

#include <QApplication>
#include <QTimer>

namespace {

class QuitTest : public OpeningFixture {
protected:
    QuitController& quit() { return shell.quitController(); }

    // The change only marks the document as edited and leaves its bytes as they are on disk, so a
    // test that looks at saved content overwrites a byte itself.
    std::shared_ptr<HexDocument> editedDocument(const std::string& name, uint32_t seed)
    {
        const auto document = openInNewWindow(file(name, 1000, seed));
        document->noteUnrecordedChange();
        return document;
    }
};

const QString blockedText = QStringLiteral("Wait for the current operation to finish before quitting Quorvane Pro.");

TEST_F(QuitTest, NothingUnsavedEndsAtOnceWithoutAQuestion)
{
    openInNewWindow(file("a.bin"));
    shell.requestQuit();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(recorder.alerts.isEmpty());
    // The windows stay: their close steps are not part of quitting.
    EXPECT_EQ(documents().size(), 1u);
}

TEST_F(QuitTest, ARunningOperationOrAPendingLoadBlocksQuitting)
{
    const auto document = openInNewWindow(file("a.bin"));
    HexWindowController* controller = controllerOf(document);
    ASSERT_TRUE(controller->beginBusyStatus(QStringLiteral("Saving a.bin\u2026")));
    shell.requestQuit();
    // requestQuit() and terminate() each raise their own alert, hence two of them below.
    EXPECT_EQ(quit().terminate(), QuitController::TerminateReply::cancel);
    EXPECT_EQ(terminations, 0);
    ASSERT_EQ(recorder.alerts.size(), 2);
    EXPECT_EQ(recorder.alerts[0].messageText, "Operation in Progress");
    EXPECT_EQ(recorder.alerts[0].informativeText, blockedText);
    EXPECT_TRUE(controller->isBusy());
    controller->endBusyStatus();

    // Nothing between this call and the next runs the event loop, so the load is still pending
    // when the quit is requested.
    router().openURLInNewWindow(file("b.bin"), [](std::optional<QuorvaneError>) {});
    shell.requestQuit();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(recorder.alerts.size(), 3);
    ASSERT_TRUE(waitFor([&] { return !router().hasPendingLoads(); }));
    shell.requestQuit();
    EXPECT_EQ(terminations, 1);
}

TEST_F(QuitTest, TheReviewAsksEachEditedDocumentAndCancelKeepsEverything)
{
    const auto first = editedDocument("a.bin", 1);
    const auto second = editedDocument("b.bin", 2);
    // The questions come in the order the documents were opened: a.bin gets "Don't Save", then
    // b.bin gets "Cancel".
    recorder.answerNext(QStringLiteral("Don't Save"));
    recorder.answerNext(QStringLiteral("Cancel"));
    shell.requestQuit();
    ASSERT_EQ(recorder.alerts.size(), 2);
    EXPECT_EQ(recorder.alerts[0].messageText, "Do you want to save the changes made to the document \u201Ca.bin\u201D?");
    EXPECT_EQ(recorder.alerts[0].informativeText, "Your changes will be lost if you don't save them.");
    EXPECT_EQ(recorder.alerts[0].buttons, (QStringList{"Save", "Don't Save", "Cancel"}));
    EXPECT_EQ(recorder.alerts[1].messageText, "Do you want to save the changes made to the document \u201Cb.bin\u201D?");
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(quit().isReviewing());
    // "Don't Save" discards nothing by itself: after the later cancel a.bin is still edited, and
    // the next quit asks about it again.
    EXPECT_TRUE(first->isEdited());
    EXPECT_TRUE(second->isEdited());

    // The termination question answered at once: cancelled, never "now";
    // all "Don't Save": now.
    recorder.answerNext(QStringLiteral("Cancel"));
    // One queued answer is enough here, because a cancel at the first document ends the review
    // before the second is asked about.
    EXPECT_EQ(quit().terminate(), QuitController::TerminateReply::cancel);
    EXPECT_EQ(terminations, 0);
    recorder.answerNext(QStringLiteral("Don't Save"));
    recorder.answerNext(QStringLiteral("Don't Save"));
    EXPECT_EQ(quit().terminate(), QuitController::TerminateReply::now);
    EXPECT_EQ(terminations, 1);
}

TEST_F(QuitTest, TheExitWaitsForTheSaveAndASecondQuitMeanwhileIsIgnored)
{
    const auto first = editedDocument("a.bin", 1);
    const auto second = editedDocument("b.bin", 2);
    // Size and seed match those of b.bin in editedDocument(), so this is the file's content; with
    // byte 0 flipped it is what the save has to write.
    std::vector<uint8_t> changed = randomBytes(1000, 2);
    changed[0] ^= 0xFF;
    const uint8_t edited[] = {changed[0]};
    second->storage()->overwrite(0, edited);
    recorder.answerNext(QStringLiteral("Don't Save"));
    recorder.answerNext(QStringLiteral("Save"));
    shell.requestQuit();
    // The save continues after requestQuit() has returned, so the review is still open, and the
    // second request adds neither an alert nor a termination.
    EXPECT_TRUE(quit().isReviewing());
    shell.requestQuit();
    EXPECT_EQ(recorder.alerts.size(), 2);
    EXPECT_EQ(terminations, 0);
    ASSERT_TRUE(waitFor([&] { return terminations == 1; }));
    EXPECT_FALSE(second->isEdited());
    // The document answered with "Don't Save" keeps its edited mark even though the quit went
    // through.
    EXPECT_TRUE(first->isEdited());
    EXPECT_EQ(recorder.alerts.size(), 2);
    EXPECT_EQ(TempDir::read(second->filePath()), changed);
}

// Through Qt's own termination, which closes every window before the application ends: the review's
// answers stand and no window asks again.
TEST_F(QuitTest, TheRealTerminationAsksEachDocumentOnce)
{
    struct Case {
        QString firstAnswer;
        bool firstWritten;
    };
    for (const Case& c : {Case{QStringLiteral("Don't Save"), false}, Case{QStringLiteral("Save"), true}}) {
        SCOPED_TRACE(c.firstAnswer.toStdString());
        const auto first = editedDocument("a.bin", 1);
        const auto second = editedDocument("b.bin", 2);
        const std::vector<uint8_t> secondOnDisk = TempDir::read(second->filePath());
        // XOR with 0xFF changes any byte value, so the edited content is sure to differ from the
        // file.
        uint8_t flipped[] = {uint8_t(first->storage()->bytes()[0] ^ 0xFF)};
        first->storage()->overwrite(0, flipped);
        // Both possible outcomes are captured before the quit; firstWritten selects which one the
        // file must hold afterwards.
        const std::vector<uint8_t> firstEdited(first->storage()->bytes().begin(), first->storage()->bytes().end());
        const std::vector<uint8_t> firstOnDisk = TempDir::read(first->filePath());
        // Replaces the counting handler of the fixture: it still counts, but also makes exec()
        // below return.
        shell.setTerminateHandler([this] {
            ++terminations;
            QCoreApplication::quit();
        });
        // The counter and the alerts live in the fixture and would carry over from the first case.
        terminations = 0;
        recorder.alerts.clear();
        recorder.answerNext(c.firstAnswer);
        recorder.answerNext(QStringLiteral("Don't Save"));
        // Qt closes the windows only from inside the application's own event loop.
        QTimer::singleShot(0, [this] { shell.requestQuit(); });
        // A quit that never comes ends the loop with code 1, so the check for 0 fails instead of
        // the test hanging.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_EQ(terminations, 1);
        // One question for each document; a window that asked again while Qt closes it would make
        // a third.
        EXPECT_EQ(recorder.alerts.size(), 2);
        EXPECT_EQ(TempDir::read(first->filePath()), c.firstWritten ? firstEdited : firstOnDisk);
        EXPECT_EQ(TempDir::read(second->filePath()), secondOnDisk);
        // The next case uses the same file names again, so the documents of this one have to go
        // first.
        for (const auto& document : documents())
            document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
}

TEST_F(QuitTest, AFailedOrCancelledSaveStopsTheQuit)
{
    // The folder of the file is gone: the save cannot write anywhere.
    const std::filesystem::path folder = dir.file("gone");
    std::filesystem::create_directory(folder);
    const auto path = folder / "a.bin";
    // Writes the file that `path` names, given relative to the temporary folder.
    dir.write("gone/a.bin", randomBytes(100, 1));
    const auto document = openInNewWindow(path);
    document->noteUnrecordedChange();
    std::filesystem::remove_all(folder);

    recorder.answerNext(QStringLiteral("Save"));
    shell.requestQuit();
    // The failure arrives only after requestQuit() has returned, and it ends the review. Its alert
    // follows the save question, so it is the last one recorded.
    ASSERT_TRUE(waitFor([&] { return !quit().isReviewing(); }));
    EXPECT_EQ(recorder.alertTitles().last(), "Save Failed");
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(document->isEdited());

    // Untitled: the Save As dialog, cancelled.
    document->close();
    shell.newDocument();
    ASSERT_EQ(documents().size(), 1u);
    documents().front()->noteUnrecordedChange();
    recorder.answerNext(QStringLiteral("Save"));
    // nullopt stands for a dialog dismissed without a file. The review is then over when
    // requestQuit() returns, with no wait as for the failed save above.
    recorder.answerNextFile(std::nullopt);
    shell.requestQuit();
    EXPECT_FALSE(quit().isReviewing());
    EXPECT_EQ(recorder.saveDialogs.size(), 1);
    EXPECT_EQ(terminations, 0);
}

TEST_F(QuitTest, TheLastWindowRuleWaitsForAPendingLoad)
{
    const auto document = openInNewWindow(file("a.bin"));
    // missing.bin was never written, so this load ends in an error, but until then it counts as
    // pending and holds back the last-window rule.
    router().openURLInNewWindow(dir.file("missing.bin"), [](std::optional<QuorvaneError>) {});
    document->close();
    quit().lastWindowCheck();
    EXPECT_EQ(terminations, 0);
    // The failed load leaves no window: the rule runs again and ends the application.
    ASSERT_TRUE(waitFor([&] { return terminations == 1; }));

    shell.newDocument();
    // With an untitled window open the rule does not apply, so the count stays at 1.
    quit().lastWindowCheck();
    EXPECT_EQ(terminations, 1);
}

TEST_F(QuitTest, ClosingTheLastDocumentWindowQuitsEvenWithAnotherWindowOpen)
{
    const auto first = openInNewWindow(file("a.bin"));
    const auto second = openInNewWindow(file("b.bin"));
    // The About window is no document window, so it must not keep the application running once
    // both documents are closed.
    shell.showAbout();
    controllerOf(first)->window()->close();
    ASSERT_TRUE(waitFor([&] { return documents().size() == 1; }));
    // Termination may follow a close with a delay; the pause gives a wrong one time to show while
    // b.bin is still open.
    QTest::qWait(20);
    EXPECT_EQ(terminations, 0);
    controllerOf(second)->window()->close();
    ASSERT_TRUE(waitFor([&] { return terminations == 1; }));
    EXPECT_TRUE(documents().empty());
}

} // namespace
