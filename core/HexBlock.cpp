/*
 * Turns 16 bytes at a time into hex digits or printable text, or adds them up, with a table or
 * loop version and a vector version of each. On x86-64 the hex functions choose at run time,
 * because their byte shuffle needs SSSE3, while the other two use baseline SSE2 directly. Both
 * versions must give the same result. Callers supply 16 readable bytes and enough room for the
 * output; no alignment is needed and no terminator is written.
 */
#include "core/HexBlock.h"

#include "core/HexText.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORVANE_HEXBLOCK_VECTOR 1
// Allows SSSE3 instructions in the marked functions alone, so the rest still runs on older
// processors. Call these only after hasVectorPath() has answered true.
#define QUORVANE_HEXBLOCK_TARGET __attribute__((target("ssse3")))
#endif

namespace HexBlock {

namespace portable {

void putSpacedHex16(char* out, const uint8_t* bytes) noexcept
{
    for (int i = 0; i < 16; ++i) {
        std::memcpy(out + 3 * i, uppercaseHexByteStrings.data(bytes[i]), 2);
        // The last byte gets its space too, at out[47].
        out[3 * i + 2] = ' ';
    }
}

void putHex16(char* out, const uint8_t* bytes) noexcept
{
    for (int i = 0; i < 16; ++i)
        std::memcpy(out + 2 * i, uppercaseHexByteStrings.data(bytes[i]), 2);
}

void putPrintable16(char* out, const uint8_t* bytes) noexcept
{
    for (int i = 0; i < 16; ++i)
        out[i] = printableASCIIByteStrings.character(bytes[i]);
}

unsigned sum16(const uint8_t* bytes) noexcept
{
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i)
        sum += bytes[i];
    return sum;
}

} // namespace portable

#if defined(QUORVANE_HEXBLOCK_VECTOR)
namespace {

// Zero in a shuffle index: pshufb writes 0 there, which a space mask then fills.
constexpr char Z = char(0x80);

// The high and the low digit of each byte, interleaved: bytes 0-7 in first, 8-15 in second.
QUORVANE_HEXBLOCK_TARGET inline void digitPairs(const uint8_t* bytes, __m128i& first, __m128i& second) noexcept
{
    const __m128i digits = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // There is no per-byte shift, so the 16-bit shift drags in bits of the neighbouring byte,
    // which the mask removes. For 0xAF the high index is 10, giving 'A', and the low index is 15,
    // giving 'F'.
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(v, nibble));
    first = _mm_unpacklo_epi8(high, low);
    second = _mm_unpackhi_epi8(high, low);
}

QUORVANE_HEXBLOCK_TARGET void putSpacedHex16Vector(char* out, const uint8_t* bytes) noexcept
{
    __m128i a, b;
    digitPairs(bytes, a, b);
    // Character c of the 48 belongs to byte c / 3; every third is a space.
    const __m128i pick0 = _mm_setr_epi8(0, 1, Z, 2, 3, Z, 4, 5, Z, 6, 7, Z, 8, 9, Z, 10);
    // Characters 16-31 straddle both halves: the low digit of byte 5 and bytes 6-7 come from a,
    // bytes 8-10 from b.
    const __m128i pick1a = _mm_setr_epi8(11, Z, 12, 13, Z, 14, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    const __m128i pick1b = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 0, 1, Z, 2, 3, Z, 4, 5);
    const __m128i pick2 = _mm_setr_epi8(Z, 6, 7, Z, 8, 9, Z, 10, 11, Z, 12, 13, Z, 14, 15, Z);
    const char s = ' ';
    // 16 is not a multiple of 3, so the first space moves: position 2 in the first block, 1 in the
    // second, 0 in the third.
    const __m128i spaces0 = _mm_setr_epi8(0, 0, s, 0, 0, s, 0, 0, s, 0, 0, s, 0, 0, s, 0);
    const __m128i spaces1 = _mm_setr_epi8(0, s, 0, 0, s, 0, 0, s, 0, 0, s, 0, 0, s, 0, 0);
    const __m128i spaces2 = _mm_setr_epi8(s, 0, 0, s, 0, 0, s, 0, 0, s, 0, 0, s, 0, 0, s);
    const __m128i out0 = _mm_or_si128(_mm_shuffle_epi8(a, pick0), spaces0);
    const __m128i out1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, pick1a), _mm_shuffle_epi8(b, pick1b)), spaces1);
    const __m128i out2 = _mm_or_si128(_mm_shuffle_epi8(b, pick2), spaces2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), out0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), out1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), out2);
}

QUORVANE_HEXBLOCK_TARGET void putHex16Vector(char* out, const uint8_t* bytes) noexcept
{
    __m128i a, b;
    digitPairs(bytes, a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
}

// Signed compares: 0x80-0xFF are negative, so below 0x20 too.
void putPrintable16Vector(char* out, const uint8_t* bytes) noexcept
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i printable
        = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    // Selects per byte without branching: the mask keeps v where it is set and lets '.' through
    // elsewhere.
    const __m128i text = _mm_or_si128(_mm_and_si128(printable, v), _mm_andnot_si128(printable, _mm_set1_epi8('.')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
}

unsigned sum16Vector(const uint8_t* bytes) noexcept
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // Differences from zero are the bytes themselves, giving one sum for bytes 0-7 and one for
    // 8-15. Each is at most 8 * 255 = 2040, so reading 16 bits of the upper one loses nothing.
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return unsigned(_mm_cvtsi128_si32(sums)) + unsigned(_mm_extract_epi16(sums, 4));
}

bool detectVector() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

} // namespace
#endif

bool hasVectorPath() noexcept
{
#if defined(QUORVANE_HEXBLOCK_VECTOR)
    // The processor is queried on the first call only; initialisation of a local static is
    // thread-safe.
    static const bool available = detectVector();
    return available;
#else
    return false;
#endif
}

void putSpacedHex16(char* out, const uint8_t* bytes) noexcept
{
#if defined(QUORVANE_HEXBLOCK_VECTOR)
    if (hasVectorPath())
        return putSpacedHex16Vector(out, bytes);
#endif
    portable::putSpacedHex16(out, bytes);
}

void putHex16(char* out, const uint8_t* bytes) noexcept
{
#if defined(QUORVANE_HEXBLOCK_VECTOR)
    if (hasVectorPath())
        return putHex16Vector(out, bytes);
#endif
    portable::putHex16(out, bytes);
}

void putPrintable16(char* out, const uint8_t* bytes) noexcept
{
#if defined(QUORVANE_HEXBLOCK_VECTOR)
    // SSE2 only: every x86-64 has it.
    return putPrintable16Vector(out, bytes);
#else
    portable::putPrintable16(out, bytes);
#endif
}

// At most 16 * 255 = 4080, so the sum cannot overflow.
unsigned sum16(const uint8_t* bytes) noexcept
{
#if defined(QUORVANE_HEXBLOCK_VECTOR)
    return sum16Vector(bytes);
#else
    return portable::sum16(bytes);
#endif
}

} // namespace HexBlock
