#pragma once

#include <QString>

#include <cstdint>
#include <span>

// The report of the PCI ROM Info command: the legacy option ROM header, the
// PCI Data Structure ("PCIR", PCI Firmware 3.0) it points to and, for an EFI
// image, the UEFI expansion ROM header and the embedded PE/COFF header. Only
// the first image is examined. Pure, never fails, any thread: every problem
// becomes a line of the report; problems that make the rest meaningless end it
// with a sentence of their own.
//
// Every offset and length read from the image is held as a signed 64-bit value
// before it is compared, so no crafted field can wrap past a bounds test.
namespace PciRomInfo {

inline constexpr int64_t minimumByteCount = 28;
inline constexpr int64_t uefiMaximumRomBytes = 16'777'216;
inline constexpr int64_t pcirWithinBytes = 65'536;
inline constexpr int64_t unitBytes = 512;

} // namespace PciRomInfo

// The whole report; it ends with a line feed except for the not-a-ROM sentence.
QString pciRomInfo(std::span<const uint8_t> bytes);
