/*
 * Drives the Find and Replace panels without a real search: requests are put into the widgets and
 * read back, and button clicks and keys are observed through the signals they emit. Panels are
 * built on the context of a document window, which is also the parent of their own windows, so its
 * selection, position and lifetime affect them. The remaining tests cover which widgets a mode
 * shows, how hiding differs from closing, and where a panel is placed.
 */
#include "EditingCommandsFixture.h"
#include "window/FindReplacePanelController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>

namespace {

class FindReplacePanelTest : public EditingCommandsTest {
protected:
    std::unique_ptr<FindReplacePanelController> makePanel(PanelKind kind)
    {
        // Opens a document only if there is none, so two panels made in one test share the same
        // window. Four bytes are enough for the selection a later test makes.
        if (!controller)
            open({1, 2, 3, 4});
        return std::make_unique<FindReplacePanelController>(kind, controller->context());
    }
};

// The outer spaces and the mixed letter case are deliberate input: a panel that trimmed or
// normalised its text would fail the round trip.
SearchRequest sample()
{
    SearchRequest r;
    r.mode = SearchMode::hexValues;
    r.searchText = QStringLiteral(" DE AD ");
    r.replaceText = QStringLiteral("be ef");
    r.textEncoding = SearchTextEncoding::utf16BigEndian;
    r.direction = SearchDirection::backward;
    r.caseSensitive = true;
    r.promptOnReplace = true;
    return r;
}

TEST_F(FindReplacePanelTest, ApplyAndBuildRequestRoundTripEveryField)
{
    for (PanelKind kind : {PanelKind::find, PanelKind::replace}) {
        auto panel = makePanel(kind);
        // The Find panel keeps the replace text and the prompt flag it does not show.
        panel->apply(sample());
        EXPECT_EQ(panel->buildRequest(), sample());
        SearchRequest all = sample();
        all.direction = SearchDirection::all;
        // The text " DE AD " is no number, yet it must come back in this mode too: building a
        // request does not check that the text can be parsed.
        all.mode = SearchMode::floatingPointNumber;
        panel->apply(all);
        EXPECT_EQ(panel->buildRequest(), all);
        panel->apply(SearchRequest());
        EXPECT_FALSE(panel->buildRequest()) << "an empty search text is no request";
    }
}

TEST_F(FindReplacePanelTest, EmptyTextRulesPerMode)
{
    auto panel = makePanel(PanelKind::find);
    SearchRequest spaces;
    // The mode stays at its default, which accepts spaces as text to search for; the three modes
    // in the loop below treat the same spaces as empty.
    spaces.searchText = QStringLiteral("   ");
    panel->apply(spaces);
    // Stops the test before the next line would dereference an empty optional.
    ASSERT_TRUE(panel->buildRequest());
    EXPECT_EQ(panel->buildRequest()->searchText, QStringLiteral("   "));
    for (SearchMode mode : {SearchMode::hexValues, SearchMode::integerNumber, SearchMode::floatingPointNumber}) {
        spaces.mode = mode;
        panel->apply(spaces);
        EXPECT_FALSE(panel->buildRequest()) << int(mode);
    }
    // A button without a request beeps and asks for nothing.
    QSignalSpy finds(panel.get(), &FindReplacePanelController::findRequested);
    // The loop left the panel in floating point mode with nothing but spaces, so neither button
    // has a request to send.
    panel->primaryButton->click();
    panel->secondaryButton->click();
    EXPECT_EQ(recording.beeps, 2);
    EXPECT_EQ(finds.count(), 0);
}

TEST_F(FindReplacePanelTest, FieldsTakeMoreThanFourMillionCharacters)
{
    auto panel = makePanel(PanelKind::replace);
    SearchRequest r;
    // One character more than 4 × 1,024 × 1,024 = 4,194,304. A QLineEdit cuts its text at 32,767
    // characters unless its limit is raised, so a panel with the default limit would fail here.
    r.searchText = QString(4'194'305, QLatin1Char('a'));
    r.replaceText = QString(4'194'305, QLatin1Char('b'));
    panel->apply(r);
    ASSERT_TRUE(panel->buildRequest());
    EXPECT_EQ(panel->buildRequest()->searchText.size(), 4'194'305);
    EXPECT_EQ(panel->buildRequest()->replaceText.size(), 4'194'305);
    // An editable QComboBox comes with a completer and adds typed text to its list on Return; both
    // have to be switched off to leave the search text alone.
    EXPECT_EQ(panel->searchField->completer(), nullptr);
    EXPECT_EQ(panel->searchField->insertPolicy(), QComboBox::NoInsert);
}

TEST_F(FindReplacePanelTest, VisibilityFollowsTheMode)
{
    auto find = makePanel(PanelKind::find);
    auto replace = makePanel(PanelKind::replace);
    // These panels are not shown, so isVisible would be false for their children whatever the
    // mode; isHidden looks at the widget's own state instead.
    for (auto* panel : {find.get(), replace.get()}) {
        panel->tabView->setCurrentIndex(2);
        EXPECT_TRUE(panel->encodingRow->isHidden());
        EXPECT_TRUE(panel->caseSensitiveCheckbox->isHidden());
        panel->tabView->setCurrentIndex(0);
        EXPECT_FALSE(panel->encodingRow->isHidden());
        EXPECT_FALSE(panel->caseSensitiveCheckbox->isHidden());
    }
    for (int tab = 0; tab < 4; ++tab) {
        replace->tabView->setCurrentIndex(tab);
        EXPECT_FALSE(replace->promptCheckbox->isHidden());
    }
    EXPECT_TRUE(find->replaceField->isHidden());
    EXPECT_TRUE(find->replaceLabel->isHidden());
    EXPECT_TRUE(find->promptCheckbox->isHidden());
    EXPECT_FALSE(replace->replaceField->isHidden());
    // The two replace rows and the prompt make the Replace panel 372 - 330 = 42 pixels taller.
    EXPECT_EQ(find->window()->size(), QSize(540, 330));
    EXPECT_EQ(replace->window()->size(), QSize(540, 372));
    EXPECT_EQ(find->window()->windowTitle(), QStringLiteral("Find"));
    EXPECT_EQ(replace->secondaryButton->text(), QStringLiteral("Replace all"));
    EXPECT_EQ(find->window()->parentWidget(), controller->window());
}

TEST_F(FindReplacePanelTest, ReturnPressesOkOnceWhateverHasTheFocus)
{
    auto panel = makePanel(PanelKind::find);
    SearchRequest r;
    r.searchText = QStringLiteral("abc");
    panel->apply(r);
    panel->showWindow();
    QSignalSpy finds(panel.get(), &FindReplacePanelController::findRequested);
    QSignalSpy all(panel.get(), &FindReplacePanelController::searchAllRequested);
    QTest::keyClick(panel->searchField->lineEdit(), Qt::Key_Return);
    // One signal, not two: the line edit and the window's default button must not both act on the
    // same key.
    EXPECT_EQ(finds.count(), 1);
    EXPECT_EQ(panel->searchField->count(), 0) << "Return inserts no list item";
    panel->secondaryButton->setFocus();
    // The focused button would normally take the key itself and start a search for all matches;
    // the panel must send it to OK instead.
    QTest::keyClick(panel->secondaryButton, Qt::Key_Return);
    EXPECT_EQ(finds.count(), 2);
    EXPECT_EQ(all.count(), 0);
    // With nothing selected, OK does not advance; with a selection it does.
    EXPECT_FALSE(finds.at(0).at(1).toBool());
    select(1, 2);
    panel->primaryButton->click();
    // Index 2 is the click, after the two Return presses; argument 1 carries the advance flag and
    // argument 0 the request.
    EXPECT_TRUE(finds.at(2).at(1).toBool());
    EXPECT_EQ(finds.at(2).at(0).value<SearchRequest>(), r);
}

TEST_F(FindReplacePanelTest, EscapeHidesAndTheCloseButtonCloses)
{
    auto panel = makePanel(PanelKind::replace);
    panel->apply(sample());
    panel->showWindow();
    QSignalSpy closed(panel.get(), &FindReplacePanelController::closed);
    QTest::keyClick(panel->window(), Qt::Key_Escape);
    EXPECT_TRUE(panel->window()->isHidden());
    // Escape and Cancel hide the window without the closed signal, so the same panel can be shown
    // again; closing the window does emit it.
    EXPECT_EQ(closed.count(), 0);
    panel->showWindow();
    panel->cancelButton->click();
    EXPECT_TRUE(panel->window()->isHidden());
    EXPECT_EQ(closed.count(), 0);
    panel->showWindow();
    panel->window()->close();
    EXPECT_TRUE(panel->window()->isHidden());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(FindReplacePanelTest, ReplacePanelButtonsAskForReplacements)
{
    auto panel = makePanel(PanelKind::replace);
    panel->apply(sample());
    QSignalSpy one(panel.get(), &FindReplacePanelController::replaceRequested);
    QSignalSpy all(panel.get(), &FindReplacePanelController::replaceAllRequested);
    panel->primaryButton->click();
    panel->secondaryButton->click();
    ASSERT_EQ(one.count(), 1);
    ASSERT_EQ(all.count(), 1);
    EXPECT_EQ(all.at(0).at(0).value<SearchRequest>(), sample());
    // The document window deleted first takes the panel window with it.
    controller.reset();
    // The panel object outlives its window here, so window() has to turn null rather than keep a
    // dangling pointer. The test still owns the panel and destroys it afterwards.
    EXPECT_EQ(panel->window(), nullptr) << "the panel went with the document window";
}

TEST_F(FindReplacePanelTest, PlacedOverTheOwnerInsideTheScreen)
{
    auto panel = makePanel(PanelKind::find);
    QWidget* owner = controller->window();
    const QRect screen = owner->screen()->availableGeometry();
    owner->setGeometry(screen.x() + 10, screen.y() + 10, 800, 600);
    panel->positionRelativeToOwner();
    const QRect frame = owner->frameGeometry();
    const QSize size = panel->window()->frameGeometry().size();
    // Centred on the owner, then kept within the screen. With a screen 1,920 wide at x = 0 and no
    // frame borders, 10 + 400 - 270 = 140 lies below the limit 1,920 - 540 = 1,380 and stays. On a
    // screen narrower than the panel the limit becomes the left edge.
    const int expectedX = std::min(std::max(frame.x() + frame.width() / 2 - size.width() / 2, screen.x()),
                                   std::max(screen.x(), screen.x() + screen.width() - size.width()));
    EXPECT_EQ(panel->window()->frameGeometry().x(), expectedX);
    // Near the right edge the panel moves left to fit.
    owner->move(screen.x() + screen.width() - 100, screen.y());
    panel->positionRelativeToOwner();
    // Centring alone would put the panel past the right edge. The larger of the two widths lets a
    // panel wider than the screen pass if it starts at the left edge.
    EXPECT_LE(panel->window()->frameGeometry().x() + size.width(), screen.x() + std::max(screen.width(), size.width()));
    EXPECT_GE(panel->window()->frameGeometry().y(), screen.y());
}

} // namespace
