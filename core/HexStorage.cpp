#include "core/HexStorage.h"

#include "base/MainThread.h"

#include <atomic>
#include <cstring>

namespace {

std::shared_ptr<ByteBuffer> makeBuffer(std::span<const uint8_t> bytes)
{
    return std::make_shared<ByteBuffer>(ByteBuffers::copyOf(bytes));
}

} // namespace

HexStorage::HexStorage() : buffer_(std::make_shared<ByteBuffer>()) {}

HexStorage::HexStorage(ByteBuffer&& bytes) : buffer_(std::make_shared<ByteBuffer>(std::move(bytes))) {}

HexStorage::HexStorage(std::vector<uint8_t>&& bytes) : buffer_(makeBuffer(bytes)) {}

HexStorage::HexStorage(std::span<const uint8_t> bytes) : buffer_(makeBuffer(bytes)) {}

HexStorage::HexStorage(const QByteArray& data)
    : buffer_(makeBuffer({reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())}))
{
}

int64_t HexStorage::count() const
{
    assertMainThread();
    return static_cast<int64_t>(buffer_->size());
}

std::span<const uint8_t> HexStorage::bytes() const
{
    assertMainThread();
    return {buffer_->data(), buffer_->size()};
}

void HexStorage::detach()
{
    if (buffer_.use_count() == 1) {
        // Orders our writes after the last reads of a background holder that has
        // just released its view (the count is read relaxed).
        std::atomic_thread_fence(std::memory_order_acquire);
        return;
    }
    buffer_ = makeBuffer({buffer_->data(), buffer_->size()});
}

ByteBuffer& HexStorage::mutableBytes()
{
    assertMainThread();
    detach();
    return *buffer_;
}

void HexStorage::setBytes(ByteBuffer bytes)
{
    assertMainThread();
    buffer_ = std::make_shared<ByteBuffer>(std::move(bytes));
}

void HexStorage::setBytes(std::span<const uint8_t> bytes)
{
    assertMainThread();
    buffer_ = makeBuffer(bytes);
}

void HexStorage::replace(int64_t offset, int64_t removedCount, std::span<const uint8_t> inserted)
{
    assertMainThread();
    const int64_t n = count();
    const HexSelection range = HexSelection{offset, removedCount}.normalized(n);
    const auto start = static_cast<size_t>(range.start);
    const auto removed = static_cast<size_t>(range.length);
    if (removed == 0 && inserted.empty())
        return;
    if (removed == inserted.size()) {
        detach();
        // memmove: the inserted bytes may come from this buffer.
        std::memmove(buffer_->data() + start, inserted.data(), inserted.size());
        return;
    }
    // Build the result aside, then swap: a failed allocation leaves the bytes unchanged.
    const auto& old = *buffer_;
    auto result = std::make_shared<ByteBuffer>();
    result->resize(old.size() - removed + inserted.size());
    uint8_t* out = result->data();
    // Fresh memory: the copies fault its pages in on several threads when large.
    ByteBuffers::copy(out, old.data(), start);
    ByteBuffers::copy(out + start, inserted.data(), inserted.size());
    const size_t tail = old.size() - start - removed;
    ByteBuffers::copy(out + start + inserted.size(), old.data() + start + removed, tail);
    buffer_ = std::move(result);
}

void HexStorage::overwrite(int64_t offset, std::span<const uint8_t> bytes)
{
    assertMainThread();
    // Only the part of [offset, offset + size) inside the buffer is written.
    const HexSelection target = HexSelection{offset, int64_t(bytes.size())}.normalized(count());
    if (target.length == 0)
        return;
    const size_t skipped = size_t(target.start - offset); // > 0 only for a negative offset
    detach();
    std::memmove(buffer_->data() + target.start, bytes.data() + skipped, size_t(target.length));
}

ByteView HexStorage::slice(HexSelection range) const
{
    assertMainThread();
    const int64_t n = count();
    const HexSelection r = range.normalized(n);
    if (r.length == 0)
        return {};
    if (r.start == 0 && r.length == n)
        return ByteView(std::const_pointer_cast<const ByteBuffer>(buffer_));
    auto copy = makeBuffer({buffer_->data() + r.start, static_cast<size_t>(r.length)});
    return ByteView(std::move(copy));
}

ByteBuffer HexStorage::copyRange(HexSelection range) const
{
    assertMainThread();
    const HexSelection r = range.normalized(count());
    return ByteBuffers::copyOf({buffer_->data() + r.start, static_cast<size_t>(r.length)});
}

void HexStorage::remove(HexSelection range)
{
    assertMainThread();
    const HexSelection r = range.normalized(count());
    if (r.length == 0)
        return;
    if (buffer_.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        auto& bytes = *buffer_;
        bytes.erase(bytes.begin() + r.start, bytes.begin() + r.start + r.length);
        return;
    }
    replace(r.start, r.length, {});
}

bool HexStorage::bytesEqual(HexSelection range, std::span<const uint8_t> candidate) const
{
    assertMainThread();
    const HexSelection r = range.normalized(count());
    if (static_cast<uint64_t>(r.length) != candidate.size())
        return false;
    if (r.length == 0)
        return true;
    return std::memcmp(buffer_->data() + r.start, candidate.data(), candidate.size()) == 0;
}

ByteView HexStorage::snapshot() const
{
    assertMainThread();
    return ByteView(std::const_pointer_cast<const ByteBuffer>(buffer_));
}
