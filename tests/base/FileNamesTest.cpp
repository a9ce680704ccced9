/*
 * Checks from a table how a file name splits at its last dot, which counts only with text on both
 * sides: "a..b" gives "a." and "b", while ".bashrc" and "name." have no extension.
 */
#include "base/FileNames.h"

#include <gtest/gtest.h>

TEST(FileNames, SplitExtensionAtTheLastInnerDot)
{
    struct Case { const char* name; const char* stem; std::optional<std::string> extension; };
    // The last row is not valid UTF-8, so names are handled as plain bytes.
    const Case cases[] = {
        {"fw.bin", "fw", "bin"},
        {"archive.tar.gz", "archive.tar", "gz"},
        {"README", "README", std::nullopt},
        {".bashrc", ".bashrc", std::nullopt},
        {".config.json", ".config", "json"},
        {"name.", "name.", std::nullopt},
        {"..", "..", std::nullopt},
        {"a..b", "a.", "b"},
        {"", "", std::nullopt},
        {"\xff\xfe.\x80", "\xff\xfe", "\x80"},
    };
    for (const Case& c : cases) {
        const FileNames::NameParts parts = FileNames::splitExtension(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
    }
}
