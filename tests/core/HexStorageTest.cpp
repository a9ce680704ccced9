#include "core/HexStorage.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

std::vector<uint8_t> toVector(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST(HexSelection, NormalizedTable)
{
    constexpr int64_t big = std::numeric_limits<int64_t>::max();
    struct Case { HexSelection in; int64_t max; HexSelection out; };
    const Case cases[] = {
        {{10, 5}, 100, {10, 5}},
        {{200, 5}, 100, {100, 0}},
        {{10, -3}, 100, {10, 0}},
        {{-5, 10}, 100, {0, 5}},
        {{90, 50}, 100, {90, 10}},
        {{big - 1, big}, 100, {100, 0}},
        {{5, big}, 100, {5, 95}},
        {{5, 5}, -1, {0, 0}},
        {{0, 0}, 0, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.in.normalized(c.max), c.out) << c.in.start << "," << c.in.length << " / " << c.max;
}

TEST(HexStorage, SliceSharesWholeBufferAndCopiesRanges)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4});
    const ByteView whole = storage.slice({0, 4});
    EXPECT_EQ(whole.data(), storage.bytes().data());
    const ByteView part = storage.slice({1, 2});
    EXPECT_NE(part.data(), storage.bytes().data() + 1);
    EXPECT_EQ(toVector(part.span()), (std::vector<uint8_t>{2, 3}));
    EXPECT_TRUE(storage.slice({9, 2}).empty());
}

TEST(HexStorage, EditDetachesFromSnapshot)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4});
    const ByteView before = storage.snapshot();
    storage.mutableBytes()[0] = 9;
    storage.remove({1, 2});
    EXPECT_EQ(toVector(before.span()), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{9, 4}));
}

TEST(HexStorage, UniqueBufferIsEditedInPlace)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3});
    const uint8_t* data = storage.bytes().data();
    storage.mutableBytes()[1] = 7;
    EXPECT_EQ(storage.bytes().data(), data);
}

TEST(HexStorage, ReplaceInsertRemove)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4, 5});
    const std::vector<uint8_t> ins{8, 9};
    storage.insert(1, ins);
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{1, 8, 9, 2, 3, 4, 5}));
    storage.replace(0, 3, std::vector<uint8_t>{7});
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{7, 2, 3, 4, 5}));
    storage.remove({3, 100});
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{7, 2, 3}));
    storage.remove({1, 0});
    EXPECT_EQ(storage.count(), 3);
}

TEST(HexStorage, BytesEqual)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3});
    EXPECT_TRUE(storage.bytesEqual({1, 2}, std::vector<uint8_t>{2, 3}));
    EXPECT_FALSE(storage.bytesEqual({1, 5}, std::vector<uint8_t>{2}));
    EXPECT_FALSE(storage.bytesEqual({1, 1}, std::vector<uint8_t>{2, 3}));
    EXPECT_TRUE(storage.bytesEqual({7, 1}, {}));
}

TEST(HugePageAllocator, LargeBufferIsZeroAndWritable)
{
    ByteBuffer buffer;
    buffer.resize(HugePages::threshold * 2);
    EXPECT_EQ(buffer[buffer.size() - 1], 0);
    buffer[buffer.size() - 1] = 5;
    buffer.resize(10);
    buffer.shrink_to_fit();
    EXPECT_EQ(buffer.size(), 10u);
}

} // namespace
