#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The "Rx580 macOS" preset: two fixed 4-byte rules applied in order to the
// first ROM image. Same-length rules, so the document's length never changes.
namespace Rx580Preset {

struct Rule {
    const char16_t* name;
    std::array<uint8_t, 4> find;
    std::array<uint8_t, 4> replace;
};

inline constexpr std::array<Rule, 2> rules{{
    {u"RX580 2048SP signature to RX580", {0xF0, 0xFD, 0xE6, 0x0F}, {0xF0, 0x7D, 0xE6, 0x07}},
    {u"Device ID 0x6FDF to 0x67DF", {0x02, 0x10, 0xDF, 0x6F}, {0x02, 0x10, 0xDF, 0x67}},
}};

struct Replacement {
    int64_t offset = 0;
    int rule = 0;
};

// The replacements of one run over image = bytes[0, imageSize), in the order
// they are made: each rule searches from 0, forward and byte-exact, in a
// working copy as the earlier rules left it, and continues after each match,
// so matches never overlap and never straddle the image's end.
std::vector<Replacement> replacements(std::span<const uint8_t> image);

// "NAME: N replacement(s)" for each rule, then the total; `validated` false
// gives the failed-validation line with a total of 0.
QString passText(const std::vector<Replacement>& made, bool validated);

} // namespace Rx580Preset
