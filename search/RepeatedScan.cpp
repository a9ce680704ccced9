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
    for (size_t c = 0; c < candidates.size(); ++c)
        live_.push_back(c);
}

std::optional<RepeatedScan::Hit> RepeatedScan::next(int64_t start)
{
    if (start < 0)
        start = 0;
    if (start < lastStart_) {
        next_.assign(next_.size(), unknown);
        live_.clear();
        for (size_t c = 0; c < next_.size(); ++c)
            live_.push_back(c);
    }
    lastStart_ = start;
    bool found = false;
    Hit best;
    size_t kept = 0;
    for (const size_t c : live_) {
        int64_t& offset = next_[c];
        // An occurrence at or after start is still the lowest one there; none
        // stays none, since the data does not change and start only rises.
        if (offset < start) {
            const std::optional<int64_t> hit = matchers_[c].next(data_, start);
            if (!hit) {
                offset = noOccurrence;
                continue; // gone for good: dropped from the live list
            }
            offset = *hit;
        }
        live_[kept++] = c;
        if (!found || offset < best.offset || (offset == best.offset && lengths_[c] > lengths_[best.candidate])) {
            best = Hit{offset, c};
            found = true;
        }
    }
    live_.resize(kept);
    if (!found)
        return std::nullopt;
    return best;
}
