/*
 * Compares the functions that format and sum 16 bytes with their portable counterparts, over
 * blocks that cover each byte value at each position. Fixed texts for the edge values follow,
 * since agreement alone would not reveal an error that both share.
 */
#include "core/HexBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace {

// Blocks that together hold every byte value at every position, then random ones.
std::vector<std::array<uint8_t, 16>> blocks()
{
    std::vector<std::array<uint8_t, 16>> result;
    for (int start = 0; start < 256; ++start) {
        std::array<uint8_t, 16> block{};
        // For a fixed i, start runs through 256 values and the cast wraps modulo 256, so each
        // value turns up once: start 250 at i = 1 gives 267, stored as 11.
        for (int i = 0; i < 16; ++i)
            block[size_t(i)] = uint8_t(start + 17 * i);
        result.push_back(block);
    }
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        std::array<uint8_t, 16> block{};
        for (uint8_t& b : block)
            b = uint8_t(random());
        result.push_back(block);
    }
    return result;
}

// Each function writes what the byte tables give, exactly its own characters
// (the guard bytes around them stay), whichever path the processor takes.
TEST(HexBlock, AgreesWithTheTablesAndWritesNoMore)
{
#if defined(__x86_64__)
    // Without a vector path the comparison below could end up setting the portable code against
    // itself.
    EXPECT_TRUE(HexBlock::hasVectorPath());
#endif
    using Put = void (*)(char*, const uint8_t*) noexcept;
    const struct {
        const char* name;
        Put fast;
        Put oracle;
        size_t length;
    } functions[] = {
        {"spaced hex", HexBlock::putSpacedHex16, HexBlock::portable::putSpacedHex16, 48},
        {"hex", HexBlock::putHex16, HexBlock::portable::putHex16, 32},
        {"printable", HexBlock::putPrintable16, HexBlock::portable::putPrintable16, 16},
    };
    for (const auto& block : blocks()) {
        for (const auto& f : functions) {
            // One guard character on each side: for length 32 the string has 34, and indexes 0 and
            // 33 must still hold #.
            std::string fast(f.length + 2, '#');
            std::string oracle(f.length + 2, '#');
            f.fast(fast.data() + 1, block.data());
            f.oracle(oracle.data() + 1, block.data());
            ASSERT_EQ(fast, oracle) << f.name;
        }
        ASSERT_EQ(HexBlock::sum16(block.data()), HexBlock::portable::sum16(block.data()));
    }
    // The oracle itself, on the edges of the printable range.
    const std::array<uint8_t, 16> edges{0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFF, 0x0A, 0x30, 0x39, 0x3A,
                                        0x61, 0xA0, 0xC3, 0x09};
    char text[16];
    // 0x20 and 0x7E are the first and last values shown as themselves; their neighbours 0x1F and
    // 0x7F become dots.
    HexBlock::putPrintable16(text, edges.data());
    EXPECT_EQ(std::string(text, 16), std::string(".. A~....09:a..."));
    char hex[48];
    HexBlock::putSpacedHex16(hex, edges.data());
    EXPECT_EQ(std::string(hex, 48), std::string("00 1F 20 41 7E 7F 80 FF 0A 30 39 3A 61 A0 C3 09 "));
    EXPECT_EQ(HexBlock::sum16(edges.data()), 0x00u + 0x1F + 0x20 + 0x41 + 0x7E + 0x7F + 0x80 + 0xFF + 0x0A + 0x30
                                                 + 0x39 + 0x3A + 0x61 + 0xA0 + 0xC3 + 0x09);
}

} // namespace
