/*
 * Parses a hex pattern with wildcards and finds where it first fits in the data. parse splits the
 * text into tokens, records the runs of literal bytes and picks the longest as the anchor.
 * anchorPlan then chooses which bytes to scan for, and firstMatch tests the remaining runs with a
 * Verifier at each hit. firstMatchWrapped puts these together, searching from a start to the end
 * and then from the beginning. A plan can depend on the byte counts of the data, so it belongs to
 * the data it was made from.
 */
#include "search/WildcardHexPattern.h"

#include "core/ByteSearch.h"
#include "core/HexParser.h"
#include "core/TextScalars.h"

#include <algorithm>
#include <array>

namespace {

int hexDigit(char32_t c) noexcept
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a' + 10);
    if (c >= U'A' && c <= U'F')
        return int(c - U'A' + 10);
    return -1;
}

bool isSeparator(char32_t c) noexcept { return c == U',' || c == U';' || HexParser::isUnicodeWhiteSpace(c); }

// A token of one to four scalars: a wildcard (none), a byte, or invalid (false).
bool readToken(const std::array<char32_t, 4>& t, int size, std::optional<uint8_t>& entry) noexcept
{
    if ((size == 1 && t[0] == U'?') || (size == 2 && t[0] == U'?' && t[1] == U'?')) {
        entry.reset();
        return true;
    }
    // Two digits are required, with or without the prefix: "4F" and "0x4F" are read, "F" and "0x4"
    // are not.
    int first = 0;
    if (size == 4 && t[0] == U'0' && (t[1] == U'x' || t[1] == U'X'))
        first = 2;
    else if (size != 2)
        return false;
    const int high = hexDigit(t[size_t(first)]), low = hexDigit(t[size_t(first + 1)]);
    if (high < 0 || low < 0)
        return false;
    entry = uint8_t(high << 4 | low);
    return true;
}

// Tests the literal runs other than the anchor's at a pattern start. Runs of
// one or two bytes are compared directly; each longer run has its own matcher
// that only moves forward, so over ascending starts it reads the data once:
// the run occurs at p exactly when its next occurrence at or after p is p.
class Verifier {
public:
    Verifier(const WildcardHexPattern& pattern, std::span<const uint8_t> data,
             const std::optional<WildcardHexPattern::Range>& skipped)
        : pattern_(pattern)
        , data_(data)
    {
        for (const WildcardHexPattern::Range& run : pattern.concreteRanges) {
            // The scan for the anchor has already compared this run. When only a single byte was
            // scanned for, nothing is skipped.
            if (skipped && run == *skipped)
                continue;
            if (run.length() <= 2) {
                direct_.push_back(run);
            } else {
                std::vector<uint8_t> literal;
                literal.reserve(size_t(run.length()));
                for (int64_t i = run.start; i < run.end; ++i)
                    literal.push_back(*pattern.bytes[size_t(i)]);
                matched_.push_back({run.start, ByteSearch::ForwardMatcher(literal)});
            }
        }
    }

    // Calls must come with ascending s, because the matchers do not go back. The whole pattern
    // must fit at s, since the direct comparison has no bounds check; firstMatch ensures this by
    // clamping its range.
    bool accepts(int64_t s)
    {
        const uint8_t* d = data_.data() + s;
        for (const WildcardHexPattern::Range& run : direct_)
            for (int64_t i = run.start; i < run.end; ++i)
                if (d[i] != *pattern_.bytes[size_t(i)])
                    return false;
        for (auto& [start, matcher] : matched_) {
            const int64_t p = s + start;
            if (matcher.next(data_, p, p) != p)
                return false;
        }
        return true;
    }

private:
    struct MatchedRun {
        int64_t start;
        ByteSearch::ForwardMatcher matcher;
    };
    // A reference and a view, not copies: the pattern and the data must outlive the verifier.
    const WildcardHexPattern& pattern_;
    std::span<const uint8_t> data_;
    std::vector<WildcardHexPattern::Range> direct_;
    std::vector<MatchedRun> matched_;
};

std::array<int64_t, 256> byteCounts(std::span<const uint8_t> data) noexcept
{
    // Four tables, so that runs of one byte value do not serialise on one counter.
    std::array<std::array<int64_t, 256>, 4> part{};
    const uint8_t* d = data.data();
    const size_t n = data.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++part[0][d[i]];
        ++part[1][d[i + 1]];
        ++part[2][d[i + 2]];
        ++part[3][d[i + 3]];
    }
    for (; i < n; ++i)
        ++part[0][d[i]];
    std::array<int64_t, 256> total{};
    for (size_t b = 0; b < 256; ++b)
        total[b] = part[0][b] + part[1][b] + part[2][b] + part[3][b];
    return total;
}

} // namespace

std::optional<WildcardHexPattern> WildcardHexPattern::parse(QStringView text)
{
    WildcardHexPattern pattern;
    std::array<char32_t, 4> token{};
    int size = 0;
    bool valid = true;
    auto finishToken = [&]() {
        // An empty token is no error, so repeated, leading and trailing separators are accepted.
        if (size == 0)
            return true;
        std::optional<uint8_t> entry;
        if (int64_t(pattern.bytes.size()) >= maxTokens || !readToken(token, size, entry))
            return false;
        pattern.bytes.push_back(entry);
        size = 0;
        return true;
    };
    // Tokens need a separator between them: "4F3A" fills the four places but lacks the "0x" prefix
    // and is refused. A fifth scalar ends the walk at once.
    TextScalars::forEachScalar(text, [&](char32_t c) {
        if (isSeparator(c))
            valid = finishToken();
        else if (size == 4)
            valid = false;
        else
            token[size_t(size++)] = c;
        return valid;
    });
    // The last token has no separator behind it, so it is finished here, and only if the walk
    // succeeded.
    if (!valid || !finishToken() || pattern.bytes.empty())
        return std::nullopt;

    const int64_t m = pattern.length();
    for (int64_t i = 0; i < m;) {
        if (!pattern.bytes[size_t(i)]) {
            ++i;
            continue;
        }
        // Ranges are half open. "4F ? 1A 2B" gives the runs 0 to 1 and 2 to 4, and the second
        // becomes the anchor with the bytes 1A 2B.
        Range run{i, i};
        while (run.end < m && pattern.bytes[size_t(run.end)])
            ++run.end;
        pattern.concreteRanges.push_back(run);
        // Strictly longer, so the first of several longest runs stays the anchor.
        if (!pattern.anchorRange || run.length() > pattern.anchorRange->length())
            pattern.anchorRange = run;
        i = run.end;
    }
    if (pattern.anchorRange)
        for (int64_t i = pattern.anchorRange->start; i < pattern.anchorRange->end; ++i)
            pattern.anchorBytes.push_back(*pattern.bytes[size_t(i)]);
    return pattern;
}

WildcardHexPattern::AnchorPlan WildcardHexPattern::anchorPlan(std::span<const uint8_t> data) const
{
    if (!anchorRange)
        return Impossible{};
    if (concreteRanges.size() <= 64 || anchorRange->length() >= 3)
        return Anchored{anchorBytes, anchorRange->start, anchorRange};
    // Here the pattern has more than 64 runs, none longer than two bytes, so each hit may cost
    // many comparisons. Scanning for the pattern byte that is rarest in this data keeps the number
    // of hits low.
    const std::array<int64_t, 256> counts = byteCounts(data);
    int64_t rarest = -1;
    for (int64_t i = 0; i < length(); ++i) {
        if (!bytes[size_t(i)])
            continue;
        const int64_t count = counts[*bytes[size_t(i)]];
        // A literal byte that does not occur in the data rules out a match anywhere.
        if (count == 0)
            return Impossible{};
        if (rarest < 0 || count < counts[*bytes[size_t(rarest)]])
            rarest = i;
    }
    // One byte does not prove the run it belongs to, so no run is marked as skipped.
    return Anchored{{*bytes[size_t(rarest)]}, rarest, std::nullopt};
}

std::optional<int64_t> WildcardHexPattern::firstMatch(std::span<const uint8_t> data, int64_t lo, int64_t hi,
                                                      const AnchorPlan& plan) const
{
    const Anchored* anchored = std::get_if<Anchored>(&plan);
    const int64_t m = length();
    const int64_t last = int64_t(data.size()) - m;
    if (!anchored || m == 0 || last < 0)
        return std::nullopt;
    // The range is cut to the starts where the pattern fits: 10 bytes of data and a pattern of 4
    // leave 0 to 6.
    lo = lo < 0 ? 0 : lo;
    hi = hi < last ? hi : last;
    if (lo > hi)
        return std::nullopt;
    const int64_t offset = anchored->patternOffset;
    Verifier verifier(*this, data, anchored->skipped);
    // The scan works in anchor positions, which lie offset bytes behind the pattern start. With
    // offset 2, a hit at 7 is a pattern starting at 5.
    const std::optional<int64_t> hit = ByteSearch::firstAcceptedIndex(
        anchored->exactBytes, data, lo + offset, hi + offset,
        [&](int64_t h) { return verifier.accepts(h - offset); });
    if (!hit)
        return std::nullopt;
    return *hit - offset;
}

std::optional<int64_t> WildcardHexPattern::firstMatchWrapped(std::span<const uint8_t> data, int64_t from) const
{
    const int64_t m = length();
    const int64_t n = int64_t(data.size());
    if (m == 0 || n < m)
        return std::nullopt;
    const int64_t last = n - m;
    // A pattern of wildcards alone fits at every start up to last, so from itself is the answer
    // when in range, and otherwise 0.
    if (!anchorRange)
        return (from >= 1 && from <= last) ? from : 0;
    const AnchorPlan plan = anchorPlan(data);
    const int64_t start = from < 0 ? 0 : from;
    if (from <= last) {
        if (const auto match = firstMatch(data, start, last, plan))
            return match;
        // The pass above began at 0 and covered every start, so there is nothing left to wrap to.
        if (from < 1)
            return std::nullopt;
    }
    // Covers the starts the first pass left out. With last 6, from 3 searches 0 to 2, and from 9,
    // which skipped the first pass, searches 0 to 6.
    return firstMatch(data, 0, std::min(last, start - 1), plan);
}
