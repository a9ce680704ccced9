#pragma once

#include "search/PromptedReplacement.h"
#include "search/SearchModel.h"
#include "search/SearchRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class PromptedReplaceWalk;
struct ReplaceAllComputation;
class WindowContext;

// The replacements of a document window: replace one occurrence (then find the
// next), replace all in one background pass, and replace all with a prompt per
// occurrence. Each is one undoable step ("Edit", "Replace All"); a change that
// cannot be undone (the history dropped over 64 MiB) still leaves the document
// edited. Main thread only.
class ReplaceCommands {
public:
    // The find that follows a replacement: the request (stored as the last one) and whether to advance.
    using FindFunction = std::function<void(const SearchRequest& request, bool advanceFromCurrentSelection)>;

    // Over this size (before or after) a replacement cannot be undone.
    static constexpr int64_t maxUndoSnapshotBytes = PromptedReplacement::undoSnapshotLimit;

    // Every operation stores its request as the window's last search.
    ReplaceCommands(WindowContext& context, FindFunction performFind);
    ~ReplaceCommands();
    ReplaceCommands(const ReplaceCommands&) = delete;
    ReplaceCommands& operator=(const ReplaceCommands&) = delete;

    // The selected occurrence, or the nearest one from the caret in the
    // request's direction, replaced; then the next one is found. True when the
    // replacement was handed to the view (or was identical), or the background
    // search started; false after a beep.
    bool performReplace(const SearchRequest& request);
    // Every occurrence replaced in one background pass, all or nothing, then
    // the count; with promptOnReplace the prompted walk instead. Always 0.
    int64_t performReplaceAll(const SearchRequest& request);
    int64_t performReplaceAllWithPrompt(const SearchRequest& request);

    // The candidate the selection already is an occurrence of (case folded as the request says).
    std::optional<SearchMatch> currentSelectionMatch(const SearchRequest& request,
                                                     const std::vector<SearchCandidate>& candidates) const;
    // Identical bytes only select the occurrence; others replace it as one typed edit.
    void applyReplacement(const SearchMatch& match, std::span<const uint8_t> replacement);
    // "Replace This Occurrence?" with Replace, Skip and Cancel; any other answer cancels.
    ReplaceDecision promptForReplace(const SearchMatch& match);
    // Installs the walk's result as one step, ends the busy state, then reports.
    void finishPromptReplaceAll(PromptReplaceAllComputation computation, int64_t maximumGrowth);

    // How many bytes the document may still grow in one replace all:
    // min(max(limit - count, 0), 268,435,456), the limit being the view's.
    int64_t maximumGrowth() const;
    // The replacement of every candidate in list order, or none when one cannot be encoded.
    static std::optional<std::vector<std::vector<uint8_t>>> replacementsFor(
        const SearchRequest& request, const std::vector<SearchCandidate>& candidates);

private:
    friend class PromptedReplaceWalk;
    // The request's candidates and each one's replacement, worked out before
    // any search; a beep and none when there is no candidate or a replacement
    // cannot be encoded.
    struct Plan {
        std::vector<SearchCandidate> candidates;
        std::vector<std::vector<uint8_t>> replacements;
    };
    std::optional<Plan> planOrBeep(const SearchRequest& request);
    // Steps 6 to 8 of replace one: encode, apply, find on.
    bool replaceMatch(const SearchRequest& request, const SearchMatch& match);
    void finishReplaceAll(ReplaceAllComputation computation);
    void walkEnded();

    WindowContext& context_;
    FindFunction performFind_;
    std::unique_ptr<PromptedReplaceWalk> walk_;
};
