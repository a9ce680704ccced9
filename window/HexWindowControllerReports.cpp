// The Checksums and Byte Frequency actions: background work over the document's
// shared buffer, shown in an alert or a report window.
#include "window/HexWindowController.h"

#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "tools/ByteFrequencyReport.h"
#include "tools/ChecksumReport.h"
#include "window/FrequencyWindowController.h"
#include "window/WindowWidgets.h"

// The scope and its description are fixed now, from the same selection and byte count, so the
// report's heading fits the bytes it covers even if the selection changes while the work runs.
void HexWindowController::showChecksums()
{
    assertMainThread();
    const int64_t count = storage().count();
    const HexSelection selection = editor->selection();
    const HexSelection scope = ChecksumReport::scope(selection, count);
    QString line = ChecksumReport::scopeLine(selection, count);
    QPointer<HexWindowController> self(this);
    // The worker gets only the heading and a view of the bytes. The window is reached again in the
    // completion, which does nothing if it has been closed.
    runBackgroundSelectionSnapshotTask(
        QStringLiteral("Calculating checksums…"), scope,
        [line = std::move(line)](ByteView bytes) { return ChecksumReport::report(line, bytes.span()); },
        [self](BackgroundResult<QString> result) {
            if (!self)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                self->showError(QStringLiteral("Checksums Failed"), *error);
            else
                self->showMessage(QStringLiteral("Checksums"), std::get<QString>(result));
        });
}

// The selection plays no part here, unlike in the checksums. The finished text opens in its own
// window instead of an alert.
void HexWindowController::showByteFrequency()
{
    assertMainThread();
    QPointer<HexWindowController> self(this);
    runBackgroundSnapshotTask(
        QStringLiteral("Calculating byte frequency…"), std::nullopt,
        [](ByteView bytes) { return ByteFrequencyReport::report(bytes.span()); },
        [self](BackgroundResult<QString> result) {
            if (!self)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->showError(QStringLiteral("Byte Frequency Failed"), *error);
                return;
            }
            // Ownership of the report window passes to this controller; held only by a local, it
            // would be destroyed when this callback ends.
            self->retainUtilityWindow(
                std::make_unique<FrequencyWindowController>(std::get<QString>(result), self->window()));
        });
}
