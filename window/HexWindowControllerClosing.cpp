// Closing the document window. A busy window refuses; an edited document asks
// whether to save first, and Save closes only after the save succeeded. An
// accepted close stores the caret for the file, detaches everything the
// controller owns and closes the document outside the close event.
#include "window/HexWindowController.h"
#include "window/EditRoute.h"
#include "window/ReportWindows.h"

#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "editor_view/HexFileDropView.h"
#include "interaction/Interaction.h"
#include "window/DocumentFlowRules.h"
#include "window/FrequencyWindowController.h"
#include "window/SearchPanels.h"
#include "window/WindowWidgets.h"

#include <QCloseEvent>
#include <QCoreApplication>

void HexWindowController::windowCloseRequested(QCloseEvent* event)
{
    assertMainThread();
    const QString busyTitle = QStringLiteral("Operation in Progress");
    if (isBusy) {
        showMessage(busyTitle, DocumentFlowRules::closeWhileBusyMessage);
        event->ignore();
        return;
    }
    if (hexDocument->isEdited() && !unsavedChangesReviewed) {
        const DocumentFlowRules::UnsavedChangesChoice choice = DocumentFlowRules::unsavedChangesChoice(
            interaction().ask(window_, DocumentFlowRules::closeQuestion(hexDocument->displayName())));
        if (choice == DocumentFlowRules::UnsavedChangesChoice::cancel) {
            event->ignore();
            return;
        }
        // The question's event loop may have started a load into this window.
        if (isBusy) {
            showMessage(busyTitle, DocumentFlowRules::closeWhileBusyMessage);
            event->ignore();
            return;
        }
        if (choice == DocumentFlowRules::UnsavedChangesChoice::save) {
            // The save finishes later; the window closes only once it succeeded.
            event->ignore();
            QPointer<HexWindowController> self(this);
            saveCurrentDocumentBeforeReplacing([self](DocumentReplacementPreparation preparation) {
                if (preparation == DocumentReplacementPreparation::proceed && self && self->window_)
                    self->window_->close();
            });
            return;
        }
    }
    event->accept();
    windowWillClose();
    // The document destroys this controller when it closes, so not from inside the event.
    std::weak_ptr<HexDocument> document = hexDocument;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [document] {
            if (auto alive = document.lock())
                alive->close();
        },
        Qt::QueuedConnection);
}

void HexWindowController::windowWillClose()
{
    assertMainThread();
    storeSessionOffset();
    context_->edits().dropUndoHistory();
    editor->setDelegate(nullptr);
    editor->setFileDropHandler({});
    editor->setAcceptDrops(false);
    if (dropView_) {
        dropView_->setFileDropHandler({});
        dropView_->setAcceptDrops(false);
    }
    lastSearchRequest = SearchRequest();
    context_->setBookmarks({}, WindowContext::Notify::never);
    toolbarButtons.clear();
    searchPanels().closeAll();
    context_->reports().closeAll();
    Q_EMIT stateChanged();
}

void HexWindowController::closeWindow()
{
    assertMainThread();
    hexDocument->undoManager().removeAllActions(this);
    if (!window_)
        return;
    // Closing without questions: the document destroys the controller next.
    window_->closeHandler = nullptr;
    window_->close();
}

bool HexWindowController::confirmSavingOverChangedFile()
{
    assertMainThread();
    AlertSpec question;
    question.messageText = QStringLiteral("The file has been changed by another application.");
    question.informativeText = QStringLiteral("Saving will replace the version on disk.");
    question.buttons = {QStringLiteral("Save Anyway"), QStringLiteral("Cancel")};
    question.defaultButton = 1;
    return interaction().ask(window_, question) == QStringLiteral("Save Anyway");
}
