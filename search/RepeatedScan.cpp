#include "search/RepeatedScan.h"

RepeatedScan::RepeatedScan(std::span<const uint8_t> data, const std::vector<SearchCandidate>& candidates,
                           bool caseInsensitiveASCII)
    : data_(data)
{
    matchers_.reserve(candidates.size());
    lengths_.reserve(candidates.size());
    for (const SearchCandidate& c : candidates) {
        matchers_.emplace_back(c.bytes, caseInsensitiveASCII);
        lengths_.push_back(int64_t(c.bytes.size()));
    }
    next_.assign(candidates.size(), unknown);
}

std::optional<RepeatedScan::Hit> RepeatedScan::next(int64_t start)
{
    if (start < lastStart_)
        next_.assign(next_.size(), unknown);
    lastStart_ = start;
    std::optional<Hit> best;
    for (size_t c = 0; c < matchers_.size(); ++c) {
        int64_t& offset = next_[c];
        // An occurrence at or after start is still the lowest one there; none
        // stays none, since the data does not change and start only rises.
        if (offset == unknown || (offset >= 0 && offset < start)) {
            const std::optional<int64_t> found = matchers_[c].next(data_, start);
            offset = found ? *found : noOccurrence;
        }
        if (offset < 0)
            continue;
        if (!best || offset < best->offset || (offset == best->offset && lengths_[c] > lengths_[best->candidate]))
            best = Hit{offset, c};
    }
    return best;
}
