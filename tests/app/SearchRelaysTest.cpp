/*
 * Dispatches the Find menu actions through the shell and checks which window each search acts on
 * and in which direction. The windows hold short known bytes, and a hit is read back from the
 * editor as a selection of offset and length. The target follows activation, where a dialog or
 * find panel stands for the document window it belongs to.
 */
#include "RelayFixture.h"

#include "app/AppDelegate.h"

#include "app/WindowOrder.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "window/FindReplacePanelController.h"
#include "window/HexWindowController.h"
#include "window/SearchPanels.h"
#include "window/WindowWidgets.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SearchRelaysTest : public RelayFixture {
protected:
    // The direction is `all`, which Find Next has to turn into a definite one.
    static SearchRequest textRequest(const QString& text)
    {
        SearchRequest r;
        r.searchText = text;
        r.direction = SearchDirection::all;
        return r;
    }
};

TEST_F(SearchRelaysTest, FindNextAndPreviousRepeatTheCurrentWindowsLastSearch)
{
    // The matches lie at offsets 1, 4 and 7; the first search selects the one at 1.
    HexWindowController* controller = openWindow(QByteArray("xabxabxab"));
    controller->performFind(textRequest(QStringLiteral("ab")), false);
    EXPECT_EQ(controller->editor()->selection(), (HexSelection{1, 2}));
    shell.refreshMenus();
    for (const char* name :
         {"forwardFind", "forwardReplace", "forwardFindNext", "forwardFindPrevious", "forwardFindWildcardMask"})
        EXPECT_TRUE(shell.menuAction(name)->isEnabled()) << name;

    // `all` becomes forward for Find Next, and the request keeps forward.
    shell.dispatch("forwardFindNext");
    EXPECT_EQ(controller->editor()->selection(), (HexSelection{4, 2}));
    EXPECT_EQ(controller->context().lastSearchRequest().direction, SearchDirection::forward);
    shell.dispatch("forwardFindPrevious");
    EXPECT_EQ(controller->editor()->selection(), (HexSelection{1, 2}));
    // After Find Previous, Find Next searches backward too: nothing before offset 1.
    shell.dispatch("forwardFindNext");
    EXPECT_EQ(controller->editor()->selection(), (HexSelection{1, 2}));
    // The one beep comes from the last Find Next, which found nothing and left the selection
    // alone.
    EXPECT_EQ(recorder.beeps, 1);
}

TEST_F(SearchRelaysTest, FindNextFromADialogOfTheWindowActsOnThatWindow)
{
    // Matches at 2 and 6: this search selects 2, so Find Next must reach 6.
    HexWindowController* first = openWindow(QByteArray("..ab..ab"));
    first->performFind(textRequest(QStringLiteral("ab")), false);
    HexWindowController* second = openWindow(QByteArray("ab"));
    EXPECT_EQ(shell.currentHexWindowController(), second);

    // The second window was opened last, yet activating a dialog whose parent is the first makes
    // the first current again.
    QDialog panel(first->window());
    activate(&panel);
    EXPECT_EQ(shell.currentHexWindowController(), first);
    shell.dispatch("forwardFindNext");
    EXPECT_EQ(first->editor()->selection(), (HexSelection{6, 2}));
    // This window holds a match too, so a search sent to it by mistake would leave a selection.
    EXPECT_EQ(second->editor()->selection().length, 0);
    EXPECT_EQ(recorder.beeps, 0);
}

TEST_F(SearchRelaysTest, FindWildcardMaskPromptsInTheCurrentWindow)
{
    // The length is given because the data starts with a zero byte, which would end a C string at
    // once.
    HexWindowController* controller = openWindow(QByteArray("\x00\xF0\x12\xE6\x0F", 5));
    recorder.answerNextForm({QStringLiteral("OK"), {QStringLiteral("F0 ?? E6 0F")}, {}});
    shell.dispatch("forwardFindWildcardMask");
    // The search keeps the window busy while it runs, so the selection is read only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isBusy(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->editor()->selection(), (HexSelection{1, 4}));
}

TEST_F(SearchRelaysTest, FindOpensThePanelOfTheCurrentWindowAndFindNextFromItActsOnThatWindow)
{
    HexWindowController* first = openWindow(QByteArray("..ab..ab"));
    HexWindowController* second = openWindow(QByteArray("ab"));
    // The second window is current after opening; this makes the first one the target of Find.
    activate(first->window());
    shell.dispatch("forwardFind");
    FindReplacePanelController* panel = first->searchPanels().findPanel();
    ASSERT_NE(panel, nullptr);
    // Each window has its own panels: opening one for the first window creates none for the
    // second.
    EXPECT_EQ(second->searchPanels().findPanel(), nullptr);
    panel->searchField->setEditText(QStringLiteral("ab"));
    panel->primaryButton->click();
    EXPECT_EQ(first->editor()->selection(), (HexSelection{2, 2}));
    // With the panel active, Find Next acts on the panel's document window.
    activate(panel->window());
    EXPECT_EQ(shell.currentHexWindowController(), first);
    shell.dispatch("forwardFindNext");
    EXPECT_EQ(first->editor()->selection(), (HexSelection{6, 2}));
    shell.dispatch("forwardReplace");
    ASSERT_NE(first->searchPanels().replacePanel(), nullptr);
    // The search text typed into the find panel carries over to the replace panel.
    EXPECT_EQ(first->searchPanels().replacePanel()->searchField->currentText(), QStringLiteral("ab"));
}

} // namespace
