#pragma once

#include <filesystem>
#include <vector>

// Which files an output of a window must never overwrite. Pure.
namespace OutputProtection {

// The given paths in their order, then the open documents' files in registry
// order, then the window's own file when it is not listed yet (plain path
// equality). Empty paths (untitled documents) add nothing. Duplicates stay:
// the list is only tested for membership.
std::vector<std::filesystem::path> protectedOutputPaths(const std::vector<std::filesystem::path>& including,
                                                        const std::vector<std::filesystem::path>& openDocuments,
                                                        const std::filesystem::path& ownFile);

} // namespace OutputProtection
