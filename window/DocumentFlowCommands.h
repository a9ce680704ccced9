#pragma once

#include "base/QuorvaneError.h"
#include "document/Document.h"
#include "window/DocumentFlowRules.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class HexStorage;
class WindowContext;
struct FileVersion;

// The document's own flows in its window: Save and Save As, loading another
// file into the window (a drop, the shell's open), Revert and Reload from
// Disk, the two commands on the document's file, and the question before the
// window closes. Every flow keeps the window busy while it reads or writes;
// a failed or refused flow leaves the document as it was. Main thread only.
class DocumentFlowCommands {
public:
    explicit DocumentFlowCommands(WindowContext& context);
    DocumentFlowCommands(const DocumentFlowCommands&) = delete;
    DocumentFlowCommands& operator=(const DocumentFlowCommands&) = delete;

    // ---- Saving ------------------------------------------------------------------
    void saveDocument();
    void saveDocumentAs();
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
    // The question before a save replaces a file that changed on disk.
    bool confirmSavingOverChangedFile();

    // ---- Loading and replacing ---------------------------------------------------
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
    void documentStorageDidReload();
    void openDroppedFile(const std::filesystem::path& path);
    void revertDocument();
    void reloadFromDisk();
    void revealInFinder();
    void copyFilePath();

    // ---- Closing -----------------------------------------------------------------
    // Whether the window may close now: refused while busy; an edited document
    // asks first, and Save closes the window later, once the save succeeded.
    bool mayCloseWindow();
    // Set by a review of unsaved changes that already settled this window (the
    // quit review): its close asks nothing more.
    void setUnsavedChangesReviewed(bool reviewed) { unsavedChangesReviewed_ = reviewed; }
    // The caret under the file's session key; nothing for an untitled document.
    void storeSessionOffset();

private:
    void installLoadedFile(std::shared_ptr<HexStorage> storage, const std::filesystem::path& path,
                           double modificationDate, const FileVersion& status, bool preservingEditorState);

    WindowContext& context_;
    bool unsavedChangesReviewed_ = false;
};
