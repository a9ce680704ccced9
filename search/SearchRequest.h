#pragma once

#include <QString>

#include <optional>

// How the search text is read. The raw values are the panels' control indexes.
enum class SearchMode { textString = 0, hexValues = 1, integerNumber = 2, floatingPointNumber = 3 };
// The text encoding of a text search; `editor` encodes like `utf8`.
enum class SearchTextEncoding { editor = 0, utf8 = 1, ascii = 2, utf16LittleEndian = 3, utf16BigEndian = 4 };
// `all` searches forward from the caret like `forward`; nothing wraps around.
enum class SearchDirection { all = 0, forward = 1, backward = 2 };

// The value of a raw index, or none when it is out of range.
std::optional<SearchMode> searchModeFromRaw(int raw);
std::optional<SearchTextEncoding> searchTextEncodingFromRaw(int raw);
std::optional<SearchDirection> searchDirectionFromRaw(int raw);

// One search or replacement as the panels describe it. A plain value: it keeps
// every field, also those its mode does not use.
struct SearchRequest {
    SearchMode mode = SearchMode::textString;
    QString searchText;
    QString replaceText;
    SearchTextEncoding textEncoding = SearchTextEncoding::editor;
    SearchDirection direction = SearchDirection::forward;
    bool caseSensitive = false;
    bool promptOnReplace = false;

    bool operator==(const SearchRequest&) const = default;
};
