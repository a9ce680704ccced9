#pragma once

#include <cstdint>

// The limits of the search units. The window passes the same values (it checks
// them against its own at compile time).
namespace SearchLimits {

// Search text, integer and float text and the wildcard pattern text, in Unicode scalars.
inline constexpr int64_t maxTextInputCharacters = 4'194'304;
// The bytes a text or hex search text may turn into.
inline constexpr int64_t maxGeneratedInputBytes = 268'435'456;
// The unsigned reading of an integer takes at most this many scalars.
inline constexpr int64_t maxUnsignedIntegerScalars = 128;
// A find runs in the background from this document size on.
inline constexpr int64_t backgroundSearchThresholdBytes = 1'048'576;

} // namespace SearchLimits
