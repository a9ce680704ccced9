/*
 * Checks how typed text becomes bytes, both for an inspector field chosen by a type number and for
 * a string of eight bits. Table rows pair an input with its expected result, where nullopt means
 * the text is refused.
 */
#include "window/ValueEditing.h"

#include <gtest/gtest.h>

namespace {

using namespace ValueEditing;
using Bytes = std::vector<uint8_t>;

TEST(ValueEditing, InspectorEditTable)
{
    struct Case { int type; QString text; std::optional<Bytes> bytes; };
    // Type 0 reads decimal first and falls back to hex: "10" gives 0A, "1A" gives 1A, and a
    // trailing h forces hex. Types 1 and 3 store 2 and 4 bytes little-endian, 2 and 4 the same
    // widths big-endian. Type 5 takes one ASCII character untrimmed, so a blank is 20. Other types
    // are refused.
    const Case cases[] = {
        {0, QStringLiteral("255"), Bytes{0xFF}},
        {0, QStringLiteral("FF"), Bytes{0xFF}},
        {0, QStringLiteral("256"), std::nullopt},
        {0, QStringLiteral("-1"), std::nullopt},
        {0, QStringLiteral("10"), Bytes{0x0A}},
        {0, QStringLiteral("1A"), Bytes{0x1A}},
        {0, QStringLiteral("10h"), Bytes{0x10}},
        {0, QStringLiteral(" 7 "), Bytes{0x07}},
        {0, QStringLiteral("x"), std::nullopt},
        {1, QStringLiteral("0x1234"), Bytes{0x34, 0x12}},
        {2, QStringLiteral("0x1234"), Bytes{0x12, 0x34}},
        {1, QStringLiteral("65535"), Bytes{0xFF, 0xFF}},
        {2, QStringLiteral("65536"), std::nullopt},
        {3, QStringLiteral("0x12345678"), Bytes{0x78, 0x56, 0x34, 0x12}},
        {4, QStringLiteral("0x12345678"), Bytes{0x12, 0x34, 0x56, 0x78}},
        {4, QStringLiteral("4294967295"), Bytes{0xFF, 0xFF, 0xFF, 0xFF}},
        {3, QStringLiteral("4294967296"), std::nullopt},
        {3, QStringLiteral("0x-1"), std::nullopt},
        {5, QStringLiteral("A"), Bytes{0x41}},
        {5, QStringLiteral(" "), Bytes{0x20}},
        {5, QStringLiteral("AB"), std::nullopt},
        {5, QStringLiteral(""), std::nullopt},
        {5, QString::fromUtf8("é"), std::nullopt},
        {6, QStringLiteral("1"), std::nullopt},
        {-1, QStringLiteral("1"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesForInspectorEdit(c.type, c.text), c.bytes) << c.type << " " << c.text.toStdString();
}

TEST(ValueEditing, BitStrings)
{
    // The highest bit comes first: 5 is 4 + 1, so the ones are in the third-last and last places.
    EXPECT_EQ(bitString(0x05), QStringLiteral("00000101"));
    EXPECT_EQ(bitString(0xF0), QStringLiteral("11110000"));

    struct Case { QString text; std::optional<uint8_t> value; };
    // Whitespace is dropped before the digits are counted, and exactly eight must remain.
    const Case cases[] = {
        {QStringLiteral("11110000"), 0xF0},
        {QStringLiteral("1111 0000"), 0xF0},
        {QStringLiteral(" 0000\n0101\t"), 0x05},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("0000111"), std::nullopt},
        {QStringLiteral("0000000a"), std::nullopt},
        {QStringLiteral("000000001"), std::nullopt},
    };
    for (const auto& c : cases) {
        const BitStringResult r = parseBitString(c.text);
        EXPECT_EQ(r.value, c.value) << c.text.toStdString();
        if (!r.value) {
            EXPECT_EQ(r.refusal, QStringLiteral("Invalid bit string. Enter exactly 8 bits."));
        }
    }
    // Blanks alone would also fail as a bit string, so this message shows that the size is checked
    // first.
    EXPECT_EQ(parseBitString(QString(4'194'305, QLatin1Char(' '))).refusal, QStringLiteral("Input is too large."));
}

} // namespace
