#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <span>

// Checksums: MD5, SHA-1 and SHA-256 as lowercase hex text
// (OpenSSL EVP), and CRC-32, Adler-32 and the byte sums in one pass. Pure; any
// thread. The tables are compile-time constants.
namespace Checksum {

constexpr std::array<uint32_t, 256> makeCrc32Table() noexcept
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

// The reflected CRC-32 table (polynomial 0xEDB88320).
inline constexpr std::array<uint32_t, 256> crc32Table = makeCrc32Table();
// "0123456789abcdef", indexed by nibble value.
inline constexpr std::array<char, 16> lowercaseHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

inline constexpr uint32_t adlerModulus = 65'521;
inline constexpr int64_t adlerBlockBytes = 5'552;

struct BasicValues {
    uint32_t crc32 = 0;
    uint32_t adler32 = 1;
    uint8_t sum8 = 0;
    uint16_t sum16 = 0;
    uint32_t sum32 = 0;

    bool operator==(const BasicValues&) const = default;
};

// CRC-32 (ISO-HDLC / gzip / PNG), Adler-32 (RFC 1950) and the byte sums
// modulo 2^8, 2^16 and 2^32, in one pass. Uses carry-less multiplication when
// the processor has it (chosen at run time) and a portable sliced-table loop
// otherwise; the results are always those of basicValuesByTable.
BasicValues basicValues(std::span<const uint8_t> bytes) noexcept;

// The definition itself, one table step per byte (the defining algorithm).
// The reference for the fast paths; slow.
BasicValues basicValuesByTable(std::span<const uint8_t> bytes) noexcept;

// The portable fast path alone (sliced tables), exposed for tests and benchmarks.
BasicValues basicValuesPortable(std::span<const uint8_t> bytes) noexcept;
// Whether basicValues uses the carry-less multiplication path on this machine.
bool hasCarryLessMultiplyPath() noexcept;

// Digests as lowercase hex text of 32, 40 and 64 characters. OpenSSL can fail
// (no usable provider): that raises QuorvaneError QuorvanePro 1400
// (ErrorCode::digestFailed), never text from an unwritten buffer.
QString md5(std::span<const uint8_t> bytes);
QString sha1(std::span<const uint8_t> bytes);
QString sha256(std::span<const uint8_t> bytes);

} // namespace Checksum
