// The document's own flows in its window. A save is one chain with the window
// busy throughout: the destination is reserved for output on the pool, refused
// when it is the file of another open document, then written by the document's
// safe save while the reservation is held. The reservation belongs to the
// chain, not to the window, so it is given back also when the window goes
// first. A load reads on the pool under its own read reservation and installs
// the bytes on the main thread; a failed or refused load changes nothing.
#include "window/DocumentFlowCommands.h"

#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SafeSave.h"
#include "core/SecureFileAccess.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/EditRoute.h"
#include "window/SessionOffsets.h"
#include "window/WindowContext.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <new>
#include <system_error>
#include <variant>

namespace fs = std::filesystem;

namespace {

using SaveCompletion = std::function<void(DocumentSaveResult)>;
using Reservation = std::shared_ptr<SecureFileAccess::OutputReservation>;

// What a running save holds; the completion is called exactly once.
struct SaveChain {
    // A copy, because the caller's path may be gone when the pool answers.
    fs::path destination;
    Document::SaveOperation operation = Document::SaveOperation::Save;
    // May be empty from the start, and is emptied by finish.
    SaveCompletion completion;
    // Null until the pool has reserved the destination, and null again after release.
    Reservation reservation;

    // Does nothing when no reservation is held, so paths that may already have released can call
    // it again. The explicit release gives the destination back without waiting for the last
    // shared pointer to go.
    void release()
    {
        if (reservation)
            reservation->release();
        reservation.reset();
    }
    // The completion is moved out before it is called, so a second finish, even one made from
    // inside the completion, finds nothing to call. The assignment of nullptr is needed because a
    // moved-from std::function is in an unspecified state.
    void finish(DocumentSaveResult result)
    {
        SaveCompletion done = std::move(completion);
        completion = nullptr;
        if (done)
            done(result);
    }
};

const QString saveFailedTitle = QStringLiteral("Save Failed");

using Preparation = DocumentReplacementPreparation;
using ReadResult = std::shared_ptr<SecureFileAccess::ReadSnapshot>;

// A path that is missing or cannot be examined counts as no folder: with an error_code,
// is_directory returns false instead of throwing.
bool isFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

} // namespace

DocumentFlowCommands::DocumentFlowCommands(WindowContext& context) : context_(context) {}

void DocumentFlowCommands::saveDocument()
{
    assertMainThread();
    if (context_.refuseWhileBusy(QStringLiteral("Save")))
        return;
    // A document that has no path yet goes through Save As, which makes its own busy test and asks
    // for a destination.
    if (context_.document().filePath().empty()) {
        saveDocumentAs();
        return;
    }
    const fs::path destination = context_.document().filePath();
    // The completion can be empty because performDocumentSave shows the errors of the save itself
    // and nothing here waits for the result.
    performDocumentSave(destination, Document::SaveOperation::Save, DocumentFlowRules::savingStatus(destination),
                        [](DocumentSaveResult) {});
}

void DocumentFlowCommands::saveDocumentAs()
{
    assertMainThread();
    if (context_.refuseWhileBusy(QStringLiteral("Save As")))
        return;
    // The panel is open before the window is marked busy. performDocumentSave begins the busy
    // state afterwards and reports failed if it cannot.
    const std::optional<fs::path> destination = runSavePanel();
    if (!destination)
        return;
    performDocumentSave(*destination, Document::SaveOperation::SaveAs, DocumentFlowRules::savingStatus(*destination),
                        [](DocumentSaveResult) {});
}

// An empty path from the chooser counts as a cancel, so a caller gets a non-empty path or none.
std::optional<fs::path> DocumentFlowCommands::runSavePanel()
{
    assertMainThread();
    std::optional<fs::path> chosen = context_.chooseFileToSave(QString(), context_.document().displayName());
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

// Runs in stages, each started by the completion of the one before: reserve the destination on the
// pool, compare it with the other open documents on the pool, then save through the document.
// After beginBusy, each way out gives back the reservation it holds, ends the busy state if the
// window still exists, and finishes the chain with one result. The closures share the chain, which
// therefore outlives both this call and the window.
void DocumentFlowCommands::performDocumentSave(const fs::path& destination, Document::SaveOperation operation,
                                              const QString& statusTitle, SaveCompletion completion)
{
    assertMainThread();
    // Nothing is held yet, so a refused start only has to tell the caller. The busy state belongs
    // to other work and must not be ended here.
    if (!context_.beginBusy(statusTitle)) {
        if (completion)
            completion(DocumentSaveResult::failed);
        return;
    }
    auto chain = std::make_shared<SaveChain>();
    chain->destination = destination;
    chain->operation = operation;
    chain->completion = std::move(completion);

    // Tests false once the lifetime object is gone. Each closure has to test it again when it
    // resumes, since the window may have been destroyed in between.
    GroupPointer<DocumentFlowCommands> self(this, context_.lifetime());
    BusyRunner::startOnPool<Reservation>(
        [destination] {
            // runCatching turns a thrown error into the error alternative, so that it reaches the
            // main thread as a value.
            auto reserve = [&] { return SecureFileAccess::reserveOutputURL(destination); };
            return BusyRunner::runCatching(reserve);
        },
        [self, chain](BackgroundResult<Reservation> reserved) {
            // Stored in the chain before self is tested, so that a reservation obtained for a
            // window that has since gone is still released just below.
            if (auto* obtained = std::get_if<Reservation>(&reserved))
                chain->reservation = std::move(*obtained);
            if (!self) {
                chain->release();
                chain->finish(DocumentSaveResult::failed);
                return;
            }
            if (const auto* error = std::get_if<QuorvaneError>(&reserved)) {
                // The reservation failed, so there is none to give back. The busy state ends
                // before the alert, and the completion comes last.
                self->context_.endBusy();
                self->context_.showError(saveFailedTitle, *error);
                chain->finish(DocumentSaveResult::failed);
                return;
            }
            // Saving over the window's own file is allowed; over another open document's it is not.
            std::vector<fs::path> protectedPaths = HexDocument::openDocumentURLs(&self->context_.document());
            // The list of open documents is gathered on the main thread and moved into the
            // closure, so the pool works on its own copy and does not touch the documents.
            BusyRunner::startOnPool<std::monostate>(
                [destination = chain->destination, protectedPaths = std::move(protectedPaths)] {
                    auto check = [&] { SecureFileAccess::validateDistinctOutputURL(destination, protectedPaths); };
                    return BusyRunner::runCatching(check);
                },
                [self, chain](BackgroundResult<std::monostate> checked) {
                    // From here on a reservation is held, so even without a window it must be
                    // released before the chain is finished.
                    if (!self) {
                        chain->release();
                        chain->finish(DocumentSaveResult::failed);
                        return;
                    }
                    if (const auto* error = std::get_if<QuorvaneError>(&checked)) {
                        chain->release();
                        self->context_.endBusy();
                        self->context_.showError(saveFailedTitle, *error);
                        chain->finish(DocumentSaveResult::failed);
                        return;
                    }
                    // Determined once and captured below, so that a second attempt in place saves
                    // under the same type as the first.
                    const QString type = self->context_.document().fileType().value_or(HexDocument::fallbackFileType);
                    // The common ending of the first attempt and of the one in place. It is handed
                    // over by value, so either can run it after this closure has returned.
                    auto saved = [self, chain](std::optional<QuorvaneError> error) {
                        // The reservation goes first, so that a retry after the alert is not refused.
                        chain->release();
                        if (!self) {
                            chain->finish(DocumentSaveResult::failed);
                            return;
                        }
                        // Must come before finish: the completion may go on to close the window or
                        // load another file, and mayCloseWindow and beginLoadFileInCurrentWindow
                        // both refuse while the window is busy.
                        self->context_.endBusy();
                        if (!error) {
                            chain->finish(DocumentSaveResult::success);
                        } else if (HexDocument::isUserCancelled(*error)) {
                            // The user's own cancel is kept apart from a failure so that no alert
                            // is shown for it.
                            chain->finish(DocumentSaveResult::cancelled);
                        } else {
                            self->context_.showError(saveFailedTitle, *error);
                            chain->finish(DocumentSaveResult::failed);
                        }
                    };
                    // Where the folder takes no temporary file, the file is rewritten
                    // in place only after the user agreed; declining cancels the save.
                    self->context_.document().save(
                        chain->destination, type, chain->operation,
                        [self, chain, type, saved](std::optional<QuorvaneError> error) {
                            // Only the first attempt has this handler; the second passes saved
                            // directly, so consent is asked for at most once per save.
                            if (self && error && SafeSave::needsConsentToRewriteInPlace(*error)) {
                                const AlertSpec question = DocumentFlowRules::saveInPlaceQuestion(
                                    SecureFileAccess::displayName(chain->destination));
                                const bool agreed =
                                    self->context_.ask(question) == DocumentFlowRules::saveInPlaceButton;
                                // The question may run an event loop, so self is tested again. If
                                // the user agreed but the window has gone, the original error goes
                                // on to saved, which finishes the chain as failed.
                                if (agreed && self) {
                                    // The reservation is still held and the window still busy
                                    // during this attempt, because saved has not run yet.
                                    self->context_.document().save(chain->destination, type, chain->operation, saved,
                                                            InPlaceRewrite::allowed);
                                    return;
                                }
                                // Replaces the error with a cancel, so that declining does not
                                // lead to a failure alert as well.
                                if (!agreed)
                                    error = HexDocument::userCancelledError();
                            }
                            saved(error);
                        });
                });
        });
}

// Saves to the document's path, or asks for one when it has none. A dismissed panel answers
// cancelled at once; otherwise the answer follows the save, translated from its result. The window
// must not be busy on entry, since performDocumentSave begins the busy state itself and would
// report failed.
void DocumentFlowCommands::saveCurrentDocumentBeforeReplacing(
    std::function<void(DocumentReplacementPreparation)> completion)
{
    assertMainThread();
    fs::path destination = context_.document().filePath();
    Document::SaveOperation operation = Document::SaveOperation::Save;
    if (destination.empty()) {
        const std::optional<fs::path> chosen = runSavePanel();
        if (!chosen) {
            completion(DocumentReplacementPreparation::cancelled);
            return;
        }
        destination = *chosen;
        operation = Document::SaveOperation::SaveAs;
    }
    performDocumentSave(destination, operation, DocumentFlowRules::savingStatus(destination),
                        [completion = std::move(completion)](DocumentSaveResult result) {
                            completion(DocumentFlowRules::preparationAfterSave(result));
                        });
}



// ---- Preparing a replacement ------------------------------------------------------

void DocumentFlowCommands::prepareToReplaceCurrentDocument(std::function<void(Preparation)> completion)
{
    assertMainThread();
    // Nothing can be lost, so completion runs before this function returns. Callers must cope with
    // an answer that arrives synchronously as well as with a late one.
    if (!context_.document().isEdited()) {
        completion(Preparation::proceed);
        return;
    }
    switch (DocumentFlowRules::unsavedChangesChoice(context_.ask(DocumentFlowRules::replaceQuestion()))) {
    case DocumentFlowRules::UnsavedChangesChoice::save:
        // Here the answer can come long after this function has returned, because the save runs on
        // the pool; discard and cancel are answered at once.
        saveCurrentDocumentBeforeReplacing(std::move(completion));
        return;
    case DocumentFlowRules::UnsavedChangesChoice::discard:
        completion(Preparation::proceed);
        return;
    case DocumentFlowRules::UnsavedChangesChoice::cancel:
        break;
    }
    completion(Preparation::cancelled);
}

// Checks on the pool that the path is not reserved before asking about unsaved changes, so that
// the user is not made to decide for a file that would be refused anyway. The caller must have
// begun the busy state, which this function ends.
void DocumentFlowCommands::prepareToReplaceCurrentDocument(const fs::path& afterValidatingReadURL,
                                                          const QString& validationErrorTitle,
                                                          std::function<void(Preparation)> completion)
{
    assertMainThread();
    GroupPointer<DocumentFlowCommands> self(this, context_.lifetime());
    BusyRunner::startOnPool<std::monostate>(
        [path = afterValidatingReadURL] {
            auto check = [&] { SecureFileAccess::validateURLIsNotReservedForReading(path); };
            return BusyRunner::runCatching(check);
        },
        [self, validationErrorTitle, completion = std::move(completion)](BackgroundResult<std::monostate> checked) {
            // Without a window there is no busy state to end and no place for an alert, but the
            // completion still gets its answer.
            if (!self) {
                completion(Preparation::failed);
                return;
            }
            // Ended for both outcomes. After a good check, a save chosen in the question and the
            // load that follows each begin a busy state of their own and would be refused if this
            // one were still held.
            self->context_.endBusy();
            if (const auto* error = std::get_if<QuorvaneError>(&checked)) {
                self->context_.showError(validationErrorTitle, *error);
                completion(Preparation::failed);
                return;
            }
            self->prepareToReplaceCurrentDocument(completion);
        });
}

// ---- Loading --------------------------------------------------------------------------

void DocumentFlowCommands::beginLoadFileInCurrentWindow(const fs::path& path, bool preservingEditorState,
                                                       LoadCompletion completion)
{
    assertMainThread();
    // Also re-tested here: a modal question's event loop may have started other work.
    if (context_.isBusy() || !context_.beginBusy(DocumentFlowRules::openingStatus(path))) {
        // This call has begun nothing, so it must not call endBusy, which would end the state of
        // the work already running.
        completion(DocumentFlowRules::loadWhileBusyError());
        return;
    }
    // Taken on the main thread and captured as a value; the read applies it, so a file over the
    // limit fails before anything in the window has changed.
    const int64_t limit = QuorvaneResourceLimits::maximumDocumentByteCount();
    GroupPointer<DocumentFlowCommands> self(this, context_.lifetime());
    BusyRunner::startOnPool<ReadResult>(
        [path, limit] {
            auto read = [&] {
                // Held through a shared pointer, so that handing the result to the main thread
                // does not copy the file's bytes.
                return std::make_shared<SecureFileAccess::ReadSnapshot>(SecureFileAccess::readSnapshot(path, limit));
            };
            return BusyRunner::runCatching(read);
        },
        [self, path, preservingEditorState, completion = std::move(completion)](BackgroundResult<ReadResult> read) {
            // The bytes read are dropped together with the result, and the caller learns that the
            // window closed first.
            if (!self) {
                completion(DocumentFlowRules::windowClosedBeforeOpeningError());
                return;
            }
            if (const auto* error = std::get_if<QuorvaneError>(&read)) {
                self->context_.endBusy();
                completion(*error);
                return;
            }
            ReadResult snapshot = std::move(std::get<ReadResult>(read));
            // Tested after the read, because another window may have opened the same file in the
            // meantime. This window's own document is left out, otherwise Revert would find
            // itself. The case ends without an error: the other window is activated and this one
            // keeps its contents.
            if (std::shared_ptr<HexDocument> other = HexDocument::documentShowingFile(path, &self->context_.document())) {
                snapshot.reset();
                other->activateOpenWindows();
                self->context_.endBusy();
                completion(std::nullopt);
                return;
            }
            std::shared_ptr<HexStorage> storage;
            // This closure runs outside runCatching, so a failed allocation has to be caught here.
            // The document has not been touched yet and stays as it was.
            try {
                storage = std::make_shared<HexStorage>(std::move(snapshot->bytes));
            } catch (const std::bad_alloc&) {
                self->context_.endBusy();
                completion(QuorvaneError::outOfMemory());
                return;
            }
            // Only the bytes were moved out of the snapshot; its date and status are still needed
            // for the document.
            self->installLoadedFile(std::move(storage), path, snapshot->modificationDate, snapshot->status,
                                    preservingEditorState);
            // The window stays busy until the new contents are fully installed, and is free again
            // before the completion, which may show an alert.
            self->context_.endBusy();
            completion(std::nullopt);
        });
}

// With preservingEditorState, as for Revert, caret, selection and bookmarks are fitted to the new
// size. Otherwise the window starts over at offset 0 with no selection and no bookmarks. Both ways
// drop the undo history, whose steps were made for the old bytes.
void DocumentFlowCommands::installLoadedFile(std::shared_ptr<HexStorage> storage, const fs::path& path,
                                            double modificationDate, const FileVersion& status,
                                            bool preservingEditorState)
{
    assertMainThread();
    if (preservingEditorState) {
        context_.document().replaceContentsForSingleWindowOpen(std::move(storage), path, modificationDate, status);
        // Must follow the replacement, because it takes the storage and its byte count from the
        // document.
        documentStorageDidReload();
    } else {
        // Under the old file's key, before the new path is installed.
        storeSessionOffset();
        context_.document().replaceContentsForSingleWindowOpen(std::move(storage), path, modificationDate, status);
        // The editor gets the new storage first, so that caret and selection are then set against
        // the new bytes.
        context_.editor().setStorage(context_.document().storage());
        context_.editor().setCaretOffset(0);
        context_.editor().setSelection(HexSelection{0, 0});
        // No notification for this step alone; notifyStateChanged at the end reports the finished
        // state once.
        context_.setBookmarks({}, WindowContext::Notify::never);
        context_.edits().dropUndoHistory();
    }
    // Only now: dropping the history must not leave the loaded bytes looking edited.
    context_.document().markUnchanged();
    context_.document().synchronizeWindowTitles();
    context_.presentWindow();
    context_.notifyStateChanged();
}

// Collects the old caret, selection and bookmarks first, has them fitted to the new byte count,
// and applies them after the editor has its new storage. Reading them after setStorage would no
// longer be sure to give the state the user left.
void DocumentFlowCommands::documentStorageDidReload()
{
    assertMainThread();
    const DocumentFlowRules::ReloadedEditorState state = DocumentFlowRules::reloadedEditorState(
        context_.editor().caretOffset(), context_.editor().selection(), context_.bookmarks(),
        context_.document().storage()->count());
    context_.setBookmarks(state.bookmarks, WindowContext::Notify::never);
    context_.edits().dropUndoHistory();
    context_.editor().setStorage(context_.document().storage());
    context_.editor().recalcMetrics();
    context_.editor().setCaretOffset(state.caretOffset);
    context_.editor().setSelection(state.selection);
    context_.editor().redrawVisibleArea();
    context_.refreshStatus();
    context_.notifyStateChanged();
}

void DocumentFlowCommands::storeSessionOffset()
{
    SessionOffsets::store(SessionOffsets::key(context_.document().filePath()), context_.editor().caretOffset());
}

// ---- Commands -------------------------------------------------------------------------

void DocumentFlowCommands::openDroppedFile(const fs::path& path)
{
    assertMainThread();
    // Takes only an absolute path that is not a folder. A path that does not exist passes this
    // test and is left to the later steps.
    if (path.empty() || !path.is_absolute() || isFolder(path)) {
        context_.interaction().beep();
        return;
    }
    // No document is left out of this search, so a file already shown in this very window is just
    // activated too. It comes before the busy test, because activating a window starts no load.
    if (std::shared_ptr<HexDocument> open = HexDocument::documentShowingFile(path)) {
        open->activateOpenWindows();
        DocumentController::shared().noteNewRecentDocumentURL(path);
        return;
    }
    const QString failedTitle = QStringLiteral("Open Dropped File Failed");
    // Tested apart from beginBusy so that the user gets the message worded for a dropped file.
    if (context_.isBusy()) {
        context_.showMessage(QStringLiteral("Open Dropped File"), DocumentFlowRules::dropWhileBusyMessage);
        return;
    }
    // This busy state covers the check on the pool and is ended by
    // prepareToReplaceCurrentDocument. The load below begins a second one.
    if (!context_.beginBusy(DocumentFlowRules::openingStatus(path)))
        return;
    GroupPointer<DocumentFlowCommands> self(this, context_.lifetime());
    prepareToReplaceCurrentDocument(path, failedTitle, [self, path, failedTitle](Preparation preparation) {
        // Cancelled and failed both stop here without a further alert.
        if (preparation != Preparation::proceed || !self)
            return;
        // The false makes the window start over at offset 0, as the dropped file has nothing in
        // common with the old caret. The path is noted as recent only when the load reports no
        // error.
        self->beginLoadFileInCurrentWindow(path, false, [self, path, failedTitle](std::optional<QuorvaneError> error) {
            if (!error)
                DocumentController::shared().noteNewRecentDocumentURL(path);
            else if (self)
                self->context_.showError(failedTitle, *error);
        });
    });
}

void DocumentFlowCommands::revertDocument()
{
    assertMainThread();
    const QString title = QStringLiteral("Revert");
    if (context_.refuseWhileBusy(title))
        return;
    const fs::path path = context_.document().filePath();
    if (path.empty()) {
        context_.showMessage(title, DocumentFlowRules::noFilePathMessage);
        return;
    }
    // The answer is compared with the button's text, so this literal must match the button in
    // revertQuestion. Any other answer leaves the document alone.
    if (context_.ask(DocumentFlowRules::revertQuestion(context_.document().displayName()))
        != QStringLiteral("Revert"))
        return;
    GroupPointer<DocumentFlowCommands> self(this, context_.lifetime());
    // The true keeps caret, selection and bookmarks as far as they fit the file. The window was
    // not busy during the question, so the load makes its own test and can still answer with the
    // busy error.
    beginLoadFileInCurrentWindow(path, true, [self](std::optional<QuorvaneError> error) {
        if (error && self)
            self->context_.showError(QStringLiteral("Revert Failed"), *error);
    });
}

// Unlike Revert, this asks only when there are unsaved changes, also offers to save them, and does
// not keep the editor state. After Save the file holds the window's bytes, and the reload reads
// those back.
void DocumentFlowCommands::reloadFromDisk()
{
    assertMainThread();
    const QString title = QStringLiteral("Reload from Disk");
    const fs::path path = context_.document().filePath();
    if (path.empty()) {
        context_.showMessage(title, DocumentFlowRules::noFilePathMessage);
        return;
    }
    if (context_.refuseWhileBusy(title))
        return;
    GroupPointer<DocumentFlowCommands> self(this, context_.lifetime());
    // Used by both ways below. As the copy in the completion can run after a save has finished, it
    // holds its own path and title and tests self first.
    auto load = [self, path, title] {
        if (!self)
            return;
        self->beginLoadFileInCurrentWindow(path, false, [self, path, title](std::optional<QuorvaneError> error) {
            if (!self)
                return;
            if (error)
                self->context_.showError(QStringLiteral("Reload Failed"), *error);
            else
                self->context_.showMessage(title, DocumentFlowRules::reloadedMessage(path));
        });
    };
    if (!context_.document().isEdited()) {
        load();
        return;
    }
    // Without an edit this would proceed as well; here the document is edited, so the question is
    // shown, and only proceed leads to the load.
    prepareToReplaceCurrentDocument([load](Preparation preparation) {
        if (preparation == Preparation::proceed)
            load();
    });
}

void DocumentFlowCommands::revealInFinder()
{
    assertMainThread();
    const fs::path path = context_.document().filePath();
    if (path.empty()) {
        context_.showMessage(QStringLiteral("Show in File Manager"), DocumentFlowRules::noFilePathMessage);
        return;
    }
    // File managers open a folder, not a selection within it.
    const fs::path folder = path.parent_path();
    // The native path is a byte string, and decodeName converts it by Qt's rule for file names, so
    // that the URL names the same folder.
    if (!context_.interaction().openWithDesktop(
            QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder.native())))))
        context_.showMessage(QStringLiteral("Show in File Manager"),
                    QStringLiteral("No file manager could be started to show ")
                        + context_.document().displayName() + '.');
}

void DocumentFlowCommands::copyFilePath()
{
    assertMainThread();
    const fs::path path = context_.document().filePath();
    if (path.empty()) {
        context_.showMessage(QStringLiteral("Copy File Path"), DocumentFlowRules::noFilePathMessage);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    // The path's native bytes are stored as they are, without a detour through QString, which
    // could alter a name that is not valid UTF-8.
    data->setData(QStringLiteral("text/plain"), QByteArray::fromStdString(path.native()));
    // The clipboard takes ownership of data, so it is not deleted here.
    clipboard->setMimeData(data);
}

bool DocumentFlowCommands::confirmSavingOverChangedFile()
{
    assertMainThread();
    AlertSpec question;
    question.messageText = QStringLiteral("The file has been changed by another application.");
    question.informativeText = QStringLiteral("Saving will replace the version on disk.");
    question.buttons = {QStringLiteral("Save Anyway"), QStringLiteral("Cancel")};
    question.defaultButton = 1;
    // Compared by text, so the literal must stay equal to the first button above. Any other answer
    // means that the file on disk is kept.
    return context_.ask(question) == QStringLiteral("Save Anyway");
}

// ---- Closing ----------------------------------------------------------------------------

bool DocumentFlowCommands::mayCloseWindow()
{
    assertMainThread();
    const QString busyTitle = QStringLiteral("Operation in Progress");
    // Comes before the question of unsaved changes, so even an unedited document keeps its window
    // while a save or load is running in it.
    if (context_.isBusy()) {
        context_.showMessage(busyTitle, DocumentFlowRules::closeWhileBusyMessage);
        return false;
    }
    // With unsavedChangesReviewed_ set, an edited document closes without the question.
    if (!context_.document().isEdited() || unsavedChangesReviewed_)
        return true;
    const DocumentFlowRules::UnsavedChangesChoice choice = DocumentFlowRules::unsavedChangesChoice(
        context_.ask(DocumentFlowRules::closeQuestion(context_.document().displayName())));
    if (choice == DocumentFlowRules::UnsavedChangesChoice::cancel)
        return false;
    // The question's event loop may have started a load into this window.
    if (context_.isBusy()) {
        context_.showMessage(busyTitle, DocumentFlowRules::closeWhileBusyMessage);
        return false;
    }
    if (choice == DocumentFlowRules::UnsavedChangesChoice::save) {
        // The save finishes later; the window closes only once it succeeded.
        GroupPointer<DocumentFlowCommands> self(this, context_.lifetime());
        // Returning false keeps the window open for now. After a successful save the completion
        // calls close itself, and by then performDocumentSave has ended the busy state, which
        // would otherwise refuse the close. A cancelled or failed save leaves the window open with
        // its changes.
        saveCurrentDocumentBeforeReplacing([self](DocumentReplacementPreparation preparation) {
            if (preparation == DocumentReplacementPreparation::proceed && self && self->context_.window())
                self->context_.window()->close();
        });
        return false;
    }
    // Only discard gets this far, so the window may close and its changes are given up.
    return true;
}
