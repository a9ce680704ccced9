#pragma once

#include <functional>
#include <mutex>

namespace SecureFileAccess {

namespace detail {
struct FileReservationRegistry;
}

// A claim on a file in the process-wide reservation registry. Active from
// creation until the first release(); afterwards inert. Release is idempotent
// and runs again on destruction, so a claim never outlives its object. Nothing
// ties a reservation to a thread: it may be released on any thread.
class FileReservation {
public:
    virtual ~FileReservation();
    FileReservation(const FileReservation&) = delete;
    FileReservation& operator=(const FileReservation&) = delete;

    // Gives the claim back; a second call does nothing.
    void release() noexcept;
    bool isActive() const;

protected:
    explicit FileReservation(std::function<void()> releaseHandler);

private:
    mutable std::mutex lock_;
    std::function<void()> releaseHandler_;
};

// Counted, overlapping claim of a file that is being read whole.
class ReadReservation final : public FileReservation {
    friend struct detail::FileReservationRegistry;
    using FileReservation::FileReservation;
};

// Exclusive claim of a file that is being written (save or export).
class OutputReservation final : public FileReservation {
    friend struct detail::FileReservationRegistry;
    using FileReservation::FileReservation;
};

} // namespace SecureFileAccess
