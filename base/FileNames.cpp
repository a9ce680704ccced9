/*
 * Cuts at the last dot, so "a.tar.gz" gives "a.tar" and "gz", while "name." comes back whole as
 * the stem.
 */
#include "base/FileNames.h"

namespace FileNames {

NameParts splitExtension(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == fileName.size())
        return {std::string(fileName), std::nullopt};
    return {std::string(fileName.substr(0, dot)), std::string(fileName.substr(dot + 1))};
}

} // namespace FileNames
