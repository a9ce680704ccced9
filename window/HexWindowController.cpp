/*
 * Joins one document to its window: it builds the widgets and command objects, and passes menu and
 * toolbar commands on to those objects through a shared WindowContext. Edits in the view come back
 * as delegate calls and go to the edit route, while selection changes refresh the status line. The
 * controller itself handles the first placement, the busy state and the closing. A user's close is
 * first approved by the document flows, then windowWillClose() detaches everything, and a queued
 * call closes the document, which destroys the controller. Listeners learn of changes through
 * stateChanged.
 */
#include "window/HexWindowController.h"

#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "editor_view/HexFileDropView.h"
#include "interaction/Interaction.h"
#include "interaction/MenuBarFactory.h"
#include "window/AnalysisCommands.h"
#include "window/BackupCommands.h"
#include "window/BookmarkCommands.h"
#include "window/ClipboardCommands.h"
#include "window/DocumentFlowCommands.h"
#include "window/EditRoute.h"
#include "window/EditingCommands.h"
#include "window/ExportCommands.h"
#include "window/FirmwareCommands.h"
#include "window/NavigationCommands.h"
#include "window/PatchCommands.h"
#include "window/ReplaceCommands.h"
#include "window/ReportWindows.h"
#include "window/SearchCommands.h"
#include "window/SearchPanels.h"
#include "window/StatusText.h"
#include "window/ToolCommands.h"
#include "window/WindowCascade.h"
#include "window/WindowDefaults.h"
#include "window/WindowWidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyle>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The live controllers, for mapping a top-level window to its controller.
std::vector<HexWindowController*>& liveControllers()
{
    // Created on first use. The entries are plain pointers, so each controller must add itself
    // once and remove itself in its destructor.
    static std::vector<HexWindowController*> controllers;
    return controllers;
}

// These two sizes describe the content area, without menu bar or frame; setupUI() and showWindow()
// add the difference.
constexpr QSize defaultContentSize{1120, 760};
constexpr QSize minimumContentSize{740, 460};
constexpr QPoint defaultOrigin{100, 100};

const QColor contentBackground = QColor::fromRgbF(0.045, 0.045, 0.045);
const QColor toolbarBackground = QColor::fromRgbF(0.11, 0.11, 0.115);
const QColor secondaryLabelColor = QColor::fromRgbF(0.6, 0.6, 0.63);

} // namespace

// ---- Construction -------------------------------------------------------------

HexWindowController::HexWindowController(std::shared_ptr<HexDocument> document)
    : document_(std::move(document))
    , editor_(new HexEditorView)
    , status_(new ElidedLabel(QStringLiteral("Ready"), Qt::ElideMiddle))
    , inspector_(new ElidedLabel(QString(), Qt::ElideRight))
{
    // The editor and both labels were created without a parent. setupUI() puts them into the
    // content widget, which owns them from then on.
    assertMainThread();
    // The context comes first because every command object below is constructed with a reference
    // to it.
    context_ = std::make_unique<WindowContext>(*this);
    tools_ = std::make_unique<ToolCommands>(*context_);
    analysis_ = std::make_unique<AnalysisCommands>(*context_);
    exports_ = std::make_unique<ExportCommands>(*context_);
    search_ = std::make_unique<SearchCommands>(*context_);
    // The callback sends a find started by the replace commands through performFind(), and so to
    // the same SearchCommands object as any other find. It captures this, so replace_ must not
    // outlive the controller.
    replace_ = std::make_unique<ReplaceCommands>(
        *context_, [this](const SearchRequest& request, bool advance) { performFind(request, advance); });
    // The panels hold on to both the search and the replace commands, so they are made after the
    // two and released before them in the destructor.
    panels_ = std::make_unique<SearchPanels>(*context_, *search_, *replace_);
    firmware_ = std::make_unique<FirmwareCommands>(*context_);
    patches_ = std::make_unique<PatchCommands>(*context_);
    bookmarks_ = std::make_unique<BookmarkCommands>(*context_);
    backups_ = std::make_unique<BackupCommands>(*context_);
    editing_ = std::make_unique<EditingCommands>(*context_);
    clipboard_ = std::make_unique<ClipboardCommands>(*context_);
    navigation_ = std::make_unique<NavigationCommands>(*context_);
    flows_ = std::make_unique<DocumentFlowCommands>(*context_);
    auto* window = new HexDocumentWindow;
    window_ = window;
    window->setObjectName(QStringLiteral("hexDocumentWindow"));
    window->setWindowTitle(document_->windowTitle());

    UndoManager& undo = document_->undoManager();
    // The cap is worked out from the largest size a document may have, not from this document's
    // present size, so it need not be recomputed when the buffer grows.
    undo.setLevelsOfUndo(
        UndoRecords::cappedUndoLevels(undo.levelsOfUndo(), QuorvaneResourceLimits::maximumDocumentByteCount()));

    auto* drop = new HexFileDropView;
    drop->setObjectName(QStringLiteral("hexFileDropView"));
    // The window's minimum follows the central widget's.
    drop->setMinimumSize(minimumContentSize);
    // The main window takes ownership of the central widget, so the controller only observes it.
    window->setCentralWidget(drop);
    // The window's own menu bar of the shared actions, before the window is sized.
    MenuBarFactory::installMenuBar(window);
    dropView_ = drop;
    // The handlers belong to widgets, which can outlive the controller when their deletion is
    // deferred. They hold a guarded pointer and do nothing once it is null.
    QPointer<HexWindowController> self(this);
    drop->setFileDropHandler([self](const std::filesystem::path& path) {
        if (self)
            self->openDroppedFile(path);
    });
    window->closeHandler = [self](QCloseEvent* event) {
        if (self)
            self->windowCloseRequested(event);
    };
    // An undo or redo can change what is available in the menus, so the undo manager's signal is
    // passed on as stateChanged.
    connect(&undo, &UndoManager::changed, this, &HexWindowController::stateChanged);

    // Needs window_ and dropView_ to be set already, since it returns without building anything
    // when either is missing.
    setupUI();
    // Each window starts at the default origin; presenting it moves it clear of
    // the other document windows (cascadedOrigin).
    window->move(defaultOrigin);
    // Registered last, when the window and the context exist, because controllerOwning() uses both
    // for each entry.
    liveControllers().push_back(this);
}

// Detaches in stages: out of the registry, undo handlers, editor callbacks, command objects, then
// the window. The widgets go last, since the command objects may refer to them through the context
// until they are released.
HexWindowController::~HexWindowController()
{
    // Leaving the registry first keeps controllerOwning() from returning a controller that is half
    // destroyed.
    std::erase(liveControllers(), this);
    // No undo handler may outlive the controller it restores into.
    document_->undoManager().removeAllActions(this);
    // When the window is deleted later, the editor inside it lives on for a while; without this it
    // would keep calling a delegate that no longer exists.
    editor_->setDelegate(nullptr);
    editor_->setFileDropHandler({});
    if (dropView_)
        dropView_->setFileDropHandler({});
    flows_.reset();
    // The panels refer to replace_ and search_, and replace_ calls into search_ through its
    // callback, so the three are released in the order panels, replace, search.
    panels_.reset();
    replace_.reset();
    exports_.reset();
    analysis_.reset();
    search_.reset();
    navigation_.reset();
    clipboard_.reset();
    editing_.reset();
    backups_.reset();
    bookmarks_.reset();
    tools_.reset();
    firmware_.reset();
    patches_.reset();
    if (window_) {
        // Cleared so that a close event during the teardown no longer reaches the controller.
        window_->closeHandler = nullptr;
        // Never delete a widget inside its own close event.
        if (window_->isHandlingClose()) {
            // Hidden at once, so the user sees the window go although its deletion waits for the
            // event loop.
            window_->hide();
            window_->deleteLater();
        } else {
            delete window_.data();
        }
    }
}

// Lets the document create its window through the DocumentWindowController interface alone. The
// new controller is handed over as a unique_ptr, so the receiver owns it.
void HexWindowController::registerWindowControllerFactory()
{
    HexDocument::setWindowControllerFactory(
        [](const std::shared_ptr<HexDocument>& document) -> std::unique_ptr<DocumentWindowController> {
            return std::make_unique<HexWindowController>(document);
        });
}

// Matches a document window itself, or one of its report windows by asking ReportWindows. Null
// must be refused up front: a controller whose window is gone holds a null window_ and would
// otherwise match it.
HexWindowController* HexWindowController::controllerOwning(const QWidget* window)
{
    if (!window)
        return nullptr;
    for (HexWindowController* controller : liveControllers()) {
        if (controller->window_ == window)
            return controller;
        if (controller->context_->reports().owns(window))
            return controller;
    }
    return nullptr;
}

HexDocumentWindow* HexWindowController::window() const
{
    return window_.data();
}

HexFileDropView* HexWindowController::dropView() const
{
    return dropView_.data();
}

// Dereferences the document's storage without a test, so the document must have one for as long as
// the controller is in use.
HexStorage& HexWindowController::storage() const
{
    return *document_->storage();
}

ByteView HexWindowController::storageSnapshot() const
{
    return storage().snapshot();
}

// ---- Window set-up ------------------------------------------------------------

void HexWindowController::setupUI()
{
    if (!window_ || !dropView_)
        return;
    QWidget* content = dropView_;
    // Qt paints the palette's Window colour behind a child widget only when automatic background
    // filling is on.
    content->setAutoFillBackground(true);
    QPalette contentPalette = content->palette();
    contentPalette.setColor(QPalette::Window, contentBackground);
    content->setPalette(contentPalette);

    editor_->setObjectName(QStringLiteral("hexEditorView"));
    editor_->setParent(content);
    // The editor gets the document's own storage object, so the view and the commands work on the
    // same bytes.
    editor_->setStorage(document_->storage());
    editor_->setDelegate(this);
    editor_->setMaximumByteCount(QuorvaneResourceLimits::maximumDocumentByteCount());
    QPointer<HexWindowController> self(this);
    editor_->setFileDropHandler([self](const std::filesystem::path& path) {
        if (self)
            self->openDroppedFile(path);
    });

    QSettings defaults(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"));
    bool readable = false;
    const qlonglong storedBytesPerRow = defaults.value(WindowDefaults::bytesPerRowKey).toLongLong(&readable);
    // Only the three supported widths are accepted. A stored 12 can be read as a number but is
    // refused, and a missing or unreadable value leaves readable false; in both cases the editor
    // keeps its own default.
    if (readable && (storedBytesPerRow == 8 || storedBytesPerRow == 16 || storedBytesPerRow == 32))
        editor_->setBytesPerRow(storedBytesPerRow);
    const bool storedInsertMode = defaults.value(WindowDefaults::insertModeKey, false).toBool();
    // The mode is set, and the view redrawn, only when the stored value differs from the one the
    // editor starts with.
    if (storedInsertMode != editor_->insertMode()) {
        editor_->setInsertMode(storedInsertMode);
        editor_->redrawVisibleArea();
    }

    // The view is its own scroll area.
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setFrameShape(QFrame::NoFrame);

    // Built before the layout, which takes it as an argument. Building it may also raise the
    // minimum width of the content.
    QWidget* toolbar = makeToolbar(content);

    const QFont labelFont = fixedPitchFont(11);
    // Both labels get the same font and dimmed text colour; setParent() also hands their ownership
    // to the content widget.
    for (ElidedLabel* label : {status_, inspector_}) {
        label->setParent(content);
        label->setFont(labelFont);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondaryLabelColor);
        label->setPalette(palette);
    }
    status_->setObjectName(QStringLiteral("statusLabel"));
    inspector_->setObjectName(QStringLiteral("inspectorLabel"));

    // The pointer is not kept: the content widget owns the layout, and content->layout() below
    // reaches it.
    new WindowContentLayout(toolbar, editor_, status_, inspector_, content);

    // The default content size, whatever the menu bar takes.
    window_->resize(defaultContentSize);
    // The first pass shows how much of the window the content does not get. With a menu bar 24
    // high, a window of 1120 x 760 leaves the content 1120 x 736; the difference of 0 x 24 is
    // added, and the second resize makes the window 1120 x 784. The layouts are activated by hand
    // because otherwise they would settle only later and the sizes read here would be stale.
    window_->layout()->activate();
    window_->resize(defaultContentSize + (window_->size() - content->size()));
    window_->layout()->activate();
    content->layout()->activate();

    // Replaces the initial "Ready" with the real status line.
    updateStatus();
}

QWidget* HexWindowController::makeToolbar(QWidget* parent)
{
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("toolbar"));
    strip->setFixedHeight(WindowContentLayout::toolbarHeight);
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, toolbarBackground);
    strip->setPalette(palette);

    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    // The title is the visible text, the action becomes the button's object name, and the slot is
    // called on a click. Slots must be void members without parameters to fit the table.
    struct Button {
        const char* title;
        const char* action;
        void (HexWindowController::*slot)();
    };
    static constexpr Button buttons[] = {
        {"Find", "find", &HexWindowController::find},
        {"Replace", "replace", &HexWindowController::replace},
        {"Go To", "goToOffset", &HexWindowController::goToOffset},
        {"Range", "selectRange", &HexWindowController::selectRange},
        {"Insert", "insertBytes", &HexWindowController::insertBytes},
        {"Fill", "fillSelection", &HexWindowController::fillSelection},
        {"Compare", "compareWithFile", &HexWindowController::compareWithFile},
        {"Strings", "exportASCIIStrings", &HexWindowController::exportASCIIStrings},
        {"Bookmark", "addBookmark", &HexWindowController::addBookmark},
        {"Checksums", "showChecksums", &HexWindowController::showChecksums},
        {"Frequency", "showByteFrequency", &HexWindowController::showByteFrequency},
        {"Insert/Overwrite", "toggleInsertMode", &HexWindowController::toggleInsertMode},
    };
    for (const Button& button : buttons)
        row->addWidget(makeToolbarButton(strip, QString::fromLatin1(button.title), QString::fromLatin1(button.action),
                                         button.slot));
    row->addStretch(1);

    // The window never gets narrower than the buttons need.
    const int required = static_cast<int>(std::ceil(row->sizeHint().width() + 20.0));
    // The parent's minimum is 740 wide at this point, set in the constructor. A row hint of 905
    // gives 925 and raises it; a hint of 600 gives 620 and changes nothing. Setting the parent's
    // minimum size after this call would undo the increase.
    if (required > parent->minimumWidth())
        parent->setMinimumWidth(required);
    return strip;
}

QPushButton* HexWindowController::makeToolbarButton(QWidget* parent, const QString& title, const QString& actionName,
                                                    void (HexWindowController::*action)())
{
    auto* button = new ToolbarButton(title, parent);
    button->setObjectName(actionName);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click must not take the focus from the editor (its caret shows only while focused).
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, action);
    // Kept in a list so that beginBusyStatus() and endBusyStatus() can disable and enable all the
    // buttons together. The strip remains their owner.
    toolbarButtons_.append(button);
    return button;
}

// Rebuilds both labels from the storage and the editor. The labels may shorten their text to fit,
// so the full line is also set as the tool tip.
void HexWindowController::updateStatus()
{
    assertMainThread();
    const QString line = StatusText::statusLine(storage().count(), editor_->caretOffset(), editor_->insertMode(),
                                                editor_->selection().length);
    status_->setText(line);
    status_->setToolTip(line);
    const QString values = inspectorText(editor_->caretOffset());
    inspector_->setText(values);
    inspector_->setToolTip(values);
}

QString HexWindowController::inspectorText(int64_t offset) const
{
    return StatusText::inspectorText(storage().bytes(), offset);
}

// ---- DocumentWindowController ---------------------------------------------------

bool HexWindowController::hasWindow() const
{
    return window_ != nullptr;
}

// The first call also sizes and places the window and gives the editor the focus. Later calls only
// show, raise and activate it, so a window the user has moved or resized stays as it is.
void HexWindowController::showWindow()
{
    assertMainThread();
    if (!window_)
        return;
    if (!hasPresentedInitialWindow_) {
        QWidget* content = dropView_;
        // Settles the layout first, so that the difference between window and content size
        // measured next is current.
        window_->layout()->activate();
        const QSize chrome = content ? window_->size() - content->size() : QSize();
        const QSize minimum = (content ? content->minimumSize() : minimumContentSize) + chrome;
        // The default content size again: the shell may have added the menu bar since.
        QSize size = (defaultContentSize + chrome).expandedTo(minimum);
        const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        QPoint origin = window_->pos();
        if (screen) {
            const QRect available = screen->availableGeometry();
            // The size is cut to the screen and then raised to the minimum again, so the minimum
            // wins on a small screen and the window may be larger than the available area.
            size = size.boundedTo(available.size()).expandedTo(minimum);
            // QRect::right() is the last column inside, hence the + 1. On an area from 0 to 1919,
            // a window 1120 wide may start at 800 at most. The inner max keeps the upper bound
            // from falling below the lower one, which std::clamp does not allow; a window wider
            // than the area thus starts at its left edge. The next line does the same vertically.
            origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
            origin.setY(std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
        }
        if (size != window_->size())
            window_->resize(size);
        // The cascade starts from the clamped origin and gets the same available area, or an empty
        // rectangle when no screen is known.
        origin = cascadedOrigin(origin, screen ? screen->availableGeometry() : QRect());
        if (origin != window_->pos())
            window_->move(origin);
        editor_->setFocus();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Set once the window is shown, so the sizing and placing above happen only once per
    // controller.
    hasPresentedInitialWindow_ = true;
}

void HexWindowController::prepareWindow()
{
    assertMainThread();
    // The native window exists before the first show: creating it there came
    // after the read of a large file (64 MiB: about 3 ms from the command line
    // to the painted window).
    if (window_)
        (void)window_->winId();
}

// Collects the positions of the other visible document windows and lets WindowCascade choose an
// origin. The cast leaves out report windows, search panels and other top-level widgets, which do
// not count as occupied places.
QPoint HexWindowController::cascadedOrigin(QPoint proposed, QRect available) const
{
    QList<QPoint> occupied;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != window_ && widget->isVisible() && qobject_cast<HexDocumentWindow*>(widget))
            occupied.append(widget->pos());
    }
    // One title bar's height: the frame's own where the window system gives one, else the style's.
    int step = window_->geometry().top() - window_->frameGeometry().top();
    // The difference above is 0 while the window system reports no frame, as is common before the
    // first show, so the style's title bar height is used instead.
    if (step <= 0)
        step = window_->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window_);
    const QSize frame = window_->frameGeometry().size().expandedTo(window_->size());
    // The step is at least 1, so each step of the cascade moves the window even when the style
    // reports a height of 0.
    return WindowCascade::origin(proposed, frame, occupied, std::max(step, 1), available);
}

// Qt derives a window title from the file path only when no title was ever set, so the title given
// here takes precedence.
void HexWindowController::setWindowTitleAndFilePath(const QString& title, const QString& filePath)
{
    assertMainThread();
    if (!window_)
        return;
    window_->setWindowTitle(title);
    window_->setWindowFilePath(filePath);
}

void HexWindowController::setWindowEdited(bool edited)
{
    assertMainThread();
    // Qt shows the modified state at the "[*]" placeholder of the window title; a title without it
    // shows no mark there.
    if (window_)
        window_->setWindowModified(edited);
    // Sent even when the window is gone, since the document's edited state matters to listeners
    // regardless.
    Q_EMIT stateChanged();
}

// ---- Editor delegate ------------------------------------------------------------

void HexWindowController::hexEditorWillEdit(HexEditorView&, int64_t start, int64_t removedCount,
                                            int64_t insertedCount, const QString& actionName)
{
    // Called before the bytes change, while those about to be removed can still be read from the
    // storage. viewDidEdit() completes the pair after the change.
    context_->edits().viewWillEdit(start, removedCount, insertedCount, actionName);
}

void HexWindowController::hexEditorDidEdit(HexEditorView&)
{
    context_->edits().viewDidEdit();
}

// Runs on each selection change, since the status line shows the caret and the selection length,
// and commands may depend on whether anything is selected.
void HexWindowController::hexEditorSelectionDidChange(HexEditorView&)
{
    assertMainThread();
    updateStatus();
    Q_EMIT stateChanged();
}

// ---- Busy state and runners -------------------------------------------------------

bool HexWindowController::beginBusyStatus(const QString& statusText)
{
    assertMainThread();
    // The busy state is a flag, not a counter. A second start is refused with an alert and returns
    // false, and a caller that got false must not call endBusyStatus(), because that would end the
    // first operation's busy state.
    if (busy_) {
        AlertSpec alert;
        alert.messageText = QStringLiteral("Operation Busy");
        alert.informativeText = BusyRunner::busyError().description();
        interaction().runAlert(window_, alert);
        return false;
    }
    // Set before stateChanged is emitted below, so listeners that ask already see the window as
    // busy.
    busy_ = true;
    setEditingEnabled(false);
    for (QPushButton* button : toolbarButtons_)
        button->setEnabled(false);
    // The tool tip keeps the last full status line.
    status_->setText(statusText);
    Q_EMIT stateChanged();
    return true;
}

// Reverses beginBusyStatus(). updateStatus() runs after the editor is enabled again and replaces
// the operation's text with the current status line. After windowWillClose() the button list is
// empty and the loop does nothing.
void HexWindowController::endBusyStatus()
{
    assertMainThread();
    busy_ = false;
    setEditingEnabled(true);
    for (QPushButton* button : toolbarButtons_)
        button->setEnabled(true);
    updateStatus();
    Q_EMIT stateChanged();
}

// Returns early when nothing changes, which saves a redraw; otherwise the view is redrawn to
// reflect the new state.
void HexWindowController::setEditingEnabled(bool enabled)
{
    if (editor_->isEditingEnabled() == enabled)
        return;
    editor_->setEditingEnabled(enabled);
    editor_->redrawVisibleArea();
}

// ---- Undo ---------------------------------------------------------------------------

void HexWindowController::performUndo() { editing_->performUndo(); }
void HexWindowController::performRedo() { editing_->performRedo(); }

// ---- Search -----------------------------------------------------------------------------

void HexWindowController::find() { panels_->find(); }
void HexWindowController::replace() { panels_->replace(); }

// ---- Tools -------------------------------------------------------------------------------

void HexWindowController::performFind(const SearchRequest& request, bool advanceFromCurrentSelection)
{
    // Reached from outside and also from ReplaceCommands through the callback given in the
    // constructor.
    search_->performFind(request, advanceFromCurrentSelection);
}
void HexWindowController::performSearchAll(const SearchRequest& request) { search_->performSearchAll(request); }
bool HexWindowController::performReplace(const SearchRequest& request) { return replace_->performReplace(request); }
int64_t HexWindowController::performReplaceAll(const SearchRequest& request) { return replace_->performReplaceAll(request); }
void HexWindowController::presentSearchPanel(bool replace) { panels_->present(replace); }
void HexWindowController::findNext() { search_->findNext(); }
void HexWindowController::findPrevious() { search_->findPrevious(); }
void HexWindowController::findWildcardMask() { search_->findWildcardMask(); }

// These slots add no tests of their own: where a command refuses while busy, asks a question or
// reports an error, that happens in its command object. A check needed by a single command belongs
// there.
void HexWindowController::showChecksums() { tools_->showChecksums(); }
void HexWindowController::showByteFrequency() { tools_->showByteFrequency(); }
void HexWindowController::compareWithFile() { tools_->compareWithFile(); }
void HexWindowController::exportASCIIStrings() { tools_->exportASCIIStrings(); }
void HexWindowController::checksumRange() { analysis_->checksumRange(); }
void HexWindowController::showEntropyMap() { analysis_->showEntropyMap(); }
void HexWindowController::showSelectionStatistics() { analysis_->showSelectionStatistics(); }
void HexWindowController::showFileInformation() { analysis_->showFileInformation(); }
void HexWindowController::stringsViewer() { analysis_->stringsViewer(); }
void HexWindowController::showDataInspectorDetail() { analysis_->showDataInspectorDetail(); }
void HexWindowController::detectFileStructure() { analysis_->detectFileStructure(); }
void HexWindowController::openCompareWindow() { analysis_->openCompareWindow(); }
void HexWindowController::exportSelection() { exports_->exportSelection(); }
void HexWindowController::exportSelectionHexDump() { exports_->exportSelectionHexDump(); }
void HexWindowController::exportIntelHex() { exports_->exportIntelHex(); }
void HexWindowController::exportHexDump() { exports_->exportHexDump(); }
void HexWindowController::exportDifferenceReport() { exports_->exportDifferenceReport(); }
void HexWindowController::showPCIRomInfo() { firmware_->showPCIRomInfo(); }
void HexWindowController::validateACPIChecksum() { firmware_->validateACPIChecksum(); }
void HexWindowController::fixACPIChecksum() { firmware_->fixACPIChecksum(); }
void HexWindowController::validatePolarisChecksum() { firmware_->validatePolarisChecksum(); }
void HexWindowController::fixPolarisChecksum() { firmware_->fixPolarisChecksum(); }
void HexWindowController::applyRx580MacOSPreset() { firmware_->applyRx580MacOSPreset(); }
// Can leave two undo steps, one for the preset and one for the checksum byte, so undoing both
// takes two undos.
void HexWindowController::applyRx580MacOSPresetAndFixChecksum() { firmware_->applyRx580MacOSPresetAndFixChecksum(); }
void HexWindowController::dryRunJSONPreset() { patches_->dryRunJSONPreset(); }
void HexWindowController::applyJSONPreset() { patches_->applyJSONPreset(); }
void HexWindowController::exportHexPatch() { patches_->exportHexPatch(); }
void HexWindowController::applyHexPatch() { patches_->applyHexPatch(); }

std::vector<std::filesystem::path> HexWindowController::protectedOutputURLs(
    const std::vector<std::filesystem::path>& including) const
{
    return context_->protectedOutputs(including);
}

bool HexWindowController::hasFileURLForMenu() const
{
    // A document that has no file yet has an empty path.
    return !document_->filePath().empty();
}

// ---- Bookmarks and backups ---------------------------------------------------------------

void HexWindowController::addBookmark() { bookmarks_->addBookmark(); }
void HexWindowController::nextBookmark() { bookmarks_->nextBookmark(); }
void HexWindowController::previousBookmark() { bookmarks_->previousBookmark(); }
void HexWindowController::showBookmarks() { bookmarks_->showBookmarks(); }
void HexWindowController::clearBookmarks() { bookmarks_->clearBookmarks(); }
void HexWindowController::exportBookmarks() { bookmarks_->exportBookmarks(); }
void HexWindowController::importBookmarks() { bookmarks_->importBookmarks(); }
void HexWindowController::restoreLastSessionOffset() { bookmarks_->restoreLastSessionOffset(); }
void HexWindowController::createBackupCopy() { backups_->createBackupCopy(); }
void HexWindowController::saveAtomicBackup() { backups_->saveAtomicBackup(); }

// ---- Navigation, editing and clipboard -------------------------------------------------

void HexWindowController::goToOffset() { navigation_->goToOffset(); }
void HexWindowController::selectRange() { navigation_->selectRange(); }
void HexWindowController::goToStart() { navigation_->goToStart(); }
void HexWindowController::goToEnd() { navigation_->goToEnd(); }
void HexWindowController::selectAll() { navigation_->selectAll(); }
void HexWindowController::toggleInsertMode() { navigation_->toggleInsertMode(); }
void HexWindowController::bytesPerRow8() { navigation_->bytesPerRow8(); }
void HexWindowController::bytesPerRow16() { navigation_->bytesPerRow16(); }
void HexWindowController::bytesPerRow32() { navigation_->bytesPerRow32(); }
void HexWindowController::copyCurrentOffset() { navigation_->copyCurrentOffset(); }
void HexWindowController::copySelectionRange() { navigation_->copySelectionRange(); }
void HexWindowController::insertBytes() { editing_->insertBytes(); }
void HexWindowController::fillSelection() { editing_->fillSelection(); }
void HexWindowController::fillSelectionWithZero() { editing_->fillSelectionWithZero(); }
void HexWindowController::fillSelectionWithFF() { editing_->fillSelectionWithFF(); }
void HexWindowController::xorSelection() { editing_->xorSelection(); }
void HexWindowController::andSelection() { editing_->andSelection(); }
void HexWindowController::orSelection() { editing_->orSelection(); }
void HexWindowController::invertSelection() { editing_->invertSelection(); }
void HexWindowController::reverseSelection() { editing_->reverseSelection(); }
void HexWindowController::swapSelection16() { editing_->swapSelection16(); }
void HexWindowController::swapSelection32() { editing_->swapSelection32(); }
void HexWindowController::deleteSelection() { editing_->deleteSelection(); }
void HexWindowController::insertFileAtOffset() { editing_->insertFileAtOffset(); }
void HexWindowController::appendFileToEnd() { editing_->appendFileToEnd(); }
void HexWindowController::cropToSelection() { editing_->cropToSelection(); }
void HexWindowController::editCurrentValue() { editing_->editCurrentValue(); }
void HexWindowController::bitEditor() { editing_->bitEditor(); }
void HexWindowController::copy() { clipboard_->copy(); }
void HexWindowController::cut() { clipboard_->cut(); }
void HexWindowController::copyAsHex() { clipboard_->copyAsHex(); }
void HexWindowController::copyAsCArray() { clipboard_->copyAsCArray(); }
void HexWindowController::copyAsSwiftArray() { clipboard_->copyAsSwiftArray(); }
void HexWindowController::copyAsBase64() { clipboard_->copyAsBase64(); }
void HexWindowController::copyAsPythonBytes() { clipboard_->copyAsPythonBytes(); }
void HexWindowController::copyAsJSONByteArray() { clipboard_->copyAsJSONByteArray(); }
void HexWindowController::paste() { clipboard_->paste(); }

// ---- Closing ------------------------------------------------------------------------

void HexWindowController::windowCloseRequested(QCloseEvent* event)
{
    assertMainThread();
    // A refusal leaves the window open and everything attached, because no teardown has started at
    // this point.
    if (!flows_->mayCloseWindow()) {
        event->ignore();
        return;
    }
    event->accept();
    // Detaches while the window and the controller still exist; the queued call below only has to
    // close the document.
    windowWillClose();
    // The document destroys this controller when it closes, so not from inside the event.
    std::weak_ptr<HexDocument> document = document_;
    // The call is posted to the application object, so it does not depend on this controller being
    // alive when it runs. The weak pointer keeps the queue from prolonging the document's life,
    // and a document already gone by then is skipped.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [document] {
            if (auto alive = document.lock())
                alive->close();
        },
        Qt::QueuedConnection);
}

void HexWindowController::setUnsavedChangesReviewed(bool reviewed)
{
    flows_->setUnsavedChangesReviewed(reviewed);
}

// Detaches the window from its document after a close was approved. Between this and the queued
// document close the widgets still exist, so the callbacks and drops are switched off explicitly.
void HexWindowController::windowWillClose()
{
    assertMainThread();
    // Comes first, while the editor and the document are still connected and their state is
    // intact.
    flows_->storeSessionOffset();
    context_->edits().dropUndoHistory();
    editor_->setDelegate(nullptr);
    editor_->setFileDropHandler({});
    // Clearing the handler stops the callback; refusing drops also keeps the view from accepting a
    // file that nobody would open.
    editor_->setAcceptDrops(false);
    if (dropView_) {
        dropView_->setFileDropHandler({});
        dropView_->setAcceptDrops(false);
    }
    context_->lastSearchRequest() = SearchRequest();
    // No notification for the emptied list: the single stateChanged at the end covers all the
    // changes made here.
    context_->setBookmarks({}, WindowContext::Notify::never);
    // Only the pointers are dropped; the buttons stay with the toolbar strip and are deleted with
    // it.
    toolbarButtons_.clear();
    searchPanels().closeAll();
    // Report windows have no parent, so they would stay open after the document window has gone
    // unless they are closed here.
    context_->reports().closeAll();
    Q_EMIT stateChanged();
}

void HexWindowController::closeWindow()
{
    assertMainThread();
    // Done before the window test, so the undo handlers that refer to this controller go even when
    // the window no longer exists.
    document_->undoManager().removeAllActions(this);
    if (!window_)
        return;
    // Closing without questions: the document destroys the controller next.
    window_->closeHandler = nullptr;
    // With the handler removed, this close reaches neither mayCloseWindow() nor windowWillClose();
    // the detaching is left to the destructor.
    window_->close();
}

bool HexWindowController::confirmSavingOverChangedFile() { return flows_->confirmSavingOverChangedFile(); }

// ---- Document flows ---------------------------------------------------------------------

void HexWindowController::saveDocument() { flows_->saveDocument(); }
void HexWindowController::saveDocumentAs() { flows_->saveDocumentAs(); }
void HexWindowController::revertDocument() { flows_->revertDocument(); }
void HexWindowController::reloadFromDisk() { flows_->reloadFromDisk(); }
void HexWindowController::revealInFinder() { flows_->revealInFinder(); }
void HexWindowController::copyFilePath() { flows_->copyFilePath(); }
// Files dropped on the editor and on the area around it both arrive here, through the two handlers
// set during construction.
void HexWindowController::openDroppedFile(const std::filesystem::path& path) { flows_->openDroppedFile(path); }
void HexWindowController::documentStorageDidReload() { flows_->documentStorageDidReload(); }

void HexWindowController::performDocumentSave(const std::filesystem::path& destination,
                                              Document::SaveOperation operation, const QString& statusTitle,
                                              std::function<void(DocumentSaveResult)> completion)
{
    // The completion is moved along and not called here; when and whether it runs is up to the
    // document flows. The same holds for the functions below that take one.
    flows_->performDocumentSave(destination, operation, statusTitle, std::move(completion));
}

void HexWindowController::saveCurrentDocumentBeforeReplacing(
    std::function<void(DocumentReplacementPreparation)> completion)
{
    flows_->saveCurrentDocumentBeforeReplacing(std::move(completion));
}

void HexWindowController::prepareToReplaceCurrentDocument(
    std::function<void(DocumentReplacementPreparation)> completion)
{
    flows_->prepareToReplaceCurrentDocument(std::move(completion));
}

void HexWindowController::prepareToReplaceCurrentDocument(
    const std::filesystem::path& afterValidatingReadURL, const QString& validationErrorTitle,
    std::function<void(DocumentReplacementPreparation)> completion)
{
    // This overload also passes on a file to be read and a title for the error when that read
    // fails; the shorter one above has no such file.
    flows_->prepareToReplaceCurrentDocument(afterValidatingReadURL, validationErrorTitle, std::move(completion));
}

void HexWindowController::beginLoadFileInCurrentWindow(const std::filesystem::path& path,
                                                       bool preservingEditorState, LoadCompletion completion)
{
    flows_->beginLoadFileInCurrentWindow(path, preservingEditorState, std::move(completion));
}
