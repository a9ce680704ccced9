/*
 * Keeps shared reservations in a mutex-guarded map from add until they are taken out one at a
 * time, together, or by the destructor.
 */
#include "core/ReadReservationHolder.h"

#include <utility>
#include <vector>

namespace SecureFileAccess {

ReadReservationHolder::~ReadReservationHolder()
{
    releaseAll();
}

void ReadReservationHolder::add(std::shared_ptr<ReadReservation> reservation)
{
    if (!reservation)
        return;
    const ReadReservation* key = reservation.get();
    std::lock_guard guard(lock_);
    // Adding the same reservation again leaves one entry, so count does not grow and one removal
    // is enough.
    reservations_[key] = std::move(reservation);
}

void ReadReservationHolder::removeAndRelease(const ReadReservation* reservation)
{
    std::shared_ptr<ReadReservation> taken;
    {
        std::lock_guard guard(lock_);
        const auto it = reservations_.find(reservation);
        if (it == reservations_.end())
            return;
        taken = std::move(it->second);
        reservations_.erase(it);
    }
    taken->release();
}

void ReadReservationHolder::releaseAll()
{
    std::unordered_map<const ReadReservation*, std::shared_ptr<ReadReservation>> taken;
    {
        std::lock_guard guard(lock_);
        // The swap empties the member map, so an add that follows is left for a later release.
        taken.swap(reservations_);
    }
    for (auto& entry : taken)
        entry.second->release();
}

std::size_t ReadReservationHolder::count() const
{
    std::lock_guard guard(lock_);
    return reservations_.size();
}

} // namespace SecureFileAccess
