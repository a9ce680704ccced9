#pragma once

#include "core/ByteBuffer.h"

#include <cstdint>
#include <memory>
#include <span>

// An immutable view of (part of) a shared byte buffer, handed to background
// work. Holding it pins the buffer: the next edit of the document copies, so
// long-lived holders should keep a copy of the range instead.
class ByteView {
public:
    ByteView() = default;
    ByteView(std::shared_ptr<const ByteBuffer> buffer, int64_t offset, int64_t length)
        : buffer_(std::move(buffer)), offset_(offset), length_(length) {}
    explicit ByteView(std::shared_ptr<const ByteBuffer> buffer)
        : buffer_(std::move(buffer)), offset_(0), length_(buffer_ ? int64_t(buffer_->size()) : 0) {}

    std::span<const uint8_t> span() const noexcept
    {
        if (!buffer_ || length_ <= 0)
            return {};
        return {buffer_->data() + offset_, static_cast<size_t>(length_)};
    }
    const uint8_t* data() const noexcept { return span().data(); }
    int64_t size() const noexcept { return buffer_ ? length_ : 0; }
    bool empty() const noexcept { return size() == 0; }
    int64_t offset() const noexcept { return offset_; }
    // A view of a sub-range of this view (clamped to it).
    ByteView subview(int64_t offset, int64_t length) const noexcept;
    const std::shared_ptr<const ByteBuffer>& buffer() const noexcept { return buffer_; }

private:
    std::shared_ptr<const ByteBuffer> buffer_;
    int64_t offset_ = 0;
    int64_t length_ = 0;
};

inline ByteView ByteView::subview(int64_t offset, int64_t length) const noexcept
{
    const int64_t n = size();
    if (offset < 0)
        offset = 0;
    if (offset > n)
        offset = n;
    if (length < 0)
        length = 0;
    if (length > n - offset)
        length = n - offset;
    return ByteView(buffer_, offset_ + offset, length);
}
