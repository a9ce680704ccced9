#include "core/StableReadAhead.h"

#include "base/QuorvaneError.h"
#include "core/FileStatus.h"

#include <new>
#include <system_error>
#include <utility>

StableReadAhead::StableReadAhead(std::filesystem::path path, std::optional<int64_t> maximumByteCount)
    : path_(std::move(path)), maximumByteCount_(maximumByteCount)
{
    try {
        thread_ = WorkerThread([this] {
            try {
                snapshot_.emplace(SecureFileAccess::readSnapshot(path_, maximumByteCount_));
            } catch (const QuorvaneError&) {
                // The open reads again and reports the error itself.
            } catch (const std::bad_alloc&) {
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: nothing is read ahead, the open reads as usual.
    }
}

StableReadAhead::~StableReadAhead()
{
    if (thread_.joinable())
        thread_.join();
}

void StableReadAhead::wait()
{
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        thread_.join();
}

std::optional<SecureFileAccess::ReadSnapshot> StableReadAhead::take(const std::filesystem::path& path,
                                                                     std::optional<int64_t> maximumByteCount)
{
    wait();
    std::lock_guard lock(mutex_);
    std::optional<SecureFileAccess::ReadSnapshot> snapshot = std::exchange(snapshot_, std::nullopt);
    if (!snapshot || path != path_ || maximumByteCount != maximumByteCount_)
        return std::nullopt;
    // The bytes stand for the file only while it is still the version they were read as.
    try {
        if (SecureFileAccess::fileStatus(path, true) != snapshot->status)
            return std::nullopt;
    } catch (const QuorvaneError&) {
        return std::nullopt;
    }
    return snapshot;
}
