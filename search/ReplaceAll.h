#pragma once

#include "core/ByteBuffer.h"
#include "search/SearchModel.h"
#include "search/SearchRequest.h"

#include <cstdint>
#include <span>
#include <vector>

// The result of replacing every occurrence in one pass.
struct ReplaceAllComputation {
    // The new document; empty when nothing was replaced (nothing is installed then).
    ByteBuffer bytes;
    // Occurrences actually changed (identical ones are not counted).
    int64_t replacements = 0;
    // Just behind the last changed occurrence in the new document; 0 when none.
    int64_t lastCaret = 0;
    // The bookmarks carried over to the new document, in their order.
    std::vector<int64_t> bookmarks;
};

// Replaces every occurrence of the candidates, from offset 0, by the
// replacement of its candidate (replacementByCandidate[i] belongs to
// candidates[i]). Occurrences are taken as the search all takes them: the
// lowest offset, then the longer match, then the earlier candidate; the search
// goes on behind each one and never into bytes a replacement put in. Case is
// folded for a text request that is not case-sensitive; an occurrence whose
// replacement equals the matched bytes is passed over and not counted.
// Bookmarks before a length-changing replacement stay, those inside it go,
// later ones move by the change in length; equal lengths move nothing.
//
// All or nothing: throws QuorvaneError 2201 when the document would grow by
// more than maximumGrowth bytes or an offset would overflow; std::bad_alloc
// when the new document cannot be had. Pure: reads only its arguments; any thread.
ReplaceAllComputation computeReplaceAll(std::span<const uint8_t> input, const SearchRequest& request,
                                        const std::vector<SearchCandidate>& candidates,
                                        const std::vector<std::vector<uint8_t>>& replacementByCandidate,
                                        std::vector<int64_t> bookmarks, int64_t maximumGrowth);

// "Replace All output would grow beyond the safe per-operation limit of <n> additional bytes."
QString replaceAllGrowthLimitDescription(int64_t maximumGrowth);
