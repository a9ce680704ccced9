/*
 * Owns a temporary folder for the length of a test and hands out paths inside it.
 */
#pragma once

#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// A temporary folder removed at the end of the test, with small file helpers.
class TempDir {
public:
    TempDir();
    const std::filesystem::path& path() const { return path_; }
    // Just builds the path and creates nothing. An absolute name would replace the folder part.
    std::filesystem::path file(const std::string& name) const { return path_ / name; }
    std::filesystem::path write(const std::string& name, std::span<const uint8_t> bytes) const;
    std::filesystem::path write(const std::string& name, const std::string& text) const;
    static std::vector<uint8_t> read(const std::filesystem::path& file);
    std::vector<std::string> entries() const;

private:
    QTemporaryDir dir_;
    // Must stay declared after dir_, because it is initialised from dir_.path() and members are
    // built in declaration order.
    std::filesystem::path path_;
};

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed);
