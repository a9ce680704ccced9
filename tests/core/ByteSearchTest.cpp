/*
 * Checks the byte search against hand-worked cases and against a naive search that acts as the
 * reference. The same question goes to the public index, to linearIndex and to the two detail
 * functions, and they must agree, whichever algorithm answers. Random inputs come from generators
 * with fixed seeds, so a failing round repeats on the next run. The last tests use inputs of
 * millions of bytes, where a wrong choice of algorithm would show as a very long run.
 */
#include "core/ByteSearch.h"
#include "support/NaiveByteSearch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteSearch, ForwardBackwardAndOutOfRangeFroms)
{
    // The pattern occurs at offsets 1 and 3. From is the first start tried, and it is included in
    // both directions.
    const Bytes data{0x00, 0x11, 0x22, 0x11, 0x22};
    const Bytes p{0x11, 0x22};
    struct Case { int64_t from; bool back; std::optional<int64_t> expected; };
    // A from outside the data is clamped, not rejected: -9 forward searches from 0 and finds 1,
    // and 100 backward begins at the last start that fits, 3. Backward from -5 gives none because
    // the bytes at offset 0 do not match.
    const Case cases[] = {{0, false, 1}, {2, false, 3}, {4, false, std::nullopt}, {-9, false, 1},
                          {4, true, 3},  {2, true, 1},  {-5, true, std::nullopt}, {100, true, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(ByteSearch::index(p, data, c.from, c.back, false), c.expected) << c.from << c.back;
        EXPECT_EQ(ByteSearch::linearIndex(p, data, c.from, c.back, false), c.expected) << c.from << c.back;
    }
    // Matches may overlap: "aa" starts at 0, 1 and 2 in "aaaa", so going on from 1 finds 1 and not
    // 2.
    const Bytes aaaa{0x41, 0x41, 0x41, 0x41}, aa{0x41, 0x41};
    EXPECT_EQ(ByteSearch::index(aa, aaaa, 0), 0);
    EXPECT_EQ(ByteSearch::index(aa, aaaa, 1), 1);
    EXPECT_EQ(ByteSearch::index(aa, aaaa, 10, true), 2);
    // Negative from backward examines offset 0 only, which is not "none".
    EXPECT_EQ(ByteSearch::index(aa, aaaa, -3, true), 0);
    EXPECT_EQ(ByteSearch::linearIndex(aa, aaaa, -3, true), 0);
}

TEST(ByteSearch, EmptyAndLongPatternsGiveNone)
{
    const Bytes data{1, 2, 3};
    for (const bool back : {false, true})
        for (const bool f : {false, true}) {
            // An empty pattern is never found, not even in empty data, unlike std::string::find,
            // which would return a position.
            EXPECT_EQ(ByteSearch::index({}, data, 0, back, f), std::nullopt);
            EXPECT_EQ(ByteSearch::linearIndex({}, data, 0, back, f), std::nullopt);
            EXPECT_EQ(ByteSearch::linearIndex({}, {}, 0, back, f), std::nullopt);
            EXPECT_EQ(ByteSearch::index(Bytes{1, 2, 3, 4}, data, 0, back, f), std::nullopt);
            EXPECT_EQ(ByteSearch::linearIndex(Bytes{1, 2, 3, 4}, data, -1, back, f), std::nullopt);
        }
}

TEST(ByteSearch, CaseFoldingIsAsciiOnly)
{
    const Bytes hello{'H', 'e', 'l', 'l', 'o'}, data{'x', 'h', 'E', 'L', 'L', 'O'};
    EXPECT_EQ(ByteSearch::index(hello, data, 0, false, true), 1);
    EXPECT_EQ(ByteSearch::index(hello, data, 0, false, false), std::nullopt);
    // Six bytes hold a five-byte pattern at starts 0 and 1, so from 9 comes down to 1, which is
    // the match.
    EXPECT_EQ(ByteSearch::index(hello, data, 9, true, true), 1);
    // The two bytes of each pair differ in bit 0x20 alone, as 'A' and 'a' do, but are not ASCII
    // letters. Folding that sets this bit without a range check would match them; 0xC4 and 0xE4
    // are a letter pair in Latin-1 and must stay distinct too.
    const std::pair<uint8_t, uint8_t> distinct[] = {{0x40, 0x60}, {0x5B, 0x7B}, {0xC4, 0xE4}};
    for (const auto& [x, y] : distinct)
        for (const bool back : {false, true}) {
            EXPECT_EQ(ByteSearch::index(Bytes{x}, Bytes{y}, 0, back, true), std::nullopt);
            EXPECT_EQ(ByteSearch::index(Bytes{y}, Bytes{x}, 0, back, true), std::nullopt);
            EXPECT_EQ(ByteSearch::index(Bytes{x, x}, Bytes{y, y}, 0, back, true), std::nullopt);
            // Here the second byte is equal and the first is not, so checking just the end of the
            // pattern would give a false match.
            EXPECT_EQ(ByteSearch::linearIndex(Bytes{x, x}, Bytes{y, x}, 0, back, true), std::nullopt);
        }
}

// Property test over a tiny alphabet: index, linearIndex and the definition agree
// for every from in -3...n+3, both directions and both fold settings.
TEST(ByteSearch, AgreesWithNaiveSearchOnTinyAlphabet)
{
    const uint8_t alphabet[] = {'a', 'b', 'A', 'B'};
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        // Lengths of 0 to 23 and 0 to 5 include empty data, empty patterns and patterns longer
        // than the data.
        const size_t n = rng() % 24, m = rng() % 6;
        Bytes data(n), pattern(m);
        // Every third round uses 'a' and 'b' alone, which makes matches frequent; the other rounds
        // add capitals, so the two fold settings can give different answers.
        const int letters = round % 3 == 0 ? 2 : 4;
        for (auto& b : data)
            b = alphabet[rng() % letters];
        for (auto& b : pattern)
            b = alphabet[rng() % letters];
        for (int64_t from = -3; from <= int64_t(n) + 3; ++from)
            for (const bool back : {false, true})
                for (const bool f : {false, true}) {
                    // The naive result is computed once and shared by the checks below, so they
                    // are compared with one answer and not merely with each other.
                    const auto expected = naive::index(pattern, data, from, back, f);
                    ASSERT_EQ(ByteSearch::index(pattern, data, from, back, f), expected) << data.size() << " " << from << back << f;
                    ASSERT_EQ(ByteSearch::linearIndex(pattern, data, from, back, f), expected);
                    ASSERT_EQ(ByteSearch::detail::twoWayIndex(pattern, data, from, back, f), expected);
                    // The hand-over at every point of the verification.
                    for (const int64_t budget : {0, 1, 2, 3, 5, 8})
                        ASSERT_EQ(ByteSearch::detail::indexWithBudget(pattern, data, from, back, f, budget),
                                  expected)
                            << budget;
                }
    }
}

// Longer data over the tiny alphabet: the vector scans' blocks and their edges.
TEST(ByteSearch, AgreesWithNaiveSearchOnLongData)
{
    const uint8_t alphabet[] = {'a', 'b', 'A', 'B', 0x40, 0x60};
    std::mt19937 rng(77);
    for (int round = 0; round < 400; ++round) {
        // The pattern can be longer than the data here, for instance 5 bytes against 2.
        const size_t n = 1 + rng() % 400, m = 1 + rng() % 6;
        Bytes data(n), pattern(m);
        const int spread = round % 2 ? 2 : 6;
        // At least seven bytes in eight are expected to be 'a', so a scan meets long runs of
        // candidates with few breaks. A spread of 6 adds 0x40 and 0x60, which folding must keep
        // apart.
        for (auto& b : data)
            b = rng() % 8 == 0 ? alphabet[rng() % spread] : 'a';
        for (auto& b : pattern)
            b = alphabet[rng() % spread];
        // These are the edges: before the data, its first byte, the last start that fits, the end
        // and the last byte. The lengths are cast before subtracting, since n = 2 and m = 5 must
        // give -3 and not a huge unsigned number.
        std::vector<int64_t> froms{-1, 0, int64_t(n) - int64_t(m), int64_t(n), int64_t(n) - 1};
        for (int k = 0; k < 6; ++k)
            froms.push_back(int64_t(rng() % (n + 1)));
        for (const int64_t from : froms)
            for (const bool back : {false, true})
                for (const bool f : {false, true}) {
                    const auto expected = naive::index(pattern, data, from, back, f);
                    ASSERT_EQ(ByteSearch::index(pattern, data, from, back, f), expected) << n << " " << from;
                    ASSERT_EQ(ByteSearch::linearIndex(pattern, data, from, back, f), expected) << n << " " << from;
                    ASSERT_EQ(ByteSearch::detail::twoWayIndex(pattern, data, from, back, f), expected);
                    ASSERT_EQ(ByteSearch::detail::indexWithBudget(pattern, data, from, back, f, 2), expected);
                }
    }
}

// Periodic and near-periodic patterns exercise both branches of Two-Way.
TEST(ByteSearch, TwoWayOnPeriodicPatterns)
{
    std::mt19937 rng(5);
    const char* seeds[] = {"ab", "aab", "abaab", "abc", "aaaa", "abab", "aBAb", "ba"};
    for (int round = 0; round < 400; ++round) {
        const std::string seed = seeds[round % 8];
        std::string p;
        // One to four repeats give patterns that range from a single seed to strongly periodic
        // ones.
        const size_t reps = 1 + rng() % 4;
        for (size_t r = 0; r < reps; ++r)
            p += seed;
        // An extra seed letter either continues the period or breaks it at the last position.
        if (rng() % 2)
            p.push_back(seed[rng() % seed.size()]);
        // Flipping the lowest bit damages one position, for example 'b' (0x62) to 'c' (0x63), and
        // leaves a pattern that is periodic except there.
        if (rng() % 3 == 0)
            p[rng() % p.size()] ^= 1;
        Bytes pattern(p.begin(), p.end()), data;
        const size_t n = 20 + rng() % 60;
        // The data repeats the pattern itself with about one byte in five redrawn, so long partial
        // matches fail late and the shift after a mismatch matters.
        for (size_t i = 0; i < n; ++i)
            data.push_back(rng() % 5 == 0 ? uint8_t('a' + rng() % 3) : uint8_t(pattern[i % pattern.size()]));
        for (int64_t from = -2; from <= int64_t(n) + 2; ++from)
            for (const bool back : {false, true})
                for (const bool f : {false, true}) {
                    const auto expected = naive::index(pattern, data, from, back, f);
                    ASSERT_EQ(ByteSearch::detail::twoWayIndex(pattern, data, from, back, f), expected)
                        << p << " " << from << back << f;
                    ASSERT_EQ(ByteSearch::linearIndex(pattern, data, from, back, f), expected);
                }
    }
}

TEST(ByteSearch, AgreesWithNaiveSearchOnRandomBytes)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        Bytes data = randomBytes(200 + rng() % 300, uint32_t(round));
        const size_t m = 1 + rng() % 40;
        Bytes pattern(m);
        const bool fromData = rng() % 2;
        // The data has at least 200 bytes and the pattern at most 40, so the divisor is never zero
        // and at + m stays inside the data.
        const size_t at = rng() % (data.size() - m);
        for (size_t k = 0; k < m; ++k)
            pattern[k] = fromData ? data[at + k] : uint8_t(rng());
        // A copied pattern is sometimes put in capitals, so where it holds letters the match at
        // this offset needs folding.
        if (fromData && rng() % 2)
            for (auto& b : pattern)
                b = (b >= 'a' && b <= 'z') ? uint8_t(b - 32) : b;
        // Starting at the copied offset and one past it shows whether that occurrence is included
        // going forward and skipped afterwards.
        for (const int64_t from : {int64_t(-1), int64_t(0), int64_t(at), int64_t(at) + 1, int64_t(data.size())})
            for (const bool back : {false, true})
                for (const bool f : {false, true}) {
                    const auto expected = naive::index(pattern, data, from, back, f);
                    ASSERT_EQ(ByteSearch::index(pattern, data, from, back, f), expected) << data.size() << " " << from << back << f;
                    ASSERT_EQ(ByteSearch::linearIndex(pattern, data, from, back, f), expected);
                    ASSERT_EQ(ByteSearch::detail::indexWithBudget(pattern, data, from, back, f, 0), expected);
                }
    }
}

// The budget runs out and linearIndex answers.
TEST(ByteSearch, AdversarialInputSwitchesToLinearSearch)
{
    // From almost every start 2000 bytes agree before the final one differs, so comparing from the
    // left would cost about 4,194,304 x 2000 steps. The single 'b' lies at 4,194,304, which puts
    // the one match at 4,194,304 - 2000 = 4,192,304.
    Bytes data(4'194'304, 0x61);
    data.push_back(0x62);
    Bytes pattern(2000, 0x61);
    pattern.push_back(0x62);
    EXPECT_EQ(ByteSearch::index(pattern, data, 0), 4'192'304);
    EXPECT_EQ(ByteSearch::linearIndex(pattern, data, 0), 4'192'304);
    EXPECT_EQ(ByteSearch::index(pattern, data, 0, false, true), 4'192'304);
    // Backward: the pattern reversed runs from the end; the same pair, mirrored.
    Bytes rdata(data.rbegin(), data.rend()), rpattern(pattern.rbegin(), pattern.rend());
    EXPECT_EQ(ByteSearch::index(rpattern, rdata, int64_t(rdata.size()), true), 0);
    // The match is also the last start that fits. Forward from one before finds it and from one
    // after finds nothing; backward it is the reverse.
    EXPECT_EQ(ByteSearch::index(pattern, data, 4'192'303, false), 4'192'304);
    EXPECT_EQ(ByteSearch::index(pattern, data, 4'192'305, false), std::nullopt);
    EXPECT_EQ(ByteSearch::index(pattern, data, int64_t(data.size()), true), 4'192'304);
    EXPECT_EQ(ByteSearch::index(pattern, data, 4'192'303, true), std::nullopt);
}

TEST(ByteSearch, SingleBytePatternHasNoBudget)
{
    // The one hit lies near the end, so a forward search crosses nearly the whole buffer. The
    // filler 0x10 is no letter, so folding adds no second hit.
    Bytes data(3'000'000, 0x10);
    data[2'999'000] = 0x41;
    EXPECT_EQ(ByteSearch::index(Bytes{0x41}, data, 0), 2'999'000);
    EXPECT_EQ(ByteSearch::index(Bytes{0x61}, data, 0, false, true), 2'999'000);
    EXPECT_EQ(ByteSearch::index(Bytes{0x61}, data, 5'000'000, true, true), 2'999'000);
    EXPECT_EQ(ByteSearch::index(Bytes{0x41}, data, 2'998'999, true), std::nullopt);
}

} // namespace
