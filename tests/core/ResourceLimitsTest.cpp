/*
 * Pins down how the document size limit follows from the available memory. Functions that parse
 * the kernel's cgroup texts or turn a byte count into a limit are fed literal input, and the
 * search for the smallest cgroup limit runs on a made-up folder tree. The last test asks the real
 * machine, so it checks bounds and agreement between the functions instead of exact figures.
 */
#include "core/QuorvaneResourceLimits.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace RL = QuorvaneResourceLimits;
constexpr uint64_t GiB = uint64_t(1) << 30;

// The result is memory / 16, held between 268,435,456 and 1,073,741,824. At 4 GiB the sixteenth
// equals the lower bound, so 16 bytes more raise the limit by one, while less memory, even zero,
// still yields the bound.
TEST(QuorvaneResourceLimits, SixteenthOfMemoryBetween256MiBAnd1GiB)
{
    struct Case { uint64_t memory; int64_t limit; };
    const Case cases[] = {
        {0, 268'435'456},
        {3 * GiB, 268'435'456},
        {4 * GiB - 1, 268'435'456},
        {4 * GiB, 268'435'456},
        {4 * GiB + 16, 268'435'457},
        {8 * GiB, 536'870'912},
        {16 * GiB, 1'073'741'824},
        {64 * GiB, 1'073'741'824},
        {UINT64_MAX, 1'073'741'824},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RL::maximumDocumentByteCountFor(c.memory), c.limit) << c.memory;
}

// A limit is decimal digits with at most one newline after them. Signs, spaces, other notations
// and values past 64 bits give no limit instead of a partial number. Zero is a real limit,
// distinct from none.
TEST(QuorvaneResourceLimits, ParseMemoryMax)
{
    struct Case { const char* text; std::optional<uint64_t> value; };
    const Case cases[] = {
        {"max\n", std::nullopt},
        {"max", std::nullopt},
        {"123\n", 123},
        {"123", 123},
        {"0\n", 0},
        {"18446744073709551615\n", UINT64_MAX},
        {"18446744073709551616\n", std::nullopt},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"12 3\n", std::nullopt},
        {" 123\n", std::nullopt},
        {"123\n\n", std::nullopt},
        {"-1\n", std::nullopt},
        {"+5\n", std::nullopt},
        {"0x10\n", std::nullopt},
        {"1e9\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RL::parseMemoryMax(c.text), c.value) << '"' << c.text << '"';
}

TEST(QuorvaneResourceLimits, CgroupPathAndMount)
{
    EXPECT_EQ(RL::cgroupV2Path("0::/user.slice/session-1.scope\n"), "/user.slice/session-1.scope");
    // The line starting with 0:: supplies the path wherever it stands; the numbered cgroup v1
    // lines are passed over.
    EXPECT_EQ(RL::cgroupV2Path("12:memory:/docker/abc\n1:name=systemd:/x\n0::/\n"), "/");
    EXPECT_EQ(RL::cgroupV2Path("12:memory:/docker/abc\n"), std::nullopt);
    EXPECT_EQ(RL::cgroupV2Path(""), std::nullopt);

    const std::string mountinfo =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "25 22 0:23 / /sys/fs/cgroup rw,nosuid,nodev shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
    EXPECT_EQ(RL::cgroup2MountPoint(mountinfo), std::filesystem::path("/sys/fs/cgroup"));
    // mountinfo writes a space in a path as octal 040, so the mount point must be unescaped before
    // it names a real folder.
    EXPECT_EQ(RL::cgroup2MountPoint("30 1 0:40 / /mnt/my\\040cgroup rw - cgroup2 none rw\n"),
              std::filesystem::path("/mnt/my cgroup"));
    EXPECT_EQ(RL::cgroup2MountPoint("22 1 0:21 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"),
              std::nullopt);
}

TEST(QuorvaneResourceLimits, SmallestLimitOfTheCgroupAndItsAncestors)
{
    TempDir dir;
    const auto root = dir.path();
    std::filesystem::create_directories(root / "a" / "b" / "c");
    dir.write("memory.max", std::string("max\n"));
    dir.write("a/memory.max", std::string("5000\n"));
    dir.write("a/b/memory.max", std::string("7000\n"));
    dir.write("a/b/c/memory.max", std::string("max\n"));
    // From the root down the levels read max, 5000, 7000, max. A max takes no part, so the
    // parent's 5000 wins over the nearer 7000.
    EXPECT_EQ(RL::cgroupMemoryLimit(root, "/a/b/c"), 5000u);
    EXPECT_EQ(RL::cgroupMemoryLimit(root, "/a/b"), 5000u);
    EXPECT_EQ(RL::cgroupMemoryLimit(root, "/"), std::nullopt);
    // A missing level, or a path that does not exist, is no limit there.
    EXPECT_EQ(RL::cgroupMemoryLimit(root, "/a/b/c/missing"), 5000u);
    EXPECT_EQ(RL::cgroupMemoryLimit(root, "/elsewhere"), std::nullopt);
    // The container case: its own namespace, path "/", the limit at the root.
    dir.write("memory.max", std::string("3000\n"));
    EXPECT_EQ(RL::cgroupMemoryLimit(root, "/"), 3000u);
    EXPECT_EQ(RL::cgroupMemoryLimit(root, "/a/b/c"), 3000u);
    // A path leading out of the mount is not followed there.
    EXPECT_EQ(RL::cgroupMemoryLimit(root / "a", "/../.."), 5000u);
}

TEST(QuorvaneResourceLimits, ThisMachine)
{
    const uint64_t system = RL::systemPhysicalMemoryBytes();
    EXPECT_GT(system, 0u);
    EXPECT_LE(RL::physicalMemoryBytes(), system);
    const int64_t limit = RL::maximumDocumentByteCount();
    EXPECT_EQ(limit, RL::maximumDocumentByteCountFor(RL::physicalMemoryBytes()));
    EXPECT_GE(limit, 268'435'456);
    EXPECT_LE(limit, 1'073'741'824);
    // First use from several threads at once sees the one value.
    std::vector<std::thread> threads;
    std::vector<int64_t> seen(8);
    // Each thread writes its own element of a vector sized beforehand, and the values are read
    // after the joins, so no lock is needed. The index is captured by value because the loop
    // changes it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = RL::maximumDocumentByteCount(); });
    for (auto& t : threads)
        t.join();
    for (const int64_t v : seen)
        EXPECT_EQ(v, limit);
}

} // namespace
