#pragma once

#include "core/ByteView.h"
#include "core/ByteBuffer.h"
#include "core/InputLimits.h"
#include "search/SearchModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ReplacementPass;

// The user's answer to one offered occurrence.
enum class ReplaceDecision { replace, skip, cancel };

// What a prompted replace-all walk hands to its finish.
struct PromptReplaceAllComputation {
    // The new document after the accepted replacements; empty when none was made.
    ByteBuffer bytes;
    int64_t replacements = 0;
    // Just behind the last replacement; the caret at the start while none was made.
    int64_t lastCaret = 0;
    std::vector<int64_t> bookmarks;
    // The document was at most the undo snapshot limit at the start and no
    // accepted replacement made it larger.
    bool undoSnapshotAllowed = true;
    // The walk ended because an accepted replacement would have grown the
    // document past its limit (that occurrence stayed).
    bool stoppedAtGrowthLimit = false;
};

// The engine of replace all with a prompt per occurrence: every occurrence
// from offset 0 on is offered in turn (offsets as the document will be after
// the replacements accepted before it), and the decision replaces it, passes
// over it or ends the walk. Replacements are appended to the new document as
// replace all builds it; the input is never written. A replacement that would
// grow the document past the input size plus maximumGrowth ends the walk and
// keeps what was accepted; one identical to the matched bytes counts as skipped.
//
// The replacements are computed before the walk, one per candidate. Pure; one
// thread at a time (the walk hands it between the pool and the main thread).
// May throw std::bad_alloc.
class PromptedReplacement {
public:
    // The history of a larger document is not kept (the window's snapshot limit).
    static constexpr int64_t undoSnapshotLimit = InputLimits::maxUndoRecordBytes;

    PromptedReplacement(ByteView input, std::vector<SearchCandidate> candidates, bool caseInsensitiveASCII,
                        std::vector<std::vector<uint8_t>> replacementByCandidate, std::vector<int64_t> bookmarks,
                        int64_t caretAtStart, int64_t maximumGrowth);
    ~PromptedReplacement();
    PromptedReplacement(const PromptedReplacement&) = delete;
    PromptedReplacement& operator=(const PromptedReplacement&) = delete;

    // The next occurrence to offer, at its offset in the document as changed so
    // far; none when there is no further one (the walk is over).
    std::optional<SearchMatch> search();
    // Applies the decision to the occurrence offered last. True when the walk
    // goes on (search again); false when it ended (cancel, or the growth limit).
    bool decide(ReplaceDecision decision);
    // Ends the walk and releases the input.
    PromptReplaceAllComputation finish();

private:
    ByteView input_;
    std::vector<SearchCandidate> candidates_;
    std::vector<std::vector<uint8_t>> replacements_;
    std::unique_ptr<ReplacementPass> pass_;
    struct Offered {
        int64_t offset = 0;
        size_t candidate = 0;
        int64_t length = 0;
    };
    std::optional<Offered> offered_;
    int64_t caretAtStart_;
    bool undoSnapshotAllowed_;
    bool stoppedAtGrowthLimit_ = false;
};
