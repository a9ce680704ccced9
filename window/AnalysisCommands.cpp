#include "window/AnalysisCommands.h"

#include "core/AsciiStringsExporter.h"
#include "core/HexStorage.h"
#include "core/ReportViewerText.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "tools/ChecksumRangeReport.h"
#include "tools/CompareWindowReport.h"
#include "tools/DataInspector.h"
#include "tools/EntropyMap.h"
#include "tools/FileInformation.h"
#include "tools/FileStructureReport.h"
#include "tools/SelectionStatistics.h"
#include "window/PathText.h"
#include "window/ReportWindows.h"
#include "window/WindowContext.h"
#include "window/WindowPrompts.h"

AnalysisCommands::AnalysisCommands(WindowContext& context) : context_(context) {}

template <typename Work>
void AnalysisCommands::showReportOfDocument(const QString& statusText, const QString& title,
                                            const QString& failureTitle, Work work)
{
    WindowContext* context = &context_;
    context_.runBackgroundSnapshotTask(
        statusText, std::nullopt, std::move(work),
        [context, guard = QPointer<QObject>(context_.lifetime()), title, failureTitle](BackgroundResult<QString> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                context->showError(failureTitle, *error);
            else
                context->reports().showText(title, std::get<QString>(result));
        });
}

void AnalysisCommands::checksumRange()
{
    assertMainThread();
    const QString title = QStringLiteral("Checksum Range");
    const int64_t caret = context_.editor().caretOffset();
    const std::optional<std::pair<int64_t, int64_t>> answer = context_.prompts().promptRange(
        title, caret, ChecksumRangeReport::defaultLength(caret, context_.storage().count()));
    if (!answer)
        return;
    // The prompt's event loop may have changed the document: clamp to it as it is now.
    const HexSelection range = ChecksumRangeReport::clampedRange(answer->first, answer->second, context_.storage().count());
    WindowContext* context = &context_;
    context_.runBackgroundSelectionSnapshotTask(
        QStringLiteral("Calculating range checksums…"), range,
        [start = range.start](ByteView bytes) { return ChecksumRangeReport::report(start, bytes.span()); },
        [context, guard = QPointer<QObject>(context_.lifetime()), title](BackgroundResult<QString> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                context->showError(title + QStringLiteral(" Failed"), *error);
            else
                context->reports().showText(title, std::get<QString>(result));
        });
}

void AnalysisCommands::showEntropyMap()
{
    assertMainThread();
    showReportOfDocument(QStringLiteral("Building entropy map…"), QStringLiteral("Entropy Map"),
                         QStringLiteral("Entropy Map Failed"),
                         [](ByteView bytes) { return EntropyMap::entropyMapReport(bytes.span()); });
}

void AnalysisCommands::showSelectionStatistics()
{
    assertMainThread();
    const HexSelection selection = context_.editor().selection().normalized(context_.storage().count());
    const bool hasSelection = selection.length > 0;
    const HexSelection range = hasSelection ? selection : HexSelection{0, context_.storage().count()};
    const QString scope = hasSelection ? QStringLiteral("Selection") : QStringLiteral("Document");
    WindowContext* context = &context_;
    context_.runBackgroundSelectionSnapshotTask(
        QStringLiteral("Calculating statistics…"), range,
        [scope](ByteView bytes) { return SelectionStatistics::selectionStatisticsReport(bytes.span(), scope); },
        [context, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<QString> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                context->showError(QStringLiteral("Selection Statistics Failed"), *error);
            else
                context->showMessage(QStringLiteral("Selection Statistics"), std::get<QString>(result));
        });
}

void AnalysisCommands::showFileInformation()
{
    assertMainThread();
    FileInformation::Input input;
    input.name = context_.document().displayName();
    if (!context_.document().filePath().empty())
        input.path = PathText::displayPath(context_.document().filePath());
    const HexEditorView& editor = context_.editor();
    input.caret = editor.caretOffset();
    input.bytesPerRow = editor.bytesPerRow();
    input.insertMode = editor.insertMode();
    input.count = context_.storage().count();
    input.selection = editor.selection().normalized(input.count);
    WindowContext* context = &context_;
    context_.runBackgroundSnapshotTask(
        QStringLiteral("Collecting file information…"), std::nullopt,
        [input = std::move(input)](ByteView bytes) { return FileInformation::fileInformationReport(input, bytes.span()); },
        [context, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<QString> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                context->showError(QStringLiteral("File Information Failed"), *error);
            else
                context->showMessage(QStringLiteral("File Information"), std::get<QString>(result));
        });
}

void AnalysisCommands::stringsViewer()
{
    assertMainThread();
    showReportOfDocument(QStringLiteral("Extracting strings…"), QStringLiteral("Strings Viewer"),
                         QStringLiteral("Strings Viewer Failed"), [](ByteView bytes) {
                             // Bounded to the report window's own limit, so the window never cuts it.
                             return QString::fromStdString(
                                 ASCIIStringsExporter::extract(bytes.span(), 4, ReportViewerText::maxCharacters, 5000));
                         });
}

void AnalysisCommands::showDataInspectorDetail()
{
    assertMainThread();
    const QString title = QStringLiteral("Data Inspector");
    const std::span<const uint8_t> bytes = context_.storage().bytes();
    const int64_t caret = context_.editor().caretOffset();
    if (caret < 0 || caret >= int64_t(bytes.size())) {
        context_.showMessage(title, QStringLiteral("Caret is at EOF."));
        return;
    }
    context_.reports().showText(title, DataInspector::dataInspectorReport(bytes, caret));
}

void AnalysisCommands::detectFileStructure()
{
    assertMainThread();
    showReportOfDocument(QStringLiteral("Detecting file structure…"), QStringLiteral("File Structure Detector"),
                         QStringLiteral("File Structure Detector Failed"),
                         [](ByteView bytes) { return FileStructureReport::fileStructureReport(bytes.span()); });
}

void AnalysisCommands::openCompareWindow()
{
    assertMainThread();
    const QString title = QStringLiteral("Compare Window");
    if (context_.refuseWhileBusy(title))
        return;
    QPointer<QObject> guard(context_.lifetime());
    const std::optional<std::filesystem::path> other = context_.chooseFileToOpen(title);
    // The dialog's event loop may have closed the window.
    if (!guard || !other || other->empty())
        return;
    showReportOfDocument(QStringLiteral("Comparing…"), QStringLiteral("Compare"), QStringLiteral("Compare Failed"),
                         [path = *other, name = PathText::displayName(*other)](ByteView bytes) {
                             return CompareWindowReport::compareWindowReport(bytes.span(), path, name);
                         });
}
