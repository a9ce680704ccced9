/*
 * Checks the path from a find command to its result: where the search starts, which candidate
 * wins, and how a search over the whole document counts its hits. Fixed tables pin the rules in
 * small documents that can be checked by hand. Randomised tests then compare the same functions
 * with slow, literal versions built on a naive byte search. Those reference functions restate the
 * rules on purpose, so a change to a rule has to be made in both places.
 */
#include "search/SearchCandidates.h"
#include "search/RepeatedScan.h"
#include "search/SearchMatching.h"
#include "support/NaiveByteSearch.h"

#include <gtest/gtest.h>

#include <QString>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The text encoding is left at its default, since these tests vary mode, case and direction
// instead.
SearchRequest request(SearchMode mode, const QString& text, bool caseSensitive = false,
                      SearchDirection direction = SearchDirection::forward)
{
    SearchRequest r;
    r.mode = mode;
    r.searchText = text;
    r.caseSensitive = caseSensitive;
    r.direction = direction;
    return r;
}

TEST(SearchPlan, Table)
{
    using D = SearchDirection;
    const int64_t big = INT64_MAX;
    struct Case {
        D direction;
        bool advance;
        int64_t caret;
        HexSelection selection;
        int64_t count;
        std::optional<SearchPlan> expected;
    };
    // A selection is an offset and a length. An advancing forward search starts at the selection's
    // end, so {1, 2} gives 3, or one past the caret when nothing is selected, and never beyond the
    // count. Advancing backward starts one before the selection or caret and has no plan when that
    // would fall below 0. Without advance the caret itself is used and the selection ignored.
    // Negative carets become 0, but a backward start of 7 in 4 bytes stays 7.
    const Case cases[] = {
        {D::forward, true, 2, {2, 0}, 4, SearchPlan{3, true}},
        {D::all, true, 4, {4, 0}, 4, SearchPlan{4, true}},
        {D::forward, true, 9, {0, 0}, 4, SearchPlan{4, true}},
        {D::forward, true, 0, {1, 2}, 10, SearchPlan{3, true}},
        {D::forward, true, 0, {8, 5}, 10, SearchPlan{10, true}},
        {D::forward, true, 0, {big - 1, 5}, 10, SearchPlan{10, true}}, // the sum saturates
        {D::forward, false, 2, {0, 3}, 4, SearchPlan{2, true}},
        {D::all, false, -5, {0, 0}, 4, SearchPlan{0, true}},
        {D::backward, true, 3, {2, 2}, 4, SearchPlan{1, false}},
        {D::backward, true, 3, {0, 0}, 4, SearchPlan{2, false}},
        {D::backward, true, 3, {0, 2}, 4, std::nullopt},
        {D::backward, true, 0, {0, 0}, 4, std::nullopt},
        {D::backward, false, 7, {0, 2}, 4, SearchPlan{7, false}},
        {D::backward, false, -1, {0, 0}, 4, SearchPlan{0, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchPlan(c.direction, c.advance, c.caret, c.selection, c.count), c.expected)
            << int(c.direction) << c.advance << " caret " << c.caret;
}

// The find as the window runs it: the plan, then the candidates, then nextMatch.
std::optional<HexSelection> find(const Bytes& doc, const SearchRequest& r, bool advance, int64_t caret,
                                 HexSelection selection)
{
    // Without a plan there is nowhere left to search, so the find ends before any candidates are
    // built.
    const auto plan = searchPlan(r.direction, advance, caret, selection, int64_t(doc.size()));
    if (!plan)
        return std::nullopt;
    const auto list = candidates(r);
    const auto match = nextMatch(doc, r, list, plan->start, plan->forward);
    if (!match)
        return std::nullopt;
    // The selection length comes from the winning match, since the candidates of a numeric search
    // differ in length.
    return HexSelection{match->offset, int64_t(match->bytes.size())};
}

TEST(NextMatch, FindTable)
{
    using M = SearchMode;
    using D = SearchDirection;
    const Bytes abab{0x41, 0x42, 0x41, 0x42};
    struct Case {
        Bytes doc;
        SearchRequest request;
        bool advance;
        int64_t caret;
        HexSelection selection;
        std::optional<HexSelection> expected; // none: beep
    };
    // The document 41 42 41 42 holds "ab" at 0 and 2 when case is ignored. Advancing from the
    // selection {2, 2} starts at 4 and finds nothing, because a find does not wrap. Hex patterns
    // are matched exactly, so 61 62 misses. In {0, 1, 0, 0} the number 1 occurs as 00 01 at 0 and
    // as 01 00 at 1, and the lower start wins. When 1, 2, 4 and 8 bytes all match at 0, the
    // longest is selected.
    const Case cases[] = {
        {abab, request(M::textString, "ab"), false, 0, {0, 0}, HexSelection{0, 2}},
        {abab, request(M::textString, "ab"), true, 0, {0, 2}, HexSelection{2, 2}},
        {abab, request(M::textString, "ab"), true, 2, {2, 2}, std::nullopt},
        {abab, request(M::textString, "ab", false, D::backward), true, 2, {2, 2}, HexSelection{0, 2}},
        {abab, request(M::textString, "ab", false, D::backward), true, 0, {0, 2}, std::nullopt},
        {abab, request(M::textString, "ab"), true, 2, {2, 0}, std::nullopt},
        {abab, request(M::textString, "ab"), false, 2, {2, 0}, HexSelection{2, 2}},
        {abab, request(M::textString, "ab", true), false, 0, {0, 0}, std::nullopt},
        {abab, request(M::textString, "AB", true), false, 0, {0, 0}, HexSelection{0, 2}},
        {abab, request(M::hexValues, "61 62"), false, 0, {0, 0}, std::nullopt},
        {Bytes{0, 1, 0, 0}, request(M::integerNumber, "1"), false, 0, {0, 0}, HexSelection{0, 2}},
        {Bytes{1, 0, 0, 0, 0, 0, 0, 0}, request(M::integerNumber, "1"), false, 0, {0, 0}, HexSelection{0, 8}},
        // Backward from the end: the highest start wins, the longer at an equal start.
        {Bytes{1, 0, 0, 0, 1, 0}, request(M::integerNumber, "1", false, D::backward), false, 5, {0, 0},
         HexSelection{4, 2}},
        {Bytes{}, request(M::textString, "a"), false, 0, {0, 0}, std::nullopt},
        {Bytes{}, request(M::textString, "a", false, D::backward), false, 0, {0, 0}, std::nullopt},
        // An advancing backward find may overlap the selection.
        {Bytes{'x', 'a', 'a', 'a'}, request(M::textString, "aa", false, D::backward), true, 2, {2, 2},
         HexSelection{1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.doc, c.request, c.advance, c.caret, c.selection), c.expected)
            << c.request.searchText.toStdString() << " caret " << c.caret;
}

// A match reports two byte strings: what stands in the document and what was searched for. They
// differ only in letter case here, and a caller that shows or keeps the found text needs the
// first.
TEST(NextMatch, MatchedBytesAreTheDocumentsWhenFolding)
{
    const Bytes doc{'x', 'A', 'b'};
    const auto r = request(SearchMode::textString, "aB");
    const auto match = nextMatch(doc, r, candidates(r), 0, true);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->bytes, (Bytes{'A', 'b'}));
    EXPECT_EQ(match->candidate.bytes, (Bytes{'a', 'B'}));
}

// The alphabet's size is passed in because the alphabet may contain a zero byte, which would end
// it early if its length were measured as a C string. It must be at least 1, being used as a
// divisor; a length of 0 gives an empty document.
Bytes randomDoc(std::mt19937& rng, size_t n, const char* alphabet, size_t k)
{
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(alphabet[rng() % k]);
    return b;
}

// Requests whose candidates occur often in documents over {00, 01} or {a, A}.
std::vector<SearchRequest> randomRequests()
{
    using M = SearchMode;
    // Each request must yield at least one candidate, which the first random test asserts. The mix
    // covers several widths competing at one offset, patterns that overlap themselves, and text
    // with and without folding.
    return {request(M::integerNumber, "1"),      request(M::integerNumber, "256"),
            request(M::integerNumber, "0"),      request(M::hexValues, "01 00 01"),
            request(M::floatingPointNumber, "0"), request(M::textString, "aA", false),
            request(M::textString, "aA", true),  request(M::textString, "a", false)};
}

// The find rule, literally: every candidate looked up with the naive search.
std::optional<std::pair<int64_t, size_t>> naiveNext(const Bytes& doc, const std::vector<SearchCandidate>& list,
                                                    int64_t start, bool forward, bool fold)
{
    // Holds the offset of the best hit so far and the index of its candidate in the list.
    std::optional<std::pair<int64_t, size_t>> best;
    for (size_t c = 0; c < list.size(); ++c) {
        // A pattern longer than the document cannot occur in it.
        if (list[c].bytes.size() > doc.size())
            continue;
        const auto o = naive::index(list[c].bytes, doc, start, !forward, fold);
        // The nearer offset in the search direction wins, and at an equal offset the longer
        // pattern does. A one-byte hit at 4 is thus replaced by a two-byte hit at 4, but not by
        // one farther away. Both comparisons are strict, so a full tie keeps the earlier
        // candidate.
        if (o
            && (!best || (forward ? *o < best->first : *o > best->first)
                || (*o == best->first && list[c].bytes.size() > list[best->second].bytes.size())))
            best = {{*o, c}};
    }
    return best;
}

TEST(NextMatch, AgreesWithNaiveSearchOnRandomDocuments)
{
    // The seed is fixed, so a failing round number leads back to the same document on the next
    // run.
    std::mt19937 rng(3);
    const auto requests = randomRequests();
    for (int round = 0; round < 600; ++round) {
        const auto& r = requests[size_t(round) % requests.size()];
        // A tiny alphabet makes hits, overlaps and ties frequent even in documents of at most 23
        // bytes, and some documents are empty.
        const Bytes doc = r.mode == SearchMode::textString ? randomDoc(rng, rng() % 24, "aAb", 3)
                                                           : randomDoc(rng, rng() % 24, "\x00\x01", 2);
        const auto list = candidates(r);
        ASSERT_FALSE(list.empty());
        // Starts run from two before the document to two past its end, so out-of-range values are
        // tested in both directions.
        for (int64_t start = -2; start <= int64_t(doc.size()) + 2; ++start)
            for (const bool forward : {true, false}) {
                const auto expected = naiveNext(doc, list, start, forward, foldsCase(r));
                const auto got = nextMatch(doc, r, list, start, forward);
                ASSERT_EQ(got.has_value(), expected.has_value()) << round << " start " << start;
                if (got) {
                    ASSERT_EQ(got->offset, expected->first);
                    // Comparing the candidate as well as the offset is what tests the rule for
                    // ties.
                    ASSERT_EQ(got->candidate, list[expected->second]);
                }
            }
    }
}

// The search all rule, literally: every candidate looked up afresh in every pass.
SearchAllSummary literalSearchAll(const Bytes& doc, const SearchRequest& r, const std::vector<SearchCandidate>& list)
{
    SearchAllSummary summary;
    int64_t start = 0;
    for (;;) {
        const auto best = naiveNext(doc, list, start, true, foldsCase(r));
        if (!best)
            return summary;
        const SearchCandidate& c = list[best->second];
        if (summary.count == 0) {
            // The match starts out with the candidate's bytes, which equal the document's unless
            // case is folded; then they are replaced by the bytes actually found.
            SearchMatch m{best->first, c.bytes, c};
            if (foldsCase(r))
                m.bytes.assign(doc.begin() + best->first, doc.begin() + best->first + int64_t(c.bytes.size()));
            summary.firstMatch = m;
        }
        ++summary.count;
        // The next pass begins after the whole match, so hits never overlap. Moving by at least 1
        // guarantees that the loop ends even for an empty pattern.
        start = best->first + std::max<int64_t>(int64_t(c.bytes.size()), 1);
    }
}

TEST(SearchAll, CountsWithoutOverlapAcrossModesAndCase)
{
    auto r = request(SearchMode::textString, "AA");
    // The hit at 0 uses two of the three bytes and the search resumes at 2, where only one byte is
    // left. The hit at 1 overlaps the first and is not counted.
    auto s = searchAllSummary(Bytes{0x41, 0x41, 0x41}, r, candidates(r));
    EXPECT_EQ(s.count, 1);
    ASSERT_TRUE(s.firstMatch);
    EXPECT_EQ(s.firstMatch->offset, 0);
    r = request(SearchMode::integerNumber, "1");
    // The first hit is 00 01 at 0. The search resumes at 2 and finds the four bytes 00 00 00 01
    // there, which makes two hits of different lengths.
    s = searchAllSummary(Bytes{0, 1, 0, 0, 0, 1}, r, candidates(r));
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.firstMatch->offset, 0);
    EXPECT_EQ(s.firstMatch->bytes, (Bytes{0, 1}));
    r = request(SearchMode::textString, "ab");
    s = searchAllSummary(Bytes{'a', 'b', 'A', 'B', 'A', 'b'}, r, candidates(r));
    EXPECT_EQ(s.count, 3);
    r.caseSensitive = true;
    EXPECT_EQ(searchAllSummary(Bytes{'a', 'b', 'A', 'B', 'A', 'b'}, r, candidates(r)).count, 1);
    // Hex mode does not fold, so lowercase letters are no match for 41 42, and the summary equals
    // a default one: no hits and no first match.
    r = request(SearchMode::hexValues, "41 42");
    s = searchAllSummary(Bytes{'a', 'b'}, r, candidates(r));
    EXPECT_EQ(s, SearchAllSummary{});
}

TEST(SearchAll, AgreesWithTheLiteralScanOnRandomDocuments)
{
    std::mt19937 rng(8);
    const auto requests = randomRequests();
    for (int round = 0; round < 1500; ++round) {
        const auto& r = requests[size_t(round) % requests.size()];
        const Bytes doc = r.mode == SearchMode::textString ? randomDoc(rng, rng() % 64, "aAb", 3)
                                                           : randomDoc(rng, rng() % 64, "\x00\x01", 2);
        const auto list = candidates(r);
        // Equality covers the count and the first match together.
        ASSERT_EQ(searchAllSummary(doc, r, list), literalSearchAll(doc, r, list)) << round;
    }
}

} // namespace

namespace {

TEST(RepeatedScan, AnswersLikeAFreshLookupForAnyStart)
{
    // Rising, repeated and falling starts, negative ones included.
    std::mt19937 rng(13);
    const auto r = request(SearchMode::integerNumber, "1");
    const auto list = candidates(r);
    for (int round = 0; round < 300; ++round) {
        const Bytes doc = randomDoc(rng, rng() % 40, "\x00\x01", 2);
        // One scan object answers all 20 queries on a document, so an answer that depended wrongly
        // on an earlier start would show up as a mismatch.
        RepeatedScan scan(doc, list, false);
        int64_t start = int64_t(rng() % 4) - 2;
        for (int k = 0; k < 20; ++k) {
            // Steps of 0 to 6 move the start forward or leave it in place. About one time in five
            // 9 is taken off, which always moves it back.
            start += int64_t(rng() % 7) - (rng() % 5 == 0 ? 9 : 0);
            const auto expected = naiveNext(doc, list, start, true, false);
            const auto got = scan.next(start);
            ASSERT_EQ(got.has_value(), expected.has_value()) << round << " start " << start;
            if (got) {
                ASSERT_EQ(got->offset, expected->first);
                // Here the candidate is an index into the list, where nextMatch returns the
                // candidate itself.
                ASSERT_EQ(got->candidate, expected->second);
            }
        }
    }
}

} // namespace
