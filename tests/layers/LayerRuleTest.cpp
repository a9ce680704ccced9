// The layer rule, read from the sources: each folder includes only its own
// headers and those of the layers before it.
//   base <- core <- document <- {editor_view, interaction} <- {search, tools} <- window <- app
// search and tools use only base and core, so that they stay pure units; the
// view may ring the bell through the interaction interface. A test folder
// follows the rule of the folder it tests; fuzz targets use the pure layers
// alone (base, core, search, tools).
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::set<std::string>> allowedIncludes = {
    {"base", {"base"}},
    {"core", {"base", "core"}},
    {"document", {"base", "core", "document"}},
    {"interaction", {"base", "core", "document", "interaction"}},
    {"editor_view", {"base", "core", "document", "interaction", "editor_view"}},
    {"search", {"base", "core", "search"}},
    {"tools", {"base", "core", "tools"}},
    {"window", {"base", "core", "document", "interaction", "editor_view", "search", "tools", "window"}},
    {"app", {"base", "core", "document", "interaction", "editor_view", "search", "tools", "window", "app"}},
};

// The layer whose rule a source follows: its top folder, the folder a test
// tests, the pure layers for a fuzz target; none for the rest (bench, support).
std::optional<std::string> ruleOf(const fs::path& relative)
{
    auto part = relative.begin();
    if (part == relative.end())
        return std::nullopt;
    std::string top = part->string();
    if (top == "tests" && ++part != relative.end())
        top = part->string();
    if (top == "fuzz")
        return "fuzz";
    if (allowedIncludes.count(top))
        return top;
    return std::nullopt;
}

bool allows(const std::string& rule, const std::string& included)
{
    if (rule == "fuzz")
        return included == "base" || included == "core" || included == "search" || included == "tools";
    return allowedIncludes.at(rule).count(included) != 0;
}

struct Violation {
    std::string file;
    int line = 0;
    std::string text;
};

// The quoted includes of project folders that break the rule, in file and line order.
std::vector<Violation> violations(const fs::path& root)
{
    static const std::regex include(R"(^\s*#\s*include\s*"([A-Za-z_]+)/)");
    std::vector<Violation> found;
    for (const char* folder : {"base", "core", "document", "interaction", "editor_view", "search", "tools", "window",
                               "app", "tests", "fuzz"}) {
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path path = entry.path();
            if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp"))
                continue;
            const fs::path relative = fs::relative(path, root);
            const auto rule = ruleOf(relative);
            if (!rule)
                continue;
            std::ifstream in(path);
            std::string text;
            for (int line = 1; std::getline(in, text); ++line) {
                std::smatch match;
                if (std::regex_search(text, match, include) && allowedIncludes.count(match[1].str())
                    && !allows(*rule, match[1].str()))
                    found.push_back({relative.string(), line, text});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Violation& a, const Violation& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return found;
}

} // namespace

TEST(LayerRule, EveryIncludeFollowsTheLayers)
{
    const fs::path root(QUORVANE_SOURCE_DIR);
    ASSERT_TRUE(fs::is_directory(root / "base")) << root;
    for (const Violation& v : violations(root))
        ADD_FAILURE() << v.file << ":" << v.line << ": against the layer rule: " << v.text;
}

TEST(LayerRule, NamesTheFileAndLineOfAnIncludeAgainstTheRule)
{
    const TempDir tree;
    for (const char* folder : {"core", "search", "tests/tools", "bench"})
        fs::create_directories(tree.file(folder));
    tree.write("core/Bytes.cpp", "#include \"core/Bytes.h\"\n#include \"base/MainThread.h\"\n"
                                 "  #  include \"document/Document.h\"\n");
    tree.write("search/Find.h", "#pragma once\n#include <QString>\n#include \"window/Panel.h\"\n"
                                "#include \"tools/Report.h\"\n#include \"core/ByteSearch.h\"\n");
    tree.write("tests/tools/ReportTest.cpp", "#include \"support/TempDir.h\"\n#include \"app/AppDelegate.h\"\n");
    tree.write("bench/anything.cpp", "#include \"app/AppDelegate.h\"\n");

    const auto found = violations(tree.path());
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].file, "core/Bytes.cpp");
    EXPECT_EQ(found[0].line, 3);
    EXPECT_EQ(found[1].file, "search/Find.h");
    EXPECT_EQ(found[1].line, 3);
    EXPECT_EQ(found[2].file, "search/Find.h");
    EXPECT_EQ(found[2].line, 4);
    EXPECT_EQ(found[3].file, "tests/tools/ReportTest.cpp");
    EXPECT_EQ(found[3].line, 2);
}
