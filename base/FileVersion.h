#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// Which file a path names: the device and the inode.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

template <>
struct std::hash<FileIdentity> {
    std::size_t operator()(const FileIdentity& identity) const noexcept
    {
        const uint64_t h = identity.device * 0x9E3779B97F4A7C15ull ^ identity.inode;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// One version of a file as stat shows it: which file, its size and its times,
// with the type and permission bits (st_mode) the checks of reads and outputs
// need. A document remembers it at load and after each save; a stable read
// compares it before and after; an output compares it at the start and the end.
struct FileVersion {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t mode = 0;
    int64_t size = 0;
    int64_t modificationSeconds = 0;
    int64_t modificationNanoseconds = 0;
    int64_t changeSeconds = 0;
    int64_t changeNanoseconds = 0;

    // Equal in every field, the change time included: nothing at all happened to the file.
    friend bool operator==(const FileVersion&, const FileVersion&) = default;

    static FileVersion fromStat(const struct stat& st) noexcept
    {
        FileVersion version;
        version.device = static_cast<uint64_t>(st.st_dev);
        version.inode = static_cast<uint64_t>(st.st_ino);
        version.mode = static_cast<uint32_t>(st.st_mode);
        version.size = static_cast<int64_t>(st.st_size);
        version.modificationSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
        version.modificationNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
        version.changeSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
        version.changeNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
        return version;
    }

    FileIdentity identity() const noexcept { return {device, inode}; }
    bool isRegularFile() const noexcept { return S_ISREG(mode); }
    bool isDirectory() const noexcept { return S_ISDIR(mode); }
    bool isSymbolicLink() const noexcept { return S_ISLNK(mode); }
    // The permission bits (st_mode & 0777), which a replacing output keeps.
    uint16_t permissionMode() const noexcept { return static_cast<uint16_t>(mode & 0777); }

    // Seconds since the epoch, the document's file modification date.
    double modificationDate() const noexcept
    {
        return double(modificationSeconds) + double(modificationNanoseconds) / 1e9;
    }

    // Still the same bytes as far as a save can tell: device, inode, size and
    // modification time. The change time is not compared: a chmod or a new hard
    // link alters it without touching the bytes.
    bool isSameVersionAs(const FileVersion& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size
            && modificationSeconds == other.modificationSeconds
            && modificationNanoseconds == other.modificationNanoseconds;
    }
};

// What a save last saw at its destination before writing: this version of a
// regular file, or nothing there. The write must still find exactly that.
struct LastSeenDestination {
    std::optional<FileVersion> file;
};

// Whether a save may rewrite an existing destination directly when its folder
// takes no temporary file beside it. Only once the user agreed: a full disk or
// a crash midway then leaves the file damaged.
enum class InPlaceRewrite { refused, allowed };
