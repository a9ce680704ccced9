/*
 * Checks how JSON text and files become a JSONPatchPreset, and which error code each kind of bad
 * input gives. Most tests go through the parse helper, which supplies a default name and the size
 * limit, while the file test calls readJSONPatchPreset and so also covers the name taken from the
 * path. Several inputs contain two faults at once, which pins down the order of the checks.
 */
#include "tools/JSONPatchPreset.h"

#include "support/ExpectError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// 8 MiB, far above the size of the inputs below, so that only the test passing its own small limit
// meets the size error.
constexpr int64_t limit = 8'388'608;

JSONPatchPreset parse(const std::string& json, const QString& defaultName = QStringLiteral("Default"))
{
    return parseJSONPatchPreset(QByteArray::fromStdString(json), defaultName, limit);
}

std::string repeated(const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

TEST(JSONPatchPreset, ReadsNamesRulesAndDefaults)
{
    // The unknown key "other" must be ignored. Hex text may contain spaces or start with 0x.
    const JSONPatchPreset preset = parse(R"({"name": "Fix", "other": 1, "rules": [
        {"find": "DE AD", "replace": "0xBEEF", "name": "first"},
        {"find": "01", "replace": " \n\t "},
        {"find": "02", "replace": "03", "name": 7}]})");
    EXPECT_EQ(preset.name.toStdString(), "Fix");
    ASSERT_EQ(preset.rules.size(), 3u);
    EXPECT_EQ(preset.rules[0].name.toStdString(), "first");
    EXPECT_EQ(preset.rules[0].find, (std::vector<uint8_t>{0xDE, 0xAD}));
    EXPECT_EQ(preset.rules[0].replace, (std::vector<uint8_t>{0xBE, 0xEF}));
    // A blank replacement deletes; names that are not strings become "Rule N".
    EXPECT_TRUE(preset.rules[1].replace.empty());
    // The number is the rule's position in the array counted from 1, not a count of unnamed rules:
    // the first unnamed rule here is already "Rule 2".
    EXPECT_EQ(preset.rules[1].name.toStdString(), "Rule 2");
    EXPECT_EQ(preset.rules[2].name.toStdString(), "Rule 3");
    EXPECT_EQ(parse(R"({"name": 5, "rules": []})").name.toStdString(), "Default");
    EXPECT_TRUE(parse(R"({"rules": []})").rules.empty());
    // The untrimmed replacement text is what is parsed (U+00A0 separates bytes).
    EXPECT_EQ(parse("{\"rules\": [{\"find\": \"01\", \"replace\": \"\xC2\xA0" "0A\xC2\xA0" "0B\xC2\xA0\"}]}").rules[0].replace,
        (std::vector<uint8_t>{0x0A, 0x0B}));
}

TEST(JSONPatchPreset, RefusesEachFaultWithItsCode)
{
    struct Case {
        std::string json;
        int64_t code;
        std::string text;
    };
    const std::string rule = R"({"find": "01", "replace": "02"})";
    // The codes separate a wrong top level (2100), a missing or malformed rules array (2101), a
    // bad rule (2102), too many rules (2105) and overlong names (2106 and 2107). Rule indexes in
    // the messages count from 0, unlike the default rule names. The row with 600 rules and a 5
    // exceeds the count limit too, yet must report 2101.
    const Case cases[] = {
        {"[]", 2100, "Preset must be a JSON object."},
        {R"({"rules": 1})", 2101, "Preset is missing rules array."},
        {R"({"name": "x"})", 2101, "Preset is missing rules array."},
        // Every element is checked before the count.
        {"{\"rules\": [" + repeated(rule + ",", 600) + "5]}", 2101, "Preset is missing rules array."},
        {"{\"rules\": [" + repeated(rule + ",", 512) + rule + "]}", 2105,
            "Preset contains too many rules to apply safely."},
        {R"({"rules": [{"find": "01", "replace": "02"}, {"find": "01"}]})", 2102, "Invalid rule at index 1."},
        {R"({"rules": [{"find": "01", "replace": 5}]})", 2102, "Invalid rule at index 0."},
        {R"({"rules": [{"find": 1, "replace": "02"}]})", 2102, "Invalid rule at index 0."},
        {R"({"rules": [{"find": "", "replace": "02"}]})", 2102, "Invalid rule at index 0."},
        {R"({"rules": [{"find": "0G", "replace": "02"}]})", 2102, "Invalid rule at index 0."},
        {R"({"rules": [{"find": "01", "replace": "zz"}]})", 2102, "Invalid rule at index 0."},
        // The name is checked before anything about the rules.
        {"{\"name\": \"" + repeated("a", 513) + "\", \"rules\": 3}", 2106, "Preset name is too long to import safely."},
        {"{\"rules\": [" + rule + ", {\"find\": \"01\", \"replace\": \"\", \"name\": \"" + repeated("a", 513)
                + "\"}]}",
            2107, "Rule name at index 1 is too long to import safely."},
        // The first faulty rule in array order is reported.
        {"{\"rules\": [{\"find\": \"01\", \"replace\": \"\", \"name\": \"" + repeated("a", 513) + "\"}, {}]}", 2107,
            "Rule name at index 0 is too long to import safely."},
    };
    for (const Case& c : cases)
        EXPECT_APP_ERROR(parse(c.json), c.code, c.text);
    // 511 repeated rules and one more make 512, the largest count accepted; the 513 rules above
    // are refused.
    EXPECT_EQ(parse("{\"rules\": [" + repeated(rule + ",", 511) + rule + "]}").rules.size(), 512u);
}

TEST(JSONPatchPreset, JSONSyntaxErrorsCarryTheParsersText)
{
    // A bare number or string counts as a syntax error here, with code 2108, whereas a top-level
    // array parses and is refused as 2100.
    for (const char* json : {"", "{", "5", "\"x\"", "{\"rules\": [}"}) {
        const QuorvaneError error = errorFrom([&] { parse(json); });
        EXPECT_TRUE(error.is(QuorvaneError::appDomain, 2108)) << json;
        // The wording belongs to the JSON parser, so the test asks only that there is some.
        EXPECT_FALSE(error.description().isEmpty());
    }
}

TEST(JSONPatchPreset, NameLimitsCountCodePoints)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units
    // 512 emoji take 1024 UTF-16 units, so a limit checked with QString::size() would wrongly
    // refuse this name. toUcs4() counts code points.
    EXPECT_EQ(parse("{\"name\": \"" + repeated(emoji, 512) + "\", \"rules\": []}").name.toUcs4().size(), 512);
    EXPECT_APP_ERROR(parse("{\"name\": \"" + repeated(emoji, 513) + "\", \"rules\": []}"), 2106,
        "Preset name is too long to import safely.");
    // A letter with a combining mark is two code points.
    EXPECT_APP_ERROR(parse("{\"name\": \"" + repeated("e\xCC\x81", 257) + "\", \"rules\": []}"), 2106,
        "Preset name is too long to import safely.");
    // The default name is held to the same limit when the JSON gives none.
    EXPECT_APP_ERROR(parse(R"({"rules": []})", QString(513, QLatin1Char('d'))), 2106,
        "Preset name is too long to import safely.");
    // size() counts UTF-16 units, so 1024 shows that all 512 code points of the rule name were
    // kept.
    EXPECT_EQ(parse("{\"rules\": [{\"find\": \"01\", \"replace\": \"\", \"name\": \"" + repeated(emoji, 512) + "\"}]}")
                  .rules[0].name.size(), 1024);
}

TEST(JSONPatchPreset, ReadsFilesAndRefusesLargeOnes)
{
    TempDir dir;
    const auto path = dir.write("Fix.patch.json", std::string(R"({"rules": [{"find": "01", "replace": "02"}]})"));
    const JSONPatchPreset preset = readJSONPatchPreset(path, limit);
    // The JSON has no name, so the file name without its last extension is used.
    EXPECT_EQ(preset.name.toStdString(), "Fix.patch");
    EXPECT_EQ(preset.rules.size(), 1u);
    EXPECT_APP_ERROR(readJSONPatchPreset(path, 10), 2104, "Preset file is too large to import safely.");
    // A missing file must come through as a POSIX error, not as one of the preset codes.
    const QuorvaneError missing = errorFrom([&] { readJSONPatchPreset(dir.file("absent.json"), limit); });
    EXPECT_TRUE(missing.isPosix());
}

TEST(JSONPatchPreset, DefaultNameDropsOnlyTheLastExtension)
{
    // A leading dot does not start an extension, a trailing dot is kept, and a dot in a folder
    // name has no effect. The last path is UTF-8 and must decode to the accented letter.
    const std::pair<const char*, const char*> cases[] = {{"/p/Fix.patch.json", "Fix.patch"}, {"/p/.rules", ".rules"},
        {"/p/preset", "preset"}, {"/p/name.", "name."}, {"/p/a.b/c", "c"}, {"/p/caf\xC3\xA9.json", "caf\u00E9"}};
    for (const auto& [path, name] : cases)
        EXPECT_EQ(defaultPresetName(path), QString::fromUtf8(name)) << path;
}

} // namespace
