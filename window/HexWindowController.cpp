#include "window/HexWindowController.h"

#include "window/WindowCascade.h"

#include "core/BookmarkAdjustment.h"
#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "editor_view/HexFileDropView.h"
#include "interaction/Interaction.h"
#include "interaction/MenuBarFactory.h"
#include "window/FrequencyWindowController.h"
#include "window/StatusText.h"
#include "window/WindowWidgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

// The live controllers, for mapping a top-level window to its controller.
std::vector<HexWindowController*>& liveControllers()
{
    static std::vector<HexWindowController*> controllers;
    return controllers;
}

constexpr QSize designedContentSize{1120, 760};
constexpr QSize minimumContentSize{740, 460};
constexpr QPoint designedOrigin{100, 100};

const QColor contentBackground = QColor::fromRgbF(0.045, 0.045, 0.045);
const QColor toolbarBackground = QColor::fromRgbF(0.11, 0.11, 0.115);
const QColor secondaryLabelColor = QColor::fromRgbF(0.6, 0.6, 0.63);

} // namespace

// ---- Construction -------------------------------------------------------------

HexWindowController::HexWindowController(std::shared_ptr<HexDocument> document)
    : hexDocument(std::move(document))
    , editor(new HexEditorView)
    , status(new ElidedLabel(QStringLiteral("Ready"), Qt::ElideMiddle))
    , inspector(new ElidedLabel(QString(), Qt::ElideRight))
{
    assertMainThread();
    auto* window = new HexDocumentWindow;
    window_ = window;
    window->setObjectName(QStringLiteral("hexDocumentWindow"));
    window->setWindowTitle(hexDocument->windowTitle());

    UndoManager& undo = hexDocument->undoManager();
    undo.setLevelsOfUndo(
        UndoRecords::cappedUndoLevels(undo.levelsOfUndo(), QuorvaneResourceLimits::maximumDocumentByteCount()));

    auto* drop = new HexFileDropView;
    drop->setObjectName(QStringLiteral("hexFileDropView"));
    // The window's minimum follows the central widget's.
    drop->setMinimumSize(minimumContentSize);
    window->setCentralWidget(drop);
    // The window's own menu bar of the shared actions, before the window is sized.
    MenuBarFactory::installMenuBar(window);
    dropView_ = drop;
    QPointer<HexWindowController> self(this);
    drop->setFileDropHandler([self](const std::filesystem::path& path) {
        if (self)
            self->openDroppedFile(path);
    });
    window->closeHandler = [self](QCloseEvent* event) {
        if (self)
            self->windowCloseRequested(event);
    };
    connect(&undo, &UndoManager::changed, this, &HexWindowController::stateChanged);

    setupUI();
    // Windows are not cascaded: each opens at the designed origin.
    window->move(designedOrigin);
    liveControllers().push_back(this);
}

HexWindowController::~HexWindowController()
{
    std::erase(liveControllers(), this);
    // No undo handler may outlive the controller it restores into.
    hexDocument->undoManager().removeAllActions(this);
    editor->setDelegate(nullptr);
    editor->setFileDropHandler({});
    if (dropView_)
        dropView_->setFileDropHandler({});
    for (const auto& report : retainedUtilityWindows)
        disconnect(report.get(), nullptr, this, nullptr);
    retainedUtilityWindows.clear();
    if (window_) {
        window_->closeHandler = nullptr;
        // Never delete a widget inside its own close event.
        if (window_->isHandlingClose()) {
            window_->hide();
            window_->deleteLater();
        } else {
            delete window_.data();
        }
    }
}

void HexWindowController::registerWindowControllerFactory()
{
    HexDocument::setWindowControllerFactory(
        [](const std::shared_ptr<HexDocument>& document) -> std::unique_ptr<DocumentWindowController> {
            return std::make_unique<HexWindowController>(document);
        });
}

HexWindowController* HexWindowController::controllerOwning(const QWidget* window)
{
    if (!window)
        return nullptr;
    for (HexWindowController* controller : liveControllers()) {
        if (controller->window_ == window)
            return controller;
        for (const auto& report : controller->retainedUtilityWindows)
            if (report->window() == window)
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

HexStorage& HexWindowController::storage() const
{
    return *hexDocument->storage();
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
    content->setAutoFillBackground(true);
    QPalette contentPalette = content->palette();
    contentPalette.setColor(QPalette::Window, contentBackground);
    content->setPalette(contentPalette);

    editor->setObjectName(QStringLiteral("hexEditorView"));
    editor->setParent(content);
    editor->setStorage(hexDocument->storage());
    editor->setDelegate(this);
    editor->setMaximumByteCount(QuorvaneResourceLimits::maximumDocumentByteCount());
    QPointer<HexWindowController> self(this);
    editor->setFileDropHandler([self](const std::filesystem::path& path) {
        if (self)
            self->openDroppedFile(path);
    });

    QSettings defaults(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"));
    bool readable = false;
    const qlonglong storedBytesPerRow = defaults.value(bytesPerRowDefaultsKey).toLongLong(&readable);
    if (readable && (storedBytesPerRow == 8 || storedBytesPerRow == 16 || storedBytesPerRow == 32))
        editor->setBytesPerRow(storedBytesPerRow);
    const bool storedInsertMode = defaults.value(insertModeDefaultsKey, false).toBool();
    if (storedInsertMode != editor->insertMode()) {
        editor->setInsertMode(storedInsertMode);
        editor->redrawVisibleArea();
    }

    // The view is its own scroll area.
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setFrameShape(QFrame::NoFrame);

    QWidget* toolbar = makeToolbar(content);

    const QFont labelFont = fixedPitchFont(11);
    for (ElidedLabel* label : {status, inspector}) {
        label->setParent(content);
        label->setFont(labelFont);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondaryLabelColor);
        label->setPalette(palette);
    }
    status->setObjectName(QStringLiteral("statusLabel"));
    inspector->setObjectName(QStringLiteral("inspectorLabel"));

    new WindowContentLayout(toolbar, editor, status, inspector, content);

    // The designed content size, whatever the menu bar takes.
    window_->resize(designedContentSize);
    window_->layout()->activate();
    window_->resize(designedContentSize + (window_->size() - content->size()));
    window_->layout()->activate();
    content->layout()->activate();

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
    toolbarButtons.append(button);
    return button;
}

void HexWindowController::updateStatus()
{
    assertMainThread();
    const QString line = StatusText::statusLine(storage().count(), editor->caretOffset(), editor->insertMode(),
                                                editor->selection().length);
    status->setText(line);
    status->setToolTip(line);
    const QString values = inspectorText(editor->caretOffset());
    inspector->setText(values);
    inspector->setToolTip(values);
}

QString HexWindowController::inspectorText(int64_t offset) const
{
    return StatusText::inspectorText(storage().bytes(), offset);
}

void HexWindowController::showMessage(const QString& title, const QString& message)
{
    assertMainThread();
    interaction().showMessage(window_, title, message);
}

void HexWindowController::showError(const QString& title, const QuorvaneError& error)
{
    assertMainThread();
    interaction().showError(window_, title, error);
}

// ---- DocumentWindowController ---------------------------------------------------

bool HexWindowController::hasWindow() const
{
    return window_ != nullptr;
}

void HexWindowController::showWindow()
{
    assertMainThread();
    if (!window_)
        return;
    if (!hasPresentedInitialWindow) {
        QWidget* content = dropView_;
        window_->layout()->activate();
        const QSize chrome = content ? window_->size() - content->size() : QSize();
        const QSize minimum = (content ? content->minimumSize() : minimumContentSize) + chrome;
        // The designed content size again: the shell may have added the menu bar since.
        QSize size = (designedContentSize + chrome).expandedTo(minimum);
        const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        QPoint origin = window_->pos();
        if (screen) {
            const QRect available = screen->availableGeometry();
            size = size.boundedTo(available.size()).expandedTo(minimum);
            origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
            origin.setY(std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
        }
        if (size != window_->size())
            window_->resize(size);
        origin = cascadedOrigin(origin, screen ? screen->availableGeometry() : QRect());
        if (origin != window_->pos())
            window_->move(origin);
        editor->setFocus();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    hasPresentedInitialWindow = true;
}

QPoint HexWindowController::cascadedOrigin(QPoint proposed, QRect available) const
{
    QList<QPoint> occupied;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != window_ && widget->isVisible() && qobject_cast<HexDocumentWindow*>(widget))
            occupied.append(widget->pos());
    }
    // One title bar's height: the frame's own where the window system gives one, else the style's.
    int step = window_->geometry().top() - window_->frameGeometry().top();
    if (step <= 0)
        step = window_->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window_);
    const QSize frame = window_->frameGeometry().size().expandedTo(window_->size());
    return WindowCascade::origin(proposed, frame, occupied, std::max(step, 1), available);
}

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
    if (window_)
        window_->setWindowModified(edited);
    Q_EMIT stateChanged();
}

// ---- Editor delegate ------------------------------------------------------------

void HexWindowController::hexEditorWillEdit(HexEditorView&, int64_t start, int64_t removedCount,
                                            int64_t insertedCount, const QString& actionName)
{
    assertMainThread();
    editorMutationWasAnnounced = true;
    editorMutationHasUndo = registerUndoEdit(start, removedCount, insertedCount, actionName);
    // After the registration: the record keeps the list as it was before the shift.
    adjustBookmarksForEdit(start, removedCount, insertedCount);
}

void HexWindowController::hexEditorDidEdit(HexEditorView&)
{
    assertMainThread();
    if (!editorMutationWasAnnounced) {
        if (!hexDocument->isEdited())
            hexDocument->noteUnrecordedChange();
    } else if (!editorMutationHasUndo) {
        hexDocument->noteUnrecordedChange();
    }
    editorMutationWasAnnounced = false;
    editorMutationHasUndo = false;
    ++editGeneration_;
    updateStatus();
}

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
    if (isBusy) {
        AlertSpec alert;
        alert.messageText = QStringLiteral("Operation Busy");
        alert.informativeText = BusyRunner::busyError().description();
        interaction().runAlert(window_, alert);
        return false;
    }
    isBusy = true;
    setEditingEnabled(false);
    for (QPushButton* button : toolbarButtons)
        button->setEnabled(false);
    // The tool tip keeps the last full status line.
    status->setText(statusText);
    Q_EMIT stateChanged();
    return true;
}

void HexWindowController::endBusyStatus()
{
    assertMainThread();
    isBusy = false;
    setEditingEnabled(true);
    for (QPushButton* button : toolbarButtons)
        button->setEnabled(true);
    updateStatus();
    Q_EMIT stateChanged();
}

void HexWindowController::setEditingEnabled(bool enabled)
{
    if (editor->isEditingEnabled() == enabled)
        return;
    editor->setEditingEnabled(enabled);
    editor->redrawVisibleArea();
}

void HexWindowController::runBackgroundSelectionMutationTask(
    const QString& statusText, HexSelection selection, std::function<void(ByteBuffer&)> work,
    std::function<void(BackgroundResult<ByteBuffer>)> completion)
{
    assertMainThread();
    using Result = BackgroundResult<ByteBuffer>;
    const HexSelection range = selection.normalized(storage().count());
    mutationOrigin_ = MutationOrigin{hexDocument->storage(), &storage(), editGeneration_};
    if (range.length < backgroundEditThresholdBytes) {
        auto task = [&] {
            ByteBuffer bytes = storage().copyRange(range);
            work(bytes);
            return bytes;
        };
        completion(BusyRunner::runCatching(task));
        return;
    }
    if (!beginBusyStatus(statusText)) {
        completion(Result(std::in_place_index<1>, BusyRunner::busyError()));
        return;
    }
    BusyRunner::startOnPool<ByteBuffer>(
        [work = std::move(work), whole = storageSnapshot(), range]() mutable {
            auto task = [&] {
                const ByteView view = whole.subview(range.start, range.length);
                // Filled in parallel: the first touch of a fresh document-sized copy dominates otherwise.
                ByteBuffer bytes = ByteBuffers::copyOf(view.span());
                work(bytes);
                return bytes;
            };
            Result result = BusyRunner::runCatching(task);
            whole = ByteView();
            return result;
        },
        finisher<ByteBuffer>(QPointer<HexWindowController>(this), std::move(completion)));
}

bool HexWindowController::applyCompletedSelectionMutation(const BackgroundResult<ByteBuffer>& result,
                                                          HexSelection originalSelection, const QString& actionName)
{
    assertMainThread();
    const std::optional<MutationOrigin> origin = std::exchange(mutationOrigin_, std::nullopt);
    if (const auto* error = std::get_if<QuorvaneError>(&result)) {
        showError(actionName + QStringLiteral(" Failed"), *error);
        return false;
    }
    // A prompt's event loop may have started a load into this window meanwhile.
    if (refuseWhileBusy(actionName))
        return false;
    const ByteBuffer& bytes = std::get<0>(result);
    const HexSelection range = originalSelection.normalized(storage().count());
    // Beyond the length: the result is stale when another storage was installed or
    // the bytes changed since the work started (busy normally rules both out).
    const bool stale = origin
        && (origin->storage.expired() || origin->object != &storage() || origin->generation != editGeneration_);
    if (stale || range.length != static_cast<int64_t>(bytes.size())) {
        showError(actionName, BusyRunner::selectionChangedError());
        return false;
    }
    if (storage().bytesEqual(range, bytes)) {
        updateStatus();
        return false;
    }
    const bool registered = registerUndoEdit(range.start, range.length, range.length, actionName);
    try {
        storage().replace(range.start, range.length, bytes);
    } catch (const std::bad_alloc&) {
        showError(actionName + QStringLiteral(" Failed"), QuorvaneError::outOfMemory());
        return false;
    }
    markManualEdit(range.start, range, registered);
    return true;
}

// ---- Undo ---------------------------------------------------------------------------

void HexWindowController::dropUndoHistory()
{
    hexDocument->undoManager().removeAllActions(this);
}

bool HexWindowController::registerUndoEdit(int64_t start, int64_t removedCount, int64_t insertedCount,
                                           const QString& actionName)
{
    assertMainThread();
    UndoManager& undo = hexDocument->undoManager();
    if (!undo.isUndoRegistrationEnabled()) {
        dropUndoHistory();
        return false;
    }
    const UndoRecords::EditPlan plan = UndoRecords::planEdit(storage().count(), start, removedCount, insertedCount);
    if (!plan.fits) {
        dropUndoHistory();
        return false;
    }
    try {
        auto record = std::make_shared<UndoEditRecord>();
        record->start = plan.start;
        record->replacementLength = plan.replaced;
        // A copy, not a view: the edit that follows may change these bytes in place.
        if (plan.removed >= 1)
            record->restoreBytes = storage().copyRange({plan.start, plan.kept});
        if (plan.keepsBookmarks)
            record->bookmarks = bookmarks;
        record->caretOffset = editor->caretOffset();
        record->selection = editor->selection();
        registerEditRecord(std::move(record), actionName);
        return true;
    } catch (const std::bad_alloc&) {
        // No room for the record: the edit goes ahead without undo, like one over the bound.
        dropUndoHistory();
        return false;
    }
}

bool HexWindowController::registerUndoSnapshot(const QString& actionName, std::optional<int64_t> resultingByteCount)
{
    assertMainThread();
    UndoManager& undo = hexDocument->undoManager();
    if (!undo.isUndoRegistrationEnabled() || !UndoRecords::snapshotFits(storage().count(), resultingByteCount)) {
        dropUndoHistory();
        return false;
    }
    auto snapshot = std::make_shared<UndoSnapshot>();
    snapshot->bytes = storageSnapshot();
    snapshot->bookmarks = bookmarks;
    snapshot->caretOffset = editor->caretOffset();
    snapshot->selection = editor->selection();
    registerSnapshot(std::move(snapshot), actionName);
    return true;
}

void HexWindowController::registerEditRecord(std::shared_ptr<const UndoEditRecord> record, const QString& actionName)
{
    QPointer<HexWindowController> self(this);
    hexDocument->undoManager().registerUndo(this, actionName, [self, record, actionName] {
        assertMainThread();
        if (self)
            self->restoreEditRecord(*record, actionName);
    });
}

void HexWindowController::registerSnapshot(std::shared_ptr<const UndoSnapshot> snapshot, const QString& actionName)
{
    QPointer<HexWindowController> self(this);
    hexDocument->undoManager().registerUndo(this, actionName, [self, snapshot, actionName] {
        assertMainThread();
        if (self)
            self->restoreStorageSnapshot(*snapshot, actionName);
    });
}

void HexWindowController::adjustBookmarksForEdit(int64_t start, int64_t removedCount, int64_t insertedCount)
{
    assertMainThread();
    std::vector<int64_t> adjusted = BookmarkAdjustment::adjustedForEdit(bookmarks, start, removedCount, insertedCount);
    if (adjusted == bookmarks)
        return;
    bookmarks = std::move(adjusted);
    Q_EMIT stateChanged();
}

void HexWindowController::placeEditorState(int64_t caretOffset, HexSelection selection)
{
    const int64_t count = storage().count();
    editor->recalcMetrics();
    editor->setCaretOffset(std::clamp<int64_t>(caretOffset, 0, count));
    // Its delegate call refreshes the status line.
    editor->setSelection(selection.normalized(count));
    editor->redrawVisibleArea();
}

void HexWindowController::markManualEdit(int64_t caretOffset, HexSelection selection, bool undoRegistered)
{
    assertMainThread();
    if (!undoRegistered)
        hexDocument->noteUnrecordedChange();
    ++editGeneration_;
    placeEditorState(caretOffset, selection);
}

void HexWindowController::restoreEditRecord(const UndoEditRecord& record, const QString& actionName)
{
    assertMainThread();
    HexStorage& bytes = storage();
    const UndoRecords::RestoreRange range = UndoRecords::restoreRange(bytes.count(), record);
    // The inverse is built before anything changes, so a failed allocation leaves
    // the document as it is.
    if (range.length <= maxUndoSnapshotBytes) {
        auto inverse = std::make_shared<UndoEditRecord>();
        inverse->start = range.start;
        inverse->replacementLength = static_cast<int64_t>(record.restoreBytes.size());
        inverse->restoreBytes = bytes.copyRange({range.start, range.length});
        if (record.bookmarks)
            inverse->bookmarks = bookmarks;
        inverse->caretOffset = editor->caretOffset();
        inverse->selection = editor->selection();
        registerEditRecord(std::move(inverse), actionName);
    }
    bytes.replace(range.start, range.length, record.restoreBytes);
    ++editGeneration_;
    if (record.bookmarks) {
        bookmarks = BookmarkAdjustment::withinDocument(*record.bookmarks, bytes.count());
        Q_EMIT stateChanged();
    }
    placeEditorState(record.caretOffset, record.selection);
}

void HexWindowController::restoreStorageSnapshot(const UndoSnapshot& snapshot, const QString& actionName)
{
    assertMainThread();
    HexStorage& bytes = storage();
    if (bytes.count() <= maxUndoSnapshotBytes) {
        auto inverse = std::make_shared<UndoSnapshot>();
        inverse->bytes = bytes.snapshot();
        inverse->bookmarks = bookmarks;
        inverse->caretOffset = editor->caretOffset();
        inverse->selection = editor->selection();
        registerSnapshot(std::move(inverse), actionName);
    }
    // The same storage object: the view keeps showing it.
    bytes.setBytes(snapshot.bytes.span());
    ++editGeneration_;
    bookmarks = BookmarkAdjustment::withinDocument(snapshot.bookmarks, bytes.count());
    Q_EMIT stateChanged();
    placeEditorState(snapshot.caretOffset, snapshot.selection);
}

void HexWindowController::runUndoManagerStep(bool undo)
{
    assertMainThread();
    if (isBusy) {
        interaction().beep();
        return;
    }
    // A handler that cannot allocate its inverse leaves the document and the
    // history as they were; it must not escape the event loop.
    const QString title = undo ? QStringLiteral("Undo Failed") : QStringLiteral("Redo Failed");
    try {
        if (undo)
            hexDocument->undoManager().undo();
        else
            hexDocument->undoManager().redo();
    } catch (const QuorvaneError& error) {
        showError(title, error);
    } catch (const std::bad_alloc&) {
        showError(title, QuorvaneError::outOfMemory());
    }
}

void HexWindowController::performUndo()
{
    runUndoManagerStep(true);
}

void HexWindowController::performRedo()
{
    runUndoManagerStep(false);
}

// ---- Report windows -------------------------------------------------------------------

void HexWindowController::retainUtilityWindow(std::unique_ptr<FrequencyWindowController> controller)
{
    assertMainThread();
    if (!controller)
        return;
    FrequencyWindowController* report = controller.get();
    connect(report, &FrequencyWindowController::closed, this, &HexWindowController::utilityWindowDidClose);
    retainedUtilityWindows.push_back(std::move(controller));
    report->show();
}

void HexWindowController::utilityWindowDidClose(FrequencyWindowController* controller)
{
    assertMainThread();
    // Taken out before it is destroyed, so the list is never changed while it is walked.
    std::vector<std::unique_ptr<FrequencyWindowController>> closing;
    for (auto it = retainedUtilityWindows.begin(); it != retainedUtilityWindows.end();) {
        if (it->get() == controller) {
            closing.push_back(std::move(*it));
            it = retainedUtilityWindows.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Search -----------------------------------------------------------------------------

void HexWindowController::find()
{
    assertMainThread();
    if (isBusy) {
        showMessage(QStringLiteral("Find"), busyEditingMessage);
        return;
    }
    presentSearchPanel(false);
}

void HexWindowController::replace()
{
    assertMainThread();
    if (isBusy) {
        showMessage(QStringLiteral("Replace"), busyEditingMessage);
        return;
    }
    presentSearchPanel(true);
}
