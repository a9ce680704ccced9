/*
 * Checks the ByteBuffers helpers on both sides of largeBytes: the parts handed to a callback must
 * tile the range, copies and fills must give the bytes a plain loop would, and a grown buffer must
 * end in zero. Sizes are derived from the constant, so the tests follow it when it changes.
 */
#include "core/ByteBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <mutex>
#include <numeric>
#include <utility>
#include <vector>

namespace {

constexpr size_t large = ByteBuffers::largeBytes;

// The parts cover [0, n) exactly once, run at once on several threads from the
// large size up, and stay on the calling thread below it.
TEST(ByteBuffers, PartsCoverTheRangeOnce)
{
    for (size_t n : {size_t(0), size_t(1), large - 1, large, large + 1, 5 * large + 4097, size_t(1) << 30}) {
        std::mutex lock;
        std::vector<std::pair<size_t, size_t>> parts;
        ByteBuffers::forEachPart(n, [&](size_t begin, size_t end) {
            // The callback may run on several threads at once, so the shared vector must be
            // locked.
            std::lock_guard guard(lock);
            parts.emplace_back(begin, end);
        });
        // Threads finish in no fixed order; the gap and overlap check below needs ascending
        // begins.
        std::sort(parts.begin(), parts.end());
        size_t next = 0;
        for (const auto& [begin, end] : parts) {
            EXPECT_EQ(begin, next) << n;
            EXPECT_LT(begin, end) << n;
            next = end;
        }
        EXPECT_EQ(next, n);
        EXPECT_EQ(int(parts.size()), n == 0 ? 0 : ByteBuffers::partCount(n)) << n;
        if (n < large) {
            EXPECT_LE(parts.size(), 1u);
        }
    }
    EXPECT_GT(ByteBuffers::partCount(size_t(1) << 30), std::thread::hardware_concurrency() > 1 ? 1 : 0);
}

TEST(ByteBuffers, CopyAndFillMatchMemcpyAndMemset)
{
    for (size_t n : {size_t(0), size_t(3), large - 1, 3 * large + 11}) {
        std::vector<uint8_t> source(n);
        std::iota(source.begin(), source.end(), uint8_t(7));
        const ByteBuffer copy = ByteBuffers::copyOf(source);
        ASSERT_EQ(copy.size(), n);
        EXPECT_TRUE(std::equal(copy.begin(), copy.end(), source.begin())) << n;

        // One guard byte stays at each end: with n = 3 the buffer is 1, C3, C3, C3, 1, so a write
        // outside the range changes a guard.
        ByteBuffer filled(n + 2, 1);
        ByteBuffers::fill(filled.data() + 1, 0xC3, n);
        EXPECT_EQ(filled.front(), 1);
        EXPECT_EQ(filled.back(), 1);
        EXPECT_EQ(size_t(std::count(filled.begin(), filled.end(), uint8_t(0xC3))), n) << n;
    }
}

TEST(ByteBuffers, LargeBufferIsZeroAndWritable)
{
    ByteBuffer buffer;
    buffer.resize(large * 2);
    EXPECT_EQ(buffer[buffer.size() - 1], 0);
    buffer[buffer.size() - 1] = 5;
    buffer.resize(10);
    buffer.shrink_to_fit();
    EXPECT_EQ(buffer.size(), 10u);
}

} // namespace
