#include "core/ExportTextBuffer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

ExportTextBuffer::ExportTextBuffer(ExportTextSink sink)
    : sink_(std::move(sink)), data_(new char[capacity])
{
}

void ExportTextBuffer::append(std::string_view text)
{
    while (!text.empty()) {
        const size_t room = capacity - used_;
        const size_t n = std::min(room, text.size());
        std::memcpy(data_.get() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
        if (!text.empty() || capacity - used_ < maximumAppend)
            flush();
    }
}

void ExportTextBuffer::flush()
{
    if (used_ == 0)
        return;
    // On a failure the text stays pending; the export stops and drops it.
    sink_(std::string_view(data_.get(), used_));
    used_ = 0;
}

char* ExportTextBuffer::putWideHexOffset(char* out, int64_t value)
{
    const std::string wide = uppercaseHexString(value, 8);
    std::memcpy(out, wide.data(), wide.size());
    return out + wide.size();
}

char* ExportTextBuffer::putDecimal(char* out, int64_t value) noexcept
{
    // 20 characters hold every int64 value.
    return std::to_chars(out, out + 20, value).ptr;
}
