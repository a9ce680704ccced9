#include "app/CurrentWindowFlows.h"

#include "app/DocumentSaveChain.h"
#include "core/HexDocument.h"
#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SecureFileAccess.h"
#include "editor_view/HexEditorView.h"
#include "platform/MainThread.h"
#include "platform/gui/Interaction.h"
#include "window/HexWindowController.h"
#include "window/WindowWidgets.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <variant>

namespace fs = std::filesystem;

namespace {

QuorvaneError windowClosedWhileOpeningError()
{
    return QuorvaneError::app(410, QStringLiteral("The editor window was closed before the file finished opening."));
}

QuorvaneError busyError()
{
    return QuorvaneError::app(409, QStringLiteral("Another operation is already running."));
}

// Runs work on the pool and hands its value or error back on the main thread.
template <typename T>
void runOffMainThread(std::function<T()> work, std::function<void(std::variant<T, QuorvaneError>)> done)
{
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<std::variant<T, QuorvaneError>>(QuorvaneError::outOfMemory());
        try {
            *result = work();
        } catch (const QuorvaneError& error) {
            *result = error;
        } catch (const std::bad_alloc&) {
            *result = QuorvaneError::outOfMemory();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [result, done = std::move(done)]() mutable { done(std::move(*result)); },
            Qt::QueuedConnection);
    });
}

void prepare(HexWindowController& controller, const fs::path& path, const QString& title,
             CurrentWindowFlows::PreparationCompletion completion)
{
    assertMainThread();
    QPointer<HexWindowController> guard(&controller);
    runOffMainThread<bool>(
        [path] {
            SecureFileAccess::validateURLIsNotReservedForReading(path);
            return true;
        },
        [guard, title, completion = std::move(completion)](std::variant<bool, QuorvaneError> checked) {
            if (!guard) {
                completion(CurrentWindowFlows::Preparation::failed);
                return;
            }
            guard->endBusyStatus();
            if (auto* error = std::get_if<QuorvaneError>(&checked)) {
                interaction().showError(guard->window(), title, *error);
                completion(CurrentWindowFlows::Preparation::failed);
                return;
            }
            if (!guard->hexDocument->isEdited()) {
                completion(CurrentWindowFlows::Preparation::proceed);
                return;
            }
            AlertSpec question;
            question.messageText = QStringLiteral("Replace Current Document?");
            question.informativeText = QStringLiteral(
                "The current document has unsaved changes. Save before opening another file in this window?");
            question.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
            question.style = AlertSpec::Style::Warning;
            const QString answer = interaction().ask(guard->window(), question);
            if (!guard) {
                completion(CurrentWindowFlows::Preparation::failed);
                return;
            }
            if (answer == QStringLiteral("Don't Save")) {
                completion(CurrentWindowFlows::Preparation::proceed);
                return;
            }
            if (answer != QStringLiteral("Save")) {
                completion(CurrentWindowFlows::Preparation::cancelled);
                return;
            }
            DocumentSaveChain::saveDocument(*guard, [completion](DocumentSaveChain::Outcome outcome) {
                switch (outcome) {
                case DocumentSaveChain::Outcome::saved:
                    completion(CurrentWindowFlows::Preparation::proceed);
                    break;
                case DocumentSaveChain::Outcome::cancelled:
                    completion(CurrentWindowFlows::Preparation::cancelled);
                    break;
                case DocumentSaveChain::Outcome::failed:
                    completion(CurrentWindowFlows::Preparation::failed);
                    break;
                }
            });
        });
}

void load(HexWindowController& controller, const fs::path& path, bool preservingEditorState,
          CurrentWindowFlows::LoadCompletion completion)
{
    assertMainThread();
    if (controller.isBusy || !controller.beginBusyStatus(QStringLiteral("Opening ")
                                                         + SecureFileAccess::displayName(path) + QChar(0x2026))) {
        completion(busyError());
        return;
    }
    QPointer<HexWindowController> guard(&controller);
    using Snapshot = std::shared_ptr<SecureFileAccess::ReadSnapshot>;
    runOffMainThread<Snapshot>(
        [path] {
            return std::make_shared<SecureFileAccess::ReadSnapshot>(
                SecureFileAccess::readSnapshot(path, QuorvaneResourceLimits::maximumDocumentByteCount()));
        },
        [guard, path, preservingEditorState, completion = std::move(completion)](
            std::variant<Snapshot, QuorvaneError> read) {
            if (!guard) {
                completion(windowClosedWhileOpeningError());
                return;
            }
            if (auto* error = std::get_if<QuorvaneError>(&read)) {
                guard->endBusyStatus();
                completion(*error);
                return;
            }
            const std::shared_ptr<HexDocument> document = guard->hexDocument;
            if (auto other = HexDocument::documentShowingFile(path); other && other != document) {
                other->activateOpenWindows();
                if (guard)
                    guard->endBusyStatus();
                completion(std::nullopt);
                return;
            }
            Snapshot snapshot = std::move(std::get<Snapshot>(read));
            auto storage = std::make_shared<HexStorage>(std::move(snapshot->bytes));
            document->replaceContentsForSingleWindowOpen(std::move(storage), path, snapshot->modificationDate,
                                                         snapshot->status);
            snapshot.reset();
            HexEditorView* editor = guard->editor;
            const int64_t caret = editor->caretOffset();
            editor->setStorage(document->storage());
            const int64_t count = int64_t(document->storage()->count());
            if (preservingEditorState) {
                editor->setCaretOffset(std::min(caret, count));
            } else {
                editor->setCaretOffset(0);
                editor->setSelection(HexSelection{0, 0});
                guard->bookmarks.clear();
                document->undoManager().removeAllActions(guard.data());
            }
            guard->endBusyStatus();
            completion(std::nullopt);
        });
}

} // namespace

CurrentWindowFlows CurrentWindowFlows::standard()
{
    return {prepare, load};
}
