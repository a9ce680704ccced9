/*
 * Creates the temporary folder and gives tests whole-file writes and reads, a sorted listing and
 * repeatable random bytes. The text form of write passes its characters to the byte form, so both
 * store exactly what they are given.
 */
#include "TempDir.h"

#include <QFile>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

TempDir::TempDir() : path_(QFile::encodeName(dir_.path()).toStdString())
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

std::filesystem::path TempDir::write(const std::string& name, std::span<const uint8_t> bytes) const
{
    const auto p = file(name);
    // Replaces an existing file of that name. The stream closes on return, so the caller can open
    // the path at once.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& text) const
{
    return write(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> TempDir::read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed)
{
    // The same seed gives the same bytes on each run, which keeps a failure reproducible.
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}
