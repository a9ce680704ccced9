#include "app/AppDelegate.h"

#include "app/MainMenu.h"
#include "app/WindowOrder.h"
#include "document/DocumentController.h"
#include "document/DocumentWindowController.h"
#include "document/HexDocument.h"
#include "interaction/MenuBarFactory.h"
#include "interaction/RecordingInteraction.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A document window without the real editor: enough for the shell's lifecycle.
class FakeWindowController : public DocumentWindowController {
public:
    FakeWindowController()
        : window(new QMainWindow)
    {
        MenuBarFactory::installMenuBar(window);
        window->setCentralWidget(new QLineEdit);
    }
    ~FakeWindowController() override { delete window.data(); }
    bool hasWindow() const override { return window; }
    void showWindow() override
    {
        window->show();
        window->raise();
        window->activateWindow();
        ++shows;
    }
    void setWindowTitleAndFilePath(const QString& title, const QString&) override { window->setWindowTitle(title); }
    void setWindowEdited(bool edited) override { window->setWindowModified(edited); }
    void closeWindow() override { window->close(); }
    bool confirmSavingOverChangedFile() override { return true; }

    QPointer<QMainWindow> window;
    int shows = 0;
};

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HexDocument::setWindowControllerFactory(
            [](const std::shared_ptr<HexDocument>&) { return std::make_unique<FakeWindowController>(); });
        shell.setTerminateHandler([this] { ++terminations; });
    }
    void TearDown() override
    {
        const auto documents = DocumentController::shared().documents();
        for (const auto& document : documents)
            document->close();
        HexDocument::setWindowControllerFactory({});
    }

    static FakeWindowController* fakeController(const std::shared_ptr<Document>& document)
    {
        return static_cast<FakeWindowController*>(document->windowControllers().front().get());
    }

    RecordingInteraction recorder;
    AppDelegate shell;
    int terminations = 0;
};

TEST_F(AppDelegateTest, PlainLaunchOpensOneUntitledWindowWithTheMenuBar)
{
    shell.willFinishLaunching();
    const auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Window), QColor(0x35, 0x35, 0x35));

    shell.didFinishLaunching(true);
    EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 7);
    const auto& documents = DocumentController::shared().documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front()->displayName(), QStringLiteral("Untitled"));
    FakeWindowController* controller = fakeController(documents.front());
    EXPECT_EQ(controller->shows, 1);
    EXPECT_TRUE(controller->window->isVisible());

    QMenuBar* bar = controller->window->menuBar();
    QStringList titles;
    int items = 0, separators = 0;
    for (QAction* menuAction : bar->actions()) {
        titles << menuAction->text();
        for (QAction* item : menuAction->menu()->actions())
            (item->isSeparator() ? separators : items)++;
    }
    EXPECT_EQ(titles, (QStringList{"Quorvane Pro", "File", "Edit", "Search", "View", "Tools", "Bookmarks", "Presets"}));
    EXPECT_EQ(items, 96);
    EXPECT_EQ(separators, 16);

    // Launching again opens nothing more: a document is open.
    shell.applicationShouldHandleReopen(false);
    EXPECT_EQ(DocumentController::shared().documents().size(), 1u);
}

// The first file's window is built while the file is read, before the menus exist.
TEST_F(AppDelegateTest, AWindowBuiltBeforeTheMenusGetsTheMenuBarWithThem)
{
    FakeWindowController early;
    EXPECT_EQ(early.window->menuWidget(), nullptr);
    shell.didFinishLaunching(false);
    ASSERT_NE(early.window->menuWidget(), nullptr);
    EXPECT_EQ(early.window->menuBar()->actions().size(), 8);
}

TEST_F(AppDelegateTest, LaunchThatIsNotPlainOpensNothingWithoutTheFallback)
{
    shell.didFinishLaunching(false);
    EXPECT_TRUE(DocumentController::shared().documents().empty());
}

TEST_F(AppDelegateTest, SharedActionsSurviveAClosedWindow)
{
    shell.didFinishLaunching(true);
    shell.newDocument();
    const auto documents = DocumentController::shared().documents();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[1]->displayName(), QStringLiteral("Untitled 2"));

    QMainWindow* second = fakeController(documents[1])->window;
    QAction* save = shell.menuAction("forwardSaveDocument");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(save->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_EQ(shell.menuAction("forwardRedo")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(shell.menuAction("forwardDeleteSelection")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    EXPECT_EQ(save->parent(), shell.mainMenu());

    documents[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QAction*> menus = second->menuBar()->actions();
    ASSERT_EQ(menus.size(), 8);
    bool found = false;
    for (QAction* menu : menus)
        found = found || menu->menu()->actions().contains(save);
    EXPECT_TRUE(found);
}

TEST_F(AppDelegateTest, ReopenActivatesTheFirstLoadedDocumentOrOpensAnUntitledOne)
{
    shell.didFinishLaunching(false);
    EXPECT_TRUE(shell.applicationShouldHandleReopen(false));
    ASSERT_EQ(DocumentController::shared().documents().size(), 1u);

    auto first = DocumentController::shared().documents().front();
    FakeWindowController* controller = fakeController(first);
    controller->window->hide();
    EXPECT_FALSE(AppDelegate::hasVisibleWindows());
    EXPECT_TRUE(shell.applicationShouldHandleReopen(AppDelegate::hasVisibleWindows()));
    EXPECT_TRUE(controller->window->isVisible());
    EXPECT_EQ(controller->shows, 2);
    EXPECT_EQ(DocumentController::shared().documents().size(), 1u);

    // A document still loading is skipped and keeps the untitled one from opening.
    controller->window->hide();
    std::static_pointer_cast<HexDocument>(first)->setPendingInitialLoad(true);
    shell.applicationShouldHandleReopen(false);
    EXPECT_FALSE(controller->window->isVisible());
    EXPECT_EQ(DocumentController::shared().documents().size(), 1u);
}

TEST_F(AppDelegateTest, PreferencesShowsTheNoteWithoutAWindow)
{
    shell.didFinishLaunching(false);
    shell.menuAction("showPreferences")->trigger();
    ASSERT_EQ(recorder.alerts.size(), 1);
    EXPECT_EQ(recorder.alerts[0].messageText, QStringLiteral("Quorvane Pro Preferences"));
    EXPECT_EQ(recorder.alerts[0].informativeText,
        QStringLiteral("Dark metallic UI. Bytes per row and Insert/Overwrite mode are now saved per user and restored "
                       "for new windows."));
    EXPECT_EQ(recorder.alerts[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(DocumentController::shared().documents().empty());
}

TEST_F(AppDelegateTest, AboutIsOneWindowThatReopensWhereItWasLeft)
{
    shell.didFinishLaunching(false);
    shell.showAbout();
    QPointer<AboutWindow> about = shell.aboutWindow();
    ASSERT_TRUE(about);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.data()));
    shell.menuAction("showAbout")->trigger();
    EXPECT_EQ(shell.aboutWindow(), about.data());
    EXPECT_EQ(QApplication::topLevelWidgets().count(about.data()), 1);

    const QRect moved(QPoint(137, 91), about->size());
    about->setGeometry(moved);
    QTest::keyClick(about.data(), Qt::Key_Return);
    EXPECT_EQ(shell.aboutWindow(), nullptr);
    ASSERT_TRUE(shell.aboutWindowFrame());
    EXPECT_EQ(*shell.aboutWindowFrame(), moved);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());

    shell.showAbout();
    ASSERT_TRUE(shell.aboutWindow());
    EXPECT_EQ(shell.aboutWindow()->geometry(), moved);
}

TEST_F(AppDelegateTest, NewAndCloseFollowTheirOwnRules)
{
    shell.didFinishLaunching(true);
    QMainWindow* window = fakeController(DocumentController::shared().documents().front())->window;
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    shell.refreshMenus();
    EXPECT_TRUE(shell.menuAction("newDocument")->isEnabled());
    EXPECT_TRUE(shell.menuAction("performClose")->isEnabled());
    EXPECT_TRUE(shell.menuAction("showAbout")->isEnabled());
    // A forward item without its relay stays disabled.
    EXPECT_FALSE(shell.menuAction("forwardChecksumRange")->isEnabled());

    shell.menuAction("performClose")->trigger();
    EXPECT_FALSE(window->isVisible());
}

// While a modal dialog runs, no menu action reaches a relay, not even through
// the menu bar of another window.
TEST_F(AppDelegateTest, DispatcherIgnoresActionsBehindAModalDialog)
{
    shell.didFinishLaunching(true);
    int runs = 0;
    shell.relays().add("forwardAddBookmark", [&] { ++runs; });
    shell.relays().add("forwardOpenDocument", [&] { ++runs; });
    shell.dispatch("forwardOpenDocument");
    EXPECT_EQ(runs, 1);

    QDialog dialog;
    dialog.setModal(true);
    const std::size_t documents = DocumentController::shared().documents().size();
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(AppDelegate::isModalSessionRunning());
        shell.dispatch("forwardOpenDocument");
        shell.menuAction("newDocument")->trigger();
        shell.menuAction("showPreferences")->trigger();
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(DocumentController::shared().documents().size(), documents);
    EXPECT_TRUE(recorder.alerts.isEmpty());
    EXPECT_FALSE(AppDelegate::isModalSessionRunning());
}

// The same holds while one of the editor's own alerts, prompts or file dialogs
// is open: the test double counts them as a real one does.
TEST_F(AppDelegateTest, NoMenuActionRunsWhileAnAlertPromptOrFileDialogIsOpen)
{
    shell.didFinishLaunching(true);
    int runs = 0;
    shell.relays().add("forwardOpenDocument", [&] { ++runs; });
    const std::size_t documents = DocumentController::shared().documents().size();
    int checks = 0;
    const auto tryEveryRoute = [&] {
        ++checks;
        EXPECT_EQ(interaction().openModalCount(), 1);
        EXPECT_TRUE(AppDelegate::isModalSessionRunning());
        shell.dispatch("forwardOpenDocument");
        shell.menuAction("newDocument")->trigger();
    };
    recorder.onAlert = [&](const AlertSpec&) { tryEveryRoute(); };
    recorder.onForm = [&](const FormSpec&) { tryEveryRoute(); };
    interaction().showMessage(nullptr, "Title", "Message");
    interaction().runForm(nullptr, FormSpec{});
    recorder.onAlert = nullptr;
    recorder.onForm = nullptr;
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(DocumentController::shared().documents().size(), documents);
    EXPECT_EQ(interaction().openModalCount(), 0);
    EXPECT_FALSE(AppDelegate::isModalSessionRunning());
    shell.dispatch("forwardOpenDocument");
    EXPECT_EQ(runs, 1);
}

TEST_F(AppDelegateTest, QuitEndsTheProcessOnlyWhenNoDocumentIsLeft)
{
    shell.didFinishLaunching(true);
    QMainWindow* window = fakeController(DocumentController::shared().documents().front())->window;
    window->close();
    // The document is still open (its window only hid), so the quit path waits.
    EXPECT_EQ(terminations, 0);
    DocumentController::shared().documents().front()->close();
    shell.requestQuit();
    EXPECT_EQ(terminations, 1);
}

} // namespace
