#pragma once

#include "core/HexSelection.h"
#include "search/SearchModel.h"
#include "search/SearchRequest.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Find one occurrence, and count them all. Pure functions of the bytes and of
// values; they run on the main thread or in background work alike.

// Where a find starts and which way it goes.
struct SearchPlan {
    int64_t start = 0;
    bool forward = true;
    bool operator==(const SearchPlan&) const = default;
};

// Case is folded (A-Z as a-z, on both sides) only for a text search that is not case-sensitive.
bool foldsCase(const SearchRequest& request) noexcept;

// From the raw caret and selection of the view and the document's count. An
// advancing forward find starts behind the selection (or one byte behind the
// caret), so it never finds the match already selected; an advancing backward
// find starts one byte before the selection (or the caret), and has no plan
// when that lies before offset 0. `all` goes forward.
std::optional<SearchPlan> searchPlan(SearchDirection direction, bool advance, int64_t caret,
                                     HexSelection selection, int64_t count) noexcept;

// The nearest occurrence of any candidate from start in the direction: forward
// the lowest offset, backward the highest; at an equal offset the strictly
// longer match, else the earlier candidate. Never wraps. May throw std::bad_alloc.
std::optional<SearchMatch> nextMatch(std::span<const uint8_t> bytes, const SearchRequest& request,
                                     const std::vector<SearchCandidate>& candidates, int64_t start, bool forward);

// Every occurrence from offset 0 on, without overlaps: each pass takes the
// earliest (at an equal offset the longest) match at or after the pass's start
// and the next pass starts behind it. The first match is kept. Direction and
// caret play no part. May throw std::bad_alloc.
SearchAllSummary searchAllSummary(std::span<const uint8_t> bytes, const SearchRequest& request,
                                  const std::vector<SearchCandidate>& candidates);
