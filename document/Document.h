#pragma once

#include "base/FileVersion.h"
#include "document/DocumentWindowController.h"
#include "document/UndoManager.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One open file or untitled buffer: its file path, type and recorded file
// status, its display name, its edited state, its window controllers and the
// save pipeline. Documents are always owned through std::shared_ptr (the
// document controller, the window controllers and a running save hold them).
// Main thread only, except where a member says otherwise.
//
// This layer knows nothing of file formats or of the file system's safety
// rules: a subclass supplies the snapshot (canAsynchronouslyWrite) and the
// file-touching part of the save (saveToDestination).
//
// Edited state: edited = an unrecorded change happened since the last save or
// load (sticky), or the undo history stands elsewhere than it stood then. The
// undo manager keeps both; never derive it from a stack being empty.
class Document : public QObject, public std::enable_shared_from_this<Document> {
    Q_OBJECT
public:
    enum class SaveOperation {
        Save,   // the document's own file
        SaveAs, // a destination chosen by the user; the document then names it
    };

    // The exception a save ends with when the user declined to replace a file
    // that changed on disk. It is never shown.
    class SaveCancelled : public std::exception {
    public:
        const char* what() const noexcept override { return "The save was cancelled."; }
    };

    // Called exactly once, on the main thread, after save() has returned: a null
    // pointer on success, otherwise what the save raised (SaveCancelled, the
    // subclass's errors, std::bad_alloc, ...).
    using SaveCompletion = std::function<void(std::exception_ptr error)>;

    // Where the history stood when a save took its snapshot.
    using ChangeToken = UndoManager::SavePoint;

    // There is no autosave and documents are never read concurrently.
    static constexpr bool autosavesInPlace = false;
    static constexpr bool canConcurrentlyReadDocuments = false;

    Document();
    ~Document() override;

    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- File ---------------------------------------------------------------

    // Empty for an untitled document.
    const std::filesystem::path& filePath() const { return filePath_; }
    void setFilePath(std::filesystem::path path);
    // Stored and never examined.
    const std::optional<QString>& fileType() const { return fileType_; }
    void setFileType(std::optional<QString> type) { fileType_ = std::move(type); }
    // Seconds since the epoch (seconds + nanoseconds / 1e9).
    const std::optional<double>& fileModificationDate() const { return fileModificationDate_; }
    void setFileModificationDate(std::optional<double> date) { fileModificationDate_ = date; }
    // The file's status at load or after the last save; none means nothing to compare.
    const std::optional<FileVersion>& recordedFileStatus() const { return recordedFileStatus_; }
    void setRecordedFileStatus(std::optional<FileVersion> status) { recordedFileStatus_ = status; }
    // Whether the file at filePath() (links followed) is another version than the
    // recorded one: other device, inode, size or modification time. False without
    // a path or a record, and when the file is missing or cannot be examined (the
    // save then creates it or reports its own error).
    bool fileChangedOnDisk() const;

    // The file name decoded for display, or "Untitled", "Untitled 2", ... The
    // number is taken when an untitled name is first needed (the lowest one no
    // other open document uses) and given up when the document gets a path.
    QString displayName() const;
    // displayName() for a window title: a literal "[*]" escaped, Qt's modified
    // placeholder appended.
    QString windowTitle() const;
    static QString windowTitleFor(const QString& displayName);
    // The untitled number in use, 0 when none was taken.
    int untitledNumber() const { return untitledNumber_; }

    // ---- Change tracking ----------------------------------------------------

    UndoManager& undoManager() { return undoManager_; }
    const UndoManager& undoManager() const { return undoManager_; }
    bool isEdited() const { return undoManager_.isEdited(); }
    // A change without an undo record: the document stays edited until saved or loaded.
    void noteUnrecordedChange() { undoManager_.noteUnrecordedChange(); }
    // The bytes are now those of the file (load, revert): not edited.
    void markUnchanged() { undoManager_.markSaved(); }
    // Saved from the state of the token: changes made after it stay edited.
    void markSaved(const ChangeToken& token);
    ChangeToken changeToken() const;

    // ---- Window controllers -------------------------------------------------

    const std::vector<std::unique_ptr<DocumentWindowController>>& windowControllers() const
    {
        return windowControllers_;
    }
    // Adds a controller and gives its window the current title, path and edited state.
    void addWindowController(std::unique_ptr<DocumentWindowController> controller);
    // Takes a controller out of the list; the caller decides when it is destroyed.
    std::unique_ptr<DocumentWindowController> removeWindowController(DocumentWindowController* controller);
    // Creates the document's window controllers (none in this base).
    virtual void makeWindowControllers() {}
    // showWindow() on every controller in order.
    void showWindows();
    // Gives every window the title, represented path and edited state.
    void synchronizeWindowTitles();
    // Closes the windows without asking, destroys the controllers and removes the
    // document from the document controller.
    void close();

    // ---- Saving -------------------------------------------------------------

    // Saves to the destination. When it is the document's own file, that file
    // changed on disk and a window controller declines to replace it, the save
    // ends with SaveCancelled. Otherwise the snapshot is taken here
    // (canAsynchronouslyWrite) and saveToDestination runs on a pool thread (or
    // here when no snapshot was taken); on success the document takes the
    // destination as its path, the type, the new recorded status and date, is
    // marked saved as of the snapshot, and its windows are retitled. The
    // completion always follows on the main thread.
    // inPlace goes to saveToDestination: whether the user agreed to a rewrite in place.
    void save(std::filesystem::path destination, QString fileType, SaveOperation operation,
              SaveCompletion completion, InPlaceRewrite inPlace = InPlaceRewrite::refused);
    // Whether a save started here has not completed yet.
    bool isSaving() const { return savesInProgress_ > 0; }

Q_SIGNALS:
    // The edited state changed.
    void editedChanged(bool edited);
    // The file path, and with it the display name, changed.
    void filePathChanged();

protected:
    // Main thread, before the save: take what the write needs so that it can run
    // on another thread, and answer whether it can. The base answers false.
    virtual bool canAsynchronouslyWrite(const std::filesystem::path& destination, const QString& fileType,
                                        SaveOperation operation);
    // Writes the document to the destination so that nothing is lost on failure,
    // and answers the status of the file written. Runs on a pool thread when
    // canAsynchronouslyWrite answered true, else on the main thread. lastSeen,
    // given for the document's own file, is what the save found there before
    // (the version shown at the changed-on-disk question): the write must not
    // replace anything else. inPlace: whether the user agreed that the
    // destination be rewritten directly where no temporary file can be made.
    virtual FileVersion saveToDestination(const std::filesystem::path& destination, const QString& fileType,
                                          const std::optional<LastSeenDestination>& lastSeen,
                                          InPlaceRewrite inPlace) = 0;

private:
    void finishSave(const std::filesystem::path& destination, const QString& fileType, const ChangeToken& token,
                    const std::optional<FileVersion>& status, std::exception_ptr error,
                    const SaveCompletion& completion);
    bool isOwnFile(const std::filesystem::path& destination) const;
    // The destination as it is now (the link itself, not followed); none when it
    // cannot be examined or is not a regular file.
    static std::optional<LastSeenDestination> currentDestination(const std::filesystem::path& destination);
    void windowsEditedChanged(bool edited);

    std::filesystem::path filePath_;
    std::optional<QString> fileType_;
    std::optional<double> fileModificationDate_;
    std::optional<FileVersion> recordedFileStatus_;
    mutable int untitledNumber_ = 0;
    UndoManager undoManager_;
    std::vector<std::unique_ptr<DocumentWindowController>> windowControllers_;
    int savesInProgress_ = 0;
};
