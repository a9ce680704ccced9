#pragma once

#include "base/WorkerThread.h"
#include "core/StableFileRead.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

// A stable read begun before it is needed: the whole file is read on a thread
// of its own while the caller gets on with other work, and the open that
// wants the same file takes the finished snapshot instead of reading again.
// Underneath it is exactly readSnapshot(): the same reservation, validation,
// torn-read rule and limit. take() hands the snapshot over only for the same
// path and limit, and only while the file still shows the version that was
// read; otherwise, and after any failure of the read, it answers nothing and
// the caller reads as usual (and so reports its own error, as it always did).
// Single use; take() may run on any thread, one caller at a time.
class StableReadAhead {
public:
    StableReadAhead(std::filesystem::path path, std::optional<int64_t> maximumByteCount);
    // Waits for a read still running: a read once begun is finished, never cut.
    ~StableReadAhead();
    StableReadAhead(const StableReadAhead&) = delete;
    StableReadAhead& operator=(const StableReadAhead&) = delete;

    // Waits until the read has ended (take() waits too).
    void wait();

    // Waits for the read, then hands over its snapshot, or nothing (see above).
    // Whatever the answer, the read's memory is no longer held here afterwards.
    std::optional<SecureFileAccess::ReadSnapshot> take(const std::filesystem::path& path,
                                                       std::optional<int64_t> maximumByteCount);

private:
    const std::filesystem::path path_;
    const std::optional<int64_t> maximumByteCount_;
    std::optional<SecureFileAccess::ReadSnapshot> snapshot_;
    std::mutex mutex_;
    WorkerThread thread_;
};
