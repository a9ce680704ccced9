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

// The text of a streamed export, gathered in fixed blocks and handed to the
// sink in pieces of a little over 1 MiB: after each line (or piece) the caller
// calls endPiece(), which hands the block out once 1 MiB or more is pending.
// Formatting and writing overlap: a full block goes to the sink on a writer
// thread of its own while the caller formats the next one into a second block,
// so an export runs at the speed of the slower of the two, not of their sum.
// The sink sees the pieces in order, one at a time (the first full block
// starts the thread; a small export that fits one block writes it on the
// calling thread). An error of the sink stops the export at the next hand-off
// or at the end. Memory stays at two blocks of about 2 MiB whatever the size
// of the document.
class ExportTextBuffer {
public:
    static constexpr size_t flushThreshold = 1'048'576;
    // The longest text one append may add between two endPiece() calls:
    // a string piece of 1 MiB plus its entry prefix fits with room to spare.
    static constexpr size_t maximumAppend = flushThreshold + 4096;
    static constexpr size_t capacity = flushThreshold + maximumAppend;

    explicit ExportTextBuffer(ExportTextSink sink);
    // Waits for a write still running; its error is dropped (the export failed already).
    ~ExportTextBuffer();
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

    // The buffering rule: hands the block out once flushThreshold or more
    // bytes are pending.
    void endPiece()
    {
        if (used_ >= flushThreshold)
            handOff();
    }
    // Writes out whatever is pending and waits for every write (the end of an
    // export); raises the sink's error.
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
    class Writer;
    static char* putWideHexOffset(char* out, int64_t value);
    // Gives the pending block to the writer thread and continues in the other.
    void handOff();

    ExportTextSink sink_;
    std::unique_ptr<char[]> data_;
    std::unique_ptr<char[]> spare_;
    size_t used_ = 0;
    std::unique_ptr<Writer> writer_;
    bool writesHere_ = false;
};

