/*
 * Replaces found bytes in a document window, in three ways. Replacing one takes the selection if
 * it is an occurrence, else searches from the caret, and then hands over to the find function for
 * the next one. Replacing all works out candidates and replacements first, lets a background task
 * compute the new document, and installs it in one go on the main thread. The prompted form gives
 * the same plan to a walk object, whose result finishPromptReplaceAll installs. Completions of
 * background tasks check a lifetime guard before they touch the window.
 */
#include "window/ReplaceCommands.h"

#include "base/MainThread.h"
#include "core/HexStorage.h"
#include "core/HexText.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "search/ReplaceAll.h"
#include "search/ReplacementBytes.h"
#include "search/SearchCandidates.h"
#include "search/SearchLimits.h"
#include "search/SearchMatching.h"
#include "window/EditRoute.h"
#include "window/PromptedReplaceWalk.h"
#include "window/WindowContext.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString replaceAllTitle = QStringLiteral("Replace All");

bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    // With both ends given, spans of different length compare unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

uint8_t folded(uint8_t x)
{
    // Setting bit 0x20 turns 0x41 into 0x61. Only A to Z are touched; 0x5B or a byte from 0x80 up
    // comes back unchanged, so this must not be taken for Unicode folding.
    return x >= 0x41 && x <= 0x5A ? uint8_t(x | 0x20) : x;
}

} // namespace

ReplaceCommands::ReplaceCommands(WindowContext& context, FindFunction performFind)
    : context_(context)
    , performFind_(std::move(performFind))
{
}

ReplaceCommands::~ReplaceCommands() = default;

int64_t ReplaceCommands::maximumGrowth() const
{
    // Negative when the document is already over the view's limit; the clamp below turns that into
    // no growth. With a limit of 1000, a count of 900 gives 100 and a count of 1200 gives 0.
    const int64_t room = context_.editor().maximumByteCount() - context_.storage().count();
    return std::min(std::max<int64_t>(room, 0), SearchLimits::maxGeneratedInputBytes);
}

std::optional<std::vector<std::vector<uint8_t>>> ReplaceCommands::replacementsFor(
    const SearchRequest& request, const std::vector<SearchCandidate>& candidates)
{
    std::vector<std::vector<uint8_t>> replacements;
    replacements.reserve(candidates.size());
    for (const SearchCandidate& candidate : candidates) {
        std::optional<std::vector<uint8_t>> bytes = replacementBytes(request, candidate.kind);
        // One failure drops the whole list: entry i belongs to candidate i, so a skipped entry
        // would shift the later bytes to the wrong candidates.
        if (!bytes)
            return std::nullopt;
        replacements.push_back(std::move(*bytes));
    }
    return replacements;
}

std::optional<ReplaceCommands::Plan> ReplaceCommands::planOrBeep(const SearchRequest& request)
{
    Plan plan;
    plan.candidates = candidates(request);
    std::optional<std::vector<std::vector<uint8_t>>> replacements;
    if (!plan.candidates.empty())
        replacements = replacementsFor(request, plan.candidates);
    if (!replacements) {
        context_.interaction().beep();
        return std::nullopt;
    }
    plan.replacements = std::move(*replacements);
    return plan;
}

// ---- Replace one --------------------------------------------------------------------

bool ReplaceCommands::performReplace(const SearchRequest& request)
{
    assertMainThread();
    if (context_.isBusy()) {
        context_.interaction().beep();
        return false;
    }
    context_.lastSearchRequest() = request;
    std::vector<SearchCandidate> list = candidates(request);
    if (list.empty()) {
        context_.interaction().beep();
        return false;
    }
    if (const std::optional<SearchMatch> match = currentSelectionMatch(request, list))
        return replaceMatch(request, *match);

    // The selection is no occurrence: the nearest one from the caret is replaced at once.
    const int64_t start = std::max<int64_t>(context_.editor().caretOffset(), 0);
    const bool forward = request.direction != SearchDirection::backward;
    if (context_.storage().count() >= SearchLimits::backgroundSearchThresholdBytes) {
        // The task outlives this call and its completion uses this, so the guard has to be tested
        // there first: it becomes null once the window's lifetime object is destroyed.
        QPointer<QObject> guard(context_.lifetime());
        context_.runBackgroundSnapshotTask(
            QStringLiteral("Searching…"), std::nullopt,
            [request, list = std::move(list), start, forward](ByteView bytes) {
                return nextMatch(bytes.span(), request, list, start, forward);
            },
            [this, guard, request](BackgroundResult<std::optional<SearchMatch>> result) {
                if (!guard)
                    return;
                if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                    context_.showError(QStringLiteral("Replace Failed"), *error);
                    return;
                }
                const std::optional<SearchMatch>& match = std::get<0>(result);
                if (!match) {
                    context_.interaction().beep();
                    return;
                }
                // Busy blocked every edit meanwhile, so the offset still holds.
                replaceMatch(request, *match);
            });
        return true;
    }
    const std::optional<SearchMatch> match = nextMatch(context_.storage().bytes(), request, list, start, forward);
    if (!match) {
        context_.interaction().beep();
        return false;
    }
    return replaceMatch(request, *match);
}

// Encodes for the kind of the candidate that matched, applies the bytes, then starts the next
// find. A failed encoding leaves the document unchanged and searches no further.
bool ReplaceCommands::replaceMatch(const SearchRequest& request, const SearchMatch& match)
{
    const std::optional<std::vector<uint8_t>> bytes = replacementBytes(request, match.candidate.kind);
    if (!bytes) {
        context_.interaction().beep();
        return false;
    }
    applyReplacement(match, *bytes);
    // Always, also after the view refused the edit: the search moves on. After
    // a deletion going forward it starts at the deletion point itself.
    SearchRequest next = request;
    if (next.direction == SearchDirection::all)
        next.direction = SearchDirection::forward;
    // Replacing 4 bytes at 16 with nothing pulls the byte from 20 down to 16. An occurrence may
    // now start there, and advancing would step over it, so this case alone, an empty replacement
    // not going backward, passes false.
    performFind_(next, request.direction == SearchDirection::backward || !bytes->empty());
    return true;
}

std::optional<SearchMatch> ReplaceCommands::currentSelectionMatch(const SearchRequest& request,
                                                                  const std::vector<SearchCandidate>& candidates) const
{
    const std::span<const uint8_t> document = context_.storage().bytes();
    const HexSelection selection = context_.editor().selection().normalized(int64_t(document.size()));
    if (selection.length <= 0)
        return std::nullopt;
    const bool fold = foldsCase(request);
    const std::span<const uint8_t> selected = document.subspan(size_t(selection.start), size_t(selection.length));
    for (const SearchCandidate& candidate : candidates) {
        // The folding comparison below gets no end for the candidate, so equal lengths are a
        // precondition and not just a shortcut.
        if (int64_t(candidate.bytes.size()) != selection.length)
            continue;
        const bool equal = fold ? std::equal(selected.begin(), selected.end(), candidate.bytes.begin(),
                                             [](uint8_t a, uint8_t b) { return folded(a) == folded(b); })
                                : sameBytes(selected, candidate.bytes);
        // When folding, the match carries the document's own bytes and not the candidate's. Take a
        // candidate ab, AB in the document and ab as the replacement: applyReplacement then sees a
        // difference and edits, where the candidate's bytes would make the two look identical.
        if (equal)
            return SearchMatch{selection.start,
                               fold ? std::vector<uint8_t>(selected.begin(), selected.end()) : candidate.bytes,
                               candidate};
    }
    return std::nullopt;
}

void ReplaceCommands::applyReplacement(const SearchMatch& match, std::span<const uint8_t> replacement)
{
    assertMainThread();
    const int64_t length = int64_t(match.bytes.size());
    if (sameBytes(replacement, match.bytes)) {
        // Not through the view: it would record equal bytes as an edit.
        context_.edits().placeEditorState(match.offset + length, {match.offset, length});
        return;
    }
    HexEditorView& editor = context_.editor();
    // replaceSelection acts on what is selected, and a match found from the caret is not selected
    // yet, so the selection has to be set first.
    editor.setCaretOffset(match.offset);
    editor.setSelection({match.offset, length});
    // One typed edit "Edit": undo record and bookmark shift through the view's
    // announcement; refused with a beep at the document limit.
    editor.replaceSelection(replacement);
}

// ---- Replace all ---------------------------------------------------------------------

int64_t ReplaceCommands::performReplaceAll(const SearchRequest& request)
{
    assertMainThread();
    if (context_.isBusy()) {
        context_.interaction().beep();
        return 0;
    }
    context_.lastSearchRequest() = request;
    if (request.promptOnReplace)
        return performReplaceAllWithPrompt(request);
    // Every candidate's replacement before any search, even of one that never occurs.
    std::optional<Plan> plan = planOrBeep(request);
    if (!plan)
        return 0;
    QPointer<QObject> guard(context_.lifetime());
    // The bookmarks and the growth limit are read while the task object is built, here on the main
    // thread, so the pool works on captured values and the byte view and never asks the window.
    context_.runBackgroundSnapshotTask(
        QStringLiteral("Replacing all…"), std::nullopt,
        [request, plan = std::move(*plan), bookmarks = context_.bookmarks(), growth = maximumGrowth()](ByteView bytes) {
            return computeReplaceAll(bytes.span(), request, plan.candidates, plan.replacements, bookmarks, growth);
        },
        [this, guard](BackgroundResult<ReplaceAllComputation> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                context_.showError(QStringLiteral("Replace All Failed"), *error);
                return;
            }
            finishReplaceAll(std::move(std::get<ReplaceAllComputation>(result)));
        });
    return 0;
}

void ReplaceCommands::finishReplaceAll(ReplaceAllComputation computation)
{
    if (computation.replacements < 1) {
        context_.interaction().beep();
        context_.showMessage(replaceAllTitle, QStringLiteral("No matches were replaced."));
        return;
    }
    // Taken before the bytes are moved away; reading the size inside the call could see an emptied
    // vector, since the order of argument evaluation is not fixed. The caret is held to it: a
    // lastCaret of 120 in a result of 100 bytes becomes 100.
    const int64_t count = int64_t(computation.bytes.size());
    // The snapshot keeps the old buffer (no copy); over 64 MiB the history is
    // dropped and the document is still marked edited.
    context_.edits().replaceAll(std::move(computation.bytes), std::move(computation.bookmarks), replaceAllTitle,
                                std::min(computation.lastCaret, count), {0, 0});
    context_.notifyStateChanged();
    context_.showMessage(replaceAllTitle,
                         QString::number(computation.replacements) + QStringLiteral(" occurrence(s) replaced."));
}

// ---- Replace all with prompt --------------------------------------------------------------

int64_t ReplaceCommands::performReplaceAllWithPrompt(const SearchRequest& request)
{
    assertMainThread();
    // As replace all does: a replacement that cannot be encoded is found before
    // the walk, not at its occurrence midway.
    std::optional<Plan> plan = planOrBeep(request);
    if (!plan)
        return 0;
    PromptedReplaceWalk::Inputs inputs;
    inputs.input = context_.storageSnapshot();
    inputs.candidates = std::move(plan->candidates);
    inputs.caseInsensitiveASCII = foldsCase(request);
    inputs.replacements = std::move(plan->replacements);
    inputs.bookmarks = context_.bookmarks();
    inputs.caretAtStart = context_.editor().caretOffset();
    inputs.maximumGrowth = maximumGrowth();
    // The walk expects a busy window, so it is created only once beginBusy has succeeded; a
    // refusal drops the plan with the document unchanged.
    if (!context_.beginBusy(QStringLiteral("Replacing all…")))
        return 0;
    walk_ = std::make_unique<PromptedReplaceWalk>(*this, context_, std::move(inputs));
    // Returns at once, with the walk kept alive by walk_ until walkEnded; a local object would be
    // destroyed before its steps had run.
    walk_->start();
    return 0;
}

void ReplaceCommands::walkEnded()
{
    // Destroys the walk. A caller that is itself running inside the walk must not touch the walk's
    // members after this returns.
    walk_.reset();
}

ReplaceDecision ReplaceCommands::promptForReplace(const SearchMatch& match)
{
    assertMainThread();
    AlertSpec alert;
    alert.messageText = QStringLiteral("Replace This Occurrence?");
    alert.informativeText = QStringLiteral("Offset: 0x") + uppercaseHex(match.offset, 8) + QStringLiteral("\n")
        + QStringLiteral("Match length: ") + QString::number(int64_t(match.bytes.size())) + QStringLiteral(" bytes");
    alert.buttons = {QStringLiteral("Replace"), QStringLiteral("Skip"), QStringLiteral("Cancel")};
    // An index into buttons, as are the cases below: the default answer is Replace, and index 2
    // goes to the default case together with any other result.
    alert.defaultButton = 0;
    switch (context_.interaction().runAlert(context_.window(), alert)) {
    case 0:
        return ReplaceDecision::replace;
    case 1:
        return ReplaceDecision::skip;
    default:
        return ReplaceDecision::cancel;
    }
}

// Takes the growth limit as a parameter instead of asking maximumGrowth() again, since the
// document may have grown by now: with 100 bytes left at the start and 60 used up, the message
// would say 40.
void ReplaceCommands::finishPromptReplaceAll(PromptReplaceAllComputation computation, int64_t maximumGrowth)
{
    assertMainThread();
    if (computation.replacements > 0) {
        const int64_t count = int64_t(computation.bytes.size());
        bool registered = false;
        if (!computation.undoSnapshotAllowed)
            context_.edits().dropUndoHistory();
        else
            registered = context_.edits().registerUndoSnapshot(replaceAllTitle, count);
        context_.storage().setBytes(std::move(computation.bytes));
        context_.setBookmarks(std::move(computation.bookmarks), WindowContext::Notify::always);
        // Without a snapshot the change cannot be undone, so the document is marked edited.
        context_.edits().markManualEdit(std::min(computation.lastCaret, count), {0, 0}, registered);
    }
    // Comes after bytes, bookmarks and edit mark are in place, so no command that waits for busy
    // to end meets a half-installed result, and before the alerts, so their event loops run with
    // this busy state over. It is also reached when nothing was replaced.
    context_.endBusy();
    // The alerts run event loops; the window may go meanwhile.
    QPointer<QObject> guard(context_.lifetime());
    if (computation.stoppedAtGrowthLimit) {
        context_.showMessage(replaceAllTitle,
                             QStringLiteral("Replacement stopped before the document could grow beyond the safe limit of ")
                                 + QString::number(maximumGrowth)
                                 + QStringLiteral(" additional bytes for the current document."));
        if (!guard)
            return;
    }
    context_.showMessage(replaceAllTitle,
                         computation.replacements == 0
                             ? QStringLiteral("No matches were replaced.")
                             : QString::number(computation.replacements) + QStringLiteral(" occurrence(s) replaced."));
    if (guard && computation.replacements == 0)
        context_.interaction().beep();
}
