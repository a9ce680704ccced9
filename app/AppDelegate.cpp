/*
 * Starts the application, owns the shared menu actions and routes them to the current window.
 * Launching runs willFinishLaunching(), then openFiles() if there are paths, then
 * didFinishLaunching(), which builds the menus and may open an untitled document. A forward action
 * goes through dispatch(), which checks for modal dialogs and the menu rules before its relay
 * runs; the shell's own actions call their slots after the modal check alone. Focus, activation,
 * controller changes and Control key presses all lead to refreshMenus(), which recomputes the
 * enabled states from one snapshot.
 */
#include "app/AppDelegate.h"

#include "app/AboutWindow.h"
#include "app/AppIcon.h"
#include "app/ControllerLookup.h"
#include "app/DarkAppearance.h"
#include "app/MainMenu.h"
#include "app/MainMenuModel.h"
#include "app/MenuStateSnapshot.h"
#include "app/OpenRouter.h"
#include "app/QuitController.h"
#include "app/TextWidgetActions.h"
#include "app/WindowOrder.h"
#include "app/SearchRelays.h"
#include "app/WindowRelays.h"
#include "base/MainThread.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "interaction/Interaction.h"
#include "interaction/MenuBarFactory.h"
#include "window/HexWindowController.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include <system_error>

namespace {
AppDelegate* gInstance = nullptr;
} // namespace

AppDelegate::AppDelegate()
{
    assertMainThread();
    Q_ASSERT(!gInstance);
    gInstance = this;
    // The default way to end the process; setTerminateHandler() can replace it.
    terminate_ = [] { QCoreApplication::quit(); };
    // Untitled documents are byte documents, each with its editor window.
    HexDocument::registerDocumentType();
    HexWindowController::registerWindowControllerFactory();
    // The quit controller is constructed with a reference to the router, so the router has to
    // exist first.
    openRouter_ = std::make_unique<OpenRouter>(*this);
    quitController_ = std::make_unique<QuitController>(*this, *openRouter_);
}

AppDelegate::~AppDelegate()
{
    // The builder set in buildMenus() captures this and must not outlive the shell.
    MenuBarFactory::setBuilder({});
    // Releases the About window and the pending loads; nothing else runs here.
    delete aboutWindowController_.data();
    // Reverse order of construction: the quit controller was given a reference to the router.
    quitController_.reset();
    openRouter_.reset();
    // The application object may already be gone at this point, and qApp is null then.
    if (qApp)
        qApp->removeEventFilter(this);
    if (gInstance == this)
        gInstance = nullptr;
}

AppDelegate* AppDelegate::instance()
{
    return gInstance;
}

// ---- Lifecycle ----------------------------------------------------------------

void AppDelegate::willFinishLaunching()
{
    assertMainThread();
    DarkAppearance::apply();
    try {
        // A promise can only be moved; holding it in a shared_ptr keeps the lambda copyable and
        // the promise alive until the worker is done with it.
        auto tiles = std::make_shared<std::promise<std::vector<QImage>>>();
        iconTiles_ = tiles->get_future();
        iconThread_ = WorkerThread([tiles] {
            try {
                tiles->set_value(AppIcon::tiles());
            } catch (...) {
                // Hands a drawing failure to the get() in didFinishLaunching() instead of letting
                // it leave the thread's function.
                tiles->set_exception(std::current_exception());
            }
        });
    } catch (const std::system_error&) {
        // No thread could be started, so the icon is drawn here. Clearing the future makes valid()
        // false, and didFinishLaunching() then leaves this icon in place.
        iconTiles_ = {};
        QApplication::setWindowIcon(AppIcon::icon());
    }
}

void AppDelegate::openFiles(const QStringList& paths)
{
    assertMainThread();
    std::vector<std::filesystem::path> files;
    files.reserve(std::size_t(paths.size()));
    // encodeName() turns each path into the byte encoding used for file names before it becomes a
    // filesystem path.
    for (const QString& path : paths)
        files.emplace_back(QFile::encodeName(path).toStdString());
    openRouter_->openFiles(std::move(files));
}

void AppDelegate::didFinishLaunching(bool isDefaultLaunch)
{
    assertMainThread();
    // get() waits for the worker if it is still drawing and rethrows what it caught. The pixmaps
    // are made here because QPixmap belongs to the main thread.
    if (iconTiles_.valid())
        QApplication::setWindowIcon(AppIcon::iconOf(iconTiles_.get()));
    buildMenus();
    // Has to be set before the call below, which returns at once while launching is unfinished.
    didFinishLaunching_ = true;
    if (isDefaultLaunch || openRouter_->needsUntitledFallback())
        openUntitledDocumentIfNeeded();
}

void AppDelegate::openUntitledDocumentIfNeeded()
{
    assertMainThread();
    // An untitled document appears only when nothing else is open or on its way: a pending
    // request, a running load or any existing document prevents it.
    if (!didFinishLaunching_ || openRouter_->hasPendingExternalOpenRequests() || openRouter_->hasPendingLoads()
        || !DocumentController::shared().documents().empty())
        return;
    // The fallback is used up before the document is opened, so a failure in newDocument() does
    // not leave it set.
    openRouter_->clearUntitledFallback();
    newDocument();
}

bool AppDelegate::hasVisibleWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        // Menus, tooltips and the desktop widget are top-level widgets too, but are no windows to
        // the user. Dialogs do count.
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        if (window->isVisible() && !window->isMinimized())
            return true;
    }
    return false;
}

// Tries three steps in order: raise the frontmost usable window, activate the first loaded hex
// document, or open an untitled one. If every document is still loading, the last step does
// nothing either, because the document list is not empty.
bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    assertMainThread();
    if (hasVisibleWindows) {
        // What the desktop does itself elsewhere: bring the front window forward.
        for (QWidget* window : windowOrder_ ? windowOrder_->windows() : QList<QWidget*>{}) {
            if (window->isVisible() && !window->isMinimized()) {
                window->raise();
                window->activateWindow();
                break;
            }
        }
        return true;
    }
    // A copy: activation can run events that change the list.
    const std::vector<std::shared_ptr<Document>> documents = DocumentController::shared().documents();
    for (const std::shared_ptr<Document>& document : documents) {
        auto hex = std::dynamic_pointer_cast<HexDocument>(document);
        if (hex && !hex->isPendingInitialLoad()) {
            hex->activateOpenWindows();
            return true;
        }
    }
    openUntitledDocumentIfNeeded();
    return true;
}

// ---- Menu actions of the shell ------------------------------------------------

void AppDelegate::showPreferences()
{
    assertMainThread();
    AlertSpec note;
    note.messageText = QStringLiteral("Quorvane Pro Preferences");
    note.informativeText = QStringLiteral(
        "Dark metallic UI. Bytes per row and Insert/Overwrite mode are now saved per user and restored for new "
        "windows.");
    note.style = AlertSpec::Style::Informational;
    interaction().runAlert(QApplication::activeWindow(), note);
}

void AppDelegate::showAbout()
{
    assertMainThread();
    // An open About window is reused and only brought forward. The QPointer becomes null by itself
    // when the window is deleted.
    if (!aboutWindowController_) {
        auto* about = new AboutWindow(AboutWindow::configuredDonationPageURL());
        // Overrides the centred position set by the constructor. The stored frame came from
        // geometry(), so setGeometry() is its exact counterpart.
        if (aboutWindowFrame_)
            about->setGeometry(*aboutWindowFrame_);
        connect(about, &AboutWindow::aboutToClose, this, &AppDelegate::aboutWindowWillClose);
        aboutWindowController_ = about;
    }
    aboutWindowController_->show();
    aboutWindowController_->raise();
    aboutWindowController_->activateWindow();
}

void AppDelegate::aboutWindowWillClose(const QRect& frame)
{
    assertMainThread();
    // Only the window currently tracked may store its frame and clear the pointer.
    if (sender() != aboutWindowController_.data())
        return;
    aboutWindowFrame_ = frame;
    // Forgetting the window now, before it is deleted, lets the next showAbout() create a new one
    // instead of showing one that is closing.
    aboutWindowController_->disconnect(this);
    aboutWindowController_ = nullptr;
}

void AppDelegate::requestQuit()
{
    assertMainThread();
    quitController_->requestQuit();
}

void AppDelegate::lastWindowClosed()
{
    assertMainThread();
    // The application stays only while a file is still being read for a window.
    quitController_->scheduleLastWindowCheck();
}

void AppDelegate::newDocument()
{
    assertMainThread();
    // Both failures end in a message, so the menus are refreshed whether or not a document was
    // opened.
    try {
        DocumentController::shared().openUntitledDocumentAndDisplay(true);
    } catch (const QuorvaneError& error) {
        interaction().showMessage(nullptr, QStringLiteral("New"), error.description());
    } catch (const std::bad_alloc&) {
        interaction().showMessage(nullptr, QStringLiteral("New"), QuorvaneError::outOfMemory().description());
    }
    refreshMenus();
}

void AppDelegate::performClose()
{
    assertMainThread();
    if (QWidget* window = QApplication::activeWindow())
        window->close();
}

// ---- Relays -------------------------------------------------------------------

HexWindowController* AppDelegate::currentHexWindowController() const
{
    // The window order exists only after buildMenus(); until then the lookup gets an empty list.
    return ControllerLookup::current(windowOrder_ ? windowOrder_->windows() : QList<QWidget*>{});
}

HexWindowController* AppDelegate::hexWindowController(const QWidget* window)
{
    return ControllerLookup::controllerForWindow(window);
}

QWidget* AppDelegate::focusedTextWidget()
{
    return TextWidgetActions::focusedTextWidget();
}

bool AppDelegate::sendTextAction(std::string_view action)
{
    assertMainThread();
    QWidget* widget = focusedTextWidget();
    if (!widget)
        return false;
    TextWidgetActions::perform(widget, action);
    return true;
}

void AppDelegate::dispatch(std::string_view action)
{
    assertMainThread();
    // A command must never act behind a modal dialog, also not through another
    // window's menu bar.
    if (isModalSessionRunning())
        return;
    // The enabled state may be stale: ask the rules again on the state of now.
    if (!isActionAvailable(action))
        return;
    // The result is not needed: isActionAvailable() has already turned away forward actions
    // without a relay. The refresh follows because the command may have changed the state the
    // rules read.
    relays_.run(action);
    refreshMenus();
}

// ---- Menus --------------------------------------------------------------------

void AppDelegate::buildMenus()
{
    // A second call would connect every action twice.
    if (mainMenu_)
        return;
    mainMenu_ = new MainMenu(this);
    windowOrder_ = new WindowOrder(this);
    attachForwardTargets();
    // Relays must be registered before the first refreshMenus(), which disables forward actions
    // that have none.
    registerRelays();
    connect(mainMenu_, &MainMenu::menuAboutToShow, this, &AppDelegate::refreshMenus);
    connect(qApp, &QApplication::focusChanged, this, &AppDelegate::refreshMenus);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &AppDelegate::lastWindowClosed);
    // The filter uses windowOrder_ without a null check, so it is installed only after that object
    // exists.
    qApp->installEventFilter(this);
    MenuBarFactory::setBuilder([this](QMainWindow* window) { return mainMenu_->buildMenuBar(window); });
    refreshMenus();
}

void AppDelegate::attachForwardTargets()
{
    for (QAction* action : mainMenu_->actions()) {
        const QString name = action->objectName();
        if (name.startsWith(QLatin1String("forward"))) {
            // dispatch() takes a view, so the lambda keeps its own string for the view to point
            // to.
            const std::string key = name.toStdString();
            connect(action, &QAction::triggered, this, [this, key] { dispatch(key); });
        }
    }
    // These actions have no relay. Each name must match the object name of a menu action.
    const std::pair<const char*, void (AppDelegate::*)()> shellActions[] = {
        {"showAbout", &AppDelegate::showAbout},
        {"showPreferences", &AppDelegate::showPreferences},
        {"requestQuit", &AppDelegate::requestQuit},
        {"newDocument", &AppDelegate::newDocument},
        {"performClose", &AppDelegate::performClose},
    };
    for (const auto& [name, slot] : shellActions) {
        // The member pointer is copied into the lambda, since the array is gone when this function
        // returns.
        connect(menuAction(name), &QAction::triggered, this, [this, slot = slot] {
            if (!isModalSessionRunning())
                (this->*slot)();
        });
    }
}

bool AppDelegate::isModalSessionRunning()
{
    // A window-modal dialog of one window still lets another window's menu
    // bar fire; our own alerts may run without a Qt modal widget.
    return QApplication::activeModalWidget() || interaction().openModalCount() > 0;
}

void AppDelegate::registerRelays()
{
    registerWindowRelays(relays_, *this);
    registerSearchRelays(relays_, *this);
    relays_.add("forwardOpenDocument", [this] { openRouter_->forwardOpenDocument(); });
}

QAction* AppDelegate::menuAction(std::string_view name) const
{
    // Null before buildMenus() has run.
    return mainMenu_ ? mainMenu_->action(name) : nullptr;
}

QMenuBar* AppDelegate::installMenuBar(QMainWindow* window)
{
    assertMainThread();
    return MenuBarFactory::installMenuBar(window);
}

MenuState AppDelegate::menuState() const
{
    return MenuStateSnapshot::take(currentHexWindowController(), focusedTextWidget());
}

// Answers for one action with a fresh snapshot. refreshMenus() applies the same rules to all
// actions, so a change to one has to be made in the other as well.
bool AppDelegate::isActionAvailable(std::string_view action) const
{
    if (action == "newDocument")
        return true;
    if (action == "performClose")
        return QApplication::activeWindow() != nullptr;
    if (MainMenuModel::isForwardAction(action) && !relays_.has(action))
        return false;
    return menuItemEnabled(action, menuState());
}

void AppDelegate::refreshMenus()
{
    assertMainThread();
    // Changing an action can cause signals that lead back here; the flag makes such nested calls
    // return at once.
    if (!mainMenu_ || refreshing_)
        return;
    refreshing_ = true;
    // Only the current controller's state matters to the menus; follow its changes.
    if (HexWindowController* controller = currentHexWindowController())
        connect(controller, &HexWindowController::stateChanged, this, &AppDelegate::refreshMenus,
            Qt::UniqueConnection);
    // One snapshot serves the whole loop, so all actions are judged by the same state.
    const MenuState state = menuState();
    const bool hasActiveWindow = QApplication::activeWindow() != nullptr;
    for (QAction* action : mainMenu_->actions()) {
        const std::string name = action->objectName().toStdString();
        bool enabled = true;
        if (name == "performClose")
            enabled = hasActiveWindow;
        else if (name != "newDocument")
            enabled = (!MainMenuModel::isForwardAction(name) || relays_.has(name)) && menuItemEnabled(name, state);
        // Only real changes are written, which spares the menus needless change signals.
        if (action->isEnabled() != enabled)
            action->setEnabled(enabled);
    }
    refreshing_ = false;
}

// Installed on the application, this sees the events of its objects before they do. It observes
// only: the base class returns false, so each event continues to its receiver.
bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Qt matches shortcuts after this event: refreshing here decides the
        // very key press, as validation before a key equivalent would.
        if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)
            refreshMenus();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // Qt also sends activation events to the child widgets of a window; only the window itself
        // counts here. The order is updated before the refresh, because finding the current
        // controller reads it.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            // The window order's own filter may run after this one.
            if (event->type() == QEvent::WindowActivate)
                windowOrder_->noteActivated(static_cast<QWidget*>(watched));
            refreshMenus();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
