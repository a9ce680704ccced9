/*
 * Turns a path into lookup keys, checks them against four shared tables under one mutex, and hands
 * out a claim object whose handler takes its entries out again. Keys are computed before the mutex
 * is taken, so no file system call happens while it is held. Each reserve function checks and
 * inserts within one locked section, so two callers cannot both pass the same check.
 */
#include "core/FileReservationRegistry.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/FileAccessErrors.h"
#include "core/FileStatus.h"

#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace SecureFileAccess {

namespace {

// A file is claimed under its canonical path and, while it exists, its identity,
// so that a second name for it (a hard link) meets the same claim.
struct ReservationKeys {
    std::string canonicalPath;
    // Empty when the status cannot be read, as for an output file that does not exist yet; the
    // claim then rests on the path alone.
    std::optional<FileIdentity> identity;
};

ReservationKeys reservationKeys(const fs::path& path)
{
    ReservationKeys keys;
    keys.identity = identityIfReadable(path);
    keys.canonicalPath = canonicalPath(path).native();
    return keys;
}

QuorvaneError beingWrittenError(const QString& name)
{
    return QuorvaneError::app(ErrorCode::beingWritten,
                              name + QStringLiteral(" is currently being written by another save or export. Wait "
                                                    "for that operation to finish before opening or reading it."));
}

} // namespace

namespace detail {

// One per process, never destroyed: documents may still release reservations
// while static objects are torn down at exit.
struct FileReservationRegistry {
    // Guards the four tables below; the helpers do not take it themselves.
    std::mutex lock;
    std::unordered_set<std::string> outputPaths;
    std::unordered_set<FileIdentity> outputIdentities;
    std::unordered_map<std::string, int64_t> readPathCounts;
    std::unordered_map<FileIdentity, int64_t> readIdentityCounts;

    static FileReservationRegistry& shared()
    {
        static auto* registry = new FileReservationRegistry;
        return *registry;
    }

    // Drops the entry when the last reader leaves, so the maps hold no zero counts: 3 becomes 2, 1
    // is erased. An unknown key is ignored.
    template <typename Map, typename Key>
    static void decrement(Map& counts, const Key& key)
    {
        const auto it = counts.find(key);
        if (it == counts.end())
            return;
        if (it->second >= 2)
            --it->second;
        else
            counts.erase(it);
    }

    template <typename Map, typename Key>
    static int64_t countOf(const Map& counts, const Key& key)
    {
        const auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    }

    // The caller must hold the lock. Either key is enough: while /a/x is being written, its hard
    // link /b/y has a different path but the same identity, so it is refused too.
    bool isReservedForOutput(const ReservationKeys& keys) const
    {
        return outputPaths.count(keys.canonicalPath) != 0
               || (keys.identity && outputIdentities.count(*keys.identity) != 0);
    }

    std::shared_ptr<ReadReservation> reserveRead(const ReservationKeys& keys, const QString& name)
    {
        {
            std::lock_guard guard(lock);
            if (isReservedForOutput(keys))
                throw beingWrittenError(name);
            // The two counts can differ: two hard links read once each have a path count of 1
            // apiece and a shared identity count of 2.
            const int64_t pathCount = countOf(readPathCounts, keys.canonicalPath);
            const int64_t identityCount = keys.identity ? countOf(readIdentityCounts, *keys.identity) : 0;
            // Tested before either increment, so a refusal leaves both maps untouched.
            if (pathCount == INT64_MAX || identityCount == INT64_MAX)
                throw QuorvaneError::app(
                    ErrorCode::tooManyReads,
                    QStringLiteral("Too many concurrent read operations are active for ") + name
                        + QStringLiteral(". Wait for existing operations to finish and try again."));
            readPathCounts[keys.canonicalPath] = pathCount + 1;
            if (keys.identity) {
                // The second insertion may fail to allocate; the path count must then be undone,
                // or the file would stay blocked for writers.
                try {
                    readIdentityCounts[*keys.identity] = identityCount + 1;
                } catch (...) {
                    decrement(readPathCounts, keys.canonicalPath);
                    throw;
                }
            }
        }
        // Holds its own copy of the keys, so release finds the same entries even if the file has
        // since been renamed, replaced or deleted.
        auto handler = [keys] {
            auto& registry = shared();
            std::lock_guard guard(registry.lock);
            decrement(registry.readPathCounts, keys.canonicalPath);
            if (keys.identity)
                decrement(registry.readIdentityCounts, *keys.identity);
        };
        // The lock must be free by now: if construction fails, the handler runs and takes the same
        // non-recursive mutex.
        return makeReservation<ReadReservation>(std::move(handler));
    }

    std::shared_ptr<OutputReservation> reserveOutput(const ReservationKeys& keys, const QString& name)
    {
        {
            std::lock_guard guard(lock);
            // A read claim held by the caller itself counts as well; nothing here exempts it.
            const bool busy = isReservedForOutput(keys) || countOf(readPathCounts, keys.canonicalPath) >= 1
                              || (keys.identity && countOf(readIdentityCounts, *keys.identity) > 0);
            if (busy)
                throw QuorvaneError::app(ErrorCode::outputBusy,
                                         QStringLiteral("Another operation is already reading or writing ") + name
                                             + QStringLiteral(". Choose a different destination or wait for that "
                                                              "operation to finish."));
            // The check has shown that neither key is present, so erasing them later cannot remove
            // another writer's claim.
            outputPaths.insert(keys.canonicalPath);
            if (keys.identity) {
                try {
                    outputIdentities.insert(*keys.identity);
                } catch (...) {
                    outputPaths.erase(keys.canonicalPath);
                    throw;
                }
            }
        }
        auto handler = [keys] {
            auto& registry = shared();
            std::lock_guard guard(registry.lock);
            registry.outputPaths.erase(keys.canonicalPath);
            if (keys.identity)
                registry.outputIdentities.erase(*keys.identity);
        };
        return makeReservation<OutputReservation>(std::move(handler));
    }

    // The claim is already counted here, so a failing allocation must give it back.
    template <typename Reservation, typename Handler>
    static std::shared_ptr<Reservation> makeReservation(Handler handler)
    {
        try {
            return std::shared_ptr<Reservation>(new Reservation(handler));
        } catch (...) {
            handler();
            throw;
        }
    }
};

} // namespace detail

// The caller must keep the returned pointer: dropping its last copy destroys the reservation and
// so ends the claim.
std::shared_ptr<ReadReservation> reserveReadURL(const fs::path& path)
{
    if (path.empty())
        throw notLocalSelectedItemError();
    return detail::FileReservationRegistry::shared().reserveRead(reservationKeys(path), displayName(path));
}

std::shared_ptr<OutputReservation> reserveOutputURL(const fs::path& path)
{
    if (path.empty())
        throw notLocalOutputDestinationError();
    return detail::FileReservationRegistry::shared().reserveOutput(reservationKeys(path), displayName(path));
}

// The answer holds only for the moment of the check; a writer may claim the file right afterwards.
// Use reserveReadURL to keep writers out during a read.
void validateURLIsNotReservedForReading(const fs::path& path)
{
    if (path.empty())
        throw notLocalSelectedItemError();
    const ReservationKeys keys = reservationKeys(path);
    auto& registry = detail::FileReservationRegistry::shared();
    bool reserved;
    {
        std::lock_guard guard(registry.lock);
        reserved = registry.isReservedForOutput(keys);
    }
    if (reserved)
        throw beingWrittenError(displayName(path));
}

} // namespace SecureFileAccess
