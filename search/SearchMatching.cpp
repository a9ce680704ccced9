/*
 * Finds the nearest occurrence of a set of candidate patterns, or counts all of them. searchPlan
 * turns caret and selection into the start and direction that nextMatch takes, while
 * searchAllSummary needs neither and walks the data from offset 0. Both decide case folding by the
 * same test and build their result through matchAt. Nothing is kept between calls.
 */
#include "search/SearchMatching.h"

#include "core/ByteSearch.h"
#include "search/RepeatedScan.h"

#include <limits>

bool foldsCase(const SearchRequest& request) noexcept
{
    return request.mode == SearchMode::textString && !request.caseSensitive;
}

std::optional<SearchPlan> searchPlan(SearchDirection direction, bool advance, int64_t caret,
                                     HexSelection selection, int64_t count) noexcept
{
    if (direction == SearchDirection::backward) {
        if (!advance)
            return SearchPlan{caret > 0 ? caret : 0, false};
        // With a selection starting at 10 the search starts at 9; without one the caret takes that
        // role. At 0 there is nothing in front to search.
        const int64_t p = selection.length >= 1 ? selection.start : caret;
        if (p < 1)
            return std::nullopt;
        return SearchPlan{p - 1, false};
    }
    if (!advance)
        return SearchPlan{caret > 0 ? caret : 0, true};
    // A caret at 5 gives 6, and one at or behind the end gives count, so the start never passes
    // the end.
    if (selection.length < 1)
        return SearchPlan{caret < count ? caret + 1 : count, true};
    const int64_t end = selection.end();
    return SearchPlan{end < count ? end : count, true};
}

static SearchMatch matchAt(std::span<const uint8_t> bytes, int64_t offset, const SearchCandidate& candidate,
                           bool fold)
{
    SearchMatch match{offset, {}, candidate};
    // With folding, the data may differ in case from the candidate, so the matched bytes are
    // copied from the data: a search for "abc" can report "ABC".
    if (fold) {
        const auto first = bytes.begin() + offset;
        match.bytes.assign(first, first + int64_t(candidate.bytes.size()));
    } else {
        match.bytes = candidate.bytes;
    }
    return match;
}

std::optional<SearchMatch> nextMatch(std::span<const uint8_t> bytes, const SearchRequest& request,
                                     const std::vector<SearchCandidate>& candidates, int64_t start, bool forward)
{
    const bool fold = foldsCase(request);
    std::optional<int64_t> bestOffset;
    size_t best = 0;
    for (size_t c = 0; c < candidates.size(); ++c) {
        const std::vector<uint8_t>& pattern = candidates[c].bytes;
        if (pattern.size() > bytes.size())
            continue;
        const std::optional<int64_t> offset = ByteSearch::index(pattern, bytes, start, !forward, fold);
        if (!offset)
            continue;
        // The comparisons are strict, so a later candidate with the same offset and length does
        // not displace an earlier one.
        const bool better = !bestOffset || (forward ? *offset < *bestOffset : *offset > *bestOffset)
            || (*offset == *bestOffset && pattern.size() > candidates[best].bytes.size());
        if (better) {
            bestOffset = offset;
            best = c;
        }
    }
    if (!bestOffset)
        return std::nullopt;
    return matchAt(bytes, *bestOffset, candidates[best], fold);
}

SearchAllSummary searchAllSummary(std::span<const uint8_t> bytes, const SearchRequest& request,
                                  const std::vector<SearchCandidate>& candidates)
{
    const bool fold = foldsCase(request);
    RepeatedScan scan(bytes, candidates, fold);
    SearchAllSummary summary;
    int64_t start = 0;
    while (const std::optional<RepeatedScan::Hit> hit = scan.next(start)) {
        const SearchCandidate& candidate = candidates[hit->candidate];
        if (summary.count == 0)
            summary.firstMatch = matchAt(bytes, hit->offset, candidate, fold);
        ++summary.count;
        const int64_t length = int64_t(candidate.bytes.size());
        // Continuing behind the match rules out overlaps: "aa" in "aaaa" counts 2, at offsets 0
        // and 2. The step of at least 1 guarantees that the loop advances.
        start = hit->offset + (length > 1 ? length : 1);
    }
    return summary;
}
