#include "app/DocumentSaveChain.h"

#include "core/HexDocument.h"
#include "core/SecureFileAccess.h"
#include "platform/MainThread.h"
#include "platform/gui/Interaction.h"
#include "window/HexWindowController.h"
#include "window/WindowWidgets.h"

#include <QPointer>

namespace DocumentSaveChain {

void saveDocument(HexWindowController& controller, std::function<void(Outcome)> completion)
{
    assertMainThread();
    const std::shared_ptr<HexDocument> document = controller.hexDocument;
    QWidget* parent = controller.window();
    std::filesystem::path destination = document->filePath();
    Document::SaveOperation operation = Document::SaveOperation::Save;
    if (destination.empty()) {
        FileDialogSpec dialog;
        dialog.title = QStringLiteral("Save As");
        dialog.suggestedName = document->displayName();
        const std::optional<std::filesystem::path> chosen = interaction().chooseFileToSave(parent, dialog);
        if (!chosen) {
            completion(Outcome::cancelled);
            return;
        }
        destination = *chosen;
        operation = Document::SaveOperation::SaveAs;
        // Never over another open document's file.
        try {
            SecureFileAccess::validateDistinctOutputURL(destination, HexDocument::openDocumentURLs(document.get()));
        } catch (const QuorvaneError& error) {
            interaction().showError(parent, QStringLiteral("Save Failed"), error);
            completion(Outcome::failed);
            return;
        }
    }
    if (!controller.beginBusyStatus(QStringLiteral("Saving ") + SecureFileAccess::displayName(destination)
                                    + QChar(0x2026))) {
        completion(Outcome::failed);
        return;
    }
    QPointer<HexWindowController> guard(&controller);
    const QString fileType = document->fileType().value_or(HexDocument::fallbackFileType);
    document->save(destination, fileType, operation,
                   [guard, completion = std::move(completion)](std::optional<QuorvaneError> error) {
                       if (guard)
                           guard->endBusyStatus();
                       if (!error) {
                           completion(Outcome::saved);
                           return;
                       }
                       if (HexDocument::isUserCancelled(*error)) {
                           completion(Outcome::cancelled);
                           return;
                       }
                       interaction().showError(guard ? guard->window() : nullptr, QStringLiteral("Save Failed"),
                                               *error);
                       completion(Outcome::failed);
                   });
}

} // namespace DocumentSaveChain
