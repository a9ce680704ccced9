/*
 * Checks how typed text becomes a byte pattern and how that pattern is repeated to a requested
 * size. The text is first judged to be hex or plain text, then converted, and the prompt
 * evaluation combines the result with a length or a repeat count and applies the size limit.
 * Tables cover the decisions and their boundaries, while the repetition is also compared byte by
 * byte with the plain rule that output byte i equals pattern byte i modulo the pattern size.
 */
#include "window/BytePatterns.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace BytePatterns;
using Bytes = std::vector<uint8_t>;

// Gives the bytes of a literal without its terminating zero. The length comes from strlen, so the
// literal must not contain a zero byte of its own.
Bytes ascii(const char* s) { return Bytes(s, s + strlen(s)); }
// Copies the result into a vector so that it can be compared with a braced list. The large test
// below uses the buffer directly and avoids this second copy.
Bytes repeated(const Bytes& pattern, int64_t count, int64_t maximum)
{
    const ByteBuffer out = repeatedBytes(pattern, count, maximum);
    return Bytes(out.begin(), out.end());
}

TEST(BytePatterns, AutoHexDecisionTable)
{
    struct Case { QString text; bool hex; };
    // Auto looks for a 0x prefix or a separator inside the trimmed text, not for valid hex. So
    // "hello world" counts as hex because of its space, while DEADBEEF and a padded AB do not.
    const Case cases[] = {
        {QStringLiteral("DE AD"), true},      {QStringLiteral("0Xff"), true},
        {QStringLiteral("de-ad"), true},      {QStringLiteral("AB,CD"), true},
        {QStringLiteral("a;b"), true},        {QStringLiteral("a:b"), true},
        {QStringLiteral("hello world"), true}, {QStringLiteral("AB\nCD"), true},
        {QStringLiteral("DEADBEEF"), false},  {QStringLiteral("  AB  "), false},
        {QStringLiteral(""), false},          {QStringLiteral(" \n\t "), false},
        {QString::fromUtf8("A\u3000B"), true}, // ideographic space is whitespace
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldTreatAutoInputAsHex(c.text), c.hex) << c.text.toStdString();
}

TEST(BytePatterns, BytesFromInputTable)
{
    struct Case { QString text; int mode; std::optional<Bytes> expected; };
    // Text that Auto takes for hex but cannot parse falls back to its own bytes, as "hello world"
    // shows. In the explicit hex mode the same kind of failure gives no value at all. Empty input
    // in Auto is a valid, empty result and not a failure.
    const Case cases[] = {
        {QStringLiteral("AA BB CC"), autoMode, Bytes{0xAA, 0xBB, 0xCC}},
        {QStringLiteral("DEADBEEF"), autoMode, ascii("DEADBEEF")},
        {QStringLiteral("0xDEADBEEF"), autoMode, Bytes{0xDE, 0xAD, 0xBE, 0xEF}},
        {QStringLiteral("hello world"), autoMode, ascii("hello world")},
        {QStringLiteral("00"), autoMode, ascii("00")},
        // Auto decides on the trimmed text; the bytes keep the spaces.
        {QStringLiteral("  AB  "), autoMode, ascii("  AB  ")},
        {QStringLiteral(" 0x00 "), autoMode, Bytes{0x00}},
        {QStringLiteral(""), autoMode, Bytes{}},
        {QStringLiteral("hello"), hexValuesMode, std::nullopt},
        {QStringLiteral("AB CD"), hexValuesMode, Bytes{0xAB, 0xCD}},
        {QStringLiteral("AA"), textUTF8Mode, ascii("AA")},
        {QStringLiteral("0x41"), textUTF8Mode, ascii("0x41")},
        {QStringLiteral("0x41"), 7, Bytes{0x41}}, // unknown modes act as Auto
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesFromInput(c.text, c.mode), c.expected) << c.text.toStdString() << " mode " << c.mode;
}

TEST(BytePatterns, BytesFromInputCountsScalars)
{
    const QString atLimit(qsizetype(maxTextInputCharacters), QLatin1Char('a'));
    // Exactly the limit is accepted, and one more character gives no value instead of a shortened
    // one.
    EXPECT_EQ(bytesFromInput(atLimit, textUTF8Mode)->size(), size_t(maxTextInputCharacters));
    EXPECT_FALSE(bytesFromInput(atLimit + QLatin1Char('a'), textUTF8Mode));
    // Surrogate pairs count once: 4,194,304 emoji are 8,388,608 UTF-16 units.
    const QString emoji = QString::fromUtf8("\U0001F600").repeated(qsizetype(maxTextInputCharacters));
    const auto bytes = bytesFromInput(emoji, textUTF8Mode);
    ASSERT_TRUE(bytes);
    // Each of these emoji takes four bytes in UTF-8, so the limit on characters allows an output
    // four times as large.
    EXPECT_EQ(bytes->size(), size_t(4 * maxTextInputCharacters));
}

TEST(BytePatterns, SafeProductTable)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    struct Case { int64_t a, b; std::optional<int64_t> expected; };
    // Negative factors are refused even where the product would be harmless: 0 times -1 gives no
    // value, and neither does -3 times -5. Overflow is refused at the exact edge, as 2 times 2^62
    // is 2^63, one more than int64_t holds.
    const Case cases[] = {
        {3, 0, 0}, {0, -1, std::nullopt}, {-1, 0, std::nullopt}, {2, int64_t(1) << 62, std::nullopt},
        {3, 5, 15}, {1, max, max}, {max, 1, max}, {0, 0, 0}, {-3, -5, std::nullopt},
        {3, 89'478'486, 268'435'458},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeProduct(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(BytePatterns, RepeatedBytesTable)
{
    const Bytes p{1, 2, 3};
    // The count is a number of bytes, not of repetitions: 7 bytes from a pattern of 3 are two
    // whole copies and one more byte.
    EXPECT_EQ(repeated(p, 7, 10), (Bytes{1, 2, 3, 1, 2, 3, 1}));
    // A count above the maximum gives an empty result, not one cut down to 10 bytes.
    EXPECT_EQ(repeated(p, 11, 10), Bytes{});
    EXPECT_EQ(repeated(p, 10, 10).size(), 10u);
    EXPECT_EQ(repeated(p, 2, 10), (Bytes{1, 2}));
    EXPECT_EQ(repeated(Bytes{0xAA}, 4, 10), (Bytes{0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(repeated(p, 0, 10), Bytes{});
    EXPECT_EQ(repeated(p, -1, 10), Bytes{});
    EXPECT_EQ(repeated(Bytes{}, 4, 10), Bytes{});
}

TEST(BytePatterns, RepeatedBytesMatchesOracle)
{
    // The counts include values shorter than the pattern, equal to it and one to either side of
    // 1000, where a copy that doubles or runs over the end would go wrong.
    for (size_t m : {2u, 3u, 7u, 64u, 1000u}) {
        Bytes pattern(m);
        for (size_t i = 0; i < m; ++i)
            pattern[i] = uint8_t(i * 37 + 1);
        for (int64_t count : {1, 5, 999, 1000, 1001, 4097, 100'003}) {
            const Bytes out = repeated(pattern, count, 1 << 20);
            ASSERT_EQ(out.size(), size_t(count));
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], pattern[i % m]) << m << " " << count << " at " << i;
        }
    }
}

// Large outputs are filled in parallel parts from a prefix of about 1 MiB;
// the pattern must run on across the prefix's end and every part boundary.
TEST(BytePatterns, LargeRepeatedBytesMatchOracle)
{
    // The odd remainder keeps the length from being a round multiple of the threshold, so the last
    // part is an uneven one.
    const int64_t large = int64_t(ByteBuffers::largeBytes) * 3 + 12'345;
    // 4096 divides 1 MiB evenly and 3 does not, so the pattern is cut at different places in the
    // prefix. The last size is 7 bytes more than 1 MiB, which makes the pattern itself longer than
    // that.
    for (size_t m : {1u, 3u, 4096u, 1'048'583u}) {
        Bytes pattern(m);
        for (size_t i = 0; i < m; ++i)
            pattern[i] = uint8_t(i * 37 + i / 251 + 1);
        const ByteBuffer out = repeatedBytes(pattern, large, large);
        ASSERT_EQ(out.size(), size_t(large));
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], pattern[i % m]) << m << " at " << i;
    }
}

TEST(BytePatterns, PromptAnswerTable)
{
    // The row decides how extra is read: as a total length, as a repeat count, or not at all.
    // Fields left empty mean that no such value is expected.
    struct Case {
        QString data;
        int mode;
        ExtraRow row;
        QString extra;
        std::optional<QString> refusal;
        std::optional<int64_t> length;
        std::optional<int64_t> repeat;
    };
    const QString invalid = QStringLiteral("Invalid or empty byte pattern.");
    const QString badLength = QStringLiteral("Length must be a positive number.");
    const QString badRepeat = QStringLiteral("Repeat count must be a positive number.");
    const QString tooMany = QStringLiteral(
        "Requested operation would generate 268435457 byte(s). The safety limit is 268435456 bytes to avoid memory "
        "pressure.");
    // The pattern is checked first, then the extra number, then the size. AB is two bytes of text
    // here, since Auto sees no separator. A length is compared with the limit directly, while a
    // repeat count is multiplied by the pattern size first: ABC is 3 bytes, and 3 times 89478486
    // is 268435458, two over the limit.
    const Case cases[] = {
        {QStringLiteral(""), autoMode, ExtraRow::none, {}, invalid, {}, {}},
        {QStringLiteral("hello"), hexValuesMode, ExtraRow::none, {}, invalid, {}, {}},
        {QStringLiteral("AB"), autoMode, ExtraRow::none, {}, {}, {}, {}},
        {QStringLiteral("AB"), autoMode, ExtraRow::length, QStringLiteral("1A"), {}, 26, {}},
        {QStringLiteral("AB"), autoMode, ExtraRow::length, QStringLiteral(""), badLength, {}, {}},
        {QStringLiteral("AB"), autoMode, ExtraRow::length, QStringLiteral("0"), badLength, {}, {}},
        {QStringLiteral("AB"), autoMode, ExtraRow::length, QStringLiteral("268435457"), tooMany, {}, {}},
        {QStringLiteral("AB"), autoMode, ExtraRow::length, QStringLiteral("268435456"), {}, 268'435'456, {}},
        {QStringLiteral("AB"), autoMode, ExtraRow::repeatCount, QStringLiteral("1"), {}, {}, 1},
        {QStringLiteral("AB"), autoMode, ExtraRow::repeatCount, QStringLiteral("0x10"), {}, {}, 16},
        {QStringLiteral("AB"), autoMode, ExtraRow::repeatCount, QStringLiteral("0"), badRepeat, {}, {}},
        {QStringLiteral("AB"), autoMode, ExtraRow::repeatCount, QStringLiteral("-2"), badRepeat, {}, {}},
        {QStringLiteral("AB"), autoMode, ExtraRow::repeatCount, QStringLiteral("xyz"), badRepeat, {}, {}},
        // Bare hex digits with a letter are a hex number here, as in every offset field.
        {QStringLiteral("AB"), autoMode, ExtraRow::repeatCount, QStringLiteral("abc"), {}, {}, 0xABC},
        {QStringLiteral("ABC"), autoMode, ExtraRow::repeatCount, QStringLiteral("89478486"),
         QStringLiteral("Requested operation would generate 268435458 byte(s). The safety limit is 268435456 bytes "
                        "to avoid memory pressure."),
         {}, {}},
    };
    for (const auto& c : cases) {
        const auto result = evaluateBytePatternAnswer(c.data, c.mode, c.row, c.extra);
        EXPECT_EQ(result.refusal, c.refusal) << c.data.toStdString() << " / " << c.extra.toStdString();
        // In this table a result has either an input or a refusal, never both and never neither.
        // The overflow case after the loop is the exception.
        EXPECT_EQ(result.input.has_value(), !c.refusal.has_value()) << c.extra.toStdString();
        if (result.input) {
            EXPECT_FALSE(result.input->pattern.empty());
            EXPECT_EQ(result.input->length, c.length);
            EXPECT_EQ(result.input->repeatCount, c.repeat);
        }
    }
    // A product that overflows ends the prompt with neither input nor message.
    const auto overflow = evaluateBytePatternAnswer(QStringLiteral("ABC"), autoMode, ExtraRow::repeatCount,
                                                    QStringLiteral("0x7FFFFFFFFFFFFFFF"));
    EXPECT_FALSE(overflow.input);
    EXPECT_FALSE(overflow.refusal);
}

} // namespace
