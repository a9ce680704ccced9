#pragma once

#include "base/MainThread.h"
#include "base/QuorvaneError.h"
#include "core/ByteView.h"
#include "core/HexSelection.h"
#include "document/Document.h"
#include "document/DocumentWindowController.h"
#include "editor_view/HexEditorViewDelegate.h"
#include "search/SearchRequest.h"
#include "window/BusyRunner.h"
#include "window/BytePatterns.h"
#include "window/ClipboardFormats.h"
#include "window/DocumentFlowRules.h"
#include "window/SelectionTransforms.h"
#include "window/UndoRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class ElidedLabel;
class FindReplacePanelController;
class FrequencyWindowController;
class HexDocument;
class HexDocumentWindow;
class HexEditorView;
class HexFileDropView;
class HexStorage;
class QCloseEvent;
class QJsonValue;
struct FileVersion;
class QPushButton;
class QWidget;

// The controller of one document window: it builds the window (toolbar, the
// hex view, status and inspector lines), runs long operations on the thread pool
// while the window is busy, records undo for every edit, and answers the hex
// view as its delegate. Its members keep the designed names; the rules behind
// them live in the units beside it (StatusText, UndoRecords, BookmarkAdjustment,
// BusyRunner). The members of the window's commands are defined in their own
// HexWindowController*.cpp files. Main thread only.
//
// The document owns its controller (Document::addWindowController) and outlives
// it. Never delete a controller from inside one of its own slots or handlers.
class HexWindowController final : public QObject, public DocumentWindowController, public HexEditorViewDelegate {
    Q_OBJECT
public:
    // ---- Limits ---------------------------------------------------------------
    static constexpr int64_t maxUndoSnapshotBytes = 67'108'864;
    static constexpr int64_t maxGeneratedInputBytes = 268'435'456;
    static constexpr int64_t backgroundEditThresholdBytes = 1'048'576;
    static constexpr int64_t maxClipboardTextSourceBytes = 16'777'216;
    static constexpr int64_t maxBookmarkImportBytes = 8'388'608;
    static constexpr int64_t maxBookmarkEntries = 100'000;
    static constexpr int64_t backgroundSearchThresholdBytes = 1'048'576;
    static constexpr int64_t maxTextInputCharacters = 4'194'304;
    static constexpr int64_t maxPatchDataBytes = 16'777'216;
    static constexpr int64_t maxJSONPresetBytes = 8'388'608;
    static constexpr int64_t maxUtilityReportCharacters = 4'194'304;

    // The user defaults read when the window is built.
    static inline const QString bytesPerRowDefaultsKey = QStringLiteral("com.brannoc.QuorvanePro.bytesPerRow");
    static inline const QString insertModeDefaultsKey = QStringLiteral("com.brannoc.QuorvanePro.insertMode");
    // The text of a command's busy refusal.
    static inline const QString busyEditingMessage =
        QStringLiteral("Another operation is already running. Wait for it to finish before editing.");

    // ---- Construction -----------------------------------------------------------
    // The only constructor. The caller adds the controller to the document and shows it.
    explicit HexWindowController(std::shared_ptr<HexDocument> document);
    ~HexWindowController() override;
    HexWindowController(const HexWindowController&) = delete;
    HexWindowController& operator=(const HexWindowController&) = delete;

    // Makes HexDocument::makeWindowControllers create this controller (called at start-up).
    static void registerWindowControllerFactory();
    // The controller whose document window or report window this is, or none.
    static HexWindowController* controllerOwning(const QWidget* window);

    // ---- Fields (designed order) ------------------------------------------------
    const std::shared_ptr<HexDocument> hexDocument;
    HexEditorView* const editor;
    ElidedLabel* const status;
    ElidedLabel* const inspector;
    QList<QPushButton*> toolbarButtons;
    std::vector<std::unique_ptr<FrequencyWindowController>> retainedUtilityWindows;
    std::vector<int64_t> bookmarks;
    bool isBusy = false;
    std::shared_ptr<FindReplacePanelController> findPanelController;
    std::shared_ptr<FindReplacePanelController> replacePanelController;
    bool editorMutationWasAnnounced = false;
    bool editorMutationHasUndo = false;
    bool hasPresentedInitialWindow = false;
    SearchRequest lastSearchRequest;

    // The document window (a QMainWindow), none once it is gone.
    HexDocumentWindow* window() const;
    // The window's central widget.
    HexFileDropView* dropView() const;
    // The document's current storage (a load replaces the object).
    HexStorage& storage() const;
    // The immutable view of the whole buffer for background work (no copy).
    ByteView storageSnapshot() const;

    // ---- Window set-up, status line and inspector (HexWindowController.cpp) ---
    void updateStatus();
    QString inspectorText(int64_t offset) const;
    void showMessage(const QString& title, const QString& message);
    // The alert made from an error: the title, then the error's description.
    void showError(const QString& title, const QuorvaneError& error);

    // ---- DocumentWindowController ------------------------------------------------
    bool hasWindow() const override;
    // First call: fits the window to its screen and focuses the editor; then shows,
    // raises and activates it.
    void showWindow() override;
    // Where a new window goes so that it does not hide an open document window.
    QPoint cascadedOrigin(QPoint proposed, QRect available) const;
    void setWindowTitleAndFilePath(const QString& title, const QString& filePath) override;
    void setWindowEdited(bool edited) override;
    void closeWindow() override;
    bool confirmSavingOverChangedFile() override;

    // ---- HexEditorViewDelegate ------------------------------------------------------
    void hexEditorWillEdit(HexEditorView& view, int64_t start, int64_t removedCount, int64_t insertedCount,
                           const QString& actionName) override;
    void hexEditorDidEdit(HexEditorView& view) override;
    void hexEditorSelectionDidChange(HexEditorView& view) override;

    // ---- Busy state and background runners (HexWindowController.cpp) -----------
    // Enters the busy state; while already busy shows "Operation Busy" and answers false.
    bool beginBusyStatus(const QString& statusText);
    void endBusyStatus();

    // Each runner calls its completion exactly once, on the main thread: with
    // error 409 at once when the window is busy, with 410 when the controller is
    // gone when the work ends (the busy state is then not ended), otherwise after
    // endBusyStatus() with the work's value or error. Nothing is copied on the
    // main thread: works get the document's shared buffer or make their copies
    // themselves. The completion may run before the runner returns.
    //
    // work: () -> T, run on the pool.
    template <typename Work, typename Completion>
    void runBackgroundTask(const QString& statusText, Work work, Completion completion);
    // work: (ByteView bytes) -> T. The whole buffer without a selection or when
    // the normalized selection covers it, else a private copy of the range made
    // in the task (its index 0 is the selection's start).
    template <typename Work, typename Completion>
    void runBackgroundSnapshotTask(const QString& statusText, std::optional<HexSelection> selection, Work work,
                                   Completion completion);
    // work: (ByteView range) -> T: a read-only view of the normalized selection
    // over the shared buffer; range.offset() is the selection's start.
    template <typename Work, typename Completion>
    void runBackgroundSelectionSnapshotTask(const QString& statusText, HexSelection selection, Work work,
                                            Completion completion);
    // work: (ByteBuffer& bytes) -> void, changing a copy of the
    // normalized selection in place; completion: (BackgroundResult<ByteBuffer>).
    // Below backgroundEditThresholdBytes it all runs at once on the main thread,
    // without the busy state.
    void runBackgroundSelectionMutationTask(const QString& statusText, HexSelection selection,
                                            std::function<void(ByteBuffer&)> work,
                                            std::function<void(BackgroundResult<ByteBuffer>)> completion);
    // Applies a mutation's result as one undoable edit of the range it came from;
    // true when the bytes changed.
    bool applyCompletedSelectionMutation(const BackgroundResult<ByteBuffer>& result,
                                         HexSelection originalSelection, const QString& actionName);

    // ---- Undo (HexWindowController.cpp) -------------------------------------------
    using UndoEditRecord = UndoRecords::UndoEditRecord;
    using UndoSnapshot = UndoRecords::UndoSnapshot;
    // Before the bytes change: records the replacement of removedCount bytes at
    // start by insertedCount bytes; false (and the window's history dropped) when
    // it is too large to record.
    bool registerUndoEdit(int64_t start, int64_t removedCount, int64_t insertedCount, const QString& actionName);
    // Before the whole buffer is replaced.
    bool registerUndoSnapshot(const QString& actionName, std::optional<int64_t> resultingByteCount = std::nullopt);
    void adjustBookmarksForEdit(int64_t start, int64_t removedCount, int64_t insertedCount);
    // Finishes a command's edit after the bytes changed.
    void markManualEdit(int64_t caretOffset, HexSelection selection, bool undoRegistered);
    void restoreEditRecord(const UndoEditRecord& record, const QString& actionName);
    void restoreStorageSnapshot(const UndoSnapshot& snapshot, const QString& actionName);

    // ---- Report windows (HexWindowController.cpp) ---------------------------------
    // Keeps the report window until it closes, and shows it.
    void retainUtilityWindow(std::unique_ptr<FrequencyWindowController> controller);
    // A kept report window closed: forget it.
    void utilityWindowDidClose(FrequencyWindowController* controller);

    // ---- Bookmarks, session offsets, backups (HexWindowControllerBookmarks.cpp,
    // HexWindowControllerSession.cpp, HexWindowControllerBackups.cpp) ------------------
    // Caret at the offset (clamped), one byte selected unless it is the end.
    void jumpToBookmark(int64_t offset);
    // Opens a report window with the text, cut after maxUtilityReportCharacters scalars.
    void showUtilityReport(const QString& title, const QString& report);
    // "QuorvanePro.session.offset." + the percent-encoded path; none when untitled.
    std::optional<QString> sessionOffsetKey() const;
    // The files no output of this window may overwrite: the given ones, every open
    // document's file, this window's own file. Main thread.
    std::vector<std::filesystem::path> protectedOutputURLs(const std::vector<std::filesystem::path>& including) const;
    bool hasFileURLForMenu() const;
    // Background works (any thread) and their completions.
    static int64_t writeBookmarkFile(std::span<const int64_t> offsets, int64_t maximumByteCount,
                                     const std::filesystem::path& destination,
                                     const std::vector<std::filesystem::path>& protectedPaths);
    static std::vector<int64_t> readBookmarkFile(const std::filesystem::path& path, int64_t maximumByteCount,
                                                 int64_t byteCount);
    static std::vector<int64_t> bookmarkOffsets(const QJsonValue& value);
    static void writeBackupCopy(ByteView bytes, const std::filesystem::path& destination,
                                const std::vector<std::filesystem::path>& protectedPaths);
    void finishBookmarkExport(const BackgroundResult<int64_t>& result, const std::filesystem::path& destination);
    void finishBookmarkImport(BackgroundResult<std::vector<int64_t>> result);
    void finishAtomicBackup(const BackgroundResult<std::monostate>& result, const std::filesystem::path& destination);
    void runBackupWrite(const QString& statusText, const std::filesystem::path& destination,
                        std::function<void(HexWindowController&, const BackgroundResult<std::monostate>&,
                                           const std::filesystem::path&)>
                            finish);

    // ---- Closing (HexWindowControllerClosing.cpp) ---------------------------------
    // The document window's close event: accepts or ignores it.
    void windowCloseRequested(QCloseEvent* event);

    // Set by a review of unsaved changes that already settled this window (the
    // quit review): its close asks nothing more.
    bool unsavedChangesReviewed = false;

    // ---- Saving (HexWindowControllerSaving.cpp) -----------------------------------
    // The save dialog for the document; none when cancelled.
    std::optional<std::filesystem::path> runSavePanel();
    // The save chain: busy with the status, output reservation, refusal of another
    // open document's file, the document's safe save, "Save Failed" on errors. The
    // completion runs exactly once on the main thread; with `failed` before this
    // returns when the busy state is refused.
    void performDocumentSave(const std::filesystem::path& destination, Document::SaveOperation operation,
                             const QString& statusTitle, std::function<void(DocumentSaveResult)> completion);
    // Saves to the document's file (untitled: the save dialog first; cancelling it
    // answers `cancelled`). success: proceed, cancelled: cancelled, failed: failed.
    void saveCurrentDocumentBeforeReplacing(std::function<void(DocumentReplacementPreparation)> completion);

    // ---- Loading and replacing (HexWindowControllerLoading.cpp) -------------------
    // Not edited: proceed. Edited: the "Replace Current Document?" question.
    void prepareToReplaceCurrentDocument(std::function<void(DocumentReplacementPreparation)> completion);
    // The caller is busy already: checks on the pool that no save or export writes
    // the file, ends the busy state, then asks as above (a failed check shows its
    // alert under the title and answers `failed`).
    void prepareToReplaceCurrentDocument(const std::filesystem::path& afterValidatingReadURL,
                                         const QString& validationErrorTitle,
                                         std::function<void(DocumentReplacementPreparation)> completion);
    // Reads the file on the pool and installs it in this window (another document
    // showing it comes forward instead). Shows no alert: none on success, else the
    // error (409 busy, 410 window gone, the read's errors).
    using LoadCompletion = std::function<void(std::optional<QuorvaneError>)>;
    void beginLoadFileInCurrentWindow(const std::filesystem::path& path, bool preservingEditorState,
                                      LoadCompletion completion);
    // Re-attaches the view to the document's new storage; caret, selection and
    // bookmarks kept where they fit; this window's undo actions dropped.
    void documentStorageDidReload() override;
    void openDroppedFile(const std::filesystem::path& path);

    // ---- Search (their own files) -------------------------------------------------
    // Shows the find (or replace) panel filled from lastSearchRequest.
    void presentSearchPanel(bool replace);

    // ---- Editing guards and prompts (HexWindowControllerPrompts.cpp) --------------
    bool validateGeneratedByteCount(int64_t count, const QString& title);
    bool validateResultingDocumentByteCount(int64_t removing, int64_t inserting, const QString& title);
    // The selection normalized to the document, or none after a refusal (busy, empty, too large).
    std::optional<HexSelection> activeSelectionOrAlert(const QString& title);
    // At most one of the two extra rows is given.
    std::optional<BytePatterns::BytePatternInput> promptBytePattern(const QString& title, const QString& message,
                                                                    const std::optional<QString>& lengthTitle,
                                                                    const std::optional<QString>& repeatTitle);
    // count bytes of the pattern repeated; below backgroundEditThresholdBytes the
    // completion runs before this returns, otherwise through runBackgroundTask.
    using GeneratedBytesCompletion = std::function<void(BackgroundResult<ByteBuffer>)>;
    void generateRepeatedBytes(std::vector<uint8_t> pattern, int64_t count, const QString& statusText,
                               GeneratedBytesCompletion completion);
    std::optional<int64_t> promptPositiveInteger(const QString& title, const QString& message, int64_t defaultValue);
    // The text exactly as typed, possibly empty.
    std::optional<QString> promptSingleText(const QString& title, const QString& message, const QString& placeholder);
    std::optional<std::pair<int64_t, int64_t>> promptRange(const QString& title, int64_t defaultStart,
                                                           int64_t defaultLength);

    // ---- Editing commands' bodies (HexWindowControllerEditing.cpp) ------------------
    void fillCurrentSelection(uint8_t pattern, const QString& title);
    void applyPatternOperationToSelection(const QString& title, const QString& message,
                                          SelectionTransforms::PatternOperation operation, const QString& statusText);
    void swapSelectionBytes(int64_t groupSize, const QString& title);
    void applyCropToSelection(ByteBuffer kept, HexSelection originalSelection);

    // ---- Clipboard (HexWindowControllerClipboard.cpp) -------------------------------
    void copySelectionToPasteboard(bool deleteAfterCopy);
    std::optional<HexSelection> selectedRangeForClipboard(const QString& title, bool textConversion);
    // Writes the three formats; with a cut range, then deletes exactly that range.
    void publishStandardClipboardPayload(const ClipboardFormats::StandardClipboardPayload& payload,
                                         std::optional<HexSelection> cutRange);
    void copySelectionAsText(const QString& title, ClipboardFormats::ClipboardTextStyle style);
    // The clipboard's text and its UTF-8 length, or none (after the too-large alert).
    std::optional<std::pair<QString, int64_t>> boundedPasteboardString(const std::optional<QString>& text);
    void pastePreparedBytes(std::span<const uint8_t> bytes);

    // ---- Navigation (HexWindowControllerNavigation.cpp) -----------------------------
    // The body of the three bytes-per-row commands.
    void applyBytesPerRow(int64_t width);

public Q_SLOTS:
    // ---- Actions: each checks the main thread first --------------------------------
    void performUndo();
    void performRedo();
    // Toolbar, in toolbar order.
    void find();
    void replace();
    void goToOffset();
    void selectRange();
    void insertBytes();
    void fillSelection();
    void compareWithFile();
    void exportASCIIStrings();
    void addBookmark();
    void showChecksums();
    void showByteFrequency();
    void toggleInsertMode();
    // Bookmarks (HexWindowControllerBookmarks.cpp, HexWindowControllerSession.cpp).
    void nextBookmark();
    void previousBookmark();
    void showBookmarks();
    void clearBookmarks();
    void exportBookmarks();
    void importBookmarks();
    void restoreLastSessionOffset();
    // Backups (HexWindowControllerBackups.cpp).
    void createBackupCopy();
    void saveAtomicBackup();
    // Navigation and view (HexWindowControllerNavigation.cpp).
    void goToStart();
    void goToEnd();
    void selectAll();
    void bytesPerRow8();
    void bytesPerRow16();
    void bytesPerRow32();
    void copyCurrentOffset();
    void copySelectionRange();
    // Editing (HexWindowControllerEditing.cpp).
    void fillSelectionWithZero();
    void fillSelectionWithFF();
    void xorSelection();
    void andSelection();
    void orSelection();
    void invertSelection();
    void reverseSelection();
    void swapSelection16();
    void swapSelection32();
    void deleteSelection();
    void insertFileAtOffset();
    void appendFileToEnd();
    void cropToSelection();
    void editCurrentValue();
    void bitEditor();
    // Clipboard (HexWindowControllerClipboard.cpp).
    void copy();
    void cut();
    void copyAsHex();
    void copyAsCArray();
    void copyAsSwiftArray();
    void copyAsBase64();
    void copyAsPythonBytes();
    void copyAsJSONByteArray();
    void paste();
    // Document (HexWindowControllerSaving.cpp, HexWindowControllerLoading.cpp).
    void saveDocument();
    void saveDocumentAs();
    void revertDocument();
    void reloadFromDisk();
    void revealInFinder();
    void copyFilePath();

Q_SIGNALS:
    // Busy, selection, undo, edited or bookmark state changed: menus re-validate now.
    void stateChanged();

private:
    void setupUI();
    QWidget* makeToolbar(QWidget* parent);
    QPushButton* makeToolbarButton(QWidget* parent, const QString& title, const QString& actionName,
                                   void (HexWindowController::*action)());
    void setEditingEnabled(bool enabled);
    void dropUndoHistory();
    // Document flows (their own files).
    void installLoadedFile(std::shared_ptr<HexStorage> storage, const std::filesystem::path& path,
                           double modificationDate, const FileVersion& status,
                           bool preservingEditorState);
    // The caret under the file's session key; nothing for an untitled document.
    void storeSessionOffset();
    // The document window's closing steps, once its close was accepted.
    void windowWillClose();
    void registerEditRecord(std::shared_ptr<const UndoEditRecord> record, const QString& actionName);
    void registerSnapshot(std::shared_ptr<const UndoSnapshot> snapshot, const QString& actionName);
    void placeEditorState(int64_t caretOffset, HexSelection selection);
    void runUndoManagerStep(bool undo);
    // Editing commands (their own files).
    bool refuseWhileBusy(const QString& title);
    bool applyRangeEdit(int64_t start, int64_t removedCount, std::span<const uint8_t> bytes,
                        const QString& actionName, int64_t caretOffset, HexSelection selection);
    void runSelectionTransform(const QString& title, const QString& statusText, HexSelection selection,
                               std::function<void(ByteBuffer&)> work,
                               std::function<void(bool applied)> afterwards = {});
    void insertFileContents(bool append);
    void publishClipboardText(const QString& title, const QByteArray& text);

    // Finishes a runner on the main thread.
    template <typename T, typename Completion>
    static std::function<void(BackgroundResult<T>)> finisher(QPointer<HexWindowController> self, Completion completion);

    QPointer<HexDocumentWindow> window_;
    QPointer<HexFileDropView> dropView_;
    // Counts the changes of the bytes made through this window, so that a
    // background result can tell that the document changed under it.
    uint64_t editGeneration_ = 0;
    // What the last selection mutation started from: the storage object and the generation.
    struct MutationOrigin {
        std::weak_ptr<HexStorage> storage;
        const HexStorage* object = nullptr;
        uint64_t generation = 0;
    };
    std::optional<MutationOrigin> mutationOrigin_;
};

// ---- Runner templates -----------------------------------------------------------

template <typename T, typename Completion>
std::function<void(BackgroundResult<T>)> HexWindowController::finisher(QPointer<HexWindowController> self,
                                                                       Completion completion)
{
    return [self, completion = std::move(completion)](BackgroundResult<T> result) mutable {
        if (!self) {
            completion(BackgroundResult<T>(std::in_place_index<1>, BusyRunner::windowClosedError()));
            return;
        }
        self->endBusyStatus();
        completion(std::move(result));
    };
}

template <typename Work, typename Completion>
void HexWindowController::runBackgroundTask(const QString& statusText, Work work, Completion completion)
{
    assertMainThread();
    using T = BusyRunner::WorkValue<Work>;
    if (!beginBusyStatus(statusText)) {
        completion(BackgroundResult<T>(std::in_place_index<1>, BusyRunner::busyError()));
        return;
    }
    BusyRunner::startOnPool<T>([work = std::move(work)]() mutable { return BusyRunner::runCatching(work); },
                               finisher<T>(QPointer<HexWindowController>(this), std::move(completion)));
}

template <typename Work, typename Completion>
void HexWindowController::runBackgroundSnapshotTask(const QString& statusText, std::optional<HexSelection> selection,
                                                    Work work, Completion completion)
{
    assertMainThread();
    using T = BusyRunner::WorkValue<Work, ByteView>;
    if (!beginBusyStatus(statusText)) {
        completion(BackgroundResult<T>(std::in_place_index<1>, BusyRunner::busyError()));
        return;
    }
    ByteView whole = storageSnapshot();
    const std::optional<HexSelection> range =
        selection ? std::optional<HexSelection>(selection->normalized(whole.size())) : std::nullopt;
    BusyRunner::startOnPool<T>(
        [work = std::move(work), whole = std::move(whole), range]() mutable {
            // The range copy is made here, inside the task and inside the capture of errors.
            auto task = [&] { return work(BusyRunner::viewForSnapshotTask(whole, range)); };
            auto result = BusyRunner::runCatching(task);
            whole = ByteView();
            return result;
        },
        finisher<T>(QPointer<HexWindowController>(this), std::move(completion)));
}

template <typename Work, typename Completion>
void HexWindowController::runBackgroundSelectionSnapshotTask(const QString& statusText, HexSelection selection,
                                                             Work work, Completion completion)
{
    assertMainThread();
    using T = BusyRunner::WorkValue<Work, ByteView>;
    if (!beginBusyStatus(statusText)) {
        completion(BackgroundResult<T>(std::in_place_index<1>, BusyRunner::busyError()));
        return;
    }
    ByteView whole = storageSnapshot();
    const HexSelection range = selection.normalized(whole.size());
    BusyRunner::startOnPool<T>(
        [work = std::move(work), view = whole.subview(range.start, range.length)]() mutable {
            auto result = BusyRunner::runCatching(work, view);
            view = ByteView();
            return result;
        },
        finisher<T>(QPointer<HexWindowController>(this), std::move(completion)));
}
