#pragma once

#include "core/FileReservation.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace SecureFileAccess {

// The read reservations a document keeps while it opens, keyed by the
// reservation object itself. Reservations are always released after the
// holder's lock is given up, so no lock is held while another is taken.
class ReadReservationHolder {
public:
    ReadReservationHolder() = default;
    ~ReadReservationHolder();
    ReadReservationHolder(const ReadReservationHolder&) = delete;
    ReadReservationHolder& operator=(const ReadReservationHolder&) = delete;

    void add(std::shared_ptr<ReadReservation> reservation);
    // Removes this one reservation and releases it outside the lock; unknown ones are ignored.
    void removeAndRelease(const ReadReservation* reservation);
    // Releases and forgets every reservation held; the holder may be filled again.
    void releaseAll();
    std::size_t count() const;

private:
    mutable std::mutex lock_;
    std::unordered_map<const ReadReservation*, std::shared_ptr<ReadReservation>> reservations_;
};

} // namespace SecureFileAccess
