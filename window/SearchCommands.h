#pragma once

#include "search/SearchRequest.h"

class WindowContext;

// The search commands of a window: find (the Find panel's OK, Find Next, Find
// Previous), search all and the wildcard search. A find never wraps; the
// wildcard search does. Main thread only.
class SearchCommands {
public:
    // Find and search all store their request as the window's last search
    // (the panels open with it, Find Next repeats it).
    explicit SearchCommands(WindowContext& context);
    SearchCommands(const SearchCommands&) = delete;
    SearchCommands& operator=(const SearchCommands&) = delete;

    // Stores the request (even when it then finds nothing or cannot run) and
    // selects its next occurrence from behind the selection or caret (advance)
    // or from the caret itself; beeps when busy or when nothing is found. Runs
    // in the background on large documents.
    void performFind(const SearchRequest& request, bool advanceFromCurrentSelection);
    // Counts every occurrence in the background, selects the first and reports the count.
    void performSearchAll(const SearchRequest& request);
    // The last request again: forward for `all`, backward stays backward.
    void findNext();
    // The last request again, backward (and so stored).
    void findPrevious();
    // Asks for a hex pattern with wildcards and selects its first match from
    // behind the selection or the caret on, wrapping around once.
    void findWildcardMask();

private:
    WindowContext& context_;
};
