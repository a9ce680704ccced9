#include "window/BookmarkCommands.h"

#include "core/HexStorage.h"
#include "core/ReportViewerText.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/BookmarkRules.h"
#include "window/BookmarksFile.h"
#include "window/EditRoute.h"
#include "window/ReportWindows.h"
#include "window/PathText.h"
#include "window/SessionOffsets.h"
#include "window/WindowContext.h"

#include <QFile>

namespace {

const QString bookmarksTitle = QStringLiteral("Bookmarks");
const QString noBookmarksMessage = QStringLiteral("No bookmarks are set.");

} // namespace

BookmarkCommands::BookmarkCommands(WindowContext& context) : context_(context) {}

void BookmarkCommands::addBookmark()
{
    assertMainThread();
    if (context_.refuseWhileBusy(bookmarksTitle))
        return;
    std::vector<int64_t> list = context_.bookmarks();
    const BookmarkRules::AddResult result =
        BookmarkRules::addBookmark(list, context_.editor().caretOffset(), context_.storage().count(), maxEntries);
    if (result.outcome == BookmarkRules::AddResult::Outcome::added)
        context_.setBookmarks(std::move(list), WindowContext::Notify::always);
    context_.showMessage(bookmarksTitle, result.message);
}

void BookmarkCommands::nextBookmark()
{
    assertMainThread();
    const std::optional<int64_t> target = BookmarkRules::nextBookmark(context_.bookmarks(), context_.editor().caretOffset());
    if (!target) {
        context_.showMessage(bookmarksTitle, noBookmarksMessage);
        return;
    }
    jumpToBookmark(*target);
}

void BookmarkCommands::previousBookmark()
{
    assertMainThread();
    const std::optional<int64_t> target = BookmarkRules::previousBookmark(context_.bookmarks(), context_.editor().caretOffset());
    if (!target) {
        context_.showMessage(bookmarksTitle, noBookmarksMessage);
        return;
    }
    jumpToBookmark(*target);
}

void BookmarkCommands::jumpToBookmark(int64_t offset)
{
    assertMainThread();
    const BookmarkRules::JumpTarget target = BookmarkRules::jumpTarget(offset, context_.storage().count());
    context_.edits().placeEditorState(target.caret, target.selection);
}

void BookmarkCommands::showBookmarks()
{
    assertMainThread();
    if (context_.refuseWhileBusy(bookmarksTitle))
        return;
    if (context_.bookmarks().empty()) {
        context_.showMessage(bookmarksTitle, noBookmarksMessage);
        return;
    }
    context_.runBackgroundTask(
        QStringLiteral("Preparing bookmarks\u2026"),
        [list = context_.bookmarks()] { return BookmarkRules::listReport(list, ReportViewerText::maxCharacters); },
        [guard = QPointer<QObject>(context_.lifetime()), self = this](BackgroundResult<QString> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->context_.showError(QStringLiteral("Bookmarks Failed"), *error);
                return;
            }
            self->context_.reports().showText(bookmarksTitle, std::get<QString>(result));
        });
}

void BookmarkCommands::clearBookmarks()
{
    assertMainThread();
    if (context_.refuseWhileBusy(bookmarksTitle))
        return;
    const int64_t count = int64_t(context_.bookmarks().size());
    context_.setBookmarks({});
    context_.showMessage(bookmarksTitle, BookmarkRules::clearedMessage(count));
}

void BookmarkCommands::exportBookmarks()
{
    assertMainThread();
    const QString title = QStringLiteral("Export Bookmarks");
    if (context_.refuseWhileBusy(title))
        return;
    if (context_.bookmarks().empty()) {
        context_.showMessage(title, QStringLiteral("No bookmarks to export."));
        return;
    }
    const std::optional<std::filesystem::path> destination = context_.chooseFileToSave(title, QStringLiteral("Bookmarks.json"));
    if (!destination)
        return;
    std::vector<std::filesystem::path> protectedPaths = context_.protectedOutputs({});
    context_.runBackgroundTask(
        QStringLiteral("Exporting bookmarks\u2026"),
        [list = context_.bookmarks(), destination = *destination, protectedPaths = std::move(protectedPaths)] {
            return BookmarksFile::writeBookmarkFile(list, maxImportBytes, destination, protectedPaths);
        },
        [guard = QPointer<QObject>(context_.lifetime()), self = this, destination = *destination](BackgroundResult<int64_t> result) {
            if (guard)
                self->finishBookmarkExport(result, destination);
        });
}

void BookmarkCommands::finishBookmarkExport(const BackgroundResult<int64_t>& result,
                                               const std::filesystem::path& destination)
{
    assertMainThread();
    if (const auto* error = std::get_if<QuorvaneError>(&result)) {
        context_.showError(QStringLiteral("Export Bookmarks Failed"), *error);
        return;
    }
    context_.showMessage(QStringLiteral("Export Bookmarks"), QStringLiteral("Exported ") + QString::number(std::get<int64_t>(result))
                                                        + QStringLiteral(" bookmark(s) to ") + PathText::displayPath(destination)
                                                        + QStringLiteral("."));
}

void BookmarkCommands::importBookmarks()
{
    assertMainThread();
    const QString title = QStringLiteral("Import Bookmarks");
    if (context_.refuseWhileBusy(title))
        return;
    const std::optional<std::filesystem::path> source = context_.chooseFileToOpen(title);
    if (!source)
        return;
    const int64_t byteCount = context_.storage().count();
    context_.runBackgroundTask(
        QStringLiteral("Importing bookmarks\u2026"),
        [source = *source, byteCount] { return BookmarksFile::readBookmarkFile(source, maxImportBytes, byteCount); },
        [guard = QPointer<QObject>(context_.lifetime()), self = this](BackgroundResult<std::vector<int64_t>> result) {
            if (guard)
                self->finishBookmarkImport(std::move(result));
        });
}

void BookmarkCommands::finishBookmarkImport(BackgroundResult<std::vector<int64_t>> result)
{
    assertMainThread();
    if (const auto* error = std::get_if<QuorvaneError>(&result)) {
        context_.showError(QStringLiteral("Import Bookmarks Failed"), *error);
        return;
    }
    context_.setBookmarks(std::move(std::get<std::vector<int64_t>>(result)), WindowContext::Notify::always);
    context_.showMessage(QStringLiteral("Import Bookmarks"),
                QStringLiteral("Imported ") + QString::number(qulonglong(context_.bookmarks().size())) + QStringLiteral(" bookmark(s)."));
}

// ---- Session offset ---------------------------------------------------------------

std::optional<QString> BookmarkCommands::sessionOffsetKey() const
{
    return SessionOffsets::key(context_.document().filePath());
}

void BookmarkCommands::restoreLastSessionOffset()
{
    assertMainThread();
    // Only the caret moves, so a busy window may do this too.
    const SessionOffsets::Lookup found = SessionOffsets::lookup(sessionOffsetKey(), context_.storage().count());
    if (found.outcome != SessionOffsets::Lookup::Outcome::found) {
        context_.showMessage(QStringLiteral("Session"), found.message);
        return;
    }
    context_.editor().setCaretOffset(found.offset);
    context_.editor().setSelection(HexSelection{0, 0});
    context_.refreshStatus();
}
