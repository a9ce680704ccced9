#pragma once

#include "base/QuorvaneError.h"
#include "window/BusyRunner.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

class WindowContext;

// The Bookmarks menu of a document window: add, next and previous with
// wrap-around, the list in a report window, clear, export to and import from
// a bookmarks file, and the caret of the last session. The bookmarks themselves
// live in the context, since every edit shifts them. The rules live in
// BookmarkRules, BookmarksFile and SessionOffsets. Main thread only.
class BookmarkCommands {
public:
    // The largest bookmarks file read, and the most bookmarks a window keeps.
    static constexpr int64_t maxImportBytes = 8'388'608;
    static constexpr int64_t maxEntries = 100'000;

    explicit BookmarkCommands(WindowContext& context);
    BookmarkCommands(const BookmarkCommands&) = delete;
    BookmarkCommands& operator=(const BookmarkCommands&) = delete;

    void addBookmark();
    void nextBookmark();
    void previousBookmark();
    void showBookmarks();
    void clearBookmarks();
    void exportBookmarks();
    void importBookmarks();
    void restoreLastSessionOffset();

    // Caret at the offset (clamped), one byte selected unless it is the end.
    void jumpToBookmark(int64_t offset);
    // "QuorvanePro.session.offset." + the percent-encoded path; none when untitled.
    std::optional<QString> sessionOffsetKey() const;

private:
    void finishBookmarkExport(const BackgroundResult<int64_t>& result, const std::filesystem::path& destination);
    void finishBookmarkImport(BackgroundResult<std::vector<int64_t>> result);

    WindowContext& context_;
};
