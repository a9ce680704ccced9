#pragma once

#include "base/QuorvaneError.h"
#include "core/SecureFileAccess.h"

#include <filesystem>

// Whether a path could be reserved for output now, i.e. no read or output holds it.
inline bool outputIsFree(const std::filesystem::path& path)
{
    try {
        SecureFileAccess::reserveOutputURL(path)->release();
        return true;
    } catch (const QuorvaneError&) {
        return false;
    }
}
