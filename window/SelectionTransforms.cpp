/*
 * Changes a span of bytes in place: combining it with a repeating pattern, inverting it, reversing
 * it, or reversing each group in it. applyPattern() picks the operation once and hands it as a
 * lambda to applyRepeating(), which cuts the span into blocks and leaves the byte loop to
 * applyBlock(). The group swap handles sizes 2 and 4 by the word and everything else group by
 * group. The two text functions only word the outcome of a swap.
 */
#include "window/SelectionTransforms.h"

#include <algorithm>
#include <cstring>

namespace SelectionTransforms {
namespace {

template <typename Op>
void applyBlock(uint8_t* bytes, const uint8_t* pattern, size_t n, Op op) noexcept
{
    for (size_t i = 0; i < n; ++i)
        bytes[i] = op(bytes[i], pattern[i]);
}

// Walks the bytes in blocks of a whole number of pattern copies, so the inner
// loop runs over two plain arrays (and vectorizes) with no per-byte modulo.
template <typename Op>
void applyRepeating(std::span<uint8_t> bytes, std::span<const uint8_t> pattern, Op op) noexcept
{
    // An empty pattern has to leave here, since the block size below is found by dividing by m.
    const size_t m = pattern.size();
    const size_t n = bytes.size();
    if (m == 0 || n == 0)
        return;
    constexpr size_t blockTarget = 4096;
    // Rounding up to whole copies adds at most m - 1 bytes, so with m up to 256 the block needs no
    // more than 4351 of these 4352 bytes.
    uint8_t expanded[blockTarget + 256];
    const uint8_t* block = pattern.data();
    size_t blockSize = m;
    // A pattern of 3 bytes gives 4098 / 3 * 3 = 4098, that is 1366 copies. A pattern longer than
    // 256 bytes serves as its own block, uncopied.
    if (m <= 256) {
        // Whole copies of the pattern, at least blockTarget bytes long.
        blockSize = (blockTarget + m - 1) / m * m;
        for (size_t i = 0; i < blockSize; i += m)
            std::memcpy(expanded + i, pattern.data(), m);
        block = expanded;
    }
    size_t i = 0;
    while (i < n) {
        // Only the last chunk can be shorter than a block, so each one starts at pattern index 0.
        const size_t chunk = std::min(blockSize, n - i);
        applyBlock(bytes.data() + i, block, chunk, op);
        i += chunk;
    }
}

} // namespace

void applyPattern(std::span<uint8_t> bytes, std::span<const uint8_t> pattern, PatternOperation operation) noexcept
{
    switch (operation) {
    case PatternOperation::xorBytes:
        applyRepeating(bytes, pattern, [](uint8_t b, uint8_t p) { return uint8_t(b ^ p); });
        break;
    case PatternOperation::andBytes:
        applyRepeating(bytes, pattern, [](uint8_t b, uint8_t p) { return uint8_t(b & p); });
        break;
    case PatternOperation::orBytes:
        applyRepeating(bytes, pattern, [](uint8_t b, uint8_t p) { return uint8_t(b | p); });
        break;
    }
}

void invert(std::span<uint8_t> bytes) noexcept
{
    uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(~p[i]);
}

void reverse(std::span<uint8_t> bytes) noexcept
{
    std::reverse(bytes.begin(), bytes.end());
}

void swapGroups(std::span<uint8_t> bytes, int64_t groupSize) noexcept
{
    // Tested while still signed: zero would divide by zero below, and a negative size would turn
    // into a huge size_t.
    if (groupSize < 2)
        return;
    const size_t g = size_t(groupSize);
    // With 11 bytes and groups of 4 this is 8, so the last 3 bytes are never touched; a group
    // larger than the span gives 0.
    const size_t whole = bytes.size() / g * g;
    uint8_t* p = bytes.data();
    size_t i = 0;
    if (g == 2 || g == 4) {
        // Eight bytes at a time: four 16-bit or two 32-bit groups per word.
        for (; i + 8 <= whole; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            // Bytes 11 22 33 44 become 22 11 44 33. The masks keep bits from crossing into a
            // neighbouring group, and the result is the same in either host byte order.
            if (g == 2)
                w = ((w & 0x00FF00FF00FF00FFull) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFull);
            else
                w = ((w & 0x000000FF000000FFull) << 24) | ((w & 0x0000FF000000FF00ull) << 8)
                    | ((w >> 8) & 0x0000FF000000FF00ull) | ((w >> 24) & 0x000000FF000000FFull);
            std::memcpy(p + i, &w, 8);
        }
    }
    // Finishes the groups that filled no whole word, and does all the work for other sizes. The
    // word loop stops at a multiple of 8, which is also a group boundary.
    for (; i < whole; i += g)
        std::reverse(p + i, p + i + g);
}

QString swapTooShortText(int64_t groupSize)
{
    return QStringLiteral("Selection must contain at least %1 bytes.").arg(QString::number(groupSize));
}

QString swapTrailingNote(int64_t trailing, int64_t groupSize)
{
    return QStringLiteral("Completed. %1 trailing byte(s) were left unchanged because the selection length is not "
                          "divisible by %2.")
        .arg(QString::number(trailing), QString::number(groupSize));
}

} // namespace SelectionTransforms
