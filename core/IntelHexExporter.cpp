#include "core/IntelHexExporter.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/AtomicTextFileWriter.h"
#include "core/HexText.h"

#include <algorithm>
#include <cstring>

namespace IntelHexExporter {
namespace {

inline char* putByte(char* out, uint8_t value) noexcept
{
    std::memcpy(out, uppercaseHexByteStrings.data(value), 2);
    return out + 2;
}

// ":02000004" + the upper 16 address bits + checksum + LF.
char* putAddressRecord(char* out, int64_t offset) noexcept
{
    const auto hi = uint8_t((offset >> 24) & 0xFF);
    const auto lo = uint8_t((offset >> 16) & 0xFF);
    std::memcpy(out, ":02000004", 9);
    out = putByte(out + 9, hi);
    out = putByte(out, lo);
    out = putByte(out, uint8_t(256 - ((6 + hi + lo) & 0xFF)));
    *out = '\n';
    return out + 1;
}

// ":" + count + address + "00" + data + checksum + LF, for 1 to 16 bytes.
char* putDataRecord(char* out, const uint8_t* data, int64_t count, int64_t address) noexcept
{
    const auto addressHi = uint8_t((address >> 8) & 0xFF);
    const auto addressLo = uint8_t(address & 0xFF);
    *out++ = ':';
    out = putByte(out, uint8_t(count));
    out = putByte(out, addressHi);
    out = putByte(out, addressLo);
    out[0] = '0';
    out[1] = '0';
    out += 2;
    unsigned sum = unsigned(count) + addressHi + addressLo;
    for (int64_t i = 0; i < count; ++i) {
        sum += data[i];
        std::memcpy(out + 2 * i, uppercaseHexByteStrings.data(data[i]), 2);
    }
    out += 2 * count;
    out = putByte(out, uint8_t(256 - (sum & 0xFF)));
    *out = '\n';
    return out + 1;
}

} // namespace

void validateByteCount(int64_t count)
{
    if (count > maximumByteCount)
        throw QuorvaneError::app(ErrorCode::intelHexTooLarge,
                                 QStringLiteral("Intel HEX export supports at most 4 GiB of addressable data."));
}

std::string dataLine(std::span<const uint8_t> bytes, int64_t address)
{
    const int64_t count = std::clamp<int64_t>(int64_t(bytes.size()) - address, 0, bytesPerRecord);
    char buffer[64];
    char* end = putDataRecord(buffer, count > 0 ? bytes.data() + address : nullptr, count, address);
    return std::string(buffer, end);
}

std::string extendedLinearAddressRecord(int64_t offset)
{
    char buffer[32];
    char* end = putAddressRecord(buffer, offset);
    return std::string(buffer, end);
}

void format(std::span<const uint8_t> bytes, const ExportTextSink& sink)
{
    const auto total = int64_t(bytes.size());
    validateByteCount(total);
    ExportTextBuffer buffer(sink);
    const uint8_t* data = bytes.data();
    int64_t segment = -1;
    for (int64_t offset = 0; offset < total;) {
        if ((offset >> 16) != segment) {
            segment = offset >> 16;
            buffer.advance(putAddressRecord(buffer.tail(), offset));
            buffer.endPiece();
        }
        const int64_t count = std::min(bytesPerRecord, total - offset);
        buffer.advance(putDataRecord(buffer.tail(), data + offset, count, offset));
        buffer.endPiece();
        offset += count;
    }
    buffer.append(endOfFileRecord);
    buffer.endPiece();
    buffer.flush();
}

void write(std::span<const uint8_t> bytes, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths)
{
    // Refused before the writer exists, so nothing at the destination is touched.
    validateByteCount(int64_t(bytes.size()));
    AtomicTextFileWriter writer(destination, protectedPaths);
    format(bytes, [&writer](std::string_view piece) { writer.writeText(piece); });
    writer.finish();
}

} // namespace IntelHexExporter
