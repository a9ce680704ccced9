/*
 * Checks how a search request becomes a list of byte patterns, and how the readers and encoders
 * beneath that step treat numbers at the edge of their range. The small builders at the top write
 * requests and expected patterns in compact form, so a table row holds a whole case. Rows spell
 * out the byte images by hand instead of computing them, which keeps the expectations independent
 * of the encoders under test. The first test compares complete lists, order included; the later
 * ones call the integer reader, the float reader and the byte encoders directly.
 */
#include "search/SearchCandidates.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using E = Endianness;

// Reads two hex digits at a time and skips spaces between the pairs, so "41 42" and "4142" give
// the same two bytes. Digits must come in whole pairs, because each step takes two characters
// without looking for the end of the text. std::stoi throws if a pair does not start with a hex
// digit. An empty text gives no bytes.
Bytes hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// The bytes are taken as written: width, sign and byte order only label them and are not checked
// against them. A row must therefore keep the two in step, as in I("0100", 2, true, E::little) for
// the value 1.
SearchCandidate I(const char* bytes, int width, bool isSigned, E e)
{
    return {hex(bytes), CandidateKind::Integer{width, isSigned, e}};
}
SearchCandidate F(const char* bytes, int width, E e) { return {hex(bytes), CandidateKind::Floating{width, e}}; }
SearchCandidate R(const char* bytes) { return {hex(bytes), CandidateKind::Raw{}}; }

// Case sensitivity, direction and the replace fields keep their defaults, so a test that cares
// about one of them sets it on the returned request.
SearchRequest request(SearchMode mode, const QString& text, SearchTextEncoding encoding = SearchTextEncoding::editor)
{
    SearchRequest r;
    r.mode = mode;
    r.searchText = text;
    r.textEncoding = encoding;
    return r;
}

// Renders a list for failure messages, each candidate as its bytes, its kind and a separator: the
// value 1 in two signed little-endian bytes prints as "0100 I2SL; ". An empty list prints as
// nothing at all.
std::string describe(const std::vector<SearchCandidate>& list)
{
    std::string out;
    for (const auto& c : list) {
        for (uint8_t b : c.bytes)
            out += QString::asprintf("%02X", b).toStdString();
        std::visit(
            [&](const auto& k) {
                using K = std::decay_t<decltype(k)>;
                // The lambda is instantiated once for each kind the variant can hold. With if
                // constexpr the branches that do not fit are discarded, so width and endianness
                // are only compiled for the numeric kinds.
                if constexpr (std::is_same_v<K, CandidateKind::Integer>)
                    out += " I" + std::to_string(k.width) + (k.isSigned ? "S" : "U")
                        + (k.endianness == E::little ? "L" : "B");
                else if constexpr (std::is_same_v<K, CandidateKind::Floating>)
                    out += " F" + std::to_string(k.width) + (k.endianness == E::little ? "L" : "B");
                else
                    out += " R";
            },
            c.kind);
        out += "; ";
    }
    return out;
}

const SearchMode text = SearchMode::textString, hexMode = SearchMode::hexValues, integer = SearchMode::integerNumber,
                 floating = SearchMode::floatingPointNumber;

// A missing, surplus or misplaced candidate fails its row, since the whole vector is compared.
// Order matters because a search that meets several candidates has to rank them in a fixed way.
TEST(SearchCandidates, OneTableOfRequestsAndTheirPatternsInSearchOrder)
{
    struct Case {
        SearchMode mode;
        QString text;
        SearchTextEncoding encoding;
        // Empty when the text yields nothing to search for, whether it is blank, malformed, out of
        // range or not expressible in the encoding.
        std::vector<SearchCandidate> expected;
    };
    const auto utf8 = SearchTextEncoding::utf8, ascii = SearchTextEncoding::ascii,
               le16 = SearchTextEncoding::utf16LittleEndian, be16 = SearchTextEncoding::utf16BigEndian,
               editor = SearchTextEncoding::editor;
    // Half of a surrogate pair, which is no character by itself. The rows expect U+FFFD in its
    // place, EF BF BD in UTF-8 and FF FD in big-endian UTF-16, while ASCII, which has no such
    // character, gives no candidate.
    const QString lone = QString(QChar(char16_t(0xD800)));
    // One character that QString stores as two units, D83D DE00. It shows that the pair is encoded
    // as a whole: four bytes in UTF-8, and 3D D8 00 DE in little-endian UTF-16.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // Equal byte images collapse into one candidate. The text "1" has 4 widths, 2 signs and 2 byte
    // orders, 16 readings in all, but signed and unsigned agree and a single byte has no order,
    // which leaves 7. For "-1" both orders agree too, which leaves 4. A width that cannot hold the
    // value drops out: 200 fits one byte only as unsigned, 256 not at all. Within a width the
    // bytes decide: 1.5 puts little-endian first because 00 sorts before 3F, 0.1 puts big-endian
    // first because 3F sorts before 9A.
    const std::vector<Case> cases = {
        // Integers: signed before unsigned, LE before BE among equal images; longer first, then byte order.
        {integer, "1", editor,
         {I("0000000000000001", 8, true, E::big), I("0100000000000000", 8, true, E::little),
          I("00000001", 4, true, E::big), I("01000000", 4, true, E::little), I("0001", 2, true, E::big),
          I("0100", 2, true, E::little), I("01", 1, true, E::little)}},
        {integer, "-1", editor,
         {I("FFFFFFFFFFFFFFFF", 8, true, E::little), I("FFFFFFFF", 4, true, E::little),
          I("FFFF", 2, true, E::little), I("FF", 1, true, E::little)}},
        {integer, " 0 ", editor,
         {I("0000000000000000", 8, true, E::little), I("00000000", 4, true, E::little),
          I("0000", 2, true, E::little), I("00", 1, true, E::little)}},
        {integer, "-0", editor,
         {I("0000000000000000", 8, true, E::little), I("00000000", 4, true, E::little),
          I("0000", 2, true, E::little), I("00", 1, true, E::little)}},
        {integer, "200", editor,
         {I("00000000000000C8", 8, true, E::big), I("C800000000000000", 8, true, E::little),
          I("000000C8", 4, true, E::big), I("C8000000", 4, true, E::little), I("00C8", 2, true, E::big),
          I("C800", 2, true, E::little), I("C8", 1, false, E::little)}},
        {integer, "-129", editor,
         {I("7FFFFFFFFFFFFFFF", 8, true, E::little), I("FFFFFFFFFFFFFF7F", 8, true, E::big),
          I("7FFFFFFF", 4, true, E::little), I("FFFFFF7F", 4, true, E::big), I("7FFF", 2, true, E::little),
          I("FF7F", 2, true, E::big)}},
        {integer, "256", editor,
         {I("0000000000000100", 8, true, E::big), I("0001000000000000", 8, true, E::little),
          I("00000100", 4, true, E::big), I("00010000", 4, true, E::little), I("0001", 2, true, E::little),
          I("0100", 2, true, E::big)}},
        {integer, "FFFFFFFFFFFFFFFF", editor, {I("FFFFFFFFFFFFFFFF", 8, false, E::little)}},
        {integer, "8000000000000000h", editor,
         {I("0000000000000080", 8, false, E::little), I("8000000000000000", 8, false, E::big)}},
        {integer, "0X8000000000000000", editor,
         {I("0000000000000080", 8, false, E::little), I("8000000000000000", 8, false, E::big)}},
        {integer, "18446744073709551615", editor, {I("FFFFFFFFFFFFFFFF", 8, false, E::little)}},
        // The offset parser's forms (uppercase H suffix, a sign after 0x) are signed readings.
        {integer, "7FFFFFFFFFFFFFFFH", editor,
         {I("7FFFFFFFFFFFFFFF", 8, true, E::big), I("FFFFFFFFFFFFFF7F", 8, true, E::little)}},
        {integer, "0x-10", editor,
         {I("F0FFFFFFFFFFFFFF", 8, true, E::little), I("FFFFFFFFFFFFFFF0", 8, true, E::big),
          I("F0FFFFFF", 4, true, E::little), I("FFFFFFF0", 4, true, E::big), I("F0FF", 2, true, E::little),
          I("FFF0", 2, true, E::big), I("F0", 1, true, E::little)}},
        {integer, "8000000000000000H", editor, {}},
        {integer, "FFFFFFFFFFFFFFFFH", editor, {}},
        {integer, "-0x10", editor, {}},
        {integer, "0x", editor, {}},
        {integer, "18446744073709551616", editor, {}},
        {integer, "0x10000000000000000", editor, {}},
        {integer, "10000000000000000h", editor, {}},
        {integer, "-9223372036854775809", editor, {}},
        {integer, "1 2", editor, {}},
        {integer, "", editor, {}},
        // Floats: (4,LE) (4,BE) (8,LE) (8,BE) generated, then sorted.
        {floating, "1.5", editor,
         {F("000000000000F83F", 8, E::little), F("3FF8000000000000", 8, E::big), F("0000C03F", 4, E::little),
          F("3FC00000", 4, E::big)}},
        {floating, "0.1", editor,
         {F("3FB999999999999A", 8, E::big), F("9A9999999999B93F", 8, E::little), F("3DCCCCCD", 4, E::big),
          F("CDCCCC3D", 4, E::little)}},
        {floating, "-0", editor,
         {F("0000000000000080", 8, E::little), F("8000000000000000", 8, E::big), F("00000080", 4, E::little),
          F("80000000", 4, E::big)}},
        {floating, "1e39", editor, {F("1D4A9CF487820748", 8, E::little), F("48078287F49C4A1D", 8, E::big)}},
        {floating, "0x1.8p1", editor,
         {F("0000000000000840", 8, E::little), F("4008000000000000", 8, E::big), F("00004040", 4, E::little),
          F("40400000", 4, E::big)}},
        // A nonzero value that rounds to zero in single precision has no 4-byte image.
        {floating, "1e-50", editor, {F("1FB8D44A7AEE8D35", 8, E::little), F("358DEE7A4AD4B81F", 8, E::big)}},
        {floating, "4.9e-324", editor, {F("0000000000000001", 8, E::big), F("0100000000000000", 8, E::little)}},
        {floating, "1e400", editor, {}},
        {floating, "1e-400", editor, {}},
        {floating, "inf", editor, {}},
        {floating, "NaN", editor, {}},
        {floating, "1.5x", editor, {}},
        {floating, "1,5", editor, {}},
        // Text: as typed (never trimmed, never normalised), one raw candidate.
        {text, "Ab", be16, {R("00410062")}},
        {text, "Ab", le16, {R("41006200")}},
        {text, QString::fromUtf8("\u00e9"), ascii, {}},
        {text, QString::fromUtf8("\u00e9"), utf8, {R("C3A9")}},
        {text, QString::fromUtf8("e\u0301"), utf8, {R("65CC81")}},
        {text, " ab ", editor, {R("20616220")}},
        {text, "\r\n", ascii, {R("0D0A")}},
        {text, pair, le16, {R("3DD800DE")}},
        {text, pair, utf8, {R("F09F9880")}},
        {text, lone, utf8, {R("EFBFBD")}},
        {text, lone, be16, {R("FFFD")}},
        {text, lone, le16, {R("FDFF")}},
        {text, lone, ascii, {}},
        {text, "", editor, {}},
        // Hex: trimmed, the hex-mode grammar.
        {hexMode, QString::fromUtf8("\u3000 41 42\n"), editor, {R("4142")}},
        {hexMode, "  ", editor, {}},
        {hexMode, "4", editor, {R("04")}},
        {hexMode, "zz", editor, {}},
    };
    for (const Case& c : cases) {
        const auto got = candidates(request(c.mode, c.text, c.encoding));
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the message
        // prints both lists in readable form.
        EXPECT_EQ(got, c.expected) << int(c.mode) << " \"" << c.text.toStdString() << "\": got " << describe(got)
                                   << " expected " << describe(c.expected);
    }
}

// Candidates hold the bytes as typed whatever the case setting says. Folding belongs to the
// matching step, which receives the request next to the list.
TEST(SearchCandidates, CaseSettingPlaysNoPart)
{
    SearchRequest r = request(text, "Ab");
    const auto a = candidates(r);
    r.caseSensitive = true;
    EXPECT_EQ(candidates(r), a);
}

// The bound is on Unicode scalars, not on UTF-16 units or encoded bytes. The test approaches it
// from both sides, first with one-unit characters and then with surrogate pairs.
TEST(SearchCandidates, LimitsCountScalars)
{
    const int64_t limit = 4'194'304;
    const QString atLimit(qsizetype(limit), QChar(u'a'));
    for (const auto encoding : {SearchTextEncoding::utf8, SearchTextEncoding::ascii}) {
        const auto list = candidates(request(text, atLimit, encoding));
        // This has to stop the test on failure, because the next line reads the first element.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(int64_t(list[0].bytes.size()), limit);
    }
    // One character past the limit, which is enough to leave the request without candidates.
    const QString over = atLimit + u'a';
    for (const SearchMode mode : {text, integer, floating})
        EXPECT_TRUE(candidates(request(mode, over)).empty()) << int(mode);
    // 4,194,304 scalars written as surrogate pairs are 8,388,608 UTF-16 units: within the limit.
    QString pairs;
    pairs.reserve(qsizetype(limit) * 2);
    // The high half must precede the low half, or the two units would not join into one scalar.
    for (int64_t i = 0; i < limit; ++i)
        pairs.append(QChar(char16_t(0xD83D))).append(QChar(char16_t(0xDE00)));
    const auto list = candidates(request(text, pairs, SearchTextEncoding::utf8));
    ASSERT_EQ(list.size(), 1u);
    // Each of these scalars takes four bytes in UTF-8, so the single candidate has 16,777,216
    // bytes: the encoded size is allowed to exceed the limit.
    EXPECT_EQ(int64_t(list[0].bytes.size()), limit * 4);
    EXPECT_TRUE(candidates(request(text, pairs + u'a', SearchTextEncoding::utf8)).empty());
}

// The type of an expected value counts as well as its number: int64_t marks a signed reading and
// uint64_t an unsigned one. That choice later decides which widths and signs can represent the
// value.
TEST(SearchCandidates, IntegerReadings)
{
    struct Case {
        QString text;
        std::optional<ParsedSearchInteger> expected;
    };
    const QString twoHundredZerosThenOne = QString(200, u'0') + u'1';
    // Plain digits are decimal, so "0010" is 10, yet a hex letter makes the whole text
    // hexadecimal: "1A" is 26 and "1e3" is 0x1e3, or 483, not 1000. 9223372036854775808 is one
    // more than INT64_MAX and so becomes unsigned. A sign rules out the unsigned reading, which is
    // why "+FFFFFFFFFFFFFFFFh" is refused. A minus may follow 0x but not precede it.
    const std::vector<Case> cases = {
        {"1", int64_t(1)},
        {"+7", int64_t(7)},
        {twoHundredZerosThenOne, int64_t(1)},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", uint64_t(1) << 63},
        {"1e3", int64_t(0x1e3)},
        {"1A", int64_t(26)},
        {"0010", int64_t(10)},
        {"10h", int64_t(16)},
        {"1000H", int64_t(4096)},
        {"0X10", int64_t(16)},
        {"0x+10", int64_t(16)},
        {"0x-10", int64_t(-16)},
        {"0xFFFFFFFFFFFFFFFF", UINT64_MAX},
        {"+FFFFFFFFFFFFFFFFh", std::nullopt},
        {"0x-0", int64_t(0)},
        {"-0x10", std::nullopt},
        {"12 34", std::nullopt},
        {QString::fromUtf8("\uff11"), std::nullopt}, // digits are ASCII only
        {"", std::nullopt},
        {" \t", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSearchInteger(c.text), c.expected) << c.text.toStdString();
    // The unsigned reading takes at most 128 scalars; the signed decimal any length.
    const QString padded = QString(120, u'0') + "FFFFFFFFFFFFFFFF";
    // 120 zeros and 16 digits make 136 scalars, too many for the unsigned reading, and the letters
    // rule out a decimal one. With 112 zeros the text has exactly 128 scalars and is accepted.
    EXPECT_EQ(parseSearchInteger(padded), std::nullopt);
    EXPECT_EQ(parseSearchInteger(QString(112, u'0') + "FFFFFFFFFFFFFFFF"), ParsedSearchInteger(UINT64_MAX));
}

TEST(SearchCandidates, FloatReaderIsTheCLocaleStrtodOverTheWholeText)
{
    struct Case {
        QString text;
        std::optional<double> expected;
    };
    // The whole text must be consumed, so a trailing space or NUL is refused, as are the names for
    // infinity and NaN that strtod itself accepts. Overflow is refused, and so is a nonzero value
    // too small for a double, such as 0x1p-1080. "0e999" is a true zero and stays valid.
    const std::vector<Case> cases = {
        {"1.5", 1.5},       {".5", 0.5},          {"5.", 5.0},       {"+2", 2.0},
        {"0x10", 16.0},     {"0x1.8p1", 3.0},     {"-0", -0.0},      {"0e999", 0.0},
        {"4.9e-324", 4.9e-324},
        {"1e400", std::nullopt}, {"1.7976931348623159e308", std::nullopt},
        {"1e-400", std::nullopt}, {"0x1p-1080", std::nullopt},
        {"infinity", std::nullopt}, {"nan(1)", std::nullopt}, {"1,5", std::nullopt},
        {"1.5 ", std::nullopt}, {QString("1.5") + QChar(u'\0'), std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parseSearchDouble(c.text);
        // Both sides must agree on having a value before either is dereferenced below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text.toStdString();
        if (got) {
            // Comparing bit patterns tells -0.0 from 0.0, which the == operator treats as equal.
            EXPECT_EQ(std::bit_cast<uint64_t>(*got), std::bit_cast<uint64_t>(*c.expected)) << c.text.toStdString();
        }
    }
}

TEST(SearchCandidates, SinglePrecisionRangeAndRounding)
{
    // The largest finite float, and the exact tie above it that rounds to infinity.
    EXPECT_EQ(floatBytes(0x1.fffffep127, 4, E::big), hex("7F7FFFFF"));
    EXPECT_EQ(floatBytes(0x1.ffffffp127, 4, E::big), std::nullopt);
    // The nearest double below the tie rounds down to the largest float, so the cut-off lies
    // exactly at the tie.
    EXPECT_EQ(floatBytes(std::nextafter(0x1.ffffffp127, 0.0), 4, E::big), hex("7F7FFFFF"));
    EXPECT_EQ(floatBytes(-1e39, 4, E::little), std::nullopt);
    // Ties to even: 1 + 2^-24 lies halfway between 1 and the next float.
    EXPECT_EQ(floatBytes(1.0 + 0x1p-24, 4, E::big), hex("3F800000"));
    // The extra 2^-50 lifts the value just above the halfway point, so it rounds up to the next
    // float.
    EXPECT_EQ(floatBytes(1.0 + 0x1p-24 + 0x1p-50, 4, E::big), hex("3F800001"));
    // The smallest subnormal float is kept; half of it ties to zero and names no float.
    EXPECT_EQ(floatBytes(0x1p-149, 4, E::big), hex("00000001"));
    EXPECT_EQ(floatBytes(0x1p-150, 4, E::big), std::nullopt);
    // Two bytes is not a supported floating width, and the answer is no value rather than some
    // narrower format.
    EXPECT_EQ(floatBytes(1.0, 2, E::big), std::nullopt);
    // One signed byte covers -128 to 127, so 128 is refused and -128 becomes 80. The same pattern
    // follows for two unsigned bytes, where 65535 is the last value that fits.
    EXPECT_EQ(integerBytes(int64_t(128), 1, true, E::little), std::nullopt);
    EXPECT_EQ(integerBytes(int64_t(-128), 1, true, E::little), hex("80"));
    EXPECT_EQ(integerBytes(int64_t(65535), 2, false, E::big), hex("FFFF"));
    EXPECT_EQ(integerBytes(int64_t(65536), 2, false, E::big), std::nullopt);
    EXPECT_EQ(integerBytes(int64_t(-1), 8, false, E::big), std::nullopt);
    EXPECT_EQ(integerBytes(int64_t(1), 3, true, E::big), std::nullopt);
    EXPECT_EQ(unsignedIntegerBytes(UINT64_MAX, 4, E::big), std::nullopt);
    // Unlike the checked encoders, this one accepts a width of 3 and drops the high bytes: the low
    // three of the value remain, written in big-endian order.
    EXPECT_EQ(rawIntegerBytes(0x0102030405060708, 3, E::big), hex("060708"));
}

} // namespace
