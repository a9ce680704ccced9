#pragma once

#include <QString>

#include <filesystem>

// File names and paths for display. Linux names are bytes; they are decoded the
// way Qt decodes file names, so a name that is not valid in the locale still shows.
namespace PathText {

// The last path component.
QString displayName(const std::filesystem::path& path);
// The whole path as given.
QString displayPath(const std::filesystem::path& path);

} // namespace PathText
