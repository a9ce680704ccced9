/*
 * Checks replacing in one pass, the encoding of replacement bytes, and the prompted walk that asks
 * about each match. In the first and last, a request becomes a list of candidates, and
 * replacementsFor builds a parallel list in which the entry at an index replaces the candidate at
 * the same index. The one-pass results are compared with hand-made rows and with a slow, direct
 * version run on random inputs. Carets and bookmarks in the results count in the output, so an
 * earlier replacement that changes the length shifts later ones. The growth limit acts differently
 * in the two: one pass throws, while the prompted walk stops and keeps what was accepted.
 */
#include "search/PromptedReplacement.h"
#include "core/BookmarkAdjustment.h"
#include "search/ReplaceAll.h"
#include "search/ReplacementBytes.h"
#include "search/SearchCandidates.h"
#include "support/ExpectError.h"
#include "support/NaiveByteSearch.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

SearchRequest request(SearchMode mode, const QString& search, const QString& replace, bool caseSensitive = true)
{
    SearchRequest r;
    r.mode = mode;
    r.searchText = search;
    r.replaceText = replace;
    r.caseSensitive = caseSensitive;
    return r;
}

// Stops at the first zero byte, so inputs that contain zeros are written as byte lists instead.
Bytes text(const char* s) { return Bytes(s, s + strlen(s)); }
Bytes toBytes(const ByteBuffer& b) { return Bytes(b.begin(), b.end()); }

// The bytes depend on the candidate's kind: the same number needs one byte for a 1-byte match and
// eight for an 8-byte match.
std::vector<Bytes> replacementsFor(const SearchRequest& r, const std::vector<SearchCandidate>& list)
{
    std::vector<Bytes> out;
    for (const SearchCandidate& c : list) {
        auto bytes = replacementBytes(r, c.kind);
        EXPECT_TRUE(bytes.has_value());
        // A failed encoding still adds an entry, so the two lists stay in step after the
        // expectation has reported it.
        out.push_back(bytes.value_or(Bytes{}));
    }
    return out;
}

// The default growth of 1,000 bytes is far above what the small inputs here can reach, so only
// tests that pass their own value meet the limit.
ReplaceAllComputation replaceAll(const Bytes& input, const SearchRequest& r, std::vector<int64_t> bookmarks = {},
                                 int64_t maximumGrowth = 1'000)
{
    const std::vector<SearchCandidate> list = candidates(r);
    EXPECT_FALSE(list.empty());
    return computeReplaceAll(input, r, list, replacementsFor(r, list), std::move(bookmarks), maximumGrowth);
}

// ---- replace all, one row per rule ------------------------------------------------

TEST(ComputeReplaceAll, OneRowPerRule)
{
    using M = SearchMode;
    // lastCaret is the output position just after the last counted replacement, or 0 when there
    // was none.
    struct Case {
        const char* name;
        Bytes input;
        SearchRequest request;
        std::vector<int64_t> bookmarks;
        Bytes expected; // empty: nothing replaced
        int64_t replacements;
        int64_t lastCaret;
        std::vector<int64_t> expectedBookmarks;
    };
    // In the delete row the matches lie at 1 and 4. Bookmarks 1, 2 and 5 fall inside them and go;
    // 3 becomes 1, 6 becomes 2 and 7 becomes 3. In the growth row bookmarks 0 and 2 sit on matches
    // and go, while 1 moves to 2 and 3 moves to 5, one step for each replacement before it.
    const Case cases[] = {
        {"pairs never overlap", {0xAA, 0xAA, 0xAA, 0xAA}, request(M::hexValues, "AA AA", "BB"), {}, {0xBB, 0xBB}, 2, 2, {}},
        {"odd tail stays", {0xAA, 0xAA, 0xAA}, request(M::hexValues, "AA AA", "BB"), {}, {0xBB, 0xAA}, 1, 1, {}},
        {"the longest integer image wins",
         {1, 0, 0, 0, 0, 0, 0, 0}, request(M::integerNumber, "1", "-2"), {}, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 8, {}},
        {"identical everywhere counts nothing", {0xAA, 1, 0xAA}, request(M::hexValues, "AA", "aa"), {1}, {}, 0, 0, {1}},
        {"folded: only the changed occurrence counts", text("ABC aBc"), request(M::textString, "abc", "ABC", false),
         {}, text("ABC ABC"), 1, 7, {}},
        {"case-sensitive leaves other cases", text("ABC abc"), request(M::textString, "abc", "x"), {}, text("ABC x"), 1,
         5, {}},
        {"delete: bookmarks inside go, later ones move down",
         {1, 0xAA, 0xBB, 2, 0xAA, 0xBB, 3}, request(M::hexValues, "AA BB", ""), {0, 1, 2, 3, 5, 6, 7},
         {1, 2, 3}, 2, 2, {0, 1, 2, 3}},
        {"same length keeps a bookmark inside", {1, 0xAA, 2}, request(M::hexValues, "AA", "BB"), {1, 2}, {1, 0xBB, 2},
         1, 2, {1, 2}},
        {"growth moves later bookmarks up", {0xAA, 1, 0xAA}, request(M::hexValues, "AA", "BB CC"), {0, 1, 2, 3},
         {0xBB, 0xCC, 1, 0xBB, 0xCC}, 2, 5, {2, 5}},
        {"replacement bytes are not searched again", text("aa"), request(M::textString, "a", "aa"), {}, text("aaaa"), 2, 4,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplaceAllComputation result = replaceAll(c.input, c.request, c.bookmarks);
        EXPECT_EQ(toBytes(result.bytes), c.expected);
        EXPECT_EQ(result.replacements, c.replacements);
        EXPECT_EQ(result.lastCaret, c.lastCaret);
        EXPECT_EQ(result.bookmarks, c.expectedBookmarks);
    }
}

TEST(ComputeReplaceAll, GrowthLimit)
{
    // Each match turns one byte into two, so the number of matches equals the growth.
    const SearchRequest grow = request(SearchMode::hexValues, "AA", "BB CC");
    // A document at its limit may not grow at all.
    EXPECT_APP_ERROR(replaceAll({1, 0xAA}, grow, {}, 0), 2201,
                     "Replace All output would grow beyond the safe per-operation limit of 0 additional bytes.");
    // Exactly the allowed growth passes; one more byte fails the whole pass.
    EXPECT_EQ(replaceAll({0xAA, 0xAA}, grow, {}, 2).replacements, 2);
    // Three bytes with a growth of 2 may reach 5; the third replacement would make 6, and the two
    // before it are lost with the exception.
    EXPECT_APP_ERROR(replaceAll({0xAA, 0xAA, 0xAA}, grow, {}, 2), 2201,
                     "Replace All output would grow beyond the safe per-operation limit of 2 additional bytes.");
    // Shrinking and equal lengths never meet the limit.
    EXPECT_EQ(replaceAll({0xAA, 0xAA}, request(SearchMode::hexValues, "AA", ""), {}, 0).replacements, 2);
}

// ---- against the literal reading on random inputs ------------------------------------

// Every step looks every candidate up afresh in the input and carries the
// bookmarks of each length-changing replacement over the whole list.
ReplaceAllComputation literalReplaceAll(const Bytes& input, const SearchRequest& r,
                                        const std::vector<SearchCandidate>& list, const std::vector<Bytes>& replacement,
                                        std::vector<int64_t> bookmarks, int64_t maximumGrowth)
{
    // Letter case is folded for text alone; in number and hex searches the caseSensitive flag has
    // no effect here.
    const bool fold = r.mode == SearchMode::textString && !r.caseSensitive;
    const int64_t n = int64_t(input.size());
    // The limit applies to the whole length after each replacement, so bytes removed earlier make
    // room for later growth.
    const int64_t limit = n + maximumGrowth;
    // p is where the next search starts and copied is how far the input has been written to out;
    // both count in the input. current is the length the document would have if the rest were left
    // alone, so current - n is the shift from input to output positions.
    int64_t p = 0, copied = 0, current = n, count = 0, lastCaret = 0;
    Bytes out;
    while (true) {
        std::optional<int64_t> best;
        size_t which = 0;
        for (size_t c = 0; c < list.size(); ++c) {
            // The search runs over the unchanged input, so replacement bytes are never matched
            // again: "aa" with a replaced by aa gives "aaaa" and stops.
            const auto at = naive::index(list[c].bytes, input, p, false, fold);
            // The leftmost match wins, and at the same offset the longer one. With equal offset
            // and length the earlier candidate stays, because the comparison is strict.
            if (at && (!best || *at < *best || (*at == *best && list[c].bytes.size() > list[which].bytes.size()))) {
                best = at;
                which = c;
            }
        }
        if (!best)
            break;
        const int64_t m = int64_t(list[which].bytes.size());
        // With folding, the bytes found can differ in case from the candidate, so they are taken
        // from the input. The test for an identical replacement below depends on this: "ABC" over
        // "ABC" changes nothing, while "ABC" over "aBc" does.
        const Bytes matched = fold ? Bytes(input.begin() + *best, input.begin() + *best + m) : list[which].bytes;
        const Bytes& rep = replacement[which];
        const int64_t newLength = current - m + int64_t(rep.size());
        if (newLength > limit)
            throw QuorvaneError::app(2201, replaceAllGrowthLimitDescription(maximumGrowth));
        // This must come before the identity test, or an unchanged match would be found again
        // forever.
        p = *best + m;
        if (rep == matched)
            continue;
        // The gap also carries over identical matches passed since the last change, because copied
        // did not move for them.
        out.insert(out.end(), input.begin() + copied, input.begin() + *best);
        out.insert(out.end(), rep.begin(), rep.end());
        // Earlier edits have already moved the bookmarks, so this edit has to be given in output
        // positions too. In the growth row the second match lies at 2 in the input and at 3 here.
        const int64_t newOffset = *best + (current - n);
        // An edit of equal length moves nothing, and bookmarks inside it are kept.
        if (int64_t(rep.size()) != m)
            bookmarks = BookmarkAdjustment::adjustedForEdit(bookmarks, newOffset, m, int64_t(rep.size()));
        ++count;
        lastCaret = newOffset + int64_t(rep.size());
        copied = p;
        current = newLength;
    }
    ReplaceAllComputation result;
    // Without a counted replacement the bytes stay empty instead of repeating the input. Deleting
    // everything also gives empty bytes, so the count tells the two apart.
    if (count > 0) {
        out.insert(out.end(), input.begin() + copied, input.end());
        result.bytes.assign(out.begin(), out.end());
    }
    result.replacements = count;
    result.lastCaret = lastCaret;
    result.bookmarks = bookmarks;
    return result;
}

TEST(ComputeReplaceAll, MatchesTheLiteralReadingOnRandomInputs)
{
    // A fixed seed gives the same inputs on each run, so a failing round can be repeated.
    std::mt19937 random(17);
    // So few values make matches, near misses and pairs differing only in case frequent, even in
    // short inputs.
    const uint8_t alphabet[] = {0x00, 0x01, 'a', 'A', 'b'};
    using M = SearchMode;
    const SearchRequest requests[] = {
        request(M::integerNumber, "1", "-2"),
        request(M::integerNumber, "0", "1"),
        request(M::textString, "aB", "x", false),
        request(M::textString, "ab", "AB", false),
        request(M::textString, "a", "", true),
        request(M::hexValues, "01 00", "61 61 61"),
        request(M::hexValues, "00", "00"),
        request(M::floatingPointNumber, "0", "1"),
    };
    for (int round = 0; round < 400; ++round) {
        // Lengths run from 0 to 39, so empty inputs occur as well.
        Bytes input(size_t(random() % 40));
        for (uint8_t& b : input)
            b = alphabet[random() % std::size(alphabet)];
        std::vector<int64_t> bookmarks;
        // The upper bound is inclusive because a bookmark may stand at the end, after the last
        // byte.
        for (int64_t b = 0; b <= int64_t(input.size()); ++b)
            if (random() % 3 == 0)
                bookmarks.push_back(b);
        // Taking the requests in turn gives each of the eight 50 of the 400 rounds.
        const SearchRequest& r = requests[size_t(round) % std::size(requests)];
        const std::vector<SearchCandidate> list = candidates(r);
        const std::vector<Bytes> rep = replacementsFor(r, list);
        // Growth from 0 to 11 is tight enough for some growing requests to hit the limit and loose
        // enough for others to pass.
        const int64_t growth = int64_t(random() % 12);
        SCOPED_TRACE(testing::Message() << "round " << round << " growth " << growth);
        std::optional<ReplaceAllComputation> expected;
        // The limit error becomes an empty optional, and the function under test must then throw
        // for the same input.
        try {
            expected = literalReplaceAll(input, r, list, rep, bookmarks, growth);
        } catch (const QuorvaneError&) {
        }
        if (!expected) {
            EXPECT_THROW(computeReplaceAll(input, r, list, rep, bookmarks, growth), QuorvaneError);
            continue;
        }
        const ReplaceAllComputation actual = computeReplaceAll(input, r, list, rep, bookmarks, growth);
        EXPECT_EQ(toBytes(actual.bytes), toBytes(expected->bytes));
        EXPECT_EQ(actual.replacements, expected->replacements);
        EXPECT_EQ(actual.lastCaret, expected->lastCaret);
        EXPECT_EQ(actual.bookmarks, expected->bookmarks);
    }
}

TEST(ComputeReplaceAll, BookmarksOutsideTheWindowRuleFollowTheEditRule)
{
    // Unordered and past the end: each edit still moves them by the one-edit rule.
    const SearchRequest r = request(SearchMode::hexValues, "AA", "BB CC DD");
    // Nothing sorts or filters these, so a shortcut that relies on ordered bookmarks within the
    // document would give a different result.
    const std::vector<int64_t> bookmarks = {9, 2, 0, 1, -3};
    std::vector<int64_t> expected = BookmarkAdjustment::adjustedForEdit(bookmarks, 1, 1, 3);
    // The second match is at 3 in the input, and the first replacement added two bytes, which puts
    // this edit at 5.
    expected = BookmarkAdjustment::adjustedForEdit(expected, 5, 1, 3);
    EXPECT_EQ(replaceAll({0, 0xAA, 0, 0xAA}, r, bookmarks).bookmarks, expected);
}

// ---- replacement bytes -------------------------------------------------------------

TEST(ReplacementBytes, EncodedAsTheOccurrenceWasFound)
{
    using M = SearchMode;
    using E = Endianness;
    // The arguments are the width in bytes, whether the value is signed, and the byte order.
    const SearchCandidateKind int1s = CandidateKind::Integer{1, true, E::little};
    const SearchCandidateKind int1u = CandidateKind::Integer{1, false, E::little};
    const SearchCandidateKind int2sle = CandidateKind::Integer{2, true, E::little};
    const SearchCandidateKind int8ube = CandidateKind::Integer{8, false, E::big};
    const SearchCandidateKind float4 = CandidateKind::Floating{4, E::little};
    const SearchCandidateKind float8be = CandidateKind::Floating{8, E::big};
    const SearchCandidateKind raw = CandidateKind::Raw{};
    // The search text is the same in all rows, as the candidate kind is passed in directly instead
    // of being derived from a search.
    auto in = [](M mode, const QString& replace, SearchTextEncoding encoding = SearchTextEncoding::editor) {
        SearchRequest r = request(mode, QStringLiteral("1"), replace);
        r.textEncoding = encoding;
        return r;
    };
    struct Case {
        SearchRequest request;
        SearchCandidateKind kind;
        // nullopt means the text can't be encoded for this kind; an empty vector is a valid result
        // that deletes the match.
        std::optional<Bytes> expected;
    };
    // 200 is above the signed one-byte maximum of 127 but fits unsigned as C8, whereas 300 fits
    // neither. "0x-10" is minus 16, stored as F0. 1e39 lies beyond the largest 4-byte float, about
    // 3.4e38, yet is an ordinary 8-byte value.
    const Case cases[] = {
        {in(M::integerNumber, "200"), int1s, Bytes{0xC8}},        // retried unsigned
        {in(M::integerNumber, "-1"), int1u, Bytes{0xFF}},         // retried signed
        {in(M::integerNumber, "-2"), int2sle, Bytes{0xFE, 0xFF}},
        {in(M::integerNumber, "70000"), int2sle, std::nullopt},   // fits neither way
        {in(M::integerNumber, "300"), int1s, std::nullopt},
        {in(M::integerNumber, " 10H "), int1s, Bytes{0x10}},      // the offset forms, trimmed
        {in(M::integerNumber, "0x-10"), int1s, Bytes{0xF0}},
        {in(M::integerNumber, "18446744073709551615"), int8ube, Bytes(8, 0xFF)},
        {in(M::integerNumber, ""), int1s, std::nullopt},
        {in(M::integerNumber, "x"), int1s, std::nullopt},
        {in(M::floatingPointNumber, " 2.5"), float4, Bytes{0, 0, 0x20, 0x40}},
        {in(M::floatingPointNumber, "1e39"), float4, std::nullopt}, // infinite as a 4-byte float
        {in(M::floatingPointNumber, "1e39"), float8be, Bytes{0x48, 0x07, 0x82, 0x87, 0xF4, 0x9C, 0x4A, 0x1D}},
        {in(M::floatingPointNumber, "2.5x"), float4, std::nullopt},
        {in(M::floatingPointNumber, "inf"), float4, std::nullopt},
        {in(M::floatingPointNumber, ""), float4, std::nullopt},
        {in(M::textString, " ab "), raw, Bytes{0x20, 0x61, 0x62, 0x20}}, // text is never trimmed
        {in(M::textString, ""), raw, Bytes{}},                           // deletes
        {in(M::textString, QString::fromUtf8("\xC3\xA9"), SearchTextEncoding::ascii), raw, std::nullopt},
        {in(M::textString, "A", SearchTextEncoding::utf16BigEndian), raw, Bytes{0x00, 0x41}},
        {in(M::hexValues, " DE ad "), raw, Bytes{0xDE, 0xAD}},
        {in(M::hexValues, "  "), raw, Bytes{}}, // deletes
        {in(M::hexValues, ","), raw, std::nullopt},
        {in(M::hexValues, "G1"), raw, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replacementBytes(c.request, c.kind), c.expected) << c.request.replaceText.toStdString();
}

TEST(ReplacementBytes, TextLimitsCountScalars)
{
    // 4,194,304 scalars are the limit; one more gives nothing. A non-BMP scalar is two QChars.
    SearchRequest r = request(SearchMode::textString, "a", QString(4'194'304, QLatin1Char('x')));
    EXPECT_EQ(replacementBytes(r, CandidateKind::Raw{})->size(), 4'194'304u);
    r.replaceText += QLatin1Char('x');
    EXPECT_FALSE(replacementBytes(r, CandidateKind::Raw{}));
    QString wide;
    // The count is one more than half the limit, so the QChars exceed it while the scalars do not.
    // A limit on QChars would wrongly refuse this text.
    for (int i = 0; i < 2'097'153; ++i)
        wide += QString::fromUcs4(U"\U0001F600", 1);
    r.replaceText = wide; // 2,097,153 scalars in 4,194,306 QChars
    EXPECT_EQ(replacementBytes(r, CandidateKind::Raw{})->size(), 4u * 2'097'153u);
}

// ---- the prompted walk ---------------------------------------------------------------

struct Walk {
    // Prepares the walk without starting it; caret is the position reported back if nothing gets
    // replaced.
    Walk(const Bytes& input, const SearchRequest& r, std::vector<int64_t> bookmarks = {}, int64_t caret = 0,
         int64_t maximumGrowth = 1'000)
    {
        auto buffer = std::make_shared<ByteBuffer>(input.begin(), input.end());
        std::vector<SearchCandidate> list = candidates(r);
        // Has to be built before the next statement, which moves list away.
        std::vector<Bytes> rep = replacementsFor(r, list);
        engine = std::make_unique<PromptedReplacement>(ByteView(buffer), std::move(list),
                                                       r.mode == SearchMode::textString && !r.caseSensitive,
                                                       std::move(rep), std::move(bookmarks), caret, maximumGrowth);
    }
    // Answers the offers in turn; records each offer's offset and length.
    PromptReplaceAllComputation run(std::vector<ReplaceDecision> answers)
    {
        // Repeats search and decide until no match is left or decide returns false, and then calls
        // finish once. finish is reached after a cancel or a stop at the limit too, and returns
        // what was accepted up to then.
        size_t next = 0;
        while (const std::optional<SearchMatch> match = engine->search()) {
            // Recorded before the answer is given, so the offer that was cancelled or hit the
            // limit is in the list as well.
            offers.push_back({match->offset, int64_t(match->bytes.size())});
            // When the answers run out, the remaining offers are replaced. A test that wants the
            // walk to end early must say cancel.
            const ReplaceDecision d = next < answers.size() ? answers[next++] : ReplaceDecision::replace;
            if (!engine->decide(d))
                break;
        }
        return engine->finish();
    }
    std::unique_ptr<PromptedReplacement> engine;
    // Offsets are those of the document as changed so far, not of the original input.
    std::vector<std::pair<int64_t, int64_t>> offers;
};

TEST(PromptedReplacement, ScriptedAnswers)
{
    using D = ReplaceDecision;
    const SearchRequest grow = request(SearchMode::hexValues, "41", "41 42 43");
    Bytes doc(0x30, 0);
    doc[0x10] = 0x41;
    doc[0x20] = 0x41;
    {
        // The second offer stands where the first replacement moved it.
        Walk walk(doc, grow, {0x11, 0x20, 0x2F}, 0x28);
        // The first replacement at 0x10 adds two bytes and moves the bookmarks to 0x13, 0x22 and
        // 0x31. The second, at 0x22, drops the one there and moves the last to 0x33. The caret
        // ends three bytes after 0x22, at 0x25, and the size goes from 0x30 to 0x34.
        const PromptReplaceAllComputation result = walk.run({D::replace, D::replace});
        EXPECT_EQ(walk.offers, (std::vector<std::pair<int64_t, int64_t>>{{0x10, 1}, {0x22, 1}}));
        EXPECT_EQ(result.replacements, 2);
        EXPECT_EQ(result.lastCaret, 0x25);
        EXPECT_EQ(result.bookmarks, (std::vector<int64_t>{0x13, 0x33})); // the one at 0x22 was replaced
        EXPECT_EQ(result.bytes.size(), 0x34u);
        EXPECT_TRUE(result.undoSnapshotAllowed);
        EXPECT_FALSE(result.stoppedAtGrowthLimit);
    }
    {
        // Skip, then replace, then nothing more: the caret at the start while nothing was replaced.
        Walk skipAll(doc, grow, {}, 0x28);
        const PromptReplaceAllComputation none = skipAll.run({D::skip, D::skip});
        EXPECT_EQ(none.replacements, 0);
        // As in the single pass, no replacement means no bytes, not a copy of the document.
        EXPECT_TRUE(none.bytes.empty());
        EXPECT_EQ(none.lastCaret, 0x28);
        Walk cancelFirst(doc, grow, {}, 3);
        EXPECT_EQ(cancelFirst.run({D::cancel}).replacements, 0);
        EXPECT_EQ(cancelFirst.offers.size(), 1u);
        Walk skipThenReplace(doc, grow);
        const PromptReplaceAllComputation one = skipThenReplace.run({D::skip, D::replace});
        // A skipped match adds no shift, so the second offer keeps its input offset.
        EXPECT_EQ(skipThenReplace.offers[1].first, 0x20);
        EXPECT_EQ(one.replacements, 1);
        EXPECT_EQ(one.bytes[0x10], 0x41);
        // The three new bytes occupy 0x20 to 0x22, and 43 is the last of them.
        EXPECT_EQ(one.bytes[0x22], 0x43);
    }
    {
        // Replace twice, then cancel the third.
        Walk walk({0x41, 0x41, 0x41}, request(SearchMode::hexValues, "41", "42"));
        const PromptReplaceAllComputation result = walk.run({D::replace, D::replace, D::cancel});
        EXPECT_EQ(toBytes(result.bytes), (Bytes{0x42, 0x42, 0x41}));
        EXPECT_EQ(result.replacements, 2);
        // The caret stays after the second replacement; the cancelled offer at 2 neither moves it
        // nor undoes anything.
        EXPECT_EQ(result.lastCaret, 2);
    }
    {
        // Identical replacements are offered, and count as skipped.
        Walk walk(text("aXa"), request(SearchMode::textString, "A", "a", false));
        const PromptReplaceAllComputation result = walk.run({D::replace, D::replace});
        EXPECT_EQ(walk.offers.size(), 2u);
        EXPECT_EQ(result.replacements, 0);
    }
}

TEST(PromptedReplacement, GrowthLimitKeepsWhatWasAccepted)
{
    using D = ReplaceDecision;
    // Growth 2 takes one 41 -> 41 42 43; the next accepted one stops the walk and stays.
    Walk walk({0x41, 0x41, 0x41}, request(SearchMode::hexValues, "41", "41 42 43"), {3}, 0, 2);
    // The limit is 3 + 2 = 5 bytes, which the first replacement uses up. The next offer is at 3,
    // past the 41 just written at 0, and is skipped. Accepting the one at 4 would make 7 bytes, so
    // the walk stops with that match unchanged. The bookmark at 3 has moved once, to 5.
    const PromptReplaceAllComputation result = walk.run({D::replace, D::skip, D::replace});
    EXPECT_EQ(walk.offers, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {3, 1}, {4, 1}}));
    EXPECT_TRUE(result.stoppedAtGrowthLimit);
    EXPECT_EQ(result.replacements, 1);
    EXPECT_EQ(toBytes(result.bytes), (Bytes{0x41, 0x42, 0x43, 0x41, 0x41}));
    EXPECT_EQ(result.bookmarks, (std::vector<int64_t>{5}));
}

TEST(PromptedReplacement, UndoSnapshotAllowedOnlyWithinTheLimitThroughout)
{
    using D = ReplaceDecision;
    const int64_t limit = PromptedReplacement::undoSnapshotLimit;
    // One byte below the limit, so a single replacement that adds two bytes ends one above it.
    Bytes doc(size_t(limit - 1), 0);
    doc[0] = 0x41;
    doc[1] = 0x41;
    const SearchRequest grow = request(SearchMode::hexValues, "41", "41 42 43");
    // One accepted size above the limit is enough, even when a later one shrinks it back.
    Walk walk(doc, grow);
    EXPECT_FALSE(walk.run({D::replace}).undoSnapshotAllowed);
    Walk stays(doc, request(SearchMode::hexValues, "41", "42"));
    // Replacements of equal length keep the size at limit - 1 throughout, so the snapshot stays
    // allowed.
    EXPECT_TRUE(stays.run({D::replace, D::replace}).undoSnapshotAllowed);
}

} // namespace
