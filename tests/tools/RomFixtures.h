#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Small option ROM images built field by field, for the firmware tool tests.
struct RomImage {
    std::vector<uint8_t> bytes;

    explicit RomImage(size_t size) : bytes(size, 0) {}

    RomImage& u8(size_t at, unsigned v) { bytes.at(at) = uint8_t(v); return *this; }
    RomImage& u16(size_t at, unsigned v) { u8(at, v & 0xFF); return u8(at + 1, (v >> 8) & 0xFF); }
    RomImage& u32(size_t at, uint32_t v) { u16(at, v & 0xFFFF); return u16(at + 2, v >> 16); }
    RomImage& text(size_t at, std::string_view s)
    {
        for (const char c : s)
            u8(at++, uint8_t(c));
        return *this;
    }

    // 55 AA, the PCIR offset and a PCIR structure of `length` bytes and revision
    // `revision` giving `units` 512-byte units, vendor and device, code type.
    static RomImage legacy(size_t size, unsigned p, unsigned units, unsigned codeType, unsigned revision = 3,
        unsigned length = 0x1C)
    {
        RomImage rom(size);
        rom.u16(0, 0xAA55).u16(0x18, p).text(p, "PCIR").u16(p + 0x04, 0x1002).u16(p + 0x06, 0x67DF);
        rom.u16(p + 0x0A, length).u8(p + 0x0C, revision).u16(p + 0x10, units).u8(p + 0x14, codeType);
        rom.u8(p + 0x15, 0x80);
        return rom;
    }

    // A clean 1,024-byte UEFI driver image: PCIR revision 3 at 0x20, the EFI
    // header for an x64 boot-service driver, MZ at 0x40, PE header at 0xC0.
    static RomImage efi()
    {
        RomImage rom = legacy(1024, 0x20, 2, 3);
        rom.u16(0x20 + 0x16, 2);
        rom.u16(0x02, 2).u32(0x04, 0x0EF1).u16(0x08, 0x000B).u16(0x0A, 0x8664).u16(0x0C, 0).u16(0x16, 0x40);
        rom.text(0x40, "MZ").u32(0x40 + 0x3C, 0x80);
        rom.text(0xC0, "PE").u16(0xC0 + 4, 0x8664).u16(0xC0 + 20, 0xF0).u16(0xC0 + 24, 0x20B).u16(0xC0 + 92, 0x000B);
        return rom;
    }
};
