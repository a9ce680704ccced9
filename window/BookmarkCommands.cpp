// The Bookmarks menu: add, next and previous with wrap-around, the list in a
// report window, clear, and the bookmarks file. The rules live in
// BookmarkRules and BookmarksFile; this file only wires them to the window.
#include "window/HexWindowController.h"
#include "window/ReportWindows.h"
#include "window/EditRoute.h"

#include "core/HexStorage.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/FileDialogFolders.h"
#include "interaction/Interaction.h"
#include "window/BookmarkRules.h"
#include "window/BookmarksFile.h"
#include "window/FrequencyWindowController.h"
#include "core/ReportViewerText.h"
#include "window/WindowWidgets.h"

#include <QFile>

namespace {

const QString bookmarksTitle = QStringLiteral("Bookmarks");
const QString noBookmarksMessage = QStringLiteral("No bookmarks are set.");

QString pathText(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace

void HexWindowController::addBookmark()
{
    assertMainThread();
    if (isBusy) {
        showMessage(bookmarksTitle, busyEditingMessage);
        return;
    }
    std::vector<int64_t> list = context_->bookmarks();
    const BookmarkRules::AddResult result =
        BookmarkRules::addBookmark(list, editor->caretOffset(), storage().count(), maxBookmarkEntries);
    if (result.outcome == BookmarkRules::AddResult::Outcome::added)
        context_->setBookmarks(std::move(list), WindowContext::Notify::always);
    showMessage(bookmarksTitle, result.message);
}

void HexWindowController::nextBookmark()
{
    assertMainThread();
    const std::optional<int64_t> target = BookmarkRules::nextBookmark(context_->bookmarks(), editor->caretOffset());
    if (!target) {
        showMessage(bookmarksTitle, noBookmarksMessage);
        return;
    }
    jumpToBookmark(*target);
}

void HexWindowController::previousBookmark()
{
    assertMainThread();
    const std::optional<int64_t> target = BookmarkRules::previousBookmark(context_->bookmarks(), editor->caretOffset());
    if (!target) {
        showMessage(bookmarksTitle, noBookmarksMessage);
        return;
    }
    jumpToBookmark(*target);
}

void HexWindowController::jumpToBookmark(int64_t offset)
{
    assertMainThread();
    const BookmarkRules::JumpTarget target = BookmarkRules::jumpTarget(offset, storage().count());
    context_->edits().placeEditorState(target.caret, target.selection);
}

void HexWindowController::showBookmarks()
{
    assertMainThread();
    if (isBusy) {
        showMessage(bookmarksTitle, busyEditingMessage);
        return;
    }
    if (context_->bookmarks().empty()) {
        showMessage(bookmarksTitle, noBookmarksMessage);
        return;
    }
    runBackgroundTask(
        QStringLiteral("Preparing bookmarks\u2026"),
        [list = context_->bookmarks()] { return BookmarkRules::listReport(list, maxUtilityReportCharacters); },
        [self = QPointer<HexWindowController>(this)](BackgroundResult<QString> result) {
            if (!self)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->showError(QStringLiteral("Bookmarks Failed"), *error);
                return;
            }
            self->context_->reports().showText(bookmarksTitle, std::get<QString>(result));
        });
}

void HexWindowController::clearBookmarks()
{
    assertMainThread();
    if (isBusy) {
        showMessage(bookmarksTitle, busyEditingMessage);
        return;
    }
    const int64_t count = int64_t(context_->bookmarks().size());
    context_->setBookmarks({});
    showMessage(bookmarksTitle, BookmarkRules::clearedMessage(count));
}

void HexWindowController::exportBookmarks()
{
    assertMainThread();
    const QString title = QStringLiteral("Export Bookmarks");
    if (isBusy) {
        showMessage(title, busyEditingMessage);
        return;
    }
    if (context_->bookmarks().empty()) {
        showMessage(title, QStringLiteral("No bookmarks to export."));
        return;
    }
    FileDialogSpec dialog;
    dialog.title = title;
    dialog.suggestedName = QStringLiteral("Bookmarks.json");
    dialog.directory = FileDialogFolders::forSaving(hexDocument->filePath());
    const std::optional<std::filesystem::path> destination = interaction().chooseFileToSave(window_, dialog);
    if (!destination)
        return;
    std::vector<std::filesystem::path> protectedPaths = protectedOutputURLs({});
    runBackgroundTask(
        QStringLiteral("Exporting bookmarks\u2026"),
        [list = context_->bookmarks(), destination = *destination, protectedPaths = std::move(protectedPaths)] {
            return writeBookmarkFile(list, maxBookmarkImportBytes, destination, protectedPaths);
        },
        [self = QPointer<HexWindowController>(this), destination = *destination](BackgroundResult<int64_t> result) {
            if (self)
                self->finishBookmarkExport(result, destination);
        });
}

void HexWindowController::finishBookmarkExport(const BackgroundResult<int64_t>& result,
                                               const std::filesystem::path& destination)
{
    assertMainThread();
    if (const auto* error = std::get_if<QuorvaneError>(&result)) {
        showError(QStringLiteral("Export Bookmarks Failed"), *error);
        return;
    }
    showMessage(QStringLiteral("Export Bookmarks"), QStringLiteral("Exported ") + QString::number(std::get<int64_t>(result))
                                                        + QStringLiteral(" bookmark(s) to ") + pathText(destination)
                                                        + QStringLiteral("."));
}

void HexWindowController::importBookmarks()
{
    assertMainThread();
    const QString title = QStringLiteral("Import Bookmarks");
    if (isBusy) {
        showMessage(title, busyEditingMessage);
        return;
    }
    FileDialogSpec dialog;
    dialog.title = title;
    dialog.directory = FileDialogFolders::forOpening(hexDocument->filePath());
    const std::optional<std::filesystem::path> source = interaction().chooseFileToOpen(window_, dialog);
    if (!source)
        return;
    const int64_t byteCount = storage().count();
    runBackgroundTask(
        QStringLiteral("Importing bookmarks\u2026"),
        [source = *source, byteCount] { return readBookmarkFile(source, maxBookmarkImportBytes, byteCount); },
        [self = QPointer<HexWindowController>(this)](BackgroundResult<std::vector<int64_t>> result) {
            if (self)
                self->finishBookmarkImport(std::move(result));
        });
}

void HexWindowController::finishBookmarkImport(BackgroundResult<std::vector<int64_t>> result)
{
    assertMainThread();
    if (const auto* error = std::get_if<QuorvaneError>(&result)) {
        showError(QStringLiteral("Import Bookmarks Failed"), *error);
        return;
    }
    context_->setBookmarks(std::move(std::get<std::vector<int64_t>>(result)), WindowContext::Notify::always);
    showMessage(QStringLiteral("Import Bookmarks"),
                QStringLiteral("Imported ") + QString::number(qulonglong(context_->bookmarks().size())) + QStringLiteral(" bookmark(s)."));
}

int64_t HexWindowController::writeBookmarkFile(std::span<const int64_t> offsets, int64_t maximumByteCount,
                                               const std::filesystem::path& destination,
                                               const std::vector<std::filesystem::path>& protectedPaths)
{
    return BookmarksFile::writeBookmarkFile(offsets, maximumByteCount, destination, protectedPaths);
}

std::vector<int64_t> HexWindowController::readBookmarkFile(const std::filesystem::path& path,
                                                           int64_t maximumByteCount, int64_t byteCount)
{
    return BookmarksFile::readBookmarkFile(path, maximumByteCount, byteCount);
}

std::vector<int64_t> HexWindowController::bookmarkOffsets(const QJsonValue& value)
{
    return BookmarksFile::bookmarkOffsets(value);
}
