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
#include "window/DocumentFlowRules.h"
#include "window/WindowContext.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ElidedLabel;
class HexDocument;
class HexDocumentWindow;
class HexEditorView;
class HexFileDropView;
class HexStorage;
class QCloseEvent;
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
class DocumentFlowCommands;
class ToolCommands;
class FirmwareCommands;
class PatchCommands;

// The controller of one document window: it builds the window (toolbar, the
// hex view, status and inspector lines), holds its busy state, and answers the
// hex view as its delegate. Its slots carry the action names the menus use and
// forward to the window's command groups, which see the window only through
// its WindowContext. Main thread only.
//
// The document owns its controller (Document::addWindowController) and outlives
// it. Never delete a controller from inside one of its own slots or handlers.
class HexWindowController final : public QObject, public DocumentWindowController, public HexEditorViewDelegate {
    Q_OBJECT
public:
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

    // ---- Parts of the window ---------------------------------------------------------
    const std::shared_ptr<HexDocument>& hexDocument() const { return document_; }
    HexEditorView* editor() const { return editor_; }
    ElidedLabel* statusLabel() const { return status_; }
    ElidedLabel* inspectorLabel() const { return inspector_; }
    // In toolbar order.
    const QList<QPushButton*>& toolbarButtons() const { return toolbarButtons_; }
    bool isBusy() const { return busy_; }
    // Whether showWindow() ran once (the first call fits the window to its screen).
    bool hasPresentedInitialWindow() const { return hasPresentedInitialWindow_; }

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

    // The files no output of this window may overwrite: the given ones, every open
    // document's file, this window's own file. Main thread.
    std::vector<std::filesystem::path> protectedOutputURLs(const std::vector<std::filesystem::path>& including) const;
    bool hasFileURLForMenu() const;

    // ---- Command groups ---------------------------------------------------------------
    BookmarkCommands& bookmarkCommands() const { return *bookmarks_; }
    EditingCommands& editingCommands() const { return *editing_; }

    // ---- Closing ----------------------------------------------------------------------
    // The document window's close event: accepts or ignores it.
    void windowCloseRequested(QCloseEvent* event);
    // Set by a review of unsaved changes that already settled this window (the
    // quit review): its close asks nothing more.
    void setUnsavedChangesReviewed(bool reviewed);

    // ---- Document flows (DocumentFlowCommands) ------------------------------------------
    void performDocumentSave(const std::filesystem::path& destination, Document::SaveOperation operation,
                             const QString& statusTitle, std::function<void(DocumentSaveResult)> completion);
    void saveCurrentDocumentBeforeReplacing(std::function<void(DocumentReplacementPreparation)> completion);
    void prepareToReplaceCurrentDocument(std::function<void(DocumentReplacementPreparation)> completion);
    void prepareToReplaceCurrentDocument(const std::filesystem::path& afterValidatingReadURL,
                                         const QString& validationErrorTitle,
                                         std::function<void(DocumentReplacementPreparation)> completion);
    using LoadCompletion = std::function<void(std::optional<QuorvaneError>)>;
    void beginLoadFileInCurrentWindow(const std::filesystem::path& path, bool preservingEditorState,
                                      LoadCompletion completion);
    void prepareWindow() override;
    void documentStorageDidReload() override;
    void openDroppedFile(const std::filesystem::path& path);

    // ---- Search (their own files) -------------------------------------------------
    // Shows the find (or replace) panel filled from the last search.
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
    // Bookmarks (BookmarkCommands).
    void nextBookmark();
    void previousBookmark();
    void showBookmarks();
    void clearBookmarks();
    void exportBookmarks();
    void importBookmarks();
    void restoreLastSessionOffset();
    // Backups (BackupCommands).
    void createBackupCopy();
    void saveAtomicBackup();
    // Navigation and view (NavigationCommands).
    void goToStart();
    void goToEnd();
    void selectAll();
    void bytesPerRow8();
    void bytesPerRow16();
    void bytesPerRow32();
    void copyCurrentOffset();
    void copySelectionRange();
    // Editing (EditingCommands).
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
    // Clipboard (ClipboardCommands).
    void copy();
    void cut();
    void copyAsHex();
    void copyAsCArray();
    void copyAsSwiftArray();
    void copyAsBase64();
    void copyAsPythonBytes();
    void copyAsJSONByteArray();
    void paste();
    // Document (DocumentFlowCommands).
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
    // The document window's closing steps, once its close was accepted.
    void windowWillClose();

    const std::shared_ptr<HexDocument> document_;
    HexEditorView* const editor_;
    ElidedLabel* const status_;
    ElidedLabel* const inspector_;
    QList<QPushButton*> toolbarButtons_;
    bool busy_ = false;
    bool hasPresentedInitialWindow_ = false;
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
    std::unique_ptr<DocumentFlowCommands> flows_;
};
