#include "core/Checksum.h"

#include "core/QuorvaneError.h"

#include <openssl/evp.h>

#include <bit>
#include <cstring>

namespace Checksum {
namespace {

// --- portable path: slicing-by-8 tables derived from crc32Table -------------

constexpr std::array<std::array<uint32_t, 256>, 8> makeSlicedTables() noexcept
{
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = crc32Table;
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ crc32Table[t[k - 1][i] & 0xFF];
    return t;
}
constexpr auto slicedTables = makeSlicedTables();

inline uint64_t load64(const uint8_t* p) noexcept
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Advances crc (not inverted) over bytes, eight at a time.
uint32_t crcSliced(uint32_t crc, const uint8_t* p, size_t n) noexcept
{
    const auto& t = slicedTables;
    while (n >= 8) {
        uint64_t v = load64(p);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
        v ^= crc;
        crc = t[7][v & 0xFF] ^ t[6][(v >> 8) & 0xFF] ^ t[5][(v >> 16) & 0xFF] ^ t[4][(v >> 24) & 0xFF]
            ^ t[3][(v >> 32) & 0xFF] ^ t[2][(v >> 40) & 0xFF] ^ t[1][(v >> 48) & 0xFF] ^ t[0][v >> 56];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = (crc >> 8) ^ crc32Table[(crc & 0xFF) ^ *p++];
    return crc;
}

// Adler and sum over one block of at most adlerBlockBytes bytes; a and b are
// reduced afterwards by the caller.
inline void adlerBlock(uint32_t& a, uint32_t& b, uint32_t& sum, const uint8_t* p, size_t n) noexcept
{
    uint32_t blockSum = 0;
    for (size_t i = 0; i < n; ++i) {
        a += p[i];
        b += a;
        blockSum += p[i];
    }
    sum += blockSum;
}

BasicValues finish(uint32_t crc, uint32_t a, uint32_t b, uint32_t sum) noexcept
{
    BasicValues v;
    v.crc32 = crc ^ 0xFFFFFFFFu;
    v.adler32 = (b << 16) | a;
    v.sum32 = sum;
    v.sum16 = uint16_t(sum & 0xFFFF);
    v.sum8 = uint8_t(sum & 0xFF);
    return v;
}

QString digest(const EVP_MD* (*algorithm)(), const char* name, std::span<const uint8_t> bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty span may have a null pointer; EVP accepts a zero-length update
    // from any pointer, but give it a valid one anyway.
    static const unsigned char empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    const EVP_MD* md_type = algorithm();
    if (!md_type || EVP_Digest(data, bytes.size(), md, &length, md_type, nullptr) != 1 || length == 0
        || length > sizeof(md))
        throw QuorvaneError::app(digestFailedCode,
                                 QStringLiteral("The %1 checksum could not be computed: the system's OpenSSL library "
                                                "has no usable implementation of it.")
                                     .arg(QLatin1StringView(name)));
    QString text(qsizetype(length) * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (unsigned int i = 0; i < length; ++i) {
        out[2 * i] = QLatin1Char(lowercaseHexDigits[md[i] >> 4]);
        out[2 * i + 1] = QLatin1Char(lowercaseHexDigits[md[i] & 15]);
    }
    return text;
}

} // namespace

BasicValues basicValuesByTable(std::span<const uint8_t> bytes) noexcept
{
    if (bytes.empty())
        return BasicValues{0, 1, 0, 0, 0};
    uint32_t crc = 0xFFFFFFFFu, a = 1, b = 0, sum = 0;
    const uint8_t* p = bytes.data();
    size_t remaining = bytes.size();
    while (remaining > 0) {
        const size_t block = remaining < size_t(adlerBlockBytes) ? remaining : size_t(adlerBlockBytes);
        for (size_t i = 0; i < block; ++i) {
            const uint32_t x = p[i];
            crc = (crc >> 8) ^ crc32Table[(crc & 0xFF) ^ x];
            a += x;
            b += a;
            sum += x;
        }
        a %= adlerModulus;
        b %= adlerModulus;
        p += block;
        remaining -= block;
    }
    return finish(crc, a, b, sum);
}

BasicValues basicValuesPortable(std::span<const uint8_t> bytes) noexcept
{
    uint32_t crc = 0xFFFFFFFFu, a = 1, b = 0, sum = 0;
    const uint8_t* p = bytes.data();
    size_t remaining = bytes.size();
    while (remaining > 0) {
        const size_t block = remaining < size_t(adlerBlockBytes) ? remaining : size_t(adlerBlockBytes);
        crc = crcSliced(crc, p, block);
        adlerBlock(a, b, sum, p, block);
        a %= adlerModulus;
        b %= adlerModulus;
        p += block;
        remaining -= block;
    }
    if (bytes.empty())
        return BasicValues{0, 1, 0, 0, 0};
    return finish(crc, a, b, sum);
}

bool hasCarryLessMultiplyPath() noexcept { return false; }

BasicValues basicValues(std::span<const uint8_t> bytes) noexcept { return basicValuesPortable(bytes); }

QString md5(std::span<const uint8_t> bytes) { return digest(EVP_md5, "MD5", bytes); }
QString sha1(std::span<const uint8_t> bytes) { return digest(EVP_sha1, "SHA-1", bytes); }
QString sha256(std::span<const uint8_t> bytes) { return digest(EVP_sha256, "SHA-256", bytes); }

} // namespace Checksum
