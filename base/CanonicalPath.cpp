/*
 * Gives a path one comparable spelling, without throwing when the file system lookup fails.
 */
#include "base/CanonicalPath.h"

#include <string>
#include <system_error>

std::filesystem::path canonicalFilePath(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        resolved = path.lexically_normal();
    std::string text = resolved.native();
    // The size test keeps "/" whole, while "/a/" becomes "/a".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return std::filesystem::path(std::move(text));
}
