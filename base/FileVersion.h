#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>

// What a document remembers of its file at load and after each save, so that a
// later save can tell whether someone else changed the file meanwhile.
struct RecordedFileStatus {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modificationSeconds = 0;
    int64_t modificationNanoseconds = 0;
    int64_t changeSeconds = 0;
    int64_t changeNanoseconds = 0;

    friend bool operator==(const RecordedFileStatus&, const RecordedFileStatus&) = default;

    // Seconds since the epoch, the document's file modification date.
    double modificationDate() const noexcept
    {
        return double(modificationSeconds) + double(modificationNanoseconds) / 1e9;
    }

    // Still the same version of the file: device, inode, size and modification time.
    // The change time is not compared: a chmod or a new hard link alters it without
    // touching the bytes.
    bool isSameVersionAs(const RecordedFileStatus& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size
            && modificationSeconds == other.modificationSeconds
            && modificationNanoseconds == other.modificationNanoseconds;
    }

    static RecordedFileStatus fromStat(const struct stat& st) noexcept
    {
        RecordedFileStatus status;
        status.device = static_cast<uint64_t>(st.st_dev);
        status.inode = static_cast<uint64_t>(st.st_ino);
        status.size = static_cast<int64_t>(st.st_size);
        status.modificationSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
        status.modificationNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
        status.changeSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
        status.changeNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
        return status;
    }
};

// What a save last saw at its destination before writing: this version of a
// regular file, or nothing there. The write must still find exactly that.
struct LastSeenDestination {
    std::optional<RecordedFileStatus> file;
};
