#pragma once

#include "core/HexText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

// Where a streamed export hands its text: the atomic writer in production,
// a string or a counter in tests and benchmarks. Errors raised by the sink
// stop the export at once.
using ExportTextSink = std::function<void(std::string_view piece)>;

// The text of a streamed export, gathered in one fixed allocation and handed
// to the sink in pieces of a little over 1 MiB: after each line (or piece) the
// caller calls endPiece(), which writes the buffer out once 1 MiB or more is
// pending. Memory stays at about 2 MiB whatever the size of the document.
class ExportTextBuffer {
public:
    static constexpr size_t flushThreshold = 1'048'576;
    // The longest text one append may add between two endPiece() calls:
    // a string piece of 1 MiB plus its entry prefix fits with room to spare.
    static constexpr size_t maximumAppend = flushThreshold + 4096;
    static constexpr size_t capacity = flushThreshold + maximumAppend;

    explicit ExportTextBuffer(ExportTextSink sink);
    ExportTextBuffer(const ExportTextBuffer&) = delete;
    ExportTextBuffer& operator=(const ExportTextBuffer&) = delete;

    // Direct access for the formatting loops: at least maximumAppend bytes
    // are free at tail() whenever endPiece() has been called after the last
    // append; the caller writes there and then calls advance().
    char* tail() noexcept { return data_.get() + used_; }
    void advance(char* newTail) noexcept { used_ = size_t(newTail - data_.get()); }
    size_t pending() const noexcept { return used_; }

    // Appends text of any length. Text longer than the free room is written
    // out in pieces (only a caller-given name could ever be that long).
    void append(std::string_view text);
    void append(char c) noexcept { data_[used_++] = c; }

    // The buffering rule: writes the buffer out once flushThreshold or more
    // bytes are pending.
    void endPiece()
    {
        if (used_ >= flushThreshold)
            flush();
    }
    // Writes out whatever is pending (the end of an export).
    void flush();

    // Field writers for the formatting loops; each returns the new end.
    // At least eight uppercase hexadecimal digits, more from 2^32 on, never cut.
    static char* putHexOffset(char* out, int64_t value)
    {
        if (value >= 0 && value <= int64_t(UINT32_MAX)) [[likely]] {
            const auto v = uint32_t(value);
            std::memcpy(out, uppercaseHexByteStrings.data(uint8_t(v >> 24)), 2);
            std::memcpy(out + 2, uppercaseHexByteStrings.data(uint8_t(v >> 16)), 2);
            std::memcpy(out + 4, uppercaseHexByteStrings.data(uint8_t(v >> 8)), 2);
            std::memcpy(out + 6, uppercaseHexByteStrings.data(uint8_t(v)), 2);
            return out + 8;
        }
        return putWideHexOffset(out, value);
    }
    // Decimal in the C locale.
    static char* putDecimal(char* out, int64_t value) noexcept;

private:
    static char* putWideHexOffset(char* out, int64_t value);

    ExportTextSink sink_;
    std::unique_ptr<char[]> data_;
    size_t used_ = 0;
};

