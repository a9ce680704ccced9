#pragma once

#include "core/ByteSearch.h"
#include "search/SearchModel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The scan that looks all candidates up again and again from a rising start
// (search all, replace all). Each candidate gets a matcher prepared once and
// the next occurrence it found; it is looked up again only when the scan has
// passed that occurrence, and a candidate that no longer occurs is never looked
// up again. So the whole scan reads the data once per candidate, with the
// answers of looking every candidate up afresh in every pass.
//
// The data must stay unchanged while the scan lives. May throw std::bad_alloc.
class RepeatedScan {
public:
    struct Hit {
        int64_t offset = 0;
        size_t candidate = 0; // index into the candidate list
        bool operator==(const Hit&) const = default;
    };

    RepeatedScan(std::span<const uint8_t> data, const std::vector<SearchCandidate>& candidates,
                 bool caseInsensitiveASCII);

    // Among the candidates that occur at or after start, the lowest offset; at
    // an equal offset the strictly longer one, else the earlier in the list.
    // Candidates longer than the data never occur. A start below an earlier
    // one rescans from there.
    std::optional<Hit> next(int64_t start);

private:
    std::span<const uint8_t> data_;
    std::vector<ByteSearch::ForwardMatcher> matchers_;
    std::vector<int64_t> lengths_;
    // Per candidate: its next occurrence, noOccurrence for good, or unknown.
    std::vector<int64_t> next_;
    // The candidates not known to be gone, in list order.
    std::vector<size_t> live_;
    int64_t lastStart_ = 0;
    static constexpr int64_t unknown = -2;
    static constexpr int64_t noOccurrence = -1;
};
