#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <variant>

// The checksum of the first image of an AMD Polaris video BIOS: a legacy PCI
// option ROM whose bytes [0, imageSize) sum to 0 modulo 256, with the
// adjustable checksum byte at 0x21. Pure; the window runs these over the live
// document on the main thread and shows the texts under its own titles.
namespace PolarisChecksum {

inline constexpr int64_t minimumByteCount = 34;
inline constexpr int64_t checksumOffset = 0x21;
inline constexpr int64_t unitBytes = 512;
inline constexpr int64_t amdVendorID = 0x1002;

// A first image fit for the Polaris preset: its size from the byte at 0x02.
struct PCIRomValidation {
    int64_t imageSize = 0;
};

// The checks of the Polaris preset, in order; the first failing one answers
// its text.
std::variant<PCIRomValidation, QString> validatePCIRomForPolarisPreset(std::span<const uint8_t> bytes);

// Sum of bytes[0, imageSize) modulo 256; later bytes never count.
uint8_t imageSum(std::span<const uint8_t> bytes, int64_t imageSize) noexcept;

// The four lines of Validate Polaris Checksum (no final line feed).
QString validationReport(std::span<const uint8_t> bytes, const PCIRomValidation& validation);

// The byte at 0x21 that makes the image sum 0.
struct ChecksumPlan {
    uint8_t oldChecksum = 0;
    uint8_t newChecksum = 0;
    uint8_t sumBefore = 0;
    bool changes() const noexcept { return sumBefore != 0; }
};
ChecksumPlan planFix(std::span<const uint8_t> bytes, const PCIRomValidation& validation) noexcept;

struct PolarisChecksumResult {
    int64_t imageSize = 0;
    int64_t checksumOffset = PolarisChecksum::checksumOffset;
    uint8_t oldChecksum = 0;
    uint8_t newChecksum = 0;
    uint8_t sumBefore = 0;
    uint8_t sumAfter = 0;
    bool checksumChanged = false;
};

// The seven lines of Fix Polaris Checksum (no final line feed).
QString fixReport(const PolarisChecksumResult& result);

} // namespace PolarisChecksum
