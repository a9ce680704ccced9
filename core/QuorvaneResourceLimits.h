#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

// The in-memory document limit, lowered for containers: the
// physical memory is min(sysconf's physical memory, the cgroup v2 memory.max
// of this process's cgroup and its ancestors, when one is set).
namespace QuorvaneResourceLimits {

// The largest document held in memory, in bytes. Computed once (thread-safe
// function-local static); any thread.
int64_t maximumDocumentByteCount();

// The rule: m >= 4 GiB gives min(m / 16, 1 GiB), otherwise 256 MiB.
constexpr int64_t maximumDocumentByteCountFor(uint64_t physicalMemory) noexcept
{
    constexpr uint64_t fourGiB = uint64_t(4) << 30;
    constexpr uint64_t oneGiB = uint64_t(1) << 30;
    if (physicalMemory >= fourGiB) {
        const uint64_t share = physicalMemory / 16;
        return int64_t(share < oneGiB ? share : oneGiB);
    }
    return int64_t(256) << 20;
}

// sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGE_SIZE) (saturated; 0 when it cannot
// be read), lowered to the cgroup limit when there is one.
uint64_t physicalMemoryBytes();

// The sysconf part alone (0 when unknown).
uint64_t systemPhysicalMemoryBytes() noexcept;

// The contents of a memory.max file: decimal digits with an optional final
// newline give the number; "max" and anything else give none (no limit).
std::optional<uint64_t> parseMemoryMax(std::string_view contents) noexcept;

// The cgroup v2 path of /proc/self/cgroup's contents: its "0::<path>" line.
std::optional<std::string> cgroupV2Path(std::string_view procSelfCgroup);

// The mount point of the cgroup2 file system in /proc/self/mountinfo's contents.
std::optional<std::filesystem::path> cgroup2MountPoint(std::string_view mountinfo);

// The smallest memory.max in mount/path and each ancestor up to mount itself;
// a level with "max", a missing or an unreadable file sets no limit.
std::optional<uint64_t> cgroupMemoryLimit(const std::filesystem::path& mount, std::string_view cgroupPath);

// The whole lookup for this process (/proc/self/cgroup, /proc/self/mountinfo,
// default mount /sys/fs/cgroup).
std::optional<uint64_t> processCgroupMemoryLimit();

} // namespace QuorvaneResourceLimits
