#include "core/Checksum.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORVANE_CLMUL_PATH 1
#define QUORVANE_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))
#endif

namespace Checksum {
namespace {

// --- portable path: slicing-by-16 tables derived from crc32Table ------------
// t[k][i] is the CRC step of byte i followed by k zero bytes.

constexpr std::array<std::array<uint32_t, 256>, 16> makeSlicedTables() noexcept
{
    std::array<std::array<uint32_t, 256>, 16> t{};
    t[0] = crc32Table;
    for (int k = 1; k < 16; ++k)
        for (int i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ crc32Table[t[k - 1][i] & 0xFF];
    return t;
}
constexpr auto slicedTables = makeSlicedTables();

inline uint64_t load64le(const uint8_t* p) noexcept
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

// Advances crc (not inverted) over bytes, sixteen at a time.
uint32_t crcSliced(uint32_t crc, const uint8_t* p, size_t n) noexcept
{
    const auto& t = slicedTables;
    while (n >= 16) {
        const uint64_t v = load64le(p) ^ crc;
        const uint64_t w = load64le(p + 8);
        crc = t[15][v & 0xFF] ^ t[14][(v >> 8) & 0xFF] ^ t[13][(v >> 16) & 0xFF] ^ t[12][(v >> 24) & 0xFF]
            ^ t[11][(v >> 32) & 0xFF] ^ t[10][(v >> 40) & 0xFF] ^ t[9][(v >> 48) & 0xFF] ^ t[8][v >> 56]
            ^ t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF]
            ^ t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
        p += 16;
        n -= 16;
    }
    while (n--)
        crc = (crc >> 8) ^ crc32Table[(crc & 0xFF) ^ *p++];
    return crc;
}

// One loop over a block for both: the CRC steps form a dependency chain of
// table look-ups and the Adler sums another, so running them side by side
// lets the processor overlap them.
uint32_t crcAndAdlerBlock(uint32_t crc, uint32_t& a, uint32_t& b, uint32_t& sum, const uint8_t* p,
                          size_t n) noexcept
{
    const auto& t = slicedTables;
    uint32_t blockSum = 0;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint64_t v = load64le(p + i) ^ crc;
        const uint64_t w = load64le(p + i + 8);
        crc = t[15][v & 0xFF] ^ t[14][(v >> 8) & 0xFF] ^ t[13][(v >> 16) & 0xFF] ^ t[12][(v >> 24) & 0xFF]
            ^ t[11][(v >> 32) & 0xFF] ^ t[10][(v >> 40) & 0xFF] ^ t[9][(v >> 48) & 0xFF] ^ t[8][v >> 56]
            ^ t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF]
            ^ t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
        uint32_t s = 0, weighted = 0;
        for (uint32_t k = 0; k < 16; ++k) {
            s += p[i + k];
            weighted += (16 - k) * p[i + k];
        }
        b += 16 * a + weighted;
        a += s;
        blockSum += s;
    }
    for (; i < n; ++i) {
        crc = (crc >> 8) ^ crc32Table[(crc & 0xFF) ^ p[i]];
        a += p[i];
        b += a;
        blockSum += p[i];
    }
    sum += blockSum;
    return crc;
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

// OpenSSL's libcrypto is loaded on the first digest rather than with the
// program: its 21,000 relocations cost every launch about 1.4 ms before main
// (the command line to a painted window is about 30 ms), and most sessions
// never compute a digest. The library is the one the headers describe, found
// the way the dynamic linker would.
#define QUORVANE_STRINGIFY_(x) #x
#define QUORVANE_STRINGIFY(x) QUORVANE_STRINGIFY_(x)
constexpr const char* cryptoLibrary = "libcrypto.so." QUORVANE_STRINGIFY(OPENSSL_SHLIB_VERSION);

enum class Algorithm { md5, sha1, sha256 };

struct Crypto {
    int (*initCrypto)(uint64_t, const OPENSSL_INIT_SETTINGS*) = nullptr;
    const EVP_MD* (*md5)() = nullptr;
    const EVP_MD* (*sha1)() = nullptr;
    const EVP_MD* (*sha256)() = nullptr;
    int (*digest)(const void*, size_t, unsigned char*, unsigned int*, const EVP_MD*, ENGINE*) = nullptr;

    const EVP_MD* algorithm(Algorithm which) const
    {
        switch (which) {
        case Algorithm::md5:
            return md5();
        case Algorithm::sha1:
            return sha1();
        case Algorithm::sha256:
            return sha256();
        }
        return nullptr;
    }
};

template <typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// Null when the library or one of its functions is missing. Loaded once and
// never unloaded.
const Crypto* loadedCrypto()
{
    static const Crypto* const loaded = []() -> const Crypto* {
        void* library = ::dlopen(cryptoLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static Crypto crypto;
        if (!resolve(library, "OPENSSL_init_crypto", crypto.initCrypto) || !resolve(library, "EVP_md5", crypto.md5)
            || !resolve(library, "EVP_sha1", crypto.sha1) || !resolve(library, "EVP_sha256", crypto.sha256)
            || !resolve(library, "EVP_Digest", crypto.digest))
            return nullptr;
        // Without OpenSSL's exit-time cleanup: it frees the per-thread state of
        // pool threads that are still alive, and their own exit frees it a
        // second time. The system reclaims the memory when the process ends.
        if (crypto.initCrypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1)
            return nullptr;
        return &crypto;
    }();
    return loaded;
}

QString digest(Algorithm which, const char* name, std::span<const uint8_t> bytes)
{
    const Crypto* crypto = loadedCrypto();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty span may have a null pointer; EVP accepts a zero-length update
    // from any pointer, but give it a valid one anyway.
    static const unsigned char empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    const EVP_MD* md_type = crypto ? crypto->algorithm(which) : nullptr;
    if (!md_type || crypto->digest(data, bytes.size(), md, &length, md_type, nullptr) != 1 || length == 0
        || length > sizeof(md))
        throw QuorvaneError::app(ErrorCode::digestFailed,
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

#if defined(QUORVANE_CLMUL_PATH)
// --- carry-less multiplication path (PCLMULQDQ + SSSE3) -----------------------
// One loop over 64-byte groups feeds the same four loads to the CRC folding
// (Intel's "Fast CRC Computation Using PCLMULQDQ", reflected constants for
// 0xEDB88320) and to the Adler/sum accumulation (psadbw for the plain sums,
// pmaddubsw for the position-weighted sum). Adler's modulo is taken once per
// block of blockGroups groups: the lane sums stay far below 2^32 within a
// block and the reduction is done in 64 bits, so the result is exactly Adler-32.

constexpr size_t blockGroups = 256; // 16 KiB per Adler reduction

QUORVANE_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k) noexcept
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

QUORVANE_CLMUL_TARGET inline uint64_t laneSum(__m128i v) noexcept
{
    return uint64_t(uint32_t(_mm_cvtsi128_si32(v))) + uint32_t(_mm_extract_epi32(v, 1))
        + uint32_t(_mm_extract_epi32(v, 2)) + uint32_t(_mm_extract_epi32(v, 3));
}

// At least 64 bytes.
QUORVANE_CLMUL_TARGET BasicValues basicValuesClmul(std::span<const uint8_t> bytes) noexcept
{
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    const size_t groups = n / 64;

    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i w0 = _mm_setr_epi8(64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49);
    const __m128i w1 = _mm_setr_epi8(48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33);
    const __m128i w2 = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i w3 = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);

    uint64_t a = 1, b = 0;
    uint32_t sum = 0;

    // The CRC's initial value 0xFFFFFFFF enters the first 32 bits of the data.
    __m128i x1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(-1));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));

    size_t g = 0;
    while (g < groups) {
        const size_t end = groups - g < blockGroups ? groups : g + blockGroups;
        const size_t count = end - g;
        __m128i vs1 = zero, vs2 = zero, vs3 = zero;
        for (; g < end; ++g) {
            const uint8_t* q = p + 64 * g;
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
            const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32));
            const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 48));
            if (g != 0) {
                x1 = _mm_xor_si128(fold(x1, k1k2), v0);
                x2 = _mm_xor_si128(fold(x2, k1k2), v1);
                x3 = _mm_xor_si128(fold(x3, k1k2), v2);
                x4 = _mm_xor_si128(fold(x4, k1k2), v3);
            }
            vs3 = _mm_add_epi32(vs3, vs1);
            const __m128i s01 = _mm_add_epi32(_mm_sad_epu8(v0, zero), _mm_sad_epu8(v1, zero));
            const __m128i s23 = _mm_add_epi32(_mm_sad_epu8(v2, zero), _mm_sad_epu8(v3, zero));
            vs1 = _mm_add_epi32(vs1, _mm_add_epi32(s01, s23));
            // pmaddubsw sums of 16-bit pairs stay below 2^15: weights 32...1 of
            // v2 and v3 may share one pmaddwd, the larger ones may not.
            const __m128i m0 = _mm_madd_epi16(_mm_maddubs_epi16(v0, w0), ones);
            const __m128i m1 = _mm_madd_epi16(_mm_maddubs_epi16(v1, w1), ones);
            const __m128i m23
                = _mm_madd_epi16(_mm_add_epi16(_mm_maddubs_epi16(v2, w2), _mm_maddubs_epi16(v3, w3)), ones);
            vs2 = _mm_add_epi32(vs2, _mm_add_epi32(_mm_add_epi32(m0, m1), m23));
        }
        // b grows by (bytes in block) * a + the weighted sum; vs3 carries the
        // sums of the earlier groups of the block, each counted 64 times more.
        const uint64_t blockSum = laneSum(vs1);
        b = (b + 64 * uint64_t(count) * a + laneSum(vs2) + 64 * laneSum(vs3)) % adlerModulus;
        a = (a + blockSum) % adlerModulus;
        sum += uint32_t(blockSum);
    }

    // Fold the four lanes into one (k3, k4), then the remaining 16-byte blocks.
    x1 = _mm_xor_si128(fold(x1, k3k4), x2);
    x1 = _mm_xor_si128(fold(x1, k3k4), x3);
    x1 = _mm_xor_si128(fold(x1, k3k4), x4);
    size_t done = groups * 64;
    for (; done + 16 <= n; done += 16)
        x1 = _mm_xor_si128(fold(x1, k3k4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done)));

    // 128 bits to 64 (k4, k5), then Barrett reduction to 32 bits.
    const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), t);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    uint32_t crc = uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));

    // The last bytes: fewer than 16 for the CRC, fewer than 64 for Adler.
    crc = crcSliced(crc, p + done, n - done);
    for (size_t i = groups * 64; i < n; ++i) {
        a += p[i];
        b += a;
        sum += p[i];
    }
    return finish(crc, uint32_t(a % adlerModulus), uint32_t(b % adlerModulus), sum);
}

bool detectClmul() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
}
#endif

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
        crc = crcAndAdlerBlock(crc, a, b, sum, p, block);
        a %= adlerModulus;
        b %= adlerModulus;
        p += block;
        remaining -= block;
    }
    if (bytes.empty())
        return BasicValues{0, 1, 0, 0, 0};
    return finish(crc, a, b, sum);
}

bool hasCarryLessMultiplyPath() noexcept
{
#if defined(QUORVANE_CLMUL_PATH)
    static const bool available = detectClmul();
    return available;
#else
    return false;
#endif
}

BasicValues basicValues(std::span<const uint8_t> bytes) noexcept
{
#if defined(QUORVANE_CLMUL_PATH)
    if (bytes.size() >= 64 && hasCarryLessMultiplyPath())
        return basicValuesClmul(bytes);
#endif
    return basicValuesPortable(bytes);
}

QString md5(std::span<const uint8_t> bytes) { return digest(Algorithm::md5, "MD5", bytes); }
QString sha1(std::span<const uint8_t> bytes) { return digest(Algorithm::sha1, "SHA-1", bytes); }
QString sha256(std::span<const uint8_t> bytes) { return digest(Algorithm::sha256, "SHA-256", bytes); }

} // namespace Checksum
