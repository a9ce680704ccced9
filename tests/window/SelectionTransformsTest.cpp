/*
 * Checks the byte transforms on short arrays with literal results, then on random data against a
 * simple byte-by-byte calculation. The transforms change the vector they are given, so two
 * wrappers take it by value and return the changed copy, which lets one input serve many checks.
 * The last test fixes the wording of the swap messages.
 */
#include "window/SelectionTransforms.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace SelectionTransforms;
using Bytes = std::vector<uint8_t>;

Bytes withPattern(Bytes bytes, const Bytes& pattern, PatternOperation op)
{
    applyPattern(bytes, pattern, op);
    return bytes;
}
Bytes swapped(Bytes bytes, int64_t group)
{
    swapGroups(bytes, group);
    return bytes;
}

TEST(SelectionTransforms, SmallArraysTable)
{
    const Bytes five{0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(withPattern({0x00, 0x00, 0x00, 0x00, 0x00}, {0xAB, 0xCD}, PatternOperation::xorBytes),
              (Bytes{0xAB, 0xCD, 0xAB, 0xCD, 0xAB}));
    EXPECT_EQ(withPattern({0xFF, 0xFF}, {0x0F, 0xF0, 0x33}, PatternOperation::andBytes), (Bytes{0x0F, 0xF0}));
    EXPECT_EQ(withPattern({0x10, 0x01, 0x00}, {0x01}, PatternOperation::orBytes), (Bytes{0x11, 0x01, 0x01}));
    // An empty pattern changes nothing, so it must not reach a modulo by its length.
    EXPECT_EQ(withPattern(five, {}, PatternOperation::xorBytes), five);

    Bytes inverted = five;
    invert(inverted);
    EXPECT_EQ(inverted, withPattern(five, {0xFF}, PatternOperation::xorBytes));

    Bytes reversed = five;
    reverse(reversed);
    EXPECT_EQ(reversed, (Bytes{5, 4, 3, 2, 1}));

    // Only whole groups are reversed: 01 02 and 03 04 swap, the fifth byte stays. Data shorter
    // than one group, and group sizes 1 and 0, come back unchanged.
    EXPECT_EQ(swapped(five, 2), (Bytes{2, 1, 4, 3, 5}));
    EXPECT_EQ(swapped({1, 2, 3, 4}, 4), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(swapped({1, 2, 3}, 4), (Bytes{1, 2, 3}));
    EXPECT_EQ(swapped({0, 0, 5}, 2), (Bytes{0, 0, 5}));
    EXPECT_EQ(swapped(five, 1), five);
    EXPECT_EQ(swapped(five, 0), five);
}

// Random lengths around the block and word sizes against per-byte oracles.
TEST(SelectionTransforms, MatchOracles)
{
    // Lengths just below, at and above 8 and 4096, then a prime, which leaves a remainder for all
    // the group sizes below.
    for (size_t n : {1u, 7u, 8u, 9u, 15u, 4095u, 4096u, 4097u, 10'007u}) {
        const Bytes input = randomBytes(n, uint32_t(n));
        for (size_t m : {1u, 2u, 3u, 255u, 256u, 257u, 5000u}) {
            const Bytes pattern = randomBytes(m, uint32_t(m + 1));
            const Bytes x = withPattern(input, pattern, PatternOperation::xorBytes);
            const Bytes a = withPattern(input, pattern, PatternOperation::andBytes);
            const Bytes o = withPattern(input, pattern, PatternOperation::orBytes);
            for (size_t i = 0; i < n; ++i) {
                // The pattern position counts from the start of the data and must carry over block
                // borders: with m = 3, byte 4096 takes pattern[1], since 4096 % 3 is 1.
                ASSERT_EQ(x[i], input[i] ^ pattern[i % m]) << n << "/" << m << " at " << i;
                ASSERT_EQ(a[i], input[i] & pattern[i % m]) << n << "/" << m << " at " << i;
                ASSERT_EQ(o[i], input[i] | pattern[i % m]) << n << "/" << m << " at " << i;
            }
        }
        for (int64_t g : {2, 3, 4, 8}) {
            Bytes oracle = input;
            for (size_t i = 0; i + size_t(g) <= n; i += size_t(g))
                std::reverse(oracle.begin() + ptrdiff_t(i), oracle.begin() + ptrdiff_t(i) + g);
            ASSERT_EQ(swapped(input, g), oracle) << n << " group " << g;
        }
    }
}

TEST(SelectionTransforms, SwapTexts)
{
    EXPECT_EQ(swapTooShortText(4), QStringLiteral("Selection must contain at least 4 bytes."));
    EXPECT_EQ(swapTrailingNote(1, 2), QStringLiteral("Completed. 1 trailing byte(s) were left unchanged because the "
                                                     "selection length is not divisible by 2."));
}

} // namespace
