#pragma once

#include <optional>
#include <string>
#include <string_view>

// The parts of a file name, worked on its bytes (Linux names are bytes). Pure.
namespace FileNames {

struct NameParts {
    std::string stem;
    // Without its dot; none when the name has no extension.
    std::optional<std::string> extension;
};

// The extension is what follows the last ".", but only when that dot is neither
// the name's first nor its last character, so ".bashrc" and "name." have none.
NameParts splitExtension(std::string_view fileName);

} // namespace FileNames
