#pragma once

#include <filesystem>

// The form in which two paths are compared for "the same file": absolute,
// symbolic links resolved (weakly_canonical), lexically normal when that fails,
// no trailing separator. Linux names are bytes: no Unicode normalisation.
std::filesystem::path canonicalFilePath(const std::filesystem::path& path);
