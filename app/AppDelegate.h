#pragma once

#include "app/AboutWindow.h"
#include "app/ActionRelay.h"
#include "app/MenuValidation.h"
#include "base/QuorvaneError.h"
#include "base/WorkerThread.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class HexDocument;
class HexWindowController;
class MainMenu;
class OpenRouter;
class QuitController;
class QAction;
class QMainWindow;
class QMenuBar;
class QWidget;
class WindowOrder;

// The application shell: start-up, the shared menu actions and their relays to
// the current window, menu validation, Preferences and About. Exactly one
// exists, a local of main() that outlives every window. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The one shell, or nullptr outside its lifetime.
    static AppDelegate* instance();

    // ---- Lifecycle ------------------------------------------------------------

    // The dark look; before the first widget exists. Starts drawing the
    // application icon, which didFinishLaunching sets.
    void willFinishLaunching();
    // The files named on the command line, handed over before launching finishes.
    void openFiles(const QStringList& paths);
    // Builds the menu actions, then opens the untitled document a plain launch gets.
    void didFinishLaunching(bool isDefaultLaunch);
    bool hasFinishedLaunching() const { return didFinishLaunching_; }
    // A second launch without files: answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Whether one of our top-level windows is shown and not minimised.
    static bool hasVisibleWindows();

    // ---- Menu actions of the shell ---------------------------------------------

    void showPreferences();
    void showAbout();
    void requestQuit();
    void newDocument();
    void performClose();

    // ---- Relays ---------------------------------------------------------------

    // The slot of every forward action: ignored while a modal dialog is open or
    // when the rules say disabled at this moment; else the relay runs.
    void dispatch(std::string_view action);
    ActionRelay& relays() { return relays_; }

    // Whether a modal dialog or alert is open: menu actions are ignored then.
    static bool isModalSessionRunning();

    // The controller the menu acts on: active window, our window order, then the
    // first visible window of the open documents.
    HexWindowController* currentHexWindowController() const;
    // The controller a window belongs to (panels, report windows and dialogs
    // map to the controller of their document window).
    static HexWindowController* hexWindowController(const QWidget* window);
    // The focused text widget when the seven editing commands belong to it.
    static QWidget* focusedTextWidget();
    // Runs an editing command on the focused text widget; false when none has focus.
    bool sendTextAction(std::string_view action);

    // ---- Menus ----------------------------------------------------------------

    MainMenu* mainMenu() const { return mainMenu_; }
    QAction* menuAction(std::string_view name) const;
    // Gives a document window its own menu bar of the shared actions.
    QMenuBar* installMenuBar(QMainWindow* window);
    // The snapshot the menu rules read, taken now.
    MenuState menuState() const;
    // Whether the item is enabled right now: its relay exists and the rules agree.
    bool isActionAvailable(std::string_view action) const;
    // Sets every action's enabled state from a fresh snapshot.
    void refreshMenus();

    WindowOrder* windowOrder() const { return windowOrder_; }
    AboutWindow* aboutWindow() const { return aboutWindowController_.data(); }
    const std::optional<QRect>& aboutWindowFrame() const { return aboutWindowFrame_; }

    // Opening files into windows, open requests, and the quit path.
    OpenRouter& openRouter() const { return *openRouter_; }
    QuitController& quitController() const { return *quitController_; }

    // What ends the process once the quit path agrees (tests replace it).
    void setTerminateHandler(std::function<void()> handler) { terminate_ = std::move(handler); }
    void terminateApplication()
    {
        if (terminate_)
            terminate_();
    }
    // The untitled document of a launch whose open requests all failed or that opened nothing,
    // once launching finished and no request or load is pending.
    void openUntitledDocumentIfNeeded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void attachForwardTargets();
    void registerRelays();
    void aboutWindowWillClose(const QRect& frame);
    void lastWindowClosed();

    QPointer<AboutWindow> aboutWindowController_;
    std::optional<QRect> aboutWindowFrame_;
    bool didFinishLaunching_ = false;
    // The icon is drawn on a thread of its own while the first window is built.
    std::future<std::vector<QImage>> iconTiles_;
    WorkerThread iconThread_;

    MainMenu* mainMenu_ = nullptr;
    WindowOrder* windowOrder_ = nullptr;
    ActionRelay relays_;
    std::function<void()> terminate_;
    bool refreshing_ = false;
    std::unique_ptr<OpenRouter> openRouter_;
    std::unique_ptr<QuitController> quitController_;
};
