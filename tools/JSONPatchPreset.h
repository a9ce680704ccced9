#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <vector>

// A JSON patch preset: a name and find/replace rules applied in order. The
// program reads such files and never writes them.
//
//   { "name": "…", "rules": [ { "name": "…", "find": "DE AD", "replace": "BE EF" }, … ] }
//
// "find" is hex byte text giving at least one byte; a blank "replace" deletes
// the occurrences. Names are limited in Unicode code points, not UTF-16 units.
struct JSONPatchPreset {
    struct Rule {
        QString name;
        std::vector<uint8_t> find;
        std::vector<uint8_t> replace;
    };
    QString name;
    std::vector<Rule> rules;

    static constexpr int64_t maxNameCodePoints = 512;
    static constexpr int64_t maxRules = 512;
    // The largest preset file read.
    static constexpr int64_t maxFileBytes = 8'388'608;
};

// Pure parse of a preset file's bytes. defaultName stands in for a missing
// or non-string "name". Raises 2100, 2101, 2102, 2105, 2106, 2107, and 2108
// with the JSON parser's own text; the first fault found ends the parse.
JSONPatchPreset parseJSONPatchPreset(const QByteArray& bytes, const QString& defaultName, int64_t maxFileBytes);

// The name of a preset without one: the file's name without its last
// extension, where a leading dot starts no extension ("Fix.patch.json" gives
// "Fix.patch", ".rules" stays ".rules").
QString defaultPresetName(const std::filesystem::path& path);

// Reads the file through the stable read and parses it with the file's default
// name. A file over maxFileBytes raises 2104; other read errors pass through.
JSONPatchPreset readJSONPatchPreset(const std::filesystem::path& path, int64_t maxFileBytes);
