// Replacing the window's document by another file (a drop, the shell's open into
// this window), reloading and reverting it, and the two commands on its file.
// The read runs on the pool under its own read reservation; the bytes are
// installed on the main thread. A failed or refused load changes nothing.
#include "window/HexWindowController.h"
#include "window/EditRoute.h"

#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SecureFileAccess.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/DocumentFlowRules.h"
#include "window/SessionOffsets.h"
#include "window/WindowWidgets.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <new>
#include <system_error>
#include <variant>

namespace fs = std::filesystem;

namespace {

using Preparation = DocumentReplacementPreparation;
using ReadResult = std::shared_ptr<SecureFileAccess::ReadSnapshot>;

// The open document of a file, in registry order: documents of other kinds, the
// excluded one, those still being read for a new window and untitled ones are skipped.
std::shared_ptr<HexDocument> openDocumentOfFile(const fs::path& path, const HexDocument* excluding)
{
    // The first match wins, so at most one document is returned even if several have the file
    // open.
    for (const auto& document : DocumentController::shared().documents()) {
        auto hex = std::dynamic_pointer_cast<HexDocument>(document);
        // The cast result must be tested first, since the later tests read through it. The path
        // test keeps an untitled document from being compared with a real file.
        if (!hex || hex.get() == excluding || hex->isPendingInitialLoad() || hex->filePath().empty())
            continue;
        if (SecureFileAccess::urlsReferToSameFile(hex->filePath(), path))
            return hex;
    }
    // Null means no other document has the file, and the callers then go on with their load.
    return nullptr;
}

// The error_code overload gives false instead of throwing when the path is missing or cannot be
// examined. Such a path is therefore not taken for a folder, and the failure is left to the steps
// that open the file.
bool isFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

} // namespace

// ---- Preparing a replacement ------------------------------------------------------

void HexWindowController::prepareToReplaceCurrentDocument(std::function<void(Preparation)> completion)
{
    assertMainThread();
    // An unedited document has nothing to lose, so the completion runs at once, before this call
    // returns. Callers must be ready for both an immediate and a later answer.
    if (!hexDocument->isEdited()) {
        completion(Preparation::proceed);
        return;
    }
    // The question is modal, so this call waits for the answer. Only the save choice leaves the
    // completion to be called later.
    switch (DocumentFlowRules::unsavedChangesChoice(interaction().ask(window_, DocumentFlowRules::replaceQuestion()))) {
    case DocumentFlowRules::UnsavedChangesChoice::save:
        // The completion has been moved away here, so the function must return without touching it
        // again.
        saveCurrentDocumentBeforeReplacing(std::move(completion));
        return;
    // Discarding only reports that the caller may go on. The edits stay in the document until the
    // new contents are installed, so a load that fails afterwards still leaves them in place.
    case DocumentFlowRules::UnsavedChangesChoice::discard:
        completion(Preparation::proceed);
        return;
    case DocumentFlowRules::UnsavedChangesChoice::cancel:
        break;
    }
    completion(Preparation::cancelled);
}

// The caller must already have begun the busy status; this overload ends it once the path has been
// checked. The check comes before the question about unsaved changes, so the user is not asked to
// save or discard for a file that would be refused anyway. Every route calls the completion, also
// when the window has gone.
void HexWindowController::prepareToReplaceCurrentDocument(const fs::path& afterValidatingReadURL,
                                                          const QString& validationErrorTitle,
                                                          std::function<void(Preparation)> completion)
{
    assertMainThread();
    QPointer<HexWindowController> self(this);
    // The check has no value to hand back, so monostate stands for success and the other
    // alternative carries the error.
    BusyRunner::startOnPool<std::monostate>(
        [path = afterValidatingReadURL] {
            auto check = [&] { SecureFileAccess::validateURLIsNotReservedForReading(path); };
            return BusyRunner::runCatching(check);
        },
        [self, validationErrorTitle, completion = std::move(completion)](BackgroundResult<std::monostate> checked) {
            // The window can be closed while the pool works, and the QPointer is then null. The
            // completion still gets its answer, but no alert is shown.
            if (!self) {
                completion(Preparation::failed);
                return;
            }
            // The busy status must end before the question. A save chosen there begins its own,
            // and the load that follows is refused while isBusy is set.
            self->endBusyStatus();
            if (const auto* error = std::get_if<QuorvaneError>(&checked)) {
                self->showError(validationErrorTitle, *error);
                // The alert has already been shown, so a caller that receives failed need not
                // report it again.
                completion(Preparation::failed);
                return;
            }
            self->prepareToReplaceCurrentDocument(completion);
        });
}

// ---- Loading --------------------------------------------------------------------------

void HexWindowController::beginLoadFileInCurrentWindow(const fs::path& path, bool preservingEditorState,
                                                       LoadCompletion completion)
{
    assertMainThread();
    // Also re-tested here: a modal question's event loop may have started other work.
    if (isBusy || !beginBusyStatus(DocumentFlowRules::openingStatus(path))) {
        // The refusal goes through the completion like any other load error, so the caller shows
        // it in its own alert. The busy status of the other work is left alone.
        completion(DocumentFlowRules::loadWhileBusyError());
        return;
    }
    // The limit is read on the main thread and copied into the worker, which uses no member of the
    // window.
    const int64_t limit = QuorvaneResourceLimits::maximumDocumentByteCount();
    QPointer<HexWindowController> self(this);
    BusyRunner::startOnPool<ReadResult>(
        [path, limit] {
            auto read = [&] {
                // The snapshot sits behind a shared pointer, so passing the result to the main
                // thread copies a pointer and not the file's bytes.
                return std::make_shared<SecureFileAccess::ReadSnapshot>(SecureFileAccess::readSnapshot(path, limit));
            };
            return BusyRunner::runCatching(read);
        },
        [self, path, preservingEditorState, completion = std::move(completion)](BackgroundResult<ReadResult> read) {
            if (!self) {
                completion(DocumentFlowRules::windowClosedBeforeOpeningError());
                return;
            }
            if (const auto* error = std::get_if<QuorvaneError>(&read)) {
                // The busy status ends before the completion, because the completion may put up an
                // alert or start another command.
                self->endBusyStatus();
                completion(*error);
                return;
            }
            ReadResult snapshot = std::move(std::get<ReadResult>(read));
            // Another window may have opened the same file while the read ran, so the search is
            // done again now. This window's own document is excluded, since a revert or reload
            // would otherwise always find itself and never install anything.
            if (std::shared_ptr<HexDocument> other = openDocumentOfFile(path, self->hexDocument.get())) {
                // The bytes just read are not needed when another window has the file, so they are
                // freed before that window is brought forward.
                snapshot.reset();
                other->activateOpenWindows();
                self->endBusyStatus();
                // Showing the file in its other window counts as success: the caller gets no
                // error, and this window keeps its document.
                completion(std::nullopt);
                return;
            }
            std::shared_ptr<HexStorage> storage;
            try {
                // The bytes are moved into the storage instead of being copied, which would need
                // room for the file twice. If memory runs out here, the window's document has not
                // been touched yet.
                storage = std::make_shared<HexStorage>(std::move(snapshot->bytes));
            } catch (const std::bad_alloc&) {
                self->endBusyStatus();
                completion(QuorvaneError::outOfMemory());
                return;
            }
            // Only the snapshot's bytes were moved out. Its date and status are still valid and
            // describe the file as it was when read.
            self->installLoadedFile(std::move(storage), path, snapshot->modificationDate, snapshot->status,
                                    preservingEditorState);
            self->endBusyStatus();
            completion(std::nullopt);
        });
}

// Puts the loaded storage into the window's document in one of two ways. With
// preservingEditorState, as for a revert, the caret, selection and bookmarks are carried over by
// documentStorageDidReload; otherwise the editor starts afresh at offset 0. Both ways drop the
// undo history and end with the document marked unchanged.
void HexWindowController::installLoadedFile(std::shared_ptr<HexStorage> storage, const fs::path& path,
                                            double modificationDate, const FileVersion& status,
                                            bool preservingEditorState)
{
    assertMainThread();
    if (preservingEditorState) {
        hexDocument->replaceContentsForSingleWindowOpen(std::move(storage), path, modificationDate, status);
        // Must follow the replacement, because it measures the old caret, selection and bookmarks
        // against the new storage's byte count.
        documentStorageDidReload();
    } else {
        // Under the old file's key, before the new path is installed.
        storeSessionOffset();
        hexDocument->replaceContentsForSingleWindowOpen(std::move(storage), path, modificationDate, status);
        // The editor gets the new storage before its caret and selection are reset, so that both
        // are set against the new bytes.
        editor->setStorage(hexDocument->storage());
        editor->setCaretOffset(0);
        editor->setSelection(HexSelection{0, 0});
        context_->setBookmarks({}, WindowContext::Notify::never);
        // The recorded edits belong to the old bytes, and undoing one would apply it to contents
        // it was never made on.
        context_->edits().dropUndoHistory();
    }
    // Only now: dropping the history must not leave the loaded bytes looking edited.
    hexDocument->markUnchanged();
    hexDocument->synchronizeWindowTitles();
    showWindow();
    // Sent last, when contents, path and edited state agree.
    Q_EMIT stateChanged();
}

// Carries the editor's state over to storage the document has already taken in. When called, the
// document must hold the new contents while the editor still has the caret and selection from the
// old ones.
void HexWindowController::documentStorageDidReload()
{
    assertMainThread();
    // The old caret, selection and bookmarks are read before setStorage below, and are adapted
    // together to the new byte count, since the file may have become shorter.
    const DocumentFlowRules::ReloadedEditorState state = DocumentFlowRules::reloadedEditorState(
        editor->caretOffset(), editor->selection(), context_->bookmarks(), hexDocument->storage()->count());
    context_->setBookmarks(state.bookmarks, WindowContext::Notify::never);
    context_->edits().dropUndoHistory();
    editor->setStorage(hexDocument->storage());
    editor->recalcMetrics();
    editor->setCaretOffset(state.caretOffset);
    editor->setSelection(state.selection);
    editor->redrawVisibleArea();
    updateStatus();
    // When installLoadedFile is the caller, listeners hear this signal twice: here, before the
    // document is marked unchanged, and again at the end of the installation.
    Q_EMIT stateChanged();
}

// The key comes from the document's current path, so this must run while the caret and the path
// still belong to the same file.
void HexWindowController::storeSessionOffset()
{
    SessionOffsets::store(SessionOffsets::key(hexDocument->filePath()), editor->caretOffset());
}

// ---- Commands -------------------------------------------------------------------------

void HexWindowController::openDroppedFile(const fs::path& path)
{
    assertMainThread();
    // Only an absolute path to something other than a folder is accepted. The empty test comes
    // first, and each refusal is a beep without an alert.
    if (path.empty() || !path.is_absolute() || isFolder(path)) {
        interaction().beep();
        return;
    }
    // Nothing is excluded here, so a drop of the window's own file brings it forward instead of
    // reading it again. This comes before the busy test because activating a window replaces
    // nothing, and so also works during other work.
    if (std::shared_ptr<HexDocument> open = openDocumentOfFile(path, nullptr)) {
        open->activateOpenWindows();
        DocumentController::shared().noteNewRecentDocumentURL(path);
        return;
    }
    const QString failedTitle = QStringLiteral("Open Dropped File Failed");
    if (isBusy) {
        showMessage(QStringLiteral("Open Dropped File"), DocumentFlowRules::dropWhileBusyMessage);
        return;
    }
    // Begun here because the preparation below expects a busy window and ends that status itself.
    if (!beginBusyStatus(DocumentFlowRules::openingStatus(path)))
        return;
    QPointer<HexWindowController> self(this);
    prepareToReplaceCurrentDocument(path, failedTitle, [self, path, failedTitle](Preparation preparation) {
        // Nothing is reported for a cancelled or failed preparation: a cancel was the user's
        // choice, and the steps before have shown their own errors.
        if (preparation != Preparation::proceed || !self)
            return;
        // False here gives the dropped file a fresh editor state, since offsets and bookmarks of
        // the previous file mean nothing in it.
        self->beginLoadFileInCurrentWindow(path, false, [self, path, failedTitle](std::optional<QuorvaneError> error) {
            if (!error)
                DocumentController::shared().noteNewRecentDocumentURL(path);
            else if (self)
                self->showError(failedTitle, *error);
        });
    });
}

// Reverting goes straight to the load, without the offer to save that other replacements make,
// because throwing the edits away is its purpose. Its own question takes that place.
void HexWindowController::revertDocument()
{
    assertMainThread();
    const QString title = QStringLiteral("Revert");
    if (isBusy) {
        showMessage(title, busyEditingMessage);
        return;
    }
    const fs::path path = hexDocument->filePath();
    if (path.empty()) {
        showMessage(title, DocumentFlowRules::noFilePathMessage);
        return;
    }
    // The answer is the title of the button pressed, so this text must match the one in
    // revertQuestion; otherwise every answer counts as a refusal.
    if (interaction().ask(window_, DocumentFlowRules::revertQuestion(hexDocument->displayName()))
        != QStringLiteral("Revert"))
        return;
    QPointer<HexWindowController> self(this);
    // True keeps the caret, selection and bookmarks as far as they suit the file on disk. Success
    // shows no message.
    beginLoadFileInCurrentWindow(path, true, [self](std::optional<QuorvaneError> error) {
        if (error && self)
            self->showError(QStringLiteral("Revert Failed"), *error);
    });
}

// Unlike a revert, a reload offers to save the edits first, does not keep caret, selection or
// bookmarks, and confirms success with a message.
void HexWindowController::reloadFromDisk()
{
    assertMainThread();
    const QString title = QStringLiteral("Reload from Disk");
    const fs::path path = hexDocument->filePath();
    if (path.empty()) {
        showMessage(title, DocumentFlowRules::noFilePathMessage);
        return;
    }
    if (isBusy) {
        showMessage(title, busyEditingMessage);
        return;
    }
    QPointer<HexWindowController> self(this);
    // Both routes below share this step. It captures by value because it may run after this
    // function has returned, when a save had to finish first.
    auto load = [self, path, title] {
        if (!self)
            return;
        self->beginLoadFileInCurrentWindow(path, false, [self, path, title](std::optional<QuorvaneError> error) {
            if (!self)
                return;
            if (error)
                self->showError(QStringLiteral("Reload Failed"), *error);
            else
                self->showMessage(title, DocumentFlowRules::reloadedMessage(path));
        });
    };
    if (!hexDocument->isEdited()) {
        load();
        return;
    }
    // If the user chooses to save, the load starts only after the write has succeeded, so it reads
    // the file with the saved edits.
    prepareToReplaceCurrentDocument([load](Preparation preparation) {
        if (preparation == Preparation::proceed)
            load();
    });
}

void HexWindowController::revealInFinder()
{
    assertMainThread();
    const fs::path path = hexDocument->filePath();
    if (path.empty()) {
        showMessage(QStringLiteral("Show in File Manager"), DocumentFlowRules::noFilePathMessage);
        return;
    }
    // File managers open a folder, not a selection within it.
    const fs::path folder = path.parent_path();
    // The path's native bytes are decoded with QFile::decodeName, Qt's counterpart for local file
    // names, before the URL is built.
    if (!interaction().openWithDesktop(
            QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder.native())))))
        showMessage(QStringLiteral("Show in File Manager"),
                    QStringLiteral("No file manager could be started to show ") + hexDocument->displayName() + '.');
}

void HexWindowController::copyFilePath()
{
    assertMainThread();
    const fs::path path = hexDocument->filePath();
    if (path.empty()) {
        showMessage(QStringLiteral("Copy File Path"), DocumentFlowRules::noFilePathMessage);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    // The path's native bytes are set directly, without a detour through QString, so a name that
    // is not valid text in the current encoding is not altered on the way.
    data->setData(QStringLiteral("text/plain"), QByteArray::fromStdString(path.native()));
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    clipboard->setMimeData(data);
}
