/*
 * Checks hex patterns with wildcards, from parsing to the wrapped search. Parsing turns text into
 * one entry per byte and derives the runs of literal bytes and the anchor run from them. The
 * search uses an anchor to find likely places and then compares the other literals. Tables cover
 * each stage, a naive matcher confirms the results on random data, and the last test guards the
 * running time on input full of near misses.
 */
#include "search/WildcardHexPattern.h"

#include <gtest/gtest.h>

#include <QString>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Entries = std::vector<std::optional<uint8_t>>;
using W = WildcardHexPattern;

// A refused text is reported as a failure here, and an empty pattern is returned so that the
// caller can go on without dereferencing nothing.
WildcardHexPattern pattern(const QString& text)
{
    auto p = W::parse(text);
    EXPECT_TRUE(p) << text.toStdString();
    return p ? *p : W{};
}

TEST(WildcardHexPattern, Tokens)
{
    // An entry without a value stands for a wildcard.
    const std::optional<uint8_t> any;
    struct Case {
        QString text;
        std::optional<Entries> expected;
    };
    // Each token is one byte: exactly two hex digits, optionally after 0x, or one or two question
    // marks. Spaces, commas and semicolons separate tokens, while hyphens and colons do not.
    // Digits are never split into bytes, so "DEAD" is refused, and a single digit is refused as
    // well. A text without tokens is no pattern.
    const std::vector<Case> cases = {
        {"de ad, 0XBE;0xef", Entries{0xDE, 0xAD, 0xBE, 0xEF}},
        {"F0 ?? E6 0F", Entries{0xF0, any, 0xE6, 0x0F}},
        {" ? ,;\t\n?? ", Entries{any, any}},
        {QString::fromUtf8("AA\u3000BB\u00a0CC\u2028DD"), Entries{0xAA, 0xBB, 0xCC, 0xDD}},
        {"DEAD", std::nullopt},
        {"D", std::nullopt},
        {"???", std::nullopt},
        {"DE-AD", std::nullopt},
        {"DE:AD", std::nullopt},
        {"0x", std::nullopt},
        {"0x?", std::nullopt},
        {"0x??", std::nullopt},
        {"0xDEA", std::nullopt},
        {"GG", std::nullopt},
        {QString::fromUtf8("\uff11\uff11"), std::nullopt},
        {QString(QChar(char16_t(0xD800))) + "A", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {QString::fromUtf8("\u200b"), std::nullopt}, // not White_Space
    };
    for (const Case& c : cases) {
        const auto p = W::parse(c.text);
        ASSERT_EQ(p.has_value(), c.expected.has_value()) << c.text.toStdString();
        if (p) {
            EXPECT_EQ(p->bytes, *c.expected) << c.text.toStdString();
        }
    }
}

TEST(WildcardHexPattern, RunsAndAnchor)
{
    // Ranges are half-open indexes into the entries: BB CC occupies 2 and 3 and is written {2, 4}.
    // Two runs have length 2, and the earlier becomes the anchor.
    const W p = pattern("AA ?? BB CC ?? DD EE ?? 11");
    EXPECT_EQ(p.concreteRanges, (std::vector<W::Range>{{0, 1}, {2, 4}, {5, 7}, {8, 9}}));
    EXPECT_EQ(p.anchorRange, (W::Range{2, 4})); // the first of the longest
    EXPECT_EQ(p.anchorBytes, (Bytes{0xBB, 0xCC}));
    const W all = pattern("?? ?");
    EXPECT_TRUE(all.concreteRanges.empty());
    EXPECT_EQ(all.anchorRange, std::nullopt);
    EXPECT_EQ(all.anchorPlan(Bytes{1, 2}), W::AnchorPlan(W::Impossible{}));
}

TEST(WildcardHexPattern, TokenLimit)
{
    QString text;
    text.reserve(3 * W::maxTokens + 3);
    for (int64_t i = 0; i < W::maxTokens; ++i)
        text += i % 2 ? "?? " : "AB ";
    const auto p = W::parse(text);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->length(), W::maxTokens);
    // The text already ends with a space, so the added AB is a separate token and exceeds the
    // limit by one.
    EXPECT_FALSE(W::parse(text + "AB"));
}

TEST(WildcardHexPattern, AnchorPlans)
{
    // More than 64 runs of one byte: the rarest literal byte, the first on ties.
    QString text;
    for (int i = 0; i < 70; ++i)
        text += i == 40 ? "02 ?? " : (i == 50 ? "03 ?? " : "01 ?? ");
    const W many = pattern(text);
    ASSERT_EQ(many.concreteRanges.size(), 70u);
    const Bytes data{1, 1, 1, 2, 3, 3};
    // The data holds 01 three times, 02 once and 03 twice, so 02 is the rarest. Every literal is
    // followed by a wildcard, which puts the one from step 40 at entry 80.
    EXPECT_EQ(many.anchorPlan(data), W::AnchorPlan(W::Anchored{{0x02}, 80, std::nullopt}));
    // The pattern also needs 03, which this data lacks, so no match can exist.
    EXPECT_EQ(many.anchorPlan(Bytes{1, 2}), W::AnchorPlan(W::Impossible{}));
    EXPECT_EQ(many.firstMatchWrapped(Bytes(200, 1), 0), std::nullopt);
    // A run of three bytes keeps its anchor whatever the count of runs.
    const W long3 = pattern(text + "04 05 06");
    // The plan is the same run although the data contains none of its bytes. The 70 pairs before
    // it fill entries 0 to 139, hence the range from 140 to 143.
    EXPECT_EQ(long3.anchorPlan(data), W::AnchorPlan(W::Anchored{{4, 5, 6}, 140, W::Range{140, 143}}));
}

TEST(WildcardHexPattern, WrappedSearchTable)
{
    struct Case {
        QString pattern;
        Bytes data;
        int64_t from;
        std::optional<int64_t> expected;
    };
    // The search goes from the given start to the end and then covers the starts before it. Two
    // wildcards in 10 bytes can start at 8 at the latest, so 9 wraps to 0 while 3 is taken as it
    // is. A negative start acts as 0, and INT64_MAX must wrap without overflowing.
    const std::vector<Case> cases = {
        {"F0 ?? E6 0F", {0x00, 0xF0, 0x12, 0xE6, 0x0F}, 0, 1},
        {"F0 ?? E6 0F", {0x00, 0xF0, 0x12, 0xE6, 0x0F}, 5, 1}, // wraps
        {"F0 ?? E6 0F", {0x00, 0xF0, 0x12, 0xE6, 0x0F}, 1, 1}, // a match at from comes first
        {"F0 ?? E6 0F", {0x00, 0xF0, 0x12, 0xE6, 0x0E}, 0, std::nullopt},
        {"?? ??", Bytes(10, 0), 3, 3},
        {"?? ??", Bytes(10, 0), 9, 0},
        {"?? ??", Bytes(10, 0), 0, 0},
        {"?? ??", Bytes(10, 0), -4, 0},
        {"?? ??", Bytes(1, 0), 0, std::nullopt},
        {"AA AA ?? 01", {0xAA, 0xAA, 0xAA, 0x00, 0x01}, 0, 1}, // overlapping anchor hit
        {"01 ?? 02", {0x01, 0x09, 0x02, 0x01, 0x08, 0x02}, 1, 3},
        {"01 ?? 02", {0x01, 0x09, 0x02, 0x01, 0x08, 0x02}, 4, 0},
        {"01 ?? 02", {0x01, 0x09, 0x02, 0x01, 0x08, 0x02}, -7, 0},
        {"01 ?? 02", {0x01, 0x09, 0x02, 0x01, 0x08, 0x02}, INT64_MAX, 0},
        {"01 ?? 02", {0x01, 0x09, 0x02}, 1, 0},
        {"de ad", {0xDE, 0xAD}, 2, 0},
        {"aa", {0xAA}, 0, 0},
        {"aa bb cc", {0xAA, 0xBB}, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pattern(c.pattern).firstMatchWrapped(c.data, c.from), c.expected)
            << c.pattern.toStdString() << " from " << c.from;
}

// The definition: the first start at or after from where every literal equals
// the data, else the first before it; all wildcards match anywhere.
std::optional<int64_t> naiveWrapped(const W& p, const Bytes& d, int64_t from)
{
    // The last start at which the whole pattern still fits; it is negative when the data is
    // shorter than the pattern.
    const int64_t m = p.length(), n = int64_t(d.size()), last = n - m;
    if (m == 0 || last < 0)
        return std::nullopt;
    auto at = [&](int64_t s) {
        for (int64_t i = 0; i < m; ++i)
            if (p.bytes[size_t(i)] && *p.bytes[size_t(i)] != d[size_t(s + i)])
                return false;
        return true;
    };
    // Every start that fits is a match, so the answer is the requested one if it is in range, else
    // 0.
    if (!p.anchorRange)
        return (from >= 1 && from <= last) ? from : 0;
    for (int64_t s = std::max<int64_t>(from, 0); s <= last; ++s)
        if (at(s))
            return s;
    // Stops just before the requested start, so no position is tried twice. A start of 0 or less
    // leaves nothing to do here.
    for (int64_t s = 0; s <= std::min(last, std::max<int64_t>(from, 0) - 1); ++s)
        if (at(s))
            return s;
    return std::nullopt;
}

TEST(WildcardHexPattern, AgreesWithNaiveMatchingOnRandomDocuments)
{
    std::mt19937 rng(21);
    for (int round = 0; round < 3000; ++round) {
        // Long patterns of more than 64 runs of at most two bytes reach the
        // counting plan; short ones the anchor run.
        const bool many = round % 4 == 0;
        // With a wildcard in every third place, 200 entries already contain 67 runs of two bytes,
        // above the threshold of 64.
        const int64_t m = many ? 200 + int64_t(rng() % 20) : 1 + int64_t(rng() % 9);
        QString text;
        for (int64_t i = 0; i < m; ++i) {
            const bool wildcard = many ? i % 3 == 2 : rng() % 3 == 0;
            // In long patterns and their data AB is rare, so a search led by the rarest byte has
            // something to gain. Short ones mix both values evenly.
            text += wildcard ? "?? " : (rng() % (many ? 40 : 2) ? "AA " : "AB ");
        }
        const W p = pattern(text);
        const Bytes data = [&] {
            Bytes d(rng() % (many ? 300 : 30));
            for (auto& x : d)
                x = rng() % (many ? 60 : 2) ? 0xAA : 0xAB;
            return d;
        }();
        for (int k = 0; k < 4; ++k) {
            // Covers starts from -3 to two past the end of the data.
            const int64_t from = int64_t(rng() % (data.size() + 6)) - 3;
            ASSERT_EQ(p.firstMatchWrapped(data, from), naiveWrapped(p, data, from))
                << round << " " << text.toStdString() << " from " << from;
        }
    }
}

TEST(WildcardHexPattern, LongVerifiedRunsReadTheDataOnce)
{
    // Anchor 4,096 zeros, then a run of 4,095 zeros and 01, over 1 MiB of zeros:
    // every position is an anchor hit, and the second run is never found. The
    // run's own forward-only matcher keeps this linear (a comparison at every
    // hit would be about 4·10^9 steps).
    QString text;
    for (int i = 0; i < 4096; ++i)
        text += "00 ";
    text += "?? ";
    for (int i = 0; i < 4095; ++i)
        text += "00 ";
    text += "01";
    // Both runs are 4,096 bytes long, so the rule of the first longest run makes the zeros the
    // anchor.
    const W p = pattern(text);
    Bytes data(1 << 20, 0);
    EXPECT_EQ(p.firstMatchWrapped(data, 5), std::nullopt);
    std::fill(data.end() - 4097, data.end(), 0);
    data.back() = 1;
    // The pattern spans 4,096 + 1 + 4,096 = 8,193 bytes and must end on the only 01, the last
    // byte, which leaves a single possible start.
    EXPECT_EQ(p.firstMatchWrapped(data, 5), int64_t(data.size()) - 8193);
}

} // namespace
