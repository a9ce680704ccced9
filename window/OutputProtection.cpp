/*
 * Builds one list of paths that an output must not overwrite, from the caller's extras, the open
 * documents and the window's own file.
 */
#include "window/OutputProtection.h"

#include <algorithm>

namespace OutputProtection {

std::vector<std::filesystem::path> protectedOutputPaths(const std::vector<std::filesystem::path>& including,
                                                        const std::vector<std::filesystem::path>& openDocuments,
                                                        const std::filesystem::path& ownFile)
{
    std::vector<std::filesystem::path> paths = including;
    for (const auto& path : openDocuments) {
        if (!path.empty())
            paths.push_back(path);
    }
    // Paths are compared as spelled, without touching the disk: /a/b and /a/./b count as
    // different.
    if (!ownFile.empty() && std::find(paths.begin(), paths.end(), ownFile) == paths.end())
        paths.push_back(ownFile);
    return paths;
}

} // namespace OutputProtection
