// Save and Save As. A save is one chain with the window busy throughout: the
// destination is reserved for output on the pool, refused when it is the file of
// another open document, then written by the document's safe save while the
// reservation is held. The reservation belongs to the chain, not to the window,
// so it is given back also when the window goes first.
#include "window/HexWindowController.h"

#include "core/SafeSave.h"
#include "core/SecureFileAccess.h"
#include "document/HexDocument.h"
#include "interaction/FileDialogFolders.h"
#include "interaction/Interaction.h"
#include "window/DocumentFlowRules.h"
#include "window/WindowWidgets.h"

#include <memory>
#include <variant>

namespace fs = std::filesystem;

namespace {

using SaveCompletion = std::function<void(DocumentSaveResult)>;
using Reservation = std::shared_ptr<SecureFileAccess::OutputReservation>;

// What a running save holds; the completion is called exactly once.
struct SaveChain {
    // Copied from the caller, so later steps do not depend on the document's path staying the
    // same.
    fs::path destination;
    Document::SaveOperation operation = Document::SaveOperation::Save;
    // Empty once finish has run.
    SaveCompletion completion;
    // Null until the pool has obtained the reservation, and null again after release.
    Reservation reservation;

    // May be called on any route and more than once: without a reservation it does nothing, and
    // after the first call the pointer is null.
    void release()
    {
        if (reservation)
            reservation->release();
        reservation.reset();
    }
    void finish(DocumentSaveResult result)
    {
        // The completion is taken out and cleared before it is called, so a second finish, even
        // from within the completion, finds nothing to call.
        SaveCompletion done = std::move(completion);
        completion = nullptr;
        if (done)
            done(result);
    }
};

const QString saveFailedTitle = QStringLiteral("Save Failed");

} // namespace

// An untitled document has no destination and goes through Save As instead. The outcome needs no
// handling here, because errors are shown along the chain.
void HexWindowController::saveDocument()
{
    assertMainThread();
    if (isBusy) {
        showMessage(QStringLiteral("Save"), busyEditingMessage);
        return;
    }
    if (hexDocument->filePath().empty()) {
        saveDocumentAs();
        return;
    }
    const fs::path destination = hexDocument->filePath();
    performDocumentSave(destination, Document::SaveOperation::Save, DocumentFlowRules::savingStatus(destination),
                        [](DocumentSaveResult) {});
}

void HexWindowController::saveDocumentAs()
{
    assertMainThread();
    if (isBusy) {
        showMessage(QStringLiteral("Save As"), busyEditingMessage);
        return;
    }
    // The panel comes before the busy status, so a cancelled panel leaves no status to end.
    const std::optional<fs::path> destination = runSavePanel();
    if (!destination)
        return;
    performDocumentSave(*destination, Document::SaveOperation::SaveAs, DocumentFlowRules::savingStatus(*destination),
                        [](DocumentSaveResult) {});
}

std::optional<fs::path> HexWindowController::runSavePanel()
{
    assertMainThread();
    std::optional<fs::path> chosen =
        interaction().chooseFileToSave(window_, DocumentFlowRules::savePanel(
            hexDocument->displayName(), FileDialogFolders::forSaving(hexDocument->filePath())));
    // An empty path is treated like a cancelled panel, so callers never receive a destination they
    // cannot use.
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

// Runs the whole save and reports its outcome once through the completion. The steps share one
// SaveChain, kept alive by the callbacks that hold it, so the destination, the reservation and the
// completion outlast the window if it closes. From the second step on, each way out releases the
// reservation before it finishes.
void HexWindowController::performDocumentSave(const fs::path& destination, Document::SaveOperation operation,
                                              const QString& statusTitle, SaveCompletion completion)
{
    assertMainThread();
    if (!beginBusyStatus(statusTitle)) {
        // The completion is called before this function returns, and no busy status is ended
        // because none was begun.
        if (completion)
            completion(DocumentSaveResult::failed);
        return;
    }
    auto chain = std::make_shared<SaveChain>();
    chain->destination = destination;
    chain->operation = operation;
    chain->completion = std::move(completion);

    QPointer<HexWindowController> self(this);
    BusyRunner::startOnPool<Reservation>(
        [destination] {
            auto reserve = [&] { return SecureFileAccess::reserveOutputURL(destination); };
            return BusyRunner::runCatching(reserve);
        },
        [self, chain](BackgroundResult<Reservation> reserved) {
            // Stored before the window is tested, so that the reservation is also given back when
            // the window closed in the meantime.
            if (auto* obtained = std::get_if<Reservation>(&reserved))
                chain->reservation = std::move(*obtained);
            if (!self) {
                chain->release();
                chain->finish(DocumentSaveResult::failed);
                return;
            }
            // No release is needed on this route: the result holds either a reservation or an
            // error, not both.
            if (const auto* error = std::get_if<QuorvaneError>(&reserved)) {
                self->endBusyStatus();
                self->showError(saveFailedTitle, *error);
                // The caller hears of the failure only after the alert has been shown. From here
                // on only the chain is used, which does not depend on the window.
                chain->finish(DocumentSaveResult::failed);
                return;
            }
            // Saving over the window's own file is allowed; over another open document's it is not.
            std::vector<fs::path> protectedPaths = HexDocument::openDocumentURLs(self->hexDocument.get());
            // The list of open files is gathered on the main thread and moved into the worker, so
            // the comparison on the pool does not touch the documents.
            BusyRunner::startOnPool<std::monostate>(
                [destination = chain->destination, protectedPaths = std::move(protectedPaths)] {
                    auto check = [&] { SecureFileAccess::validateDistinctOutputURL(destination, protectedPaths); };
                    return BusyRunner::runCatching(check);
                },
                [self, chain](BackgroundResult<std::monostate> checked) {
                    if (!self) {
                        chain->release();
                        chain->finish(DocumentSaveResult::failed);
                        return;
                    }
                    if (const auto* error = std::get_if<QuorvaneError>(&checked)) {
                        // Released before the alert, so the destination is free again while the
                        // message is on screen.
                        chain->release();
                        self->endBusyStatus();
                        self->showError(saveFailedTitle, *error);
                        chain->finish(DocumentSaveResult::failed);
                        return;
                    }
                    // A document without a known type is saved under the fallback type.
                    const QString type = self->hexDocument->fileType().value_or(HexDocument::fallbackFileType);
                    // The common end of both write attempts. No error means success, the user's
                    // cancel is passed on without an alert, and anything else is shown and
                    // reported as failed.
                    auto saved = [self, chain](std::optional<QuorvaneError> error) {
                        // The reservation goes first, so that a retry after the alert is not refused.
                        chain->release();
                        if (!self) {
                            chain->finish(DocumentSaveResult::failed);
                            return;
                        }
                        self->endBusyStatus();
                        if (!error) {
                            chain->finish(DocumentSaveResult::success);
                        } else if (HexDocument::isUserCancelled(*error)) {
                            chain->finish(DocumentSaveResult::cancelled);
                        } else {
                            self->showError(saveFailedTitle, *error);
                            chain->finish(DocumentSaveResult::failed);
                        }
                    };
                    // Where the folder takes no temporary file, the file is rewritten
                    // in place only after the user agreed; declining cancels the save.
                    self->hexDocument->save(
                        chain->destination, type, chain->operation,
                        [self, chain, type, saved](std::optional<QuorvaneError> error) {
                            // Only this one error leads to the question. Any other error, and
                            // success too, goes straight to the common end.
                            if (self && error && SafeSave::needsConsentToRewriteInPlace(*error)) {
                                const AlertSpec question = DocumentFlowRules::saveInPlaceQuestion(
                                    SecureFileAccess::displayName(chain->destination));
                                const bool agreed =
                                    interaction().ask(self->window_, question) == DocumentFlowRules::saveInPlaceButton;
                                // The question is modal and the window may close while it is open,
                                // so self is tested again. If the user agreed but the window is
                                // gone, the original error reaches the common end, which releases
                                // the reservation and reports failed.
                                if (agreed && self) {
                                    // The second attempt reports directly to the common end and
                                    // not to this callback, so the question is asked at most once
                                    // per save. The reservation stays held throughout.
                                    self->hexDocument->save(chain->destination, type, chain->operation, saved,
                                                            InPlaceRewrite::allowed);
                                    return;
                                }
                                if (!agreed)
                                    error = HexDocument::userCancelledError();
                            }
                            saved(error);
                        });
                });
        });
}

// Saves the current document so that its window can take another file. An untitled one first needs
// a destination from the panel, and cancelling that cancels the whole replacement. A document with
// a path is saved there without a panel.
void HexWindowController::saveCurrentDocumentBeforeReplacing(
    std::function<void(DocumentReplacementPreparation)> completion)
{
    assertMainThread();
    fs::path destination = hexDocument->filePath();
    Document::SaveOperation operation = Document::SaveOperation::Save;
    if (destination.empty()) {
        const std::optional<fs::path> chosen = runSavePanel();
        if (!chosen) {
            completion(DocumentReplacementPreparation::cancelled);
            return;
        }
        destination = *chosen;
        // A destination chosen in the panel is a new one for this document, so the operation
        // changes along with it.
        operation = Document::SaveOperation::SaveAs;
    }
    performDocumentSave(destination, operation, DocumentFlowRules::savingStatus(destination),
                        [completion = std::move(completion)](DocumentSaveResult result) {
                            // Translates the save's outcome into the answer that the waiting
                            // replacement understands.
                            completion(DocumentFlowRules::preparationAfterSave(result));
                        });
}
