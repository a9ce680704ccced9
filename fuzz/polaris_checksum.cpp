// The Polaris checks over arbitrary images. A validated image gets a checksum
// byte that makes its first image sum to 0, and the RX580 rule pass only
// replaces whole, non-overlapping matches inside that image and leaves none of
// either pattern behind (neither replacement can form a match of either rule).
#include "tools/PolarisChecksum.h"
#include "tools/Rx580Preset.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    // Odd first bytes get a plausible first image, left as the input says
    // where bit 1 is set, so the later checks and the fix are reached too.
    if (size >= 34 && (data[0] & 1)) {
        bytes[0] = 0x55;
        bytes[1] = 0xAA;
        const size_t units = std::max<size_t>(1, std::min<size_t>(bytes[2], size / 512));
        bytes[2] = uint8_t(units);
        const size_t p = 0x22 + bytes[0x18] % 64;
        if (!(data[0] & 2) && p + 24 <= size) {
            bytes[0x18] = uint8_t(p);
            bytes[0x19] = 0;
            const uint8_t pcir[] = {'P', 'C', 'I', 'R', 0x02, 0x10};
            std::copy(std::begin(pcir), std::end(pcir), bytes.begin() + p);
            bytes[p + 0x0A] = 24;
            bytes[p + 0x0B] = 0;
            bytes[p + 0x10] = uint8_t(units);
            bytes[p + 0x11] = 0;
            bytes[p + 0x14] = 0;
        }
    }
    const auto outcome = PolarisChecksum::validatePCIRomForPolarisPreset(bytes);
    const auto* validation = std::get_if<PolarisChecksum::PCIRomValidation>(&outcome);
    if (!validation)
        return 0;
    const int64_t imageSize = validation->imageSize;
    if (imageSize < 512 || imageSize > int64_t(size) || PolarisChecksum::validationReport(bytes, *validation).isEmpty())
        std::abort();
    const auto plan = PolarisChecksum::planFix(bytes, *validation);
    bytes[PolarisChecksum::checksumOffset] = plan.newChecksum;
    if (PolarisChecksum::imageSum(bytes, imageSize) != 0)
        std::abort();

    const auto made = Rx580Preset::replacements(std::span(bytes).first(size_t(imageSize)));
    int64_t lastEnd[2] = {0, 0};
    for (const auto& m : made) {
        const auto& rule = Rx580Preset::rules[size_t(m.rule)];
        if (m.offset < lastEnd[m.rule] || m.offset + 4 > imageSize
            || !std::equal(rule.find.begin(), rule.find.end(), bytes.begin() + m.offset))
            std::abort();
        lastEnd[m.rule] = m.offset + 4;
    }
    for (const auto& m : made) {
        const auto& replace = Rx580Preset::rules[size_t(m.rule)].replace;
        std::copy(replace.begin(), replace.end(), bytes.begin() + m.offset);
    }
    for (const auto& rule : Rx580Preset::rules)
        if (std::search(bytes.begin(), bytes.begin() + imageSize, rule.find.begin(), rule.find.end())
            != bytes.begin() + imageSize)
            std::abort();
    return 0;
}
