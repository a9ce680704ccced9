/*
 * Finds bytes in the document and shows the result by selecting it, with a beep or a message when
 * there is none. performFind does the stepwise search, and findNext and findPrevious repeat the
 * stored request through it. Small documents are searched at once, larger ones by a background
 * task on a snapshot; counting all matches and the wildcard search use the task at any size. A
 * task's completion holds a pointer to the window context and a lifetime guard, and checks the
 * guard before it uses the pointer.
 */
#include "window/SearchCommands.h"

#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "search/SearchCandidates.h"
#include "search/SearchLimits.h"
#include "search/SearchMatching.h"
#include "search/WildcardHexPattern.h"
#include "window/EditRoute.h"
#include "core/TextScalars.h"
#include "window/WindowContext.h"
#include "window/WindowPrompts.h"

#include <new>

namespace {

const QString searchFailedTitle = QStringLiteral("Search Failed");
const QString wildcardTitle = QStringLiteral("Find Wildcard/Mask");

// Caret and selection are placed in one call, with the caret at the first byte of the match: 4
// bytes at 16 leave it at 16.
void select(WindowContext& context, int64_t offset, int64_t length)
{
    context.edits().placeEditorState(offset, {offset, length});
}

} // namespace

SearchCommands::SearchCommands(WindowContext& context) : context_(context) {}

void SearchCommands::performFind(const SearchRequest& request, bool advanceFromCurrentSelection)
{
    assertMainThread();
    if (context_.isBusy()) {
        context_.interaction().beep();
        return;
    }
    context_.lastSearchRequest() = request;
    const HexEditorView& editor = context_.editor();
    const int64_t count = context_.storage().count();
    // Turns direction, caret and selection into a start offset and a forward flag. Without a plan
    // the find ends in a beep before any candidate is built.
    const std::optional<SearchPlan> plan =
        searchPlan(request.direction, advanceFromCurrentSelection, editor.caretOffset(), editor.selection(), count);
    if (!plan) {
        context_.interaction().beep();
        return;
    }
    std::optional<SearchMatch> match;
    // Covers building the candidates and the direct search on this thread. A failure inside the
    // background task does not arrive here but as the error alternative of its result.
    try {
        std::vector<SearchCandidate> list = candidates(request);
        if (list.empty()) {
            context_.interaction().beep();
            return;
        }
        // From this size on the search leaves the main thread; the result is then not known when
        // performFind returns, and the completion does the selecting.
        if (count >= SearchLimits::backgroundSearchThresholdBytes) {
            WindowContext* context = &context_;
            context_.runBackgroundSnapshotTask(
                QStringLiteral("Searching…"), std::nullopt,
                [request, list = std::move(list), plan = *plan](ByteView bytes) {
                    return nextMatch(bytes.span(), request, list, plan.start, plan.forward);
                },
                [context, guard = QPointer<QObject>(context_.lifetime())](
                    BackgroundResult<std::optional<SearchMatch>> result) {
                    if (!guard)
                        return;
                    if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                        context->showError(searchFailedTitle, *error);
                        return;
                    }
                    const auto& found = std::get<std::optional<SearchMatch>>(result);
                    if (found)
                        select(*context, found->offset, int64_t(found->bytes.size()));
                    else
                        context->interaction().beep();
                });
            return;
        }
        match = nextMatch(context_.storage().bytes(), request, list, plan->start, plan->forward);
    } catch (const std::bad_alloc&) {
        // A long text's candidate or its search table did not fit in memory.
        context_.showError(searchFailedTitle, QuorvaneError::outOfMemory());
        return;
    }
    if (match)
        select(context_, match->offset, int64_t(match->bytes.size()));
    else
        context_.interaction().beep();
}

void SearchCommands::performSearchAll(const SearchRequest& request)
{
    assertMainThread();
    if (context_.isBusy()) {
        context_.interaction().beep();
        return;
    }
    context_.lastSearchRequest() = request;
    std::vector<SearchCandidate> list;
    try {
        list = candidates(request);
    } catch (const std::bad_alloc&) {
        context_.showError(searchFailedTitle, QuorvaneError::outOfMemory());
        return;
    }
    if (list.empty()) {
        context_.interaction().beep();
        return;
    }
    WindowContext* context = &context_;
    context_.runBackgroundSnapshotTask(
        QStringLiteral("Searching…"), std::nullopt,
        [request, list = std::move(list)](ByteView bytes) { return searchAllSummary(bytes.span(), request, list); },
        [context, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<SearchAllSummary> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                context->showError(searchFailedTitle, *error);
                return;
            }
            const auto& summary = std::get<SearchAllSummary>(result);
            if (summary.firstMatch)
                select(*context, summary.firstMatch->offset, int64_t(summary.firstMatch->bytes.size()));
            context->showMessage(QStringLiteral("Search Results"),
                                 summary.count == 0
                                     ? QStringLiteral("No matches found.")
                                     : QString::number(summary.count) + QStringLiteral(" occurrence(s) found."));
            // The alert first, then the beep (replace all does it the other way round).
            if (summary.count == 0)
                context->interaction().beep();
        });
}

void SearchCommands::findNext()
{
    assertMainThread();
    // A copy, so the stored request changes only once performFind stores it. Direction all becomes
    // forward because this command steps to a single match.
    SearchRequest request = context_.lastSearchRequest();
    if (request.direction == SearchDirection::all)
        request.direction = SearchDirection::forward;
    performFind(request, true);
}

void SearchCommands::findPrevious()
{
    assertMainThread();
    SearchRequest request = context_.lastSearchRequest();
    // performFind stores what it is given, so unless the window is busy its last search is a
    // backward one afterwards.
    request.direction = SearchDirection::backward;
    performFind(request, true);
}

// Asks for a pattern, parses it and selects the first match, with the search wrapping around. The
// last search request is left alone, so findNext goes on with the earlier search and not with this
// pattern.
void SearchCommands::findWildcardMask()
{
    assertMainThread();
    if (context_.refuseWhileBusy(wildcardTitle))
        return;
    // The prompt runs its own event loop: the window may close meanwhile.
    const QPointer<QObject> guard(context_.lifetime());
    const std::optional<QString> text = context_.prompts().promptSingleText(
        wildcardTitle, QStringLiteral("Enter hex bytes with ?? wildcards. Example: F0 ?? E6 0F"),
        QStringLiteral("DE AD ?? EF"));
    if (!guard || !text)
        return;
    // Checked before parsing, so the work and memory spent on a very long text stay bounded.
    if (TextScalars::exceedsScalarCount(*text, SearchLimits::maxTextInputCharacters)) {
        context_.showMessage(wildcardTitle, QStringLiteral("Pattern is too large to process safely."));
        return;
    }
    // Three outcomes are kept apart: a pattern, no value for text that does not parse, and
    // bad_alloc, which is shown as lack of memory and not as an invalid pattern.
    std::optional<WildcardHexPattern> pattern;
    try {
        pattern = WildcardHexPattern::parse(*text);
    } catch (const std::bad_alloc&) {
        context_.showError(wildcardTitle + QStringLiteral(" Failed"), QuorvaneError::outOfMemory());
        return;
    }
    if (!pattern) {
        context_.showMessage(wildcardTitle, QStringLiteral("Invalid pattern. Use byte tokens such as DE AD ?? EF."));
        return;
    }
    // Read after the prompt: behind a non-empty selection, else at the caret.
    const HexEditorView& editor = context_.editor();
    const HexSelection selection = editor.selection();
    // Starting behind the selection lets a repeated command move on: a match of 4 bytes at 8 gets
    // selected, so the next run starts at 12 and not on the same match again.
    const int64_t from =
        selection.normalized(context_.storage().count()).length > 0 ? selection.end() : editor.caretOffset();
    // Taken now because the pattern is moved into the task below, while the completion still needs
    // the length to select the match.
    const int64_t length = pattern->length();
    WindowContext* context = &context_;
    context_.runBackgroundSnapshotTask(
        QStringLiteral("Searching wildcard pattern…"), std::nullopt,
        [pattern = std::move(*pattern), from](ByteView bytes) { return pattern.firstMatchWrapped(bytes.span(), from); },
        [context, guard, length](BackgroundResult<std::optional<int64_t>> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                context->showError(wildcardTitle + QStringLiteral(" Failed"), *error);
                return;
            }
            if (const auto& match = std::get<std::optional<int64_t>>(result))
                select(*context, *match, length);
            else
                context->showMessage(wildcardTitle, QStringLiteral("No match found."));
        });
}
