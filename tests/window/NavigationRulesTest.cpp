/*
 * Checks the rules that turn typed text into offsets, ranges and positive numbers, by direct calls
 * without a window. Most cases sit in tables that pair the input with the expected result, where
 * std::nullopt stands for a refusal. parsePositiveInteger and parseRange also return a refusal
 * text, which is checked along with the missing value.
 */
#include "window/NavigationRules.h"

#include <gtest/gtest.h>

namespace {

using namespace NavigationRules;

TEST(NavigationRules, GoToOffsetTable)
{
    struct Case { QString text; int64_t count; std::optional<int64_t> caret; };
    // "10" is read as decimal 10, while "1A" holds a letter and is read as hex, 26, without a
    // prefix. An offset past the end is clamped to count, so "99" in an empty document gives 0.
    const Case cases[] = {
        {QStringLiteral("0x1000"), 16, 16}, {QStringLiteral("5"), 16, 5},    {QStringLiteral("10"), 100, 10},
        {QStringLiteral("1A"), 100, 26},    {QStringLiteral("99"), 0, 0},    {QStringLiteral("-1"), 16, std::nullopt},
        {QStringLiteral("0x-10"), 100, std::nullopt}, {QStringLiteral(""), 16, std::nullopt},
        {QStringLiteral("zz"), 16, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(goToOffsetCaret(c.text, c.count), c.caret) << c.text.toStdString();
}

TEST(NavigationRules, SelectRangeTable)
{
    struct Case { QString start, length; int64_t count; std::optional<HexSelection> sel; };
    // The start must lie before count, so an empty document refuses even start 0. A length of 0 is
    // refused, while one that is too long is cut: 32 - 16 leaves 16.
    const Case cases[] = {
        {QStringLiteral("0x10"), QStringLiteral("0x100"), 32, HexSelection{16, 16}},
        {QStringLiteral("0"), QStringLiteral("1"), 32, HexSelection{0, 1}},
        {QStringLiteral("32"), QStringLiteral("1"), 32, std::nullopt},
        {QStringLiteral("0"), QStringLiteral("1"), 0, std::nullopt},
        {QStringLiteral("-1"), QStringLiteral("1"), 32, std::nullopt},
        {QStringLiteral("0"), QStringLiteral("0"), 32, std::nullopt},
        {QStringLiteral("x"), QStringLiteral("1"), 32, std::nullopt},
        {QStringLiteral("0"), QStringLiteral(""), 32, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selectRangeSelection(c.start, c.length, c.count), c.sel) << c.start.toStdString();
    // A selected length of 0 is offered as "1", since a length of 0 would be refused by
    // selectRangeSelection.
    EXPECT_EQ(selectRangeDefaults(31, 0), std::make_pair(QStringLiteral("0x1F"), QStringLiteral("1")));
    EXPECT_EQ(selectRangeDefaults(0, 12), std::make_pair(QStringLiteral("0x0"), QStringLiteral("12")));
}

TEST(NavigationRules, PositiveIntegerTable)
{
    const QString refusal = QStringLiteral("Value must be a positive decimal number.");
    struct Case { QString text; std::optional<int64_t> value; };
    // 9223372036854775807 is the largest int64_t; one more must be refused, not wrapped to a
    // negative number. A leading plus is accepted, but not on its own, and digits outside ASCII
    // are refused.
    const Case cases[] = {
        {QStringLiteral("4"), 4},      {QStringLiteral(" 12 "), 12}, {QStringLiteral("+5"), 5},
        {QStringLiteral("9223372036854775807"), 9223372036854775807},
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {QStringLiteral("0"), std::nullopt},  {QStringLiteral("-3"), std::nullopt},
        {QStringLiteral("1.5"), std::nullopt}, {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral(""), std::nullopt},   {QStringLiteral("+"), std::nullopt},
        {QString::fromUtf8("\u0661"), std::nullopt}, // Arabic-Indic one
    };
    for (const auto& c : cases) {
        const auto r = parsePositiveInteger(c.text);
        EXPECT_EQ(r.value, c.value) << c.text.toStdString();
        if (!r.value) {
            EXPECT_EQ(r.refusal, refusal) << c.text.toStdString();
        }
    }
    // This text consists of digits only, yet gets a message about size instead of the usual one.
    EXPECT_EQ(parsePositiveInteger(QString(4'194'305, QLatin1Char('1'))).refusal, QStringLiteral("Input is too large."));
}

TEST(NavigationRules, RangeTable)
{
    // The two fields show both notations: "0x10" and "16" each mean 16.
    EXPECT_EQ(parseRange(QStringLiteral("0x10"), QStringLiteral("16")).range, std::make_pair(int64_t(16), int64_t(16)));
    // A zero length is a valid range here, unlike in selectRangeSelection.
    EXPECT_EQ(parseRange(QStringLiteral("0"), QStringLiteral("0")).range, std::make_pair(int64_t(0), int64_t(0)));
    const auto negative = parseRange(QStringLiteral("-1"), QStringLiteral("16"));
    EXPECT_FALSE(negative.range);
    EXPECT_EQ(negative.refusal, QStringLiteral("Start offset and length must be non-negative values."));
    // Unparsable wins over negative: no message.
    const auto unparsable = parseRange(QStringLiteral("xyz"), QStringLiteral("-1"));
    EXPECT_FALSE(unparsable.range);
    EXPECT_TRUE(unparsable.refusal.isEmpty());
    // The default is not padded with zeros, so 0 becomes "0x0".
    EXPECT_EQ(hexOffsetDefault(4096), QStringLiteral("0x1000"));
    EXPECT_EQ(hexOffsetDefault(0), QStringLiteral("0x0"));
}

} // namespace
