/*
 * Checks how one find-and-replace rule changes bytes, bookmarks, caret and selection, and how a
 * preset runs its rules in order. Random inputs compare applyJSONPresetRule with a naive reference
 * for bytes, count and bookmarks; the caret and selection are not in that reference and have their
 * own table. The foldRules tests then pass the state left by one rule to the next, under a growth
 * allowance.
 */
#include "tools/JSONPresetApplication.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace JSONPresetApplication;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t unlimited = std::numeric_limits<int64_t>::max();

// A result without bytes means that the content did not change, so the source stands in for it.
Bytes bytesOf(const RuleResult& result, const Bytes& source) { return result.bytes ? Bytes(result.bytes->begin(), result.bytes->end()) : source; }

// The rule written the obvious way: a naive search, the output rebuilt from
// the occurrences, each bookmark placed by counting the occurrences before it.
struct Oracle {
    Bytes bytes;
    int64_t count = 0;
    std::vector<int64_t> bookmarks;
};
Oracle oracle(const Bytes& source, const Bytes& find, const Bytes& replacement, const std::vector<int64_t>& bookmarks)
{
    Oracle o;
    std::vector<size_t> at;
    // Adding on the left avoids the unsigned wrap that size minus length would give for a source
    // shorter than the pattern. The pattern must not be empty, or a match would advance by 0 and
    // the loop would never end.
    for (size_t i = 0; i + find.size() <= source.size();) {
        if (std::equal(find.begin(), find.end(), source.begin() + i)) {
            at.push_back(i);
            // Matches never overlap: searching 5 5 5 for 5 5 finds one occurrence, at 0.
            i += find.size();
        } else {
            ++i;
        }
    }
    o.count = int64_t(at.size());
    size_t from = 0;
    for (const size_t p : at) {
        o.bytes.insert(o.bytes.end(), source.begin() + from, source.begin() + p);
        o.bytes.insert(o.bytes.end(), replacement.begin(), replacement.end());
        from = p + find.size();
    }
    o.bytes.insert(o.bytes.end(), source.begin() + from, source.end());
    // The shift that each earlier occurrence gives to what follows it, negative when the
    // replacement is shorter.
    const int64_t d = int64_t(replacement.size()) - int64_t(find.size());
    for (const int64_t b : bookmarks) {
        // When the length stays the same, nothing moves, and even bookmarks inside an occurrence
        // are kept.
        if (d == 0) {
            o.bookmarks.push_back(b);
            continue;
        }
        bool inside = false;
        int64_t before = 0;
        for (const size_t p : at) {
            // The first byte of an occurrence is inside it, the position just after it is not.
            // Deleting 2 3 from 1 2 3 4 drops bookmarks 1 and 2 and moves bookmark 4 to 4 + 1 * -2
            // = 2.
            inside |= b >= int64_t(p) && b < int64_t(p + find.size());
            before += int64_t(p + find.size()) <= b;
        }
        if (!inside)
            o.bookmarks.push_back(b + before * d);
    }
    return o;
}

TEST(JSONPresetRule, AgreesWithTheObviousRuleOnRandomInput)
{
    std::mt19937 random(19);
    for (int round = 0; round < 3000; ++round) {
        const auto draw = [&](int maxLength) {
            Bytes b(std::uniform_int_distribution<int>(0, maxLength)(random));
            // Only the values 0 and 1 are drawn, so short patterns match often and adjacent or
            // overlapping candidates are common.
            for (auto& x : b)
                x = uint8_t(std::uniform_int_distribution<int>(0, 1)(random));
            return b;
        };
        const Bytes source = draw(40);
        Bytes find = draw(3);
        // An empty pattern would make the reference loop forever; the rule's own answer to one is
        // tested separately.
        if (find.empty())
            find.push_back(1);
        const Bytes replacement = draw(4);
        std::vector<int64_t> bookmarks;
        // Includes the position just after the last byte, where a bookmark is allowed too.
        for (int64_t b = 0; b <= int64_t(source.size()); ++b)
            if (random() % 3 == 0)
                bookmarks.push_back(b);
        const RuleResult result = applyJSONPresetRule(source, find, replacement, bookmarks, 0, {}, unlimited);
        const Oracle expected = oracle(source, find, replacement, bookmarks);
        ASSERT_EQ(bytesOf(result, source), expected.bytes) << round;
        ASSERT_EQ(result.replacements, expected.count) << round;
        ASSERT_EQ(result.bookmarks, expected.bookmarks) << round;
        // No new buffer unless some occurrence differed from its replacement.
        ASSERT_EQ(result.bytes.has_value(), expected.count > 0 && find != replacement) << round;
    }
}

TEST(JSONPresetRule, CaretAndSelectionFollowTheEdits)
{
    struct Case {
        const char* name;
        Bytes source, find, replacement;
        int64_t caret;
        HexSelection selection;
        Bytes bytes;
        int64_t expectedCaret;
        HexSelection expectedSelection;
    };
    // A caret at the start of an occurrence or inside it goes to the end of the replacement: 1
    // becomes 1 + 3 = 4 in the second row. A selection start at an occurrence's start stays, while
    // an end inside or after it moves, so {1, 2} grows to {1, 3}. Selections are clamped to the
    // new size even without a match, but a caret of -5 is left alone in that case.
    const Case cases[] = {
        // The caret rides along adjacent occurrences to the end.
        {"adjacent", {5, 6, 5, 6, 5, 6}, {5, 6}, {7}, 0, {0, 0}, {7, 7, 7}, 3, {0, 0}},
        {"caret at the start", {1, 2, 3, 4}, {2, 3}, {9, 9, 9}, 1, {1, 2}, {1, 9, 9, 9, 4}, 4, {1, 3}},
        {"caret before", {1, 2, 3, 4}, {2, 3}, {9, 9, 9}, 0, {0, 1}, {1, 9, 9, 9, 4}, 0, {0, 1}},
        {"caret inside", {1, 2, 3, 4}, {2, 3}, {9}, 2, {2, 1}, {1, 9, 4}, 2, {2, 0}},
        {"caret after", {1, 2, 3, 4}, {2, 3}, {}, 4, {3, 1}, {1, 4}, 2, {1, 1}},
        // A selection ending at an occurrence's start stays there.
        {"selection ends at the start", {1, 2, 3, 4}, {3}, {8, 8}, 0, {0, 2}, {1, 2, 8, 8, 4}, 0, {0, 2}},
        {"deleted selection", {1, 2, 3, 4}, {2, 3}, {}, 3, {1, 2}, {1, 4}, 1, {1, 0}},
        {"negative caret", {1, 2}, {2}, {3}, -5, {-4, 9}, {1, 3}, 0, {0, 2}},
        {"no occurrence keeps the caret", {1, 2}, {7}, {3}, -5, {0, 9}, {1, 2}, -5, {0, 2}},
    };
    for (const Case& c : cases) {
        const RuleResult r = applyJSONPresetRule(c.source, c.find, c.replacement, {}, c.caret, c.selection, unlimited);
        EXPECT_EQ(bytesOf(r, c.source), c.bytes) << c.name;
        EXPECT_EQ(r.caret, c.expectedCaret) << c.name;
        EXPECT_EQ(r.selection, c.expectedSelection) << c.name;
    }
}

TEST(JSONPresetRule, SameLengthRulesKeepBookmarksButMoveTheCaret)
{
    const Bytes source{1, 2, 3, 4};
    // Bookmarks 1 and 2 lie inside the occurrence and still survive, while the caret goes from 2
    // to the end of the replacement at 3.
    const RuleResult r = applyJSONPresetRule(source, Bytes{2, 3}, Bytes{7, 7}, {1, 2, 3}, 2, {}, unlimited);
    EXPECT_EQ(r.bookmarks, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(r.caret, 3);
    // Occurrences equal to their replacement count but make no new bytes.
    const RuleResult same = applyJSONPresetRule(source, Bytes{2}, Bytes{2}, {}, 0, {}, unlimited);
    EXPECT_EQ(same.replacements, 1);
    EXPECT_FALSE(same.bytes);
    // An empty pattern matches nowhere, so the rule does nothing instead of inserting at each
    // position.
    const RuleResult empty = applyJSONPresetRule(source, Bytes{}, Bytes{9}, {1}, 3, {1, 1}, unlimited);
    EXPECT_EQ(empty.replacements, 0);
    EXPECT_EQ(empty.caret, 3);
}

TEST(JSONPresetRule, GrowthAndAddressLimits)
{
    const Bytes source{1, 0, 1, 0};
    // Every single replacement is held to the limit: the second one passes 5.
    EXPECT_APP_ERROR(applyJSONPresetRule(source, Bytes{1}, Bytes{1, 1}, {}, 0, {}, 5), 2103,
        "JSON preset output would grow too much to process safely.");
    // 4 bytes plus one for each of two replacements is exactly 6, and reaching the limit is
    // allowed.
    EXPECT_EQ(applyJSONPresetRule(source, Bytes{1}, Bytes{1, 1}, {}, 0, {}, 6).replacements, 2);
    // Both zeros come before the bookmark and each adds 1. The first shift brings it to the
    // largest int64_t and the second would overflow. The code is the same as for growth, so the
    // text tells the two errors apart.
    EXPECT_APP_ERROR(applyJSONPresetRule(source, Bytes{0}, Bytes{0, 0}, {unlimited - 1}, 0, {}, unlimited), 2103,
        "JSON preset bookmark offset exceeded the supported address range.");
}

TEST(JSONPresetRun, FoldsTheRulesAndReports)
{
    JSONPatchPreset preset;
    preset.name = QStringLiteral("Swap");
    preset.rules = {{QStringLiteral("one"), {1}, {2}}, {QStringLiteral("two"), {2}, {1}}};
    const Bytes source{1, 3, 1};
    // Two rules that cancel out match twice each and change nothing.
    const RunResult cancelled = foldRules(preset, source, {0}, 0, {}, 0);
    EXPECT_FALSE(cancelled.changed);
    EXPECT_EQ(cancelled.report.toStdString(), "Preset: Swap\none: 2 match(es)\ntwo: 2 match(es)\nTotal: 4");

    // A shrinking rule followed by a growing one fits within the original size.
    preset.rules = {{QStringLiteral("shrink"), {1}, {}}, {QStringLiteral("grow"), {3}, {3, 3, 3}}};
    // Deleting the ones drops bookmarks 0 and 2 and moves 1 to 0. There it lies inside the match
    // of the growing rule and is dropped as well. The caret goes from 3 to 1 and back to 3.
    const RunResult regrown = foldRules(preset, source, {0, 1, 2}, 3, {0, 3}, 0);
    EXPECT_TRUE(regrown.changed);
    ASSERT_TRUE(regrown.bytes);
    EXPECT_EQ(Bytes(regrown.bytes->begin(), regrown.bytes->end()), (Bytes{3, 3, 3}));
    EXPECT_EQ(regrown.bookmarks, (std::vector<int64_t>{}));
    EXPECT_EQ(regrown.caret, 3);
    EXPECT_EQ(regrown.selection, (HexSelection{0, 3}));
    // This doubles three bytes to six. Growth is measured from the original three, so an allowance
    // of 0 fails and one of 3 just suffices.
    preset.rules.push_back({QStringLiteral("grow more"), {3}, {3, 3}});
    EXPECT_APP_ERROR(foldRules(preset, source, {}, 0, {}, 0), 2103, "JSON preset output would grow too much to process safely.");
    EXPECT_TRUE(foldRules(preset, source, {}, 0, {}, 3).changed);

    preset.rules.clear();
    const RunResult none = foldRules(preset, source, {}, 0, {}, 0);
    // The part for the rules is empty but keeps its line break, hence the blank line.
    EXPECT_EQ(none.report.toStdString(), "Preset: Swap\n\nTotal: 0");
    EXPECT_FALSE(none.changed);
    EXPECT_FALSE(none.bytes);
}

TEST(JSONPresetRun, GrowthAllowance)
{
    // The result is the room left up to the second argument, 100 - 10 = 90, capped by the third.
    // At or past the second argument it is 0, never negative.
    EXPECT_EQ(growthAllowance(10, 100, 1000), 90);
    EXPECT_EQ(growthAllowance(10, 100, 50), 50);
    EXPECT_EQ(growthAllowance(100, 100, 50), 0);
    EXPECT_EQ(growthAllowance(200, 100, 50), 0);
}

} // namespace
