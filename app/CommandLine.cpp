/*
 * Splits the launch arguments at the first "--" and turns file arguments into absolute paths.
 * splitAtSeparator comes first; fileArguments later joins what Qt left of the first part with
 * everything from the second.
 */
#include "app/CommandLine.h"

#include <cstring>

namespace CommandLine {

Split splitAtSeparator(int argc, char** argv)
{
    Split split;
    int i = 0;
    for (; i < argc; ++i) {
        // Index 0 is exempt, so the program name reaches forQt whatever it is.
        if (i > 0 && std::strcmp(argv[i], "--") == 0)
            break;
        split.forQt.push_back(argv[i]);
    }
    for (++i; i < argc; ++i)
        split.afterSeparator.emplace_back(argv[i]);
    return split;
}

namespace {

std::filesystem::path absoluteAgainst(const std::string& argument, const std::filesystem::path& folder)
{
    std::filesystem::path path(argument);
    return path.is_absolute() ? path : folder / path;
}

} // namespace

Files fileArguments(const std::vector<std::string>& leftByQt, const std::vector<std::string>& afterSeparator,
                    const std::filesystem::path& currentFolder)
{
    Files files;
    for (const std::string& argument : leftByQt) {
        if (argument.empty())
            continue;
        // Only this list is tested for a dash, so "-- -x" names a file called "-x". One option
        // drops the paths gathered before it.
        if (argument.front() == '-') {
            files.unknownOption = argument;
            files.paths.clear();
            return files;
        }
        files.paths.push_back(absoluteAgainst(argument, currentFolder));
    }
    for (const std::string& argument : afterSeparator) {
        if (!argument.empty())
            files.paths.push_back(absoluteAgainst(argument, currentFolder));
    }
    return files;
}

std::string usageLine(const std::string& program)
{
    return "Usage: " + program + " [FILE]... [-- FILE...]";
}

} // namespace CommandLine
