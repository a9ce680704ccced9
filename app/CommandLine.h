#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The command line of a launch: Qt sees only what comes before the first "--";
// what Qt leaves (after argv[0]) and everything after "--" names files.
namespace CommandLine {

// The arguments before the first "--" (argv[0] included), for QApplication,
// and the raw bytes of those after it. The pointers point into argv.
struct Split {
    std::vector<char*> forQt;
    std::vector<std::string> afterSeparator;
};
Split splitAtSeparator(int argc, char** argv);

struct Files {
    std::vector<std::filesystem::path> paths;
    // The first argument before "--" that looks like an option, when there is one.
    std::optional<std::string> unknownOption;
};
// Qt's leftovers (argv[0] excluded) and the arguments after "--", as paths
// made absolute against the folder given; no lexical normalisation, since
// "x/../y" with a link at x names another file than "y".
Files fileArguments(const std::vector<std::string>& leftByQt, const std::vector<std::string>& afterSeparator,
                    const std::filesystem::path& currentFolder);

// The line printed for an unknown option.
std::string usageLine(const std::string& program);

} // namespace CommandLine
