/*
 * Checks the conversions between bytes and clipboard text in both directions, along with the short
 * texts that describe an offset or a selection. Going out, bytes are written in one of several
 * notations. Coming in, text is read as hex when it qualifies and fits the limits, and is
 * otherwise taken as UTF-8. Only the functions are called, with no real clipboard, so limits can
 * be tested with small numbers passed as arguments.
 */
#include "window/ClipboardFormats.h"

#include "base/QuorvaneError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using namespace ClipboardFormats;
using Bytes = std::vector<uint8_t>;

std::string text(const QByteArray& a) { return a.toStdString(); }

TEST(ClipboardFormats, NotationsTable)
{
    struct Case { Bytes bytes; ClipboardTextStyle style; const char* expected; };
    const Bytes deAd{0xDE, 0xAD};
    const Bytes mixed{0x00, 0x0A, 0xFF};
    // An empty range still gives the frame of each notation. In the C form the opening and closing
    // braces each bring their own space, hence the two spaces between them. Hex digits are upper
    // case except in the Python form.
    const Case cases[] = {
        {deAd, ClipboardTextStyle::hex, "DE AD"},
        {deAd, ClipboardTextStyle::cArray, "{ 0xDE, 0xAD }"},
        {deAd, ClipboardTextStyle::swiftArray, "[0xDE, 0xAD]"},
        {deAd, ClipboardTextStyle::base64, "3q0="},
        {deAd, ClipboardTextStyle::pythonBytes, "b\"\\xde\\xad\""},
        {deAd, ClipboardTextStyle::jsonByteArray, "[222, 173]"},
        {mixed, ClipboardTextStyle::hex, "00 0A FF"},
        {mixed, ClipboardTextStyle::cArray, "{ 0x00, 0x0A, 0xFF }"},
        {mixed, ClipboardTextStyle::swiftArray, "[0x00, 0x0A, 0xFF]"},
        {mixed, ClipboardTextStyle::pythonBytes, "b\"\\x00\\x0a\\xff\""},
        {mixed, ClipboardTextStyle::jsonByteArray, "[0, 10, 255]"},
        {{0x7F}, ClipboardTextStyle::jsonByteArray, "[127]"},
        {{0x7F}, ClipboardTextStyle::hex, "7F"},
        {{}, ClipboardTextStyle::hex, ""},
        {{}, ClipboardTextStyle::cArray, "{  }"},
        {{}, ClipboardTextStyle::swiftArray, "[]"},
        {{}, ClipboardTextStyle::base64, ""},
        {{}, ClipboardTextStyle::pythonBytes, "b\"\""},
        {{}, ClipboardTextStyle::jsonByteArray, "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(clipboardText(c.bytes, c.style)), c.expected) << int(c.style);
}

// Every byte value through every notation against a plain formatter.
TEST(ClipboardFormats, AllByteValuesMatchOracle)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    // The expected strings are built with snprintf, independently of the code under test, so an
    // error in a single digit or separator shows up.
    std::string hex, c, json, python = "b\"";
    for (int i = 0; i < 256; ++i) {
        char buf[16];
        snprintf(buf, sizeof buf, "%02X", i);
        hex += (i ? " " : "") + std::string(buf);
        c += (i ? ", 0x" : "0x") + std::string(buf);
        json += (i ? ", " : "") + std::to_string(i);
        snprintf(buf, sizeof buf, "\\x%02x", i);
        python += buf;
    }
    EXPECT_EQ(text(clipboardText(all, ClipboardTextStyle::hex)), hex);
    EXPECT_EQ(text(clipboardText(all, ClipboardTextStyle::cArray)), "{ " + c + " }");
    EXPECT_EQ(text(clipboardText(all, ClipboardTextStyle::jsonByteArray)), "[" + json + "]");
    EXPECT_EQ(text(clipboardText(all, ClipboardTextStyle::pythonBytes)), python + "\"");
    // Base64 is checked by decoding it again, which covers all byte values without a second
    // encoder.
    const QByteArray base64 = clipboardText(all, ClipboardTextStyle::base64);
    EXPECT_EQ(QByteArray::fromBase64(base64), QByteArray(reinterpret_cast<const char*>(all.data()), 256));
}

TEST(ClipboardFormats, Base64IsOneLine)
{
    const Bytes bytes = randomBytes(1000, 7);
    const QByteArray base64 = clipboardText(bytes, ClipboardTextStyle::base64);
    // 1000 bytes make 334 groups of three, the last one padded, and each group becomes four
    // characters: 1336. A line break anywhere would add to that.
    EXPECT_EQ(base64.size(), 1336);
    EXPECT_FALSE(base64.contains('\n'));
}

TEST(ClipboardFormats, StandardPayloadHoldsBytesAndHex)
{
    const Bytes bytes{0x00, 0x0A, 0xFF};
    const StandardClipboardPayload payload = standardClipboardPayload(bytes);
    // The size is given because the data begins with a zero byte, at which a plain string literal
    // would end.
    EXPECT_EQ(payload.data, QByteArray("\x00\x0A\xFF", 3));
    EXPECT_EQ(text(payload.hexString), "00 0A FF");
    EXPECT_TRUE(standardClipboardPayload({}).hexString.isEmpty());
}

TEST(ClipboardFormats, PastedTextTable)
{
    struct Case { QString text; Bytes expected; };
    // Pasting is more willing to see hex than the Auto mode of the pattern prompt: CAFE needs no
    // separator here. A single digit is one byte, but three digits without a separator do not
    // split into pairs, so 123 stays text. Spaces alone are kept as they are.
    const Case cases[] = {
        {QStringLiteral("DE AD"), {0xDE, 0xAD}},
        {QStringLiteral("DE AD BE EF"), {0xDE, 0xAD, 0xBE, 0xEF}},
        {QStringLiteral("CAFE"), {0xCA, 0xFE}},
        {QStringLiteral("beef"), {0xBE, 0xEF}},
        {QStringLiteral("7"), {0x07}},
        {QStringLiteral("a"), {0x0A}},
        {QStringLiteral("hello"), {0x68, 0x65, 0x6C, 0x6C, 0x6F}},
        {QStringLiteral("123"), {0x31, 0x32, 0x33}},
        {QStringLiteral("  "), {0x20, 0x20}},
        {QStringLiteral(""), {}},
        {QString::fromUtf8("é"), {0xC3, 0xA9}},
        // A lone surrogate becomes U+FFFD rather than "?".
        {QString(QChar(0xD800)), {0xEF, 0xBF, 0xBD}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesForPastedText(c.text, maxPastedOutputBytes, maxPastedHexInputCharacters), c.expected)
            << c.text.toStdString();
}

TEST(ClipboardFormats, PastedTextLimits)
{
    // Hex text beyond the old 4 Mi-character bound still pastes as bytes.
    const Bytes bytes = randomBytes(1'500'000, 3);
    // The hex text is about 4.5 million characters long and must come back as the original bytes,
    // not as its own characters.
    const QString hex = QString::fromLatin1(clipboardText(bytes, ClipboardTextStyle::hex));
    ASSERT_GT(hex.size(), 4'194'304);
    EXPECT_EQ(bytesForPastedText(hex, maxPastedOutputBytes, maxPastedHexInputCharacters), bytes);

    // Hex longer than the input limit is taken as text; longer than the output limit too.
    EXPECT_EQ(bytesForPastedText(QStringLiteral("AB CD"), 10, 4), (Bytes{'A', 'B', ' ', 'C', 'D'}));
    EXPECT_EQ(bytesForPastedText(QStringLiteral("AB"), 2, 10), (Bytes{0xAB}));

    // UTF-8 above the output limit: error 412; exactly at it: accepted.
    EXPECT_EQ(bytesForPastedText(QStringLiteral("hello"), 5, 10).size(), 5u);
    try {
        // The accented letter takes two bytes in UTF-8, so these five characters need 6 bytes and
        // exceed the limit of 5.
        bytesForPastedText(QString::fromUtf8("héllo"), 5, 10);
        FAIL() << "no error";
    } catch (const QuorvaneError& e) {
        EXPECT_TRUE(e.is(QuorvaneError::appDomain, 412));
        EXPECT_EQ(e.description(), QStringLiteral("Clipboard text expands beyond the safe paste limit of 5 bytes."));
    }
}

TEST(ClipboardFormats, OffsetTexts)
{
    EXPECT_EQ(currentOffsetText(0x1F), QStringLiteral("0x0000001F"));
    EXPECT_EQ(currentOffsetText(0x123456789), QStringLiteral("0x123456789"));
    EXPECT_EQ(selectionRangeText({16, 1}, 3), QStringLiteral("Start: 0x00000010  End: 0x00000010  Length: 1"));
    // The end is the last selected byte, not the one after it: 0x10 plus 0x20 minus 1 is 0x2F. The
    // length is printed in decimal. The caret, 3, does not appear while there is a selection.
    EXPECT_EQ(selectionRangeText({0x10, 0x20}, 3), QStringLiteral("Start: 0x00000010  End: 0x0000002F  Length: 32"));
    // With a length of 0 there is no last byte to name, so the text falls back to the caret's
    // offset.
    EXPECT_EQ(selectionRangeText({0, 0}, 0), QStringLiteral("Offset: 0x00000000"));
}

} // namespace
