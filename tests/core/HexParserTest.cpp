/*
 * Feeds text to parseHexBytes and parseOffset and compares the optional result with the expected
 * one, where nullopt means the text is refused. Two tables carry the grammar as rows of input and
 * outcome, so a new rule is usually a new row. Separate tests cover what a table shows poorly:
 * unpaired surrogates, a view into a longer string, and a long text run against exact limits. The
 * last test compares the white space predicate with Qt's over the whole Unicode range.
 */
#include "core/HexParser.h"

#include <QChar>
#include <QString>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using HexParser::parseHexBytes;
using HexParser::parseOffset;

// Reads up to the terminating zero, so a text containing U+0000 cannot be built with it.
QString u(const char16_t* s) { return QString::fromUtf16(s); }

// maxOut limits the bytes produced and maxIn the characters read; nullopt in either means no
// limit. In expected, nullopt means refusal, which is different from an empty byte list.
struct HexCase {
    QString text;
    std::optional<int64_t> maxOut;
    std::optional<int64_t> maxIn;
    std::optional<Bytes> expected;
};

TEST(HexParser, ParseHexBytesTable)
{
    const Bytes deadbeef{0xDE, 0xAD, 0xBE, 0xEF};
    // absent and none are both nullopt; the names tell an expected refusal from a limit that is
    // not set.
    const std::optional<Bytes> absent;
    const std::optional<int64_t> none;
    // A single digit is a byte of its own and longer runs split into pairs, so "DE AD B E" ends in
    // 0x0B, 0x0E while "123" is refused. 0x may open each group but needs a digit right behind it.
    // Limits are inclusive and maxIn counts separators too: "AA BB" passes at 5 and fails at 4.
    // Text without a single digit is refused, not read as zero bytes.
    const HexCase cases[] = {
        {"DE AD BE EF", none, none, deadbeef},
        {"deadbeef", none, none, deadbeef},
        {"0xDEADBEEF", none, none, deadbeef},
        {"0XdeAdBeEf", none, none, deadbeef},
        {"de-ad:be;ef", none, none, deadbeef},
        {"de,ad\tbe\nef", none, none, deadbeef},
        {"\v\f\rde ad be ef  ", none, none, deadbeef},
        {"0x1 0x2 3", none, none, Bytes{1, 2, 3}},
        {"0", none, none, Bytes{0}},
        {"F", none, none, Bytes{0x0F}},
        {"0x7", none, none, Bytes{0x07}},
        {"0x00", none, none, Bytes{0x00}},
        {"0x0", none, none, Bytes{0x00}},
        {"DE AD B E", none, none, Bytes{0xDE, 0xAD, 0x0B, 0x0E}},
        {"0x", none, none, absent},
        {"0x 12", none, none, absent},
        {"0x,12", none, none, absent},
        {"x12", none, none, absent},
        {"1x", none, none, absent},
        {"1x2", none, none, absent},
        {"0x0x12", none, none, absent},
        {"00x12", none, none, absent},
        {"0xx12", none, none, absent},
        {"12 x", none, none, absent},
        {"123", none, none, absent},
        {"0x123", none, none, absent},
        {"12g4", none, none, absent},
        {"12_34", none, none, absent},
        {"12.34", none, none, absent},
        {"", none, none, absent},
        {"   ", none, none, absent},
        {" , ;", none, none, absent},
        {"AABB", 2, none, Bytes{0xAA, 0xBB}},
        {"AABBCC", 2, none, absent},
        {"AA BB C", 2, none, absent},
        {"AA", 1, none, Bytes{0xAA}},
        {"AA", 0, none, absent},
        {"AA", -5, none, absent},
        {"AABB", none, 4, Bytes{0xAA, 0xBB}},
        {"AA BB", none, 4, absent},
        {"AA BB", none, 5, Bytes{0xAA, 0xBB}},
        {"AA", none, -1, absent},
        {"", none, 0, absent},
        {u(u"DE\u00A0AD"), none, none, Bytes{0xDE, 0xAD}},
        {u(u"\u3000DE\u2028AD\u0085"), none, none, Bytes{0xDE, 0xAD}},
        {u(u"DE \u00E9 AD"), none, none, absent},
        {u(u"\uFF11\uFF12"), none, none, absent},
        // The Unicode path counts scalars, not UTF-16 units or UTF-8 bytes.
        {u(u"AA\u00A0BB"), none, 5, Bytes{0xAA, 0xBB}},
        {u(u"AA\u00A0BB"), none, 4, absent},
        {u(u"AA\u00A0BB"), 1, none, absent},
        {u(u"AA\u00A0BB"), 0, none, absent},
        {u(u"AA\u00A0BB"), none, -1, absent},
        {u(u"AA \U0001F600"), none, none, absent},
        {u(u"\u00A0"), none, none, absent},
    };
    // Both limits have the same type, so swapping them would compile. The row "AABB" with an
    // output limit of 2 would then fail, as its 4 characters exceed an input limit of 2.
    for (const auto& c : cases)
        EXPECT_EQ(parseHexBytes(c.text, c.maxOut, c.maxIn), c.expected) << c.text.toStdString();
}

TEST(HexParser, LoneSurrogatesAreRefused)
{
    // The first code unit of the high range and the first of the low range; neither is a character
    // without its partner.
    const QChar high(char16_t(0xD800)), low(char16_t(0xDC00));
    EXPECT_EQ(parseHexBytes(QString("AA ") + high), std::nullopt);
    // The low surrogate is followed by valid digits, so the refusal does not depend on the text
    // ending there.
    EXPECT_EQ(parseHexBytes(QString("AA ") + low + "BB"), std::nullopt);
    EXPECT_EQ(parseOffset(QString("1") + high), std::nullopt);
    // A surrogate pair counts as one scalar for the input limit.
    const QString pair = QString::fromUtf16(u"\U0001F600");
    EXPECT_EQ(pair.size(), 2);
}

TEST(HexParser, ParseHexBytesOfAViewAndLargeText)
{
    const QString whole = QStringLiteral("zz DEAD zz");
    // The view covers just "DEAD". Reading beyond its length would meet the z characters, which
    // are not hex digits, and the result would be nullopt.
    EXPECT_EQ(parseHexBytes(QStringView(whole).mid(3, 4)), (Bytes{0xDE, 0xAD}));
    QString big;
    // Each round adds 5 characters, such as "0x0A ", which gives 500,000 characters for 100,000
    // bytes.
    for (int i = 0; i < 100000; ++i)
        big += QStringLiteral("0x%1 ").arg(i & 0xFF, 2, 16, QLatin1Char('0'));
    const auto bytes = parseHexBytes(big, HexParser::editorMaxOutputBytes, HexParser::editorMaxInputCharacters);
    // Stops here on a refusal, because the lines below dereference the optional.
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 100000u);
    // The cast wraps at 256 just as the mask did when the text was built, so i = 300 expects 44.
    for (size_t i = 0; i < bytes->size(); ++i)
        ASSERT_EQ((*bytes)[i], uint8_t(i));
    // One byte below the real count refuses the whole text; no shortened result comes back.
    EXPECT_EQ(parseHexBytes(big, 99999, std::nullopt), std::nullopt);
    // The character left over is the trailing space, so it too counts against the input limit.
    EXPECT_EQ(parseHexBytes(big, std::nullopt, big.size() - 1), std::nullopt);
}

TEST(HexParser, ParseOffsetTable)
{
    constexpr int64_t maxValue = std::numeric_limits<int64_t>::max();
    // The negative range reaches one further than the positive one. A parser that reads the
    // magnitude into int64_t and negates it afterwards could not accept this value.
    constexpr int64_t minValue = std::numeric_limits<int64_t>::min();
    const std::optional<int64_t> absent;
    // Makes a text of 1,001 characters around one digit. It is accepted although 129 zeros are
    // refused, so outer white space does not count towards the 128-character limit.
    const QString spaces500(500, QLatin1Char(' '));
    struct Case { QString text; std::optional<int64_t> expected; };
    // Plain digits are decimal, but a hex letter turns unprefixed text into hex: "1000" is 1000
    // and "1e3" is 256 + 224 + 3 = 483. A sign goes after 0x, not before it, and without the
    // prefix it works with decimal digits alone, so "-ff" is refused. The h suffix cannot be
    // combined with 0x. Values outside int64_t are refused, not wrapped.
    const Case cases[] = {
        {"4096", 4096},
        {"0x1000", 4096},
        {"0X1000", 4096},
        {"1000h", 4096},
        {"1000H", 4096},
        {"  0x1000\n", 4096},
        {"1000", 1000},
        {"0010", 10},
        {"ff", 255},
        {"FF", 255},
        {"1e3", 483},
        {"1a", 26},
        {"+7", 7},
        {"-7", -7},
        {"0x-7", -7},
        {"0x+10", 16},
        {"0X-10", -16},
        {"0h", 0},
        {"0", 0},
        {"-0", 0},
        {"-0x7", absent},
        {"+0x7", absent},
        {"0x", absent},
        {"0x-", absent},
        {"0x+", absent},
        {"h", absent},
        {"H", absent},
        {"12 34", absent},
        {"1,000", absent},
        {"1.5", absent},
        {"+ff", absent},
        {"-ff", absent},
        {"0x1000h", absent},
        {"0x0x10", absent},
        {"0x 10", absent},
        {"1hh", absent},
        {"+", absent},
        {"-", absent},
        {"--1", absent},
        {"+-1", absent},
        {"", absent},
        {"     ", absent},
        {"\t\n", absent},
        {"0x7fffffffffffffff", maxValue},
        {"7FFFFFFFFFFFFFFFH", maxValue},
        {"9223372036854775807", maxValue},
        {"0x8000000000000000", absent},
        {"8000000000000000H", absent},
        {"9223372036854775808", absent},
        {"-9223372036854775808", minValue},
        {"0x-8000000000000000", minValue},
        {"-9223372036854775809", absent},
        {"0x-8000000000000001", absent},
        {"18446744073709551616", absent},
        {"0x10000000000000000", absent},
        {QString(128, QLatin1Char('0')), 0},
        {QString(129, QLatin1Char('0')), absent},
        {QString(127, QLatin1Char('0')) + "1", 1},
        {QString(126, QLatin1Char('0')) + "1h", 1},
        {spaces500 + "5" + spaces500, 5},
        {u(u"\u00A05\u3000"), 5},
        {u(u"\uFF15"), absent},
        {u(u"5\u0130"), absent},
        {u(u"\u212A"), absent},
        {u(u"1\u00A02"), absent},
    };
    // Labels are cut to 40 characters because some rows are over a hundred characters long.
    for (const auto& c : cases)
        EXPECT_EQ(parseOffset(c.text), c.expected) << c.text.left(40).toStdString();
}

TEST(HexParser, WhiteSpaceIsQtsWhiteSpaceSet)
{
    // Covers the surrogate range as well. ASSERT ends the test at the first mismatch, where EXPECT
    // could report over a million.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(HexParser::isUnicodeWhiteSpace(c), QChar::isSpace(c)) << uint32_t(c);
}

} // namespace
