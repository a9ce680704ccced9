/*
 * Checks the forward-moving matcher and the search for the first accepted hit against plain
 * searches that follow the definition directly. Random patterns and data come from very small
 * alphabets, so that matches, near misses and overlaps are frequent. Fixed cases pin down the
 * edges: new data, empty patterns, a pattern longer than the data, and ranges that are clipped or
 * empty.
 */
#include "core/ByteSearch.h"
#include "support/NaiveByteSearch.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(std::mt19937& rng, size_t n, const char* alphabet, size_t k)
{
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(alphabet[rng() % k]);
    return b;
}

// The lowest occurrence in [max(from, 0), min(through, last)], by definition.
std::optional<int64_t> naiveWithin(const Bytes& p, const Bytes& d, int64_t from, int64_t through, bool fold)
{
    // The naive search is given no upper limit, so a first hit beyond through is dropped here;
    // later hits would lie further out still.
    const auto s = naive::index(p, d, from, false, fold);
    return s && *s <= through ? s : std::nullopt;
}

TEST(ForwardMatcher, AgreesWithNaiveSearchOverAnySequenceOfStarts)
{
    // One matcher serves a sequence of calls: rising starts (the forward-only
    // path), repeats, drops (a fresh scan) and limits that rise and fall.
    std::mt19937 rng(11);
    // The last two characters differ by the same 0x20 bit as A and a but are not letters, so
    // folding that merely ignores this bit would treat them as equal.
    const char* alphabets[] = {"ab", "aAbB@`"};
    for (int round = 0; round < 3000; ++round) {
        const bool fold = round % 3 == 0;
        const char* alphabet = alphabets[round % 2];
        const size_t k = round % 2 ? 6 : 2;
        const Bytes pattern = randomBytes(rng, 1 + rng() % 5, alphabet, k);
        const Bytes data = randomBytes(rng, rng() % 40, alphabet, k);
        ByteSearch::ForwardMatcher matcher(pattern, fold);
        int64_t from = int64_t(rng() % 5) - 2;
        for (int call = 0; call < 30; ++call) {
            // 0 to 5 move the start up by 0 to 2, 6 and 7 move it down by up to 5, and 8 and 9
            // repeat it.
            const int r = int(rng() % 10);
            if (r < 6)
                from += int64_t(rng() % 3);
            else if (r < 8)
                from -= int64_t(rng() % 6);
            // The limit runs from from - 2 to from + 9, so it can lie below the start, where
            // nothing may be found; about one call in four has no limit.
            const int64_t through = rng() % 4 == 0 ? INT64_MAX : from + int64_t(rng() % 12) - 2;
            ASSERT_EQ(matcher.next(data, from, through), naiveWithin(pattern, data, from, through, fold))
                << "round " << round << " call " << call << " from " << from << " through " << through;
        }
    }
}

TEST(ForwardMatcher, NewDataStartsAfresh)
{
    const Bytes p{'a', 'b'};
    ByteSearch::ForwardMatcher matcher(p);
    const Bytes first{'x', 'a', 'b'}, second{'a', 'b', 'x'};
    EXPECT_EQ(matcher.next(first, 0), 1);
    // The same start was just asked of first, where the hit is 1. Reusing that progress for second
    // would miss the hit at 0.
    EXPECT_EQ(matcher.next(second, 0), 0);
    EXPECT_EQ(ByteSearch::ForwardMatcher(Bytes{}).next(first, 0), std::nullopt);
    EXPECT_EQ(ByteSearch::ForwardMatcher(Bytes{1, 2, 3, 4}).next(first, 0), std::nullopt);
}

TEST(FirstAcceptedIndex, OffersEveryOccurrenceInOrderOverlapsIncluded)
{
    const Bytes data{'a', 'a', 'a', 'a', 'b', 'a', 'a'};
    const Bytes aa{'a', 'a'};
    std::vector<int64_t> offered;
    const auto none = ByteSearch::firstAcceptedIndex(aa, data, -4, 100, [&](int64_t h) {
        offered.push_back(h);
        return false;
    });
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(offered, (std::vector<int64_t>{0, 1, 2, 5}));
    offered.clear();
    EXPECT_EQ(ByteSearch::firstAcceptedIndex(aa, data, 1, 4, [&](int64_t h) {
                  offered.push_back(h);
                  return h == 2;
              }),
              2);
    EXPECT_EQ(offered, (std::vector<int64_t>{1, 2}));
    // The range bounds the hits offered: 5 lies past through = 4.
    offered.clear();
    EXPECT_EQ(ByteSearch::firstAcceptedIndex(aa, data, 3, 4, [&](int64_t h) {
                  offered.push_back(h);
                  return true;
              }),
              std::nullopt);
    EXPECT_TRUE(offered.empty());
    const Bytes b{'b'};
    EXPECT_EQ(ByteSearch::firstAcceptedIndex(b, data, 0, 6, [](int64_t) { return true; }), 4);
    EXPECT_EQ(ByteSearch::firstAcceptedIndex(Bytes{}, data, 0, 6, [](int64_t) { return true; }), std::nullopt);
    EXPECT_EQ(ByteSearch::firstAcceptedIndex(b, data, 5, 4, [](int64_t) { return true; }), std::nullopt);
}

TEST(FirstAcceptedIndex, AgreesWithNaiveSearchAndAnyTest)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 4000; ++round) {
        const Bytes pattern = randomBytes(rng, 1 + rng() % 4, "ab", 2);
        const Bytes data = randomBytes(rng, rng() % 30, "ab", 2);
        const int64_t from = int64_t(rng() % 34) - 3, through = int64_t(rng() % 34) - 3;
        const uint32_t salt = uint32_t(rng());
        // A fixed function of position and salt, so both searches get the same answer for a hit
        // however often or in whatever order they ask. About one position in three is accepted.
        auto accept = [&](int64_t h) { return ((uint32_t(h) * 2654435761u) ^ salt) % 3 == 0; };
        const std::optional<int64_t> expected = naive::firstAcceptedIndex(pattern, data, from, through, accept);
        ASSERT_EQ(ByteSearch::firstAcceptedIndex(pattern, data, from, through, accept), expected) << round;
    }
}

} // namespace
