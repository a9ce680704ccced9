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
#include "window/WindowContext.h"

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
class EditRoute;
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
class AnalysisCommands;
class ExportCommands;
class ReplaceCommands;
class SearchCommands;
class SearchPanels;
class BackupCommands;
class BookmarkCommands;
class ClipboardCommands;
class EditingCommands;
class NavigationCommands;
class ToolCommands;
class FirmwareCommands;
class PatchCommands;
class WindowPrompts;

// The controller of one document window: it builds the window (toolbar, the
// hex view, status and inspector lines), runs long operations on the thread pool
// while the window is busy, records undo for every edit, and answers the hex
// view as its delegate. Its members carry the action names the menus use; the rules behind
// them live in the units beside it (StatusText, UndoRecords, BookmarkAdjustment,
// BusyRunner). The members of the window's commands are defined in their own
// HexWindowController*.cpp files. Main thread only.
//
// The document owns its controller (Document::addWindowController) and outlives
// it. Never delete a controller from inside one of its own slots or handlers.
class HexWindowController final : public QObject, public DocumentWindowController, public HexEditorViewDelegate {
    Q_OBJECT
public:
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

    // ---- Fields ------------------------------------------------------------------
    const std::shared_ptr<HexDocument> hexDocument;
    HexEditorView* const editor;
    ElidedLabel* const status;
    ElidedLabel* const inspector;
    QList<QPushButton*> toolbarButtons;
    bool isBusy = false;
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
    // What the window's command groups are given.
    WindowContext& context() const { return *context_; }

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

    // The runners of the context (WindowContext.h), for the commands still here.
    template <typename Work, typename Completion>
    void runBackgroundTask(const QString& statusText, Work work, Completion completion);
    template <typename Work, typename Completion>
    void runBackgroundSnapshotTask(const QString& statusText, std::optional<HexSelection> selection, Work work,
                                   Completion completion);

    // The files no output of this window may overwrite: the given ones, every open
    // document's file, this window's own file. Main thread.
    std::vector<std::filesystem::path> protectedOutputURLs(const std::vector<std::filesystem::path>& including) const;
    bool hasFileURLForMenu() const;

    // ---- Command groups ---------------------------------------------------------------
    BookmarkCommands& bookmarkCommands() const { return *bookmarks_; }
    EditingCommands& editingCommands() const { return *editing_; }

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
    void performFind(const SearchRequest& request, bool advanceFromCurrentSelection);
    void performSearchAll(const SearchRequest& request);
    // Replace one, replace all (with promptOnReplace: a prompt per occurrence).
    bool performReplace(const SearchRequest& request);
    int64_t performReplaceAll(const SearchRequest& request);
    // The window's Find and Replace panels.
    SearchPanels& searchPanels() const { return *panels_; }


public Q_SLOTS:
    // ---- Actions: each checks the main thread first --------------------------------
    void performUndo();
    void performRedo();
    // Toolbar, in toolbar order.
    void find();
    void replace();
    // Search menu.
    void findNext();
    void findPrevious();
    void findWildcardMask();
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
    // Analysis reports (AnalysisCommands).
    void checksumRange();
    void showEntropyMap();
    void showSelectionStatistics();
    void showFileInformation();
    void stringsViewer();
    void showDataInspectorDetail();
    void detectFileStructure();
    void openCompareWindow();
    // Exports (ExportCommands).
    void exportSelection();
    void exportSelectionHexDump();
    void exportIntelHex();
    void exportHexDump();
    void exportDifferenceReport();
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
    // Firmware tools and patches (FirmwareCommands, PatchCommands).
    void showPCIRomInfo();
    void validateACPIChecksum();
    void fixACPIChecksum();
    void validatePolarisChecksum();
    void fixPolarisChecksum();
    void applyRx580MacOSPreset();
    void applyRx580MacOSPresetAndFixChecksum();
    void dryRunJSONPreset();
    void applyJSONPreset();
    void exportHexPatch();
    void applyHexPatch();

Q_SIGNALS:
    // Busy, selection, undo, edited or bookmark state changed: menus re-validate now.
    void stateChanged();

private:
    void setupUI();
    QWidget* makeToolbar(QWidget* parent);
    QPushButton* makeToolbarButton(QWidget* parent, const QString& title, const QString& actionName,
                                   void (HexWindowController::*action)());
    void setEditingEnabled(bool enabled);
    // Document flows (their own files).
    void installLoadedFile(std::shared_ptr<HexStorage> storage, const std::filesystem::path& path,
                           double modificationDate, const FileVersion& status,
                           bool preservingEditorState);
    // The caret under the file's session key; nothing for an untitled document.
    void storeSessionOffset();
    // The document window's closing steps, once its close was accepted.
    void windowWillClose();
    void runUndoManagerStep(bool undo);

    QPointer<HexDocumentWindow> window_;
    QPointer<HexFileDropView> dropView_;
    // Declared after the fields it reads; the command groups after the context.
    std::unique_ptr<WindowContext> context_;
    std::unique_ptr<ToolCommands> tools_;
    std::unique_ptr<AnalysisCommands> analysis_;
    std::unique_ptr<ExportCommands> exports_;
    std::unique_ptr<SearchCommands> search_;
    std::unique_ptr<ReplaceCommands> replace_;
    std::unique_ptr<SearchPanels> panels_;
    std::unique_ptr<FirmwareCommands> firmware_;
    std::unique_ptr<PatchCommands> patches_;
    std::unique_ptr<BookmarkCommands> bookmarks_;
    std::unique_ptr<BackupCommands> backups_;
    std::unique_ptr<EditingCommands> editing_;
    std::unique_ptr<ClipboardCommands> clipboard_;
    std::unique_ptr<NavigationCommands> navigation_;
};

// ---- Forwarders to the context -------------------------------------------------

template <typename Work, typename Completion>
void HexWindowController::runBackgroundTask(const QString& statusText, Work work, Completion completion)
{
    context_->runBackgroundTask(statusText, std::move(work), std::move(completion));
}

template <typename Work, typename Completion>
void HexWindowController::runBackgroundSnapshotTask(const QString& statusText, std::optional<HexSelection> selection,
                                                    Work work, Completion completion)
{
    context_->runBackgroundSnapshotTask(statusText, selection, std::move(work), std::move(completion));
}
