/*
 * Drives a ReplacementPass one occurrence at a time: search() takes the next occurrence from the
 * pass and remembers it, and decide() consumes it, so the two are called in turn. finish() moves
 * the results out and destroys the pass, after which search() finds nothing and decide() answers
 * false. The pass refers to members of this object, so these must outlive it.
 */
#include "search/PromptedReplacement.h"

#include "search/ReplacementPass.h"

PromptedReplacement::PromptedReplacement(ByteView input, std::vector<SearchCandidate> candidates,
                                         bool caseInsensitiveASCII,
                                         std::vector<std::vector<uint8_t>> replacementByCandidate,
                                         std::vector<int64_t> bookmarks, int64_t caretAtStart, int64_t maximumGrowth)
    : input_(std::move(input))
    , candidates_(std::move(candidates))
    , replacements_(std::move(replacementByCandidate))
    , caretAtStart_(caretAtStart)
    , undoSnapshotAllowed_(input_.size() <= undoSnapshotLimit)
{
    // The pass keeps a reference to the candidates and a span of the input, so it is built from
    // the members; the parameters have been moved from by now.
    pass_ = std::make_unique<ReplacementPass>(input_.span(), candidates_, caseInsensitiveASCII, std::move(bookmarks),
                                              maximumGrowth);
}

PromptedReplacement::~PromptedReplacement() = default;

std::optional<SearchMatch> PromptedReplacement::search()
{
    // Without a decide() in between the pass has not moved, so the same occurrence is offered
    // again.
    offered_.reset();
    if (!pass_)
        return std::nullopt;
    const std::optional<ReplacementPass::Occurrence> occurrence = pass_->next();
    if (!occurrence)
        return std::nullopt;
    // The input offset is kept for the pass, while the caller gets the working offset: after 2
    // bytes became 5, an occurrence at input offset 10 is offered at 13.
    offered_ = Offered{occurrence->offset, occurrence->candidate, occurrence->length};
    const std::span<const uint8_t> matched = pass_->matchBytes(*occurrence);
    return SearchMatch{pass_->workingOffset(*occurrence), std::vector<uint8_t>(matched.begin(), matched.end()),
                       candidates_[occurrence->candidate]};
}

bool PromptedReplacement::decide(ReplaceDecision decision)
{
    if (!offered_ || !pass_)
        return false;
    const ReplacementPass::Occurrence occurrence{offered_->offset, offered_->candidate, offered_->length};
    // Cleared before acting, so one offer takes one decision; a second call answers false.
    offered_.reset();
    switch (decision) {
    case ReplaceDecision::cancel:
        return false;
    case ReplaceDecision::skip:
        pass_->skip(occurrence);
        return true;
    case ReplaceDecision::replace:
        break;
    }
    switch (pass_->replace(occurrence, replacements_[occurrence.candidate])) {
    case ReplacementPass::Outcome::replaced:
        // Once false it stays false, even if later replacements shrink the document again.
        undoSnapshotAllowed_ = undoSnapshotAllowed_ && pass_->currentLength() <= undoSnapshotLimit;
        return true;
    case ReplacementPass::Outcome::identical:
        return true;
    // Both refusals leave the pass as it was, so finish() can still hand over the replacements
    // accepted earlier.
    case ReplacementPass::Outcome::beyondGrowthLimit:
    case ReplacementPass::Outcome::offsetOutOfRange:
        stoppedAtGrowthLimit_ = true;
        return false;
    }
    return false;
}

PromptReplaceAllComputation PromptedReplacement::finish()
{
    PromptReplaceAllComputation result;
    result.undoSnapshotAllowed = undoSnapshotAllowed_;
    result.stoppedAtGrowthLimit = stoppedAtGrowthLimit_;
    if (pass_) {
        result.replacements = pass_->replacements();
        // The pass reports 0 before its first replacement, hence the caret from the start.
        result.lastCaret = result.replacements > 0 ? pass_->lastCaret() : caretAtStart_;
        result.bytes = pass_->takeBytes();
        result.bookmarks = pass_->takeBookmarks();
        // The pass goes before the input it reads is released. Another finish() then yields no
        // bytes, no replacements and the starting caret.
        pass_.reset();
    } else {
        result.lastCaret = caretAtStart_;
    }
    input_ = ByteView();
    return result;
}
