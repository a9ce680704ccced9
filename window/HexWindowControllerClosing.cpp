// Closing the document window. This is the least the window needs: refuse while
// busy, otherwise close the document (outside the close event). The full closing
// steps (session offset, the unsaved-changes question, detaching panels and
// report windows) belong to the document flows, which replace these bodies.
#include "window/HexWindowController.h"

#include "core/HexDocument.h"
#include "platform/gui/Interaction.h"
#include "window/WindowWidgets.h"

#include <QCloseEvent>
#include <QCoreApplication>

void HexWindowController::windowCloseRequested(QCloseEvent* event)
{
    assertMainThread();
    if (isBusy) {
        showMessage(QStringLiteral("Operation in Progress"),
                    QStringLiteral("Wait for the current file operation to finish before closing this editor window."));
        event->ignore();
        return;
    }
    event->accept();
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
