/*
 * Builds the new document by copying the input's untouched runs and the replacements, in order,
 * into one buffer. next() finds an occurrence from position_ on, and replace() or skip() moves
 * position_ behind it; copied_ marks how much input the output already accounts for. The
 * difference between length_ and inputSize_ is the shift from input to new offsets, and both the
 * offsets and the bookmarks rely on it. The take methods come last, as they move the results out.
 */
#include "search/ReplacementPass.h"

#include "core/BookmarkAdjustment.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t largest = std::numeric_limits<int64_t>::max();

// Equal neighbours and a bookmark at the very end pass; a negative one fails because previous
// starts at 0.
bool ascendingWithin(const std::vector<int64_t>& bookmarks, int64_t size)
{
    int64_t previous = 0;
    for (int64_t b : bookmarks) {
        if (b < previous || b > size)
            return false;
        previous = b;
    }
    return true;
}

} // namespace

ReplacementPass::ReplacementPass(std::span<const uint8_t> input, const std::vector<SearchCandidate>& candidates,
                                 bool caseInsensitiveASCII, std::vector<int64_t> bookmarks, int64_t maximumGrowth)
    : input_(input)
    , candidates_(candidates)
    , scan_(input, candidates, caseInsensitiveASCII)
    , fold_(caseInsensitiveASCII)
    , inputSize_(int64_t(input.size()))
    , length_(int64_t(input.size()))
    , bookmarks_(std::move(bookmarks))
{
    // The limit is on the total length, so earlier shrinking makes room again. With 100 bytes of
    // input and a growth of 10, a document now at 108 refuses 2 bytes becoming 5, since 111 is
    // above 110.
    if (__builtin_add_overflow(inputSize_, std::max<int64_t>(maximumGrowth, 0), &limit_))
        limit_ = largest;
    mergeable_ = ascendingWithin(bookmarks_, inputSize_);
    if (mergeable_)
        carried_.reserve(bookmarks_.size());
}

std::optional<ReplacementPass::Occurrence> ReplacementPass::next()
{
    const std::optional<RepeatedScan::Hit> hit = scan_.next(position_);
    if (!hit)
        return std::nullopt;
    return Occurrence{hit->offset, hit->candidate, int64_t(candidates_[hit->candidate].bytes.size())};
}

void ReplacementPass::skip(const Occurrence& occurrence)
{
    // copied_ stays behind, so the skipped bytes join the run that the next replacement or
    // takeBytes() appends.
    position_ = occurrence.offset + occurrence.length;
}

std::span<const uint8_t> ReplacementPass::matchBytes(const Occurrence& occurrence) const
{
    // Under folding the input may read "Ab" where the candidate says "ab"; comparing with the
    // candidate would take the replacement "ab" for identical and leave "Ab" unchanged.
    if (fold_)
        return input_.subspan(size_t(occurrence.offset), size_t(occurrence.length));
    return candidates_[occurrence.candidate].bytes;
}

ReplacementPass::Outcome ReplacementPass::replace(const Occurrence& occurrence, std::span<const uint8_t> replacement)
{
    const int64_t m = occurrence.length;
    const int64_t r = int64_t(replacement.size());
    int64_t newLength = 0;
    // Both refusals come before any member is written. An identical replacement cannot be refused
    // here, because it leaves the length as it is and that is already within the limit.
    if (__builtin_sub_overflow(length_, m, &newLength) || __builtin_add_overflow(newLength, r, &newLength)
        || newLength > limit_)
        return Outcome::beyondGrowthLimit;
    const std::span<const uint8_t> matched = matchBytes(occurrence);
    if (std::equal(matched.begin(), matched.end(), replacement.begin(), replacement.end())) {
        skip(occurrence);
        return Outcome::identical;
    }
    int64_t newOffset = 0;
    if (__builtin_add_overflow(occurrence.offset, length_ - inputSize_, &newOffset))
        return Outcome::offsetOutOfRange;

    if (!output_) {
        output_.emplace();
        output_->reserve(size_t(inputSize_));
    }
    // The run since the last replacement, including occurrences that were skipped or identical.
    append(input_.subspan(size_t(copied_), size_t(occurrence.offset - copied_)));
    append(replacement);
    // An equal length leaves the shift alone, so bookmarks passed here can wait for a later call
    // and still get the right offset.
    if (r != m)
        carryBookmarks(occurrence.offset, newOffset, m, r);

    position_ = occurrence.offset + m;
    copied_ = position_;
    // Updated only after carryBookmarks(), which needs the shift without this replacement.
    length_ = newLength;
    ++replacements_;
    int64_t behind = 0;
    lastCaret_ = __builtin_add_overflow(newOffset, r, &behind) ? newLength : std::min(behind, newLength);
    return Outcome::replaced;
}

void ReplacementPass::append(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;
    ByteBuffer& out = *output_;
    const size_t needed = out.size() + bytes.size();
    if (needed > out.capacity() && !grown_) {
        // The output never passes the limit, so one reservation of it is the
        // last: doubling would ask for twice the document instead.
        grown_ = true;
        // A limit above max_size() cannot be reserved; resize() below then grows the buffer by
        // itself.
        if (uint64_t(limit_) <= uint64_t(out.max_size()))
            out.reserve(std::max(needed, size_t(limit_)));
    }
    const size_t at = out.size();
    out.resize(needed);
    // Long runs (the tail behind the last occurrence) fill their fresh pages in parallel.
    if (bytes.size() >= ByteBuffers::largeBytes)
        ByteBuffers::copy(out.data() + at, bytes.data(), bytes.size());
    else
        std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

void ReplacementPass::carryBookmarks(int64_t inputOffset, int64_t newOffset, int64_t removed, int64_t inserted)
{
    if (!mergeable_) {
        // This list is rewritten at each length change, so it is already in new-document offsets
        // and takes newOffset, not inputOffset.
        bookmarks_ = BookmarkAdjustment::adjustedForEdit(bookmarks_, newOffset, removed, inserted);
        return;
    }
    // In input offsets: bookmarks before the occurrence are final (shifted by
    // the replacements before it), those inside it go, the rest wait.
    const int64_t shift = length_ - inputSize_;
    // With a shift of 3 and 4 bytes removed at 40, a bookmark at 20 becomes 23, those at 40 to 43
    // are dropped, and one at 44 waits for the next call.
    while (cursor_ < bookmarks_.size() && bookmarks_[cursor_] < inputOffset)
        carried_.push_back(bookmarks_[cursor_++] + shift);
    while (cursor_ < bookmarks_.size() && bookmarks_[cursor_] - inputOffset < removed)
        ++cursor_;
}

// Can also be empty when the replacements deleted the whole input; replacements() tells that from
// an unchanged document.
ByteBuffer ReplacementPass::takeBytes()
{
    if (!output_)
        return {};
    append(input_.subspan(size_t(copied_)));
    copied_ = inputSize_;
    ByteBuffer bytes = std::move(*output_);
    // Without an output a second call returns an empty buffer instead of appending to one that was
    // moved from.
    output_.reset();
    return bytes;
}

std::vector<int64_t> ReplacementPass::takeBookmarks()
{
    // Already in new-document offsets, either adjusted at each change or never moved.
    if (!mergeable_)
        return std::move(bookmarks_);
    const int64_t shift = length_ - inputSize_;
    // What remains lies behind the last replacement that changed the length, so the full shift
    // applies.
    while (cursor_ < bookmarks_.size())
        carried_.push_back(bookmarks_[cursor_++] + shift);
    bookmarks_.clear();
    cursor_ = 0;
    return std::move(carried_);
}
