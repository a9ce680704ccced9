/*
 * Makes a claim's handler run at most once, whether release() is called by hand, from several
 * threads or by the destructor.
 */
#include "core/FileReservation.h"

#include <utility>

namespace SecureFileAccess {

FileReservation::FileReservation(std::function<void()> releaseHandler) : releaseHandler_(std::move(releaseHandler)) {}

FileReservation::~FileReservation()
{
    release();
}

void FileReservation::release() noexcept
{
    std::function<void()> handler;
    {
        std::lock_guard guard(lock_);
        // The swap empties the member under the lock, so racing callers cannot both get the
        // handler.
        handler.swap(releaseHandler_);
    }
    // Run outside our own lock: the handler takes the registry's.
    if (handler)
        handler();
}

bool FileReservation::isActive() const
{
    std::lock_guard guard(lock_);
    return static_cast<bool>(releaseHandler_);
}

} // namespace SecureFileAccess
