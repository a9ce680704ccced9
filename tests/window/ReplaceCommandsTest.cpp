/*
 * Exercises replacing one occurrence, replacing all, the prompted walk and the find and replace
 * panels. Tests build a SearchRequest with request() and pass it to performReplace or
 * performReplaceAll, or click the panel buttons. Replacing one in a small document is finished
 * when the call returns, while replace-all and searches of large documents go on in the background
 * and need waitUntilIdle before results are read. Outcomes are read from the bytes, selection,
 * bookmarks, undo manager, beeps and alerts.
 */
#include "EditingCommandsFixture.h"
#include "window/FindReplacePanelController.h"
#include "window/ReplaceCommands.h"
#include "window/SearchPanels.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace {

// Leaves promptOnReplace alone, so a test of the prompted walk sets it on the returned request.
SearchRequest request(SearchMode mode, const QString& search, const QString& replace, bool caseSensitive = true,
                      SearchDirection direction = SearchDirection::forward)
{
    SearchRequest r;
    r.mode = mode;
    r.searchText = search;
    r.replaceText = replace;
    r.caseSensitive = caseSensitive;
    r.direction = direction;
    return r;
}

// Counts the close events of the windows it watches.
class CloseCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++count;
        // False passes the event on, so a watched window still handles its own close.
        return false;
    }
};

class ReplaceCommandsTest : public EditingCommandsTest {
protected:
    // strlen stops at the first zero byte, so documents that contain zeros are built as Bytes
    // instead.
    static Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

    // The informative texts of the alerts, with the beep count seen at each.
    void recordAlertOrder()
    {
        // The beep count is read while the alert is being shown, which tells the order of the two:
        // "@1" means that a beep came first, "@0" that none had sounded yet.
        recording.onAlert = [this](const AlertSpec& alert) {
            order.push_back(alert.informativeText.toStdString() + " @" + std::to_string(recording.beeps));
        };
    }
    std::vector<std::string> order;
};

// ---- Replace one ------------------------------------------------------------------------

TEST_F(ReplaceCommandsTest, ReplaceOneReplacesTheSelectedOccurrenceThenFindsTheNext)
{
    open(text("ABC abc"));
    select(0, 3);
    // Case folded: the selection is an occurrence of "abc".
    EXPECT_TRUE(controller->performReplace(request(SearchMode::textString, "abc", "xyz", false)));
    EXPECT_EQ(bytes(), text("xyz abc"));
    // The find goes on behind the replaced bytes, so it selects "abc" at 4, again ignoring case.
    EXPECT_EQ(selection(), (HexSelection{4, 3})) << "the follow-up find selects the next occurrence";
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Edit"));
    undoManager().undo();
    EXPECT_EQ(bytes(), text("ABC abc"));
    // One undo empties the stack, so the follow-up find must not add a step of its own.
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(ReplaceCommandsTest, IdenticalReplacementEditsNothing)
{
    open(text("ab ab"));
    select(0, 2);
    // 61 62 are the bytes of "ab", so the replacement equals what is selected. The edit is
    // skipped, but the search still moves on to the occurrence at 3.
    controller->performReplace(request(SearchMode::hexValues, "61 62", "61 62"));
    EXPECT_EQ(bytes(), text("ab ab"));
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_FALSE(document->isEdited());
    EXPECT_EQ(selection(), (HexSelection{3, 2}));
}

TEST_F(ReplaceCommandsTest, ReplaceOneCases)
{
    using M = SearchMode;
    using D = SearchDirection;
    struct Case {
        const char* name;
        Bytes document;
        HexSelection selected; // length 0: the caret at start
        SearchRequest request;
        Bytes expected;
        // Compared only when its length is above 0, so an entry such as {1, 0} is not checked.
        HexSelection selectionAfter;
        int beeps;
    };
    // 200 is too large for a signed byte (at most 127) but fits an unsigned one as 0xC8; -2 in two
    // little-endian bytes is FE FF; 70000 is above 65535 and fits neither way. The bytes 00 00 80
    // 3F are the float 1.0. A 4-byte float ends near 3.4e38, so 1e39 would become infinite and is
    // refused, while " 2.5" is stored as 00 00 20 40.
    const Case cases[] = {
        // A deletion going forward finds on at the deletion point itself.
        {"delete then continue", text("xxy"), {0, 1}, request(M::hexValues, "78", ""), text("xy"), {0, 1}, 0},
        {"signed byte retried unsigned", {1, 5}, {0, 1}, request(M::integerNumber, "1", "200"), {0xC8, 5}, {1, 0}, 1},
        {"two-byte little-endian", {1, 0, 9}, {0, 2}, request(M::integerNumber, "1", "-2"), {0xFE, 0xFF, 9}, {2, 0}, 1},
        {"fits neither way", {1, 0, 9}, {0, 2}, request(M::integerNumber, "1", "70000"), {1, 0, 9}, {0, 2}, 1},
        {"infinite as a 4-byte float", {0, 0, 0x80, 0x3F}, {0, 4}, request(M::floatingPointNumber, "1", "1e39"),
         {0, 0, 0x80, 0x3F}, {0, 4}, 1},
        {"a trimmed float", {0, 0, 0x80, 0x3F}, {0, 4}, request(M::floatingPointNumber, "1", " 2.5"),
         {0, 0, 0x20, 0x40}, {4, 0}, 1},
        {"empty integer replacement", {1}, {0, 1}, request(M::integerNumber, "1", ""), {1}, {0, 1}, 1},
        // No selected occurrence: the nearest one from the caret, replaced at once.
        {"from the caret forward", text("a-a-a"), {2, 0}, request(M::textString, "a", "b"), text("a-b-a"), {4, 1}, 0},
        {"from the caret backward", text("a-a-a"), {3, 0},
         request(M::textString, "a", "b", true, D::backward), text("a-b-a"), {0, 1}, 0},
        {"no occurrence", text("xyz"), {0, 0}, request(M::textString, "a", "b"), text("xyz"), {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.document);
        // The recording is shared by the cases, so the count starts again for each one.
        recording.beeps = 0;
        // The caret matters in cases of length 0: with no occurrence selected, the search starts
        // from it.
        view().setCaretOffset(c.selected.start);
        view().setSelection(c.selected);
        controller->performReplace(c.request);
        EXPECT_EQ(bytes(), c.expected);
        if (c.selectionAfter.length > 0) {
            EXPECT_EQ(selection(), c.selectionAfter);
        }
        // One beep stands for a refused replacement or for a search that finds nothing, including
        // the follow-up find after a successful replacement.
        EXPECT_EQ(recording.beeps, c.beeps);
    }
}

TEST_F(ReplaceCommandsTest, DirectionAllBecomesForwardAfterTheReplacement)
{
    open(text("a a"));
    select(0, 1);
    controller->performReplace(request(SearchMode::textString, "a", "b", true, SearchDirection::all));
    // The stored request itself changes its direction, so a later search that uses it goes forward
    // too.
    EXPECT_EQ(controller->context().lastSearchRequest().direction, SearchDirection::forward);
    EXPECT_EQ(selection(), (HexSelection{2, 1}));
}

TEST_F(ReplaceCommandsTest, DocumentLimitRefusesAndTheSearchMovesOn)
{
    open(text("a a"));
    view().setMaximumByteCount(3);
    select(0, 1);
    // Replacing "a" by "bb" would need four bytes where three are allowed. The edit is refused,
    // but the follow-up find still runs and selects the "a" at 2.
    controller->performReplace(request(SearchMode::textString, "a", "bb"));
    EXPECT_EQ(bytes(), text("a a"));
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_EQ(selection(), (HexSelection{2, 1}));
    // The follow-up find succeeded, so this beep belongs to the refused edit.
    EXPECT_EQ(recording.beeps, 1);
}

TEST_F(ReplaceCommandsTest, ReplaceOneOnALargeDocumentSearchesInTheBackground)
{
    Bytes large(2 << 20, 0);
    large[1'500'000] = 'Q';
    open(large);
    // Nothing is selected, so the occurrence has to be searched for first. In 2 MiB that search is
    // still running when the call returns.
    controller->performReplace(request(SearchMode::textString, "Q", "R"));
    EXPECT_TRUE(controller->isBusy());
    waitUntilIdle();
    // A second wait, because the replacement is followed by another find, which can make the
    // controller busy again.
    waitUntilIdle();
    EXPECT_EQ(bytes()[1'500'000], 'R');
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Edit"));
}

// ---- Replace all ---------------------------------------------------------------------

TEST_F(ReplaceCommandsTest, ReplaceEveryCrLfByLfThenUndoAndRedo)
{
    open(text("one\r\ntwo\r\nthree"));
    // The occurrences cover offsets 3 to 4 and 8 to 9. Bookmark 4 lies inside the first, 5 right
    // behind it, and 10 behind the second.
    controller->context().setBookmarks({4, 5, 10});
    select(1, 1);
    controller->performReplaceAll(request(SearchMode::textString, "\r\n", "\n"));
    EXPECT_TRUE(controller->isBusy());
    waitUntilIdle();
    EXPECT_EQ(bytes(), text("one\ntwo\nthree"));
    EXPECT_EQ(lastAlertText(), QStringLiteral("2 occurrence(s) replaced."));
    EXPECT_EQ(caret(), 8) << "behind the last changed occurrence";
    EXPECT_EQ(selection().length, 0);
    // Bookmark 4 is dropped, 5 loses one byte before it and becomes 4, and 10 loses two and
    // becomes 8.
    EXPECT_EQ(controller->context().bookmarks(), (std::vector<int64_t>{4, 8}));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Replace All"));
    controller->performUndo();
    EXPECT_EQ(bytes(), text("one\r\ntwo\r\nthree"));
    // The dropped bookmark cannot be worked out from {4, 8}, so undo has to bring back the earlier
    // list itself.
    EXPECT_EQ(controller->context().bookmarks(), (std::vector<int64_t>{4, 5, 10}));
    controller->performRedo();
    EXPECT_EQ(bytes(), text("one\ntwo\nthree"));
}

TEST_F(ReplaceCommandsTest, ReplaceAllRefusalsAndFailures)
{
    recordAlertOrder();
    open(text("ABC aBc"));
    // Only identical occurrences: the beep, then the alert; nothing changes.
    controller->performReplaceAll(request(SearchMode::hexValues, "41", "41"));
    waitUntilIdle();
    controller->performReplaceAll(request(SearchMode::textString, "ABC", "ABC", true));
    waitUntilIdle();
    // In both runs the beep had sounded before the alert appeared. The count runs on from the
    // first call to the second, hence @1 and @2.
    EXPECT_EQ(order, (std::vector<std::string>{"No matches were replaced. @1", "No matches were replaced. @2"}));
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_FALSE(document->isEdited());

    // A replacement one candidate cannot hold beeps before any search: "300" in one byte.
    open({1, 0, 0, 0});
    recording.beeps = 0;
    // 300 would fit the wider forms of the number, but 1 also matches as a single byte, which
    // holds at most 255. One such misfit refuses the whole run.
    controller->performReplaceAll(request(SearchMode::integerNumber, "1", "300"));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(recording.beeps, 1);

    // At the document limit nothing may grow: 2201, nothing changed.
    open(text("xax"));
    // The limit equals the size of the document, which is where the 0 additional bytes in the
    // alert come from.
    view().setMaximumByteCount(3);
    controller->performReplaceAll(request(SearchMode::textString, "a", "aa"));
    waitUntilIdle();
    EXPECT_EQ(recording.alerts.last().messageText, QStringLiteral("Replace All Failed"));
    EXPECT_EQ(lastAlertText(),
              QStringLiteral("Replace All output would grow beyond the safe per-operation limit of 0 additional bytes."));
    EXPECT_EQ(bytes(), text("xax"));
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(ReplaceCommandsTest, ChangesOverTheUndoLimitLeaveTheDocumentEditedWithNothingToUndo)
{
    // The document is one byte larger than the undo snapshot limit, although the replacements
    // change two bytes. They are still made, but cannot be undone.
    Bytes large(size_t(ReplaceCommands::maxUndoSnapshotBytes) + 1, 0);
    large[7] = 'Q';
    large[9] = 'Q';
    open(large);
    controller->performReplaceAll(request(SearchMode::textString, "Q", "R"));
    waitUntilIdle();
    EXPECT_EQ(bytes()[7], 'R');
    EXPECT_TRUE(document->isEdited());
    EXPECT_FALSE(undoManager().canUndo());

    // The prompted walk on a document that was already edited: still edited, nothing to undo.
    recording.answerNext(QStringLiteral("Replace"));
    recording.answerNext(QStringLiteral("Cancel"));
    SearchRequest prompted = request(SearchMode::textString, "R", "S");
    prompted.promptOnReplace = true;
    controller->performReplaceAll(prompted);
    waitUntilIdle();
    // Cancelling at the second occurrence ends the walk and keeps the first replacement.
    EXPECT_EQ(bytes()[7], 'S');
    EXPECT_EQ(bytes()[9], 'R');
    EXPECT_TRUE(document->isEdited());
    EXPECT_FALSE(undoManager().canUndo());
}

// ---- Replace all with prompt --------------------------------------------------------------

TEST_F(ReplaceCommandsTest, PromptWalkWithScriptedAnswers)
{
    Bytes doc(0x30, 0);
    doc[0x10] = 0x41;
    doc[0x20] = 0x41;
    doc[0x28] = 0x41;
    open(doc);
    view().setCaretOffset(0x05); // the walk still starts at offset 0
    std::vector<QString> prompts;
    recording.onAlert = [&](const AlertSpec& alert) {
        // The closing count arrives through the same handler, so it is filtered out by its title.
        // During a prompt the controller must still be busy.
        if (alert.messageText == QStringLiteral("Replace This Occurrence?")) {
            prompts.push_back(alert.informativeText);
            EXPECT_TRUE(controller->isBusy());
        }
    };
    recording.answerNext(QStringLiteral("Replace"));
    recording.answerNext(QStringLiteral("Replace"));
    recording.answerNext(QStringLiteral("Cancel"));
    SearchRequest r = request(SearchMode::hexValues, "41", "41 42 43");
    r.promptOnReplace = true;
    // The call returns 0 although two replacements follow; their number is reported by the closing
    // alert.
    EXPECT_EQ(controller->performReplaceAll(r), 0);
    waitUntilIdle();
    // Prompts give offsets in the document as it stands. Each accepted replacement adds two bytes,
    // so the hit at 0x20 is shown as 0x22 and the one at 0x28 as 0x2C.
    EXPECT_EQ(prompts, (std::vector<QString>{QStringLiteral("Offset: 0x00000010\nMatch length: 1 bytes"),
                                             QStringLiteral("Offset: 0x00000022\nMatch length: 1 bytes"),
                                             QStringLiteral("Offset: 0x0000002C\nMatch length: 1 bytes")}));
    EXPECT_EQ(lastAlertText(), QStringLiteral("2 occurrence(s) replaced."));
    // Two accepted replacements add two bytes each: 0x30 + 4 = 0x34.
    EXPECT_EQ(bytes().size(), 0x34u);
    EXPECT_EQ(bytes()[0x2C], 0x41);
    // The caret ends behind the last accepted replacement, 0x22 + 3, and not at the occurrence
    // where the walk was cancelled.
    EXPECT_EQ(caret(), 0x25);
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Replace All"));
    // The accepted replacements form a single step, so one undo restores the whole document.
    controller->performUndo();
    EXPECT_EQ(bytes(), doc);
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(ReplaceCommandsTest, PromptWalkEndings)
{
    SearchRequest grow = request(SearchMode::hexValues, "41", "41 42 43");
    grow.promptOnReplace = true;
    {
        // Skipping everything: the alert, then the beep; no undo entry.
        recordAlertOrder();
        open({0x41, 0, 0x41});
        recording.answerNext(QStringLiteral("Skip"));
        recording.answerNext(QStringLiteral("Skip"));
        controller->performReplaceAll(grow);
        waitUntilIdle();
        // "@0" shows that this alert came before the beep, the reverse of the order in a run
        // without prompts.
        EXPECT_EQ(order.back(), "No matches were replaced. @0");
        EXPECT_EQ(recording.beeps, 1);
        EXPECT_FALSE(undoManager().canUndo());
        EXPECT_FALSE(controller->isBusy());
    }
    {
        // The growth limit: the accepted replacement stays installed; the growth alert, then the count.
        order.clear();
        // The handler from recordAlertOrder is still installed, so the beeps are reset for the
        // "@0" entries below to count from here.
        recording.beeps = 0;
        open({0x41, 0x41});
        // Two bytes with a limit of four leave room for two more, and the first replacement uses
        // them up.
        view().setMaximumByteCount(4);
        controller->performReplaceAll(grow); // every prompt answered Replace
        waitUntilIdle();
        // The second replacement would make six bytes, so the walk stops there. The 41 written by
        // the first replacement is not offered as a new match.
        EXPECT_EQ(bytes(), (Bytes{0x41, 0x42, 0x43, 0x41}));
        ASSERT_GE(order.size(), 2u);
        // The same handler also records the prompts, so the two closing alerts are picked from the
        // end of the list.
        EXPECT_EQ(order[order.size() - 2],
                  "Replacement stopped before the document could grow beyond the safe limit of 2 additional bytes "
                  "for the current document. @0");
        EXPECT_EQ(order.back(), "1 occurrence(s) replaced. @0");
        EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Replace All"));
    }
    {
        // A replacement one candidate cannot hold: a beep up front, never busy, no prompt.
        open({1, 0, 0, 0, 0, 0, 0, 0});
        recording.beeps = 0;
        // Alerts of the earlier blocks are still in the recording, so the check is that the number
        // does not grow.
        const qsizetype alerts = recording.alerts.size();
        SearchRequest r = request(SearchMode::integerNumber, "1", "300");
        r.promptOnReplace = true;
        controller->performReplaceAll(r);
        EXPECT_FALSE(controller->isBusy());
        EXPECT_EQ(recording.beeps, 1);
        EXPECT_EQ(recording.alerts.size(), alerts);
    }
}

// ---- The panels ----------------------------------------------------------------------------

TEST_F(ReplaceCommandsTest, ReplacePanelDrivenThroughItsButtons)
{
    open(text("a1a2a"));
    SearchRequest r = request(SearchMode::textString, "a", "bb");
    // Stored before the panel opens, because the panel fills its fields from the last request.
    controller->context().lastSearchRequest() = r;
    controller->replace();
    FindReplacePanelController* panel = controller->searchPanels().replacePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->buildRequest(), r);
    EXPECT_FALSE(panel->window()->isHidden());
    // The primary button replaces one occurrence, and in a document this small the result can be
    // checked without waiting.
    panel->primaryButton->click();
    EXPECT_EQ(bytes(), text("bb1a2a"));
    // The secondary button replaces all, which runs in the background. Two "a" are left after the
    // first click.
    panel->secondaryButton->click();
    waitUntilIdle();
    EXPECT_EQ(bytes(), text("bb1bb2bb"));
    EXPECT_EQ(lastAlertText(), QStringLiteral("2 occurrence(s) replaced."));
    // Text typed but never run is replaced by the last request on the next opening.
    panel->searchField->setEditText(QStringLiteral("typed"));
    controller->replace();
    EXPECT_EQ(panel->searchField->currentText(), QStringLiteral("a"));
    // Opening the command again refreshes the fields but keeps the same panel object.
    EXPECT_EQ(controller->searchPanels().replacePanel(), panel);
}

TEST_F(ReplaceCommandsTest, FindPanelHandsOnTheHiddenReplaceText)
{
    open(text("xay"));
    // The replacement text and the prompt flag are not needed for finding. They are set here to
    // show that a search from the find panel does not lose them.
    SearchRequest r = request(SearchMode::textString, "a", "kept");
    r.promptOnReplace = true;
    controller->context().lastSearchRequest() = r;
    controller->find();
    FindReplacePanelController* panel = controller->searchPanels().findPanel();
    ASSERT_NE(panel, nullptr);
    panel->primaryButton->click();
    EXPECT_EQ(selection(), (HexSelection{1, 1}));
    EXPECT_EQ(controller->context().lastSearchRequest().replaceText, QStringLiteral("kept"));
    EXPECT_TRUE(controller->context().lastSearchRequest().promptOnReplace);
}

TEST_F(ReplaceCommandsTest, PanelsCloseAndAreRebuilt)
{
    open(text("abc"));
    controller->find();
    controller->replace();
    // A QPointer becomes null when its widget is deleted, so the checks below can tell a hidden
    // window from a destroyed one.
    QPointer<QWidget> findWindow = controller->searchPanels().findPanel()->window();
    // Escape hides and keeps the panel.
    QTest::keyClick(findWindow, Qt::Key_Escape);
    EXPECT_TRUE(findWindow->isHidden());
    EXPECT_NE(controller->searchPanels().findPanel(), nullptr);
    // The close button (of the panel shown again) drops it; the next Find… builds a new one.
    controller->find();
    // Opening Find again after Escape shows the same window instead of building another.
    EXPECT_EQ(controller->searchPanels().findPanel()->window(), findWindow.data());
    findWindow->close();
    // The panel is dropped at once, while its window is deleted later through the event queue.
    EXPECT_EQ(controller->searchPanels().findPanel(), nullptr);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Called outside a running event loop, processEvents does not carry out deferred deletions, so
    // they are delivered explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(findWindow.isNull());
    controller->find();
    ASSERT_NE(controller->searchPanels().findPanel(), nullptr);

    // Closing the document window closes both panels, each once.
    CloseCounter closes;
    // One counter watches both windows, so a repeated close of either one would push the total
    // above 2.
    controller->searchPanels().findPanel()->window()->installEventFilter(&closes);
    controller->searchPanels().replacePanel()->window()->installEventFilter(&closes);
    controller->window()->close();
    EXPECT_EQ(closes.count, 2);
    EXPECT_EQ(controller->searchPanels().findPanel(), nullptr);
    EXPECT_EQ(controller->searchPanels().replacePanel(), nullptr);
}

TEST_F(ReplaceCommandsTest, AControllerGoneWithoutItsCloseLeavesNoPanel)
{
    open(text("abc"));
    controller->find();
    controller->replace();
    // Both pointers are taken now, because the panels cannot be reached through the controller
    // once it has been destroyed.
    QPointer<QWidget> findWindow = controller->searchPanels().findPanel()->window();
    QPointer<QWidget> replaceWindow = controller->searchPanels().replacePanel()->window();
    controller->closeWindow();
    controller.reset();
    // Carries out pending deferred deletions, so a window that is only scheduled for deletion is
    // gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(findWindow.isNull());
    EXPECT_TRUE(replaceWindow.isNull());
}

} // namespace
