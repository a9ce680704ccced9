/*
 * Works out how much memory the process may use and derives the largest document size from it. The
 * base is the physical memory; a cgroup v2 limit lowers it when one is found. For that,
 * /proc/self/cgroup gives the process's group, /proc/self/mountinfo gives the place where the
 * hierarchy is mounted, and the memory.max files from the group up to the mount are compared. A
 * file that cannot be read or parsed counts as no limit, not as an error.
 */
#include "core/QuorvaneResourceLimits.h"

#include "core/FileDescriptor.h"
#include "core/PosixCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>

namespace QuorvaneResourceLimits {
namespace {

// Reads a small pseudo-file whole (at most maxBytes); none when it cannot be read.
std::optional<std::string> readSmallFile(const std::filesystem::path& path, size_t maxBytes = size_t(4) << 20)
{
    FileDescriptor fd(PosixCalls::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        return std::nullopt;
    std::string contents;
    char buffer[8192];
    // Pseudo-files commonly report a size of 0, so the contents are read until read() answers 0
    // instead of being sized beforehand.
    for (;;) {
        const ssize_t got = PosixCalls::read(fd.get(), buffer, sizeof buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        // Tested before appending: a file over the maximum gives no result at all, since a
        // truncated text could be parsed as something else.
        if (contents.size() + size_t(got) > maxBytes)
            return std::nullopt;
        contents.append(buffer, size_t(got));
    }
    return contents;
}

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string unescapeMountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash; a shorter or non-octal sequence is copied
        // unchanged.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // A first digit of at most 3 keeps the value within one byte: \377 is 3 * 64 + 7 * 8 +
            // 7 = 255.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                // For example, \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space.
                out.push_back(char((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

} // namespace

std::optional<uint64_t> parseMemoryMax(std::string_view contents) noexcept
{
    if (!contents.empty() && contents.back() == '\n')
        contents.remove_suffix(1);
    if (contents.empty())
        return std::nullopt;
    // The word "max", which the kernel writes for an unlimited group, ends here and so yields no
    // limit.
    for (const char c : contents)
        if (c < '0' || c > '9')
            return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(contents.data(), contents.data() + contents.size(), value);
    // A number too large for 64 bits is reported by from_chars as an error and also yields no
    // limit.
    if (error != std::errc() || end != contents.data() + contents.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> cgroupV2Path(std::string_view procSelfCgroup)
{
    while (!procSelfCgroup.empty()) {
        const size_t eol = procSelfCgroup.find('\n');
        std::string_view line = procSelfCgroup.substr(0, eol);
        procSelfCgroup = eol == std::string_view::npos ? std::string_view() : procSelfCgroup.substr(eol + 1);
        // The version 2 entry has hierarchy number 0 and no controller names: "0::/user.slice"
        // gives "/user.slice". Lines of version 1 hierarchies are passed over.
        if (line.substr(0, 3) == "0::")
            return std::string(line.substr(3));
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> cgroup2MountPoint(std::string_view mountinfo)
{
    while (!mountinfo.empty()) {
        const size_t eol = mountinfo.find('\n');
        std::string_view line = mountinfo.substr(0, eol);
        mountinfo = eol == std::string_view::npos ? std::string_view() : mountinfo.substr(eol + 1);
        // "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPER"
        const size_t dash = line.find(" - ");
        // The number of optional fields varies, so the file system type can be found only from the
        // separator, not by counting fields from the left.
        if (dash == std::string_view::npos)
            continue;
        std::string_view after = line.substr(dash + 3);
        if (after.substr(0, after.find(' ')) != "cgroup2")
            continue;
        std::string_view fields = line.substr(0, dash);
        std::string_view field;
        // Each pass cuts one field off the front, and the fifth is the mount point: "30 23 0:26 /
        // /sys/fs/cgroup rw" leaves "/sys/fs/cgroup". A line with too few fields leaves an empty
        // one, which the test below rejects.
        for (int k = 0; k < 5; ++k) {
            const size_t space = fields.find(' ');
            field = fields.substr(0, space);
            fields = space == std::string_view::npos ? std::string_view() : fields.substr(space + 1);
        }
        if (!field.empty() && field.front() == '/')
            return std::filesystem::path(unescapeMountField(field));
    }
    return std::nullopt;
}

std::optional<uint64_t> cgroupMemoryLimit(const std::filesystem::path& mount, std::string_view cgroupPath)
{
    std::optional<uint64_t> smallest;
    // Walk from the process's cgroup up to the mount root: a parent's limit binds too.
    std::filesystem::path relative = std::filesystem::path(std::string(cgroupPath)).relative_path().lexically_normal();
    // An empty path stands for the mount itself and ends the walk after its memory.max has been
    // read.
    if (relative == ".")
        relative.clear();
    for (;;) {
        // A ".." in the path (a cgroup outside our namespace) must not escape the mount.
        if (!relative.empty() && *relative.begin() == "..")
            relative.clear();
        const std::filesystem::path file = (relative.empty() ? mount : mount / relative) / "memory.max";
        // A level without a readable numeric limit is skipped and the walk goes on. For "/a/b" the
        // files are read in a/b, then a, then the mount; limits of 200 and 100 bytes on the way
        // give 100.
        if (const auto contents = readSmallFile(file, 4096))
            if (const auto limit = parseMemoryMax(*contents))
                if (!smallest || *limit < *smallest)
                    smallest = limit;
        if (relative.empty())
            break;
        relative = relative.parent_path();
    }
    return smallest;
}

std::optional<uint64_t> processCgroupMemoryLimit()
{
    const auto cgroups = readSmallFile("/proc/self/cgroup");
    if (!cgroups)
        return std::nullopt;
    const auto path = cgroupV2Path(*cgroups);
    if (!path)
        return std::nullopt;
    // The customary mount point serves when mountinfo is unreadable or lists no cgroup2 mount.
    std::filesystem::path mount = "/sys/fs/cgroup";
    if (const auto mountinfo = readSmallFile("/proc/self/mountinfo"))
        if (const auto found = cgroup2MountPoint(*mountinfo))
            mount = *found;
    return cgroupMemoryLimit(mount, *path);
}

uint64_t systemPhysicalMemoryBytes() noexcept
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 for a value it cannot give; 0 then stands for an unknown size.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    uint64_t product = 0;
    // Saturating keeps an overflowing product from wrapping to a small size. Normally 4194304
    // pages of 4096 bytes give 17179869184, which is 16 GiB.
    if (__builtin_mul_overflow(uint64_t(pages), uint64_t(pageSize), &product))
        return UINT64_MAX;
    return product;
}

uint64_t physicalMemoryBytes()
{
    uint64_t m = systemPhysicalMemoryBytes();
    // The limit can only lower the result; one above the physical memory has no effect.
    if (const auto limit = processCgroupMemoryLimit())
        if (*limit < m)
            m = *limit;
    return m;
}

int64_t maximumDocumentByteCount()
{
    // Computed on the first call, with thread-safe initialisation, and then kept: a cgroup limit
    // changed later does not alter the maximum while the process runs.
    static const int64_t value = maximumDocumentByteCountFor(physicalMemoryBytes());
    return value;
}

} // namespace QuorvaneResourceLimits
