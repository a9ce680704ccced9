#include "core/ParallelExportText.h"

#include "base/QuorvaneError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Part i's text: its number and a length that varies from part to part.
std::string partText(int64_t part)
{
    return std::to_string(part) + std::string(size_t(part * 7919 % 300), char('a' + part % 26)) + "\n";
}

char* putPart(char* out, int64_t part)
{
    // Uneven work, so that parts finish out of order.
    if (part % 3 == 0)
        std::this_thread::yield();
    const std::string text = partText(part);
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

// Whatever the number of parts and the order they finish in, the sink gets
// each part once, in order, on the calling thread.
TEST(ParallelExportText, TheSinkGetsEveryPartInOrderOnTheCallingThread)
{
    for (const int64_t parts : {int64_t(0), int64_t(1), int64_t(2), int64_t(5), int64_t(64), int64_t(1000)}) {
        std::string expected;
        for (int64_t part = 0; part < parts; ++part)
            expected += partText(part);
        std::string text;
        std::vector<size_t> pieces;
        bool onCaller = true;
        const auto caller = std::this_thread::get_id();
        ParallelExportText::formatParts(parts, 400, putPart, [&](std::string_view piece) {
            onCaller = onCaller && std::this_thread::get_id() == caller;
            text += piece;
            pieces.push_back(piece.size());
        });
        EXPECT_EQ(text, expected) << parts;
        EXPECT_EQ(pieces.size(), size_t(parts));
        EXPECT_TRUE(onCaller);
    }
}

// An error of the sink or of a part stops the work and is raised once every
// thread has ended; the sink is never called after it failed, and nothing
// after a part that failed reaches it.
TEST(ParallelExportText, AnErrorStopsEverythingAndIsRaised)
{
    const QuorvaneError full = QuorvaneError::posix(ENOSPC, QStringLiteral("Could not write the output data."));
    int calls = 0;
    try {
        ParallelExportText::formatParts(500, 400, putPart, [&](std::string_view) {
            if (++calls == 10)
                throw full;
        });
        ADD_FAILURE() << "no error";
    } catch (const QuorvaneError& error) {
        EXPECT_TRUE(error.is(QuorvaneError::posixDomain, ENOSPC));
    }
    EXPECT_EQ(calls, 10);

    std::atomic<int64_t> formatted{0};
    std::vector<std::string> written;
    EXPECT_THROW(ParallelExportText::formatParts(
                     500, 400,
                     [&](char* out, int64_t part) {
                         ++formatted;
                         if (part == 20)
                             throw std::bad_alloc();
                         return putPart(out, part);
                     },
                     [&](std::string_view piece) { written.emplace_back(piece); }),
                 std::bad_alloc);
    ASSERT_LE(written.size(), 20u);
    for (size_t part = 0; part < written.size(); ++part)
        EXPECT_EQ(written[part], partText(int64_t(part)));
    // Stopped near the failure: no thread ran far beyond it.
    EXPECT_LT(formatted.load(), 20 + 2 * 2 * ParallelExportText::formatterCount(500) + 1);
}
