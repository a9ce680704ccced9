#pragma once

#include "core/InputLimits.h"

#include <cstdint>

// The limits of the search units.
namespace SearchLimits {

// Search text, integer and float text and the wildcard pattern text, in Unicode scalars.
using InputLimits::maxTextInputCharacters;
// The bytes a text or hex search text may turn into.
using InputLimits::maxGeneratedInputBytes;
// The unsigned reading of an integer takes at most this many scalars.
inline constexpr int64_t maxUnsignedIntegerScalars = 128;
// A find runs in the background from this document size on.
inline constexpr int64_t backgroundSearchThresholdBytes = InputLimits::backgroundThresholdBytes;

} // namespace SearchLimits
