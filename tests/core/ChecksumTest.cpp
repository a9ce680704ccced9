/*
 * Checks the checksums, digests and hex text helpers against published values and against slow
 * definitions written out here. The fast, portable and table-driven checksum routines must return
 * equal values for the same bytes; the bitwise CRC and plain Adler loops guard against an error
 * that those routines share. Lengths and offsets are chosen around block sizes and overflow
 * limits, where an optimised loop is most likely to go wrong.
 */
#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/Checksum.h"
#include "core/HexText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The span only borrows the characters, so the string must outlive it; the callers here pass named
// strings.
std::span<const uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Plain definitions, one bit at a time (independent of crc32Table).
uint32_t crcBitwise(std::span<const uint8_t> bytes)
{
    // Starting from all ones makes leading zero bytes count. With no input the final inversion
    // turns this back into 0, the CRC of nothing.
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t x : bytes) {
        crc ^= x;
        // Bits leave at the low end, so the polynomial is in its reflected form and each byte
        // enters at the bottom of the register.
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

uint32_t adlerPlain(std::span<const uint8_t> bytes)
{
    // Because a starts at 1, no input gives 1. For the single byte 0x61, a = 98 and b = 98, so the
    // result is 0x00620062.
    uint64_t a = 1, b = 0;
    for (const uint8_t x : bytes) {
        // Reducing at every byte is slow but cannot overflow, which makes this a fit reference for
        // code that delays the modulo.
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    return uint32_t((b << 16) | a);
}

TEST(Checksum, Crc32TableIsTheReflectedTable)
{
    // Entry 1 tells the bit order: a table for the unreflected polynomial would hold 0x04C11DB7
    // there.
    EXPECT_EQ(Checksum::crc32Table[0], 0u);
    EXPECT_EQ(Checksum::crc32Table[1], 0x77073096u);
    EXPECT_EQ(Checksum::crc32Table[255], 0x2D02EF8Du);
    EXPECT_EQ(std::string(Checksum::lowercaseHexDigits.begin(), Checksum::lowercaseHexDigits.end()),
              "0123456789abcdef");
}

TEST(Checksum, KnownVectors)
{
    const auto empty = Checksum::basicValues({});
    // The single 1 is Adler-32 of no bytes; the CRC and the sums are 0.
    EXPECT_EQ(empty, (Checksum::BasicValues{0, 1, 0, 0, 0}));
    const std::string nine = "123456789";
    const auto v = Checksum::basicValues(bytesOf(nine));
    EXPECT_EQ(v.crc32, 0xCBF43926u);
    EXPECT_EQ(v.adler32, 0x091E01DEu);
    // The codes 49 to 57 add up to 9 x 53 = 477. That fits 16 bits unchanged, while 8 bits keep
    // 477 - 256 = 221.
    EXPECT_EQ(v.sum32, 477u);
    EXPECT_EQ(v.sum16, 477u);
    EXPECT_EQ(v.sum8, uint8_t(477 & 0xFF));
    const std::string wiki = "Wikipedia";
    EXPECT_EQ(Checksum::basicValues(bytesOf(wiki)).adler32, 0x11E60398u);
}

TEST(Checksum, Digests)
{
    struct Case { std::string input, md5, sha1, sha256; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Checksum::md5(bytesOf(c.input)).toStdString(), c.md5);
        EXPECT_EQ(Checksum::sha1(bytesOf(c.input)).toStdString(), c.sha1);
        EXPECT_EQ(Checksum::sha256(bytesOf(c.input)).toStdString(), c.sha256);
    }
    // A default span has a null data pointer as well as size 0, and must hash like the empty
    // string.
    const std::span<const uint8_t> nullSpan;
    EXPECT_EQ(Checksum::md5(nullSpan).toStdString(), cases[0].md5);
}

// With only OpenSSL's null provider active no digest can be computed: the
// call raises QuorvanePro 1400, never text from an unwritten buffer. Runs in a
// fresh process (OpenSSL reads its configuration once).
TEST(Checksum, DigestFailureRaisesAnError)
{
    // This style starts the test binary again for the child instead of just forking, so digests
    // computed by earlier tests cannot have loaded a configuration already. The child runs this
    // test from its beginning and writes its own configuration file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const auto conf = dir.write("openssl.cnf", std::string("openssl_conf = openssl_init\n"
                                                            "[openssl_init]\nproviders = provider_sect\n"
                                                            "[provider_sect]\nnull = null_sect\n"
                                                            "[null_sect]\nactivate = 1\n"));
    // The exit code tells the outcomes apart: 0 for the expected error, 1 for another
    // QuorvaneError, 2 when a digest came back. The variable has to be set before the first digest
    // call of the process.
    EXPECT_EXIT(
        {
            setenv("OPENSSL_CONF", conf.c_str(), 1);
            const std::string abc = "abc";
            int status = 2;
            try {
                (void)Checksum::sha256(bytesOf(abc));
            } catch (const QuorvaneError& e) {
                status = e.is(QuorvaneError::appDomain, ErrorCode::digestFailed)
                        && e.description().contains(QStringLiteral("SHA-256"))
                    ? 0
                    : 1;
            }
            std::exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}

// Every length 0...4096 at several alignments, and block edges: the fast
// paths give exactly the table-driven definition (and zlib's values).
TEST(Checksum, FastPathsMatchTheDefinition)
{
    // The 64 spare bytes leave room for the largest offset, 60, in front of the longest span.
    const std::vector<uint8_t> data = randomBytes(4096 + 64, 7);
    for (size_t length = 0; length <= 4096; ++length) {
        // 61 shares no factor with the usual block sizes, so offset and length drift against each
        // other: length 64 starts at 3, length 4096 at 9.
        const size_t offset = length % 61;
        const std::span<const uint8_t> s(data.data() + offset, length);
        const auto expected = Checksum::basicValuesByTable(s);
        ASSERT_EQ(Checksum::basicValues(s), expected) << length;
        ASSERT_EQ(Checksum::basicValuesPortable(s), expected) << length;
        ASSERT_EQ(expected.crc32, crcBitwise(s)) << length;
        ASSERT_EQ(expected.adler32, adlerPlain(s)) << length;
    }
}

TEST(Checksum, BlockEdgesAndLongRunsOfFF)
{
    // Bytes of 0xFF make the Adler sums grow fastest. 5552 is the longest such run whose sums stay
    // within 32 bits without a modulo, so the lengths straddle it and its double.
    const std::vector<uint8_t> ff(size_t(5) << 20, 0xFF);
    for (const size_t length : {size_t(5551), size_t(5552), size_t(5553), size_t(11104), size_t(11105),
                                size_t(65536), size_t(1) << 20, ff.size()}) {
        const std::span<const uint8_t> s(ff.data(), length);
        const auto v = Checksum::basicValues(s);
        EXPECT_EQ(v, Checksum::basicValuesByTable(s)) << length;
        EXPECT_EQ(v.adler32, adlerPlain(s)) << length;
        EXPECT_EQ(v.crc32, crcBitwise(s)) << length;
        // Even 5 MiB give 255 x 5,242,880 = 1,336,934,400, below 2^32, so nothing wraps here.
        EXPECT_EQ(v.sum32, uint32_t(255 * length));
    }
    const std::vector<uint8_t> random = randomBytes(3 << 20, 11);
    for (const size_t offset : {0, 1, 15, 63}) {
        const std::span<const uint8_t> s(random.data() + offset, random.size() - offset);
        EXPECT_EQ(Checksum::basicValues(s), Checksum::basicValuesByTable(s)) << offset;
    }
}

TEST(Checksum, SumsWrap)
{
    // 16,843,010 bytes of 0xFF sum to 2^32 + 254: the sums wrap.
    const std::vector<uint8_t> ff(16'843'010, 0xFF);
    const auto v = Checksum::basicValues(ff);
    EXPECT_EQ(v.sum32, 254u);
    EXPECT_EQ(v.sum16, 254u);
    EXPECT_EQ(v.sum8, 254u);
    EXPECT_EQ(v, Checksum::basicValuesByTable(ff));
}

TEST(HexText, Tables)
{
    EXPECT_EQ(uppercaseHexByteStrings[0x0A], QLatin1StringView("0A"));
    EXPECT_EQ(uppercaseHexByteStrings[0x00], QLatin1StringView("00"));
    EXPECT_EQ(uppercaseHexByteStrings[0xFF], QLatin1StringView("FF"));
    EXPECT_EQ(printableASCIIByteStrings[0x20], QLatin1StringView(" "));
    EXPECT_EQ(printableASCIIByteStrings[0x7E], QLatin1StringView("~"));
    EXPECT_EQ(printableASCIIByteStrings[0x41], QLatin1StringView("A"));
    // 0x1F and 0x7F are the direct neighbours of the printable range 0x20 to 0x7E.
    for (const int b : {0x00, 0x1F, 0x7F, 0x80, 0xFF})
        EXPECT_EQ(printableASCIIByteStrings[uint8_t(b)], QLatin1StringView(".")) << b;
    for (int b = 0; b < 256; ++b) {
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", b);
        ASSERT_EQ(uppercaseHexByteStrings[uint8_t(b)], QLatin1StringView(expected, 2));
    }
    const std::vector<uint8_t> bytes{0x00, 0x0A, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    // The filler '?' is no hex digit, so a position left unwritten shows in the comparison. Eleven
    // bytes also leave a remainder after blocks of two, four or eight.
    std::string out(bytes.size() * 2, '?');
    writeUppercaseHexBytes(bytes, out.data());
    EXPECT_EQ(out, "000AFF123456789ABCDEF0");
}

TEST(HexText, UppercaseHex)
{
    constexpr int64_t minValue = std::numeric_limits<int64_t>::min();
    constexpr int64_t maxValue = std::numeric_limits<int64_t>::max();
    struct Case { int64_t value, width; const char* expected; };
    // Width is a minimum count of digits: it pads with zeros, never cuts, and leaves out the sign,
    // so -255 at width 4 is "-00FF". Zero and negative widths add no padding. The lowest int64_t
    // has no positive counterpart, so its magnitude 2^63 must be formed as an unsigned value.
    const Case cases[] = {
        {0, 8, "00000000"},
        {255, 8, "000000FF"},
        {int64_t(1) << 32, 8, "100000000"},
        {0, 0, "0"},
        {0, -5, "0"},
        {171, -1, "AB"},
        {-255, 4, "-00FF"},
        {-1, 0, "-1"},
        {minValue, 0, "-8000000000000000"},
        {minValue, 20, "-00008000000000000000"},
        {maxValue, 0, "7FFFFFFFFFFFFFFF"},
        {0xABCDEF, 2, "ABCDEF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uppercaseHex(c.value, c.width).toStdString(), c.expected) << c.value << " " << c.width;
        EXPECT_EQ(uppercaseHexString(c.value, c.width), c.expected) << c.value << " " << c.width;
    }
}

} // namespace
