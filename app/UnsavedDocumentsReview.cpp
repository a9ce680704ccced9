/*
 * Asks about the edited documents one at a time and reports through a callback whether the walk
 * reached its end. start takes a snapshot of weak pointers and calls reviewNext, which loops while
 * no save is needed and returns once a save has begun. The save's outcome either queues reviewNext
 * again, which resumes at next_, or ends the walk through finish.
 */
#include "app/UnsavedDocumentsReview.h"

#include "app/DocumentSaveChain.h"
#include "base/MainThread.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "interaction/Interaction.h"
#include "window/HexWindowController.h"
#include "window/WindowWidgets.h"

#include <QPointer>

bool UnsavedDocumentsReview::needsReview(const Document& document)
{
    const auto* hex = dynamic_cast<const HexDocument*>(&document);
    if (hex && hex->isPendingInitialLoad()) {
        Q_ASSERT(!document.isEdited());
        return false;
    }
    return document.isEdited();
}

bool UnsavedDocumentsReview::hasEditedDocuments()
{
    assertMainThread();
    for (const std::shared_ptr<Document>& document : DocumentController::shared().documents()) {
        if (needsReview(*document))
            return true;
    }
    return false;
}

void UnsavedDocumentsReview::start(std::function<void(bool)> done)
{
    assertMainThread();
    Q_ASSERT(!running_);
    running_ = true;
    done_ = std::move(done);
    documents_.clear();
    next_ = 0;
    // A copy: questions and saves run the event loop, which may change the list.
    for (const std::shared_ptr<Document>& document : DocumentController::shared().documents()) {
        if (needsReview(*document))
            documents_.push_back(document);
    }
    reviewNext();
}

void UnsavedDocumentsReview::finish(bool didReviewAll)
{
    running_ = false;
    documents_.clear();
    // The callback is moved out and the state reset before it runs, so it may call start again
    // without meeting the running_ assertion.
    std::function<void(bool)> done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(didReviewAll);
}

void UnsavedDocumentsReview::reviewNext()
{
    while (next_ < documents_.size()) {
        // next_ advances before the question, so a resumed call takes the following entry: after
        // saving the first of three, it continues with next_ == 1. Earlier questions and saves may
        // have closed or saved this document, hence the fresh tests.
        const std::shared_ptr<Document> document = documents_[next_++].lock();
        if (!document || !DocumentController::shared().contains(document.get()) || !needsReview(*document))
            continue;
        HexWindowController* controller = nullptr;
        for (const auto& windowController : document->windowControllers()) {
            // Each failed cast resets controller to null, so it stays null when no window
            // controller is of this type.
            if ((controller = dynamic_cast<HexWindowController*>(windowController.get())))
                break;
        }
        QPointer<HexWindowController> guard(controller);
        if (controller)
            controller->showWindow();
        AlertSpec question;
        question.messageText = QStringLiteral("Do you want to save the changes made to the document \u201C")
            + document->displayName() + QStringLiteral("\u201D?");
        question.informativeText = QStringLiteral("Your changes will be lost if you don't save them.");
        question.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
        question.style = AlertSpec::Style::Warning;
        const QString answer = interaction().ask(guard ? static_cast<QWidget*>(guard->window()) : nullptr, question);
        if (answer == QStringLiteral("Don't Save"))
            continue;
        // Any answer other than the two named ones counts as Cancel and ends the whole review.
        if (answer != QStringLiteral("Save")) {
            finish(false);
            return;
        }
        // The document may have been closed or saved while the question was open.
        if (!DocumentController::shared().contains(document.get()) || !needsReview(*document))
            continue;
        if (!guard) {
            // Nothing to save through: keep the application and the edits.
            finish(false);
            return;
        }
        QPointer<UnsavedDocumentsReview> self(this);
        DocumentSaveChain::saveDocument(*guard, [self](DocumentSaveChain::Outcome outcome) {
            if (!self)
                return;
            // Queued, so the save's callback returns before the next question opens; Qt drops the
            // call if this object is destroyed first.
            if (outcome == DocumentSaveChain::Outcome::saved)
                QMetaObject::invokeMethod(self.data(), &UnsavedDocumentsReview::reviewNext, Qt::QueuedConnection);
            else
                self->finish(false);
        });
        return;
    }
    finish(true);
}
