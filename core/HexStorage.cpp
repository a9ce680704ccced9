#include "core/HexStorage.h"

#include "base/MainThread.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

// Copies ranges out of an old buffer in order into fresh memory (large copies
// fault their pages in on several threads) and, when the buffer is private and
// one of the allocator's own mappings (from ByteBuffers::largeBytes up), gives
// back every page below the end of the last range copied: its bytes are in the
// new buffer already, and the old buffer is dropped right after.
class PageReleaser {
public:
    PageReleaser(const ByteBuffer& old, bool enabled)
        : old_(old), enabled_(enabled && old.capacity() >= ByteBuffers::largeBytes)
    {
    }

    void copy(uint8_t* out, size_t from, size_t length)
    {
        if (!enabled_) {
            ByteBuffers::copy(out, old_.data() + from, length);
            return;
        }
        // Steps large enough for the parallel copy, small against the buffer.
        constexpr size_t step = size_t(32) << 20;
        for (size_t done = 0; done < length;) {
            const size_t n = std::min(step, length - done);
            ByteBuffers::copy(out + done, old_.data() + from + done, n);
            done += n;
            releaseBelow(from + done);
        }
    }

private:
    void releaseBelow(size_t end)
    {
        if (!enabled_)
            return;
        static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto base = reinterpret_cast<uintptr_t>(old_.data());
        const uintptr_t low = (base + released_ + page - 1) / page * page;
        const uintptr_t high = (base + end) / page * page;
        if (high <= low)
            return;
        // Advisory: where it fails the pages simply stay until the buffer goes.
        (void)::madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
        released_ = high - base;
    }

    const ByteBuffer& old_;
    const bool enabled_;
    size_t released_ = 0;
};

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

int64_t HexStorage::capacity() const
{
    assertMainThread();
    return static_cast<int64_t>(buffer_->capacity());
}

void HexStorage::reserve(int64_t byteCount)
{
    assertMainThread();
    const auto wanted = static_cast<size_t>(std::max<int64_t>(byteCount, 0));
    const size_t size = buffer_->size();
    if (buffer_.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        if (buffer_->capacity() >= wanted)
            return;
    }
    const bool shared = buffer_.use_count() > 1;
    buffer_ = rebuilt(size, 0, {}, std::max(wanted, size), true, !shared);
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
    // Bytes taken from this buffer would shift under an edit in place: such an
    // edit is built aside, and the old buffer is kept whole until it is done.
    const uint8_t* const base = buffer_->data();
    const bool fromThisBuffer = !inserted.empty() && inserted.data() < base + buffer_->capacity()
        && base < inserted.data() + inserted.size();
    const size_t oldSize = buffer_->size();
    const size_t newSize = oldSize - removed + inserted.size();
    const bool shared = buffer_.use_count() > 1;
    if (!shared)
        std::atomic_thread_fence(std::memory_order_acquire);
    if (shared || fromThisBuffer || newSize > buffer_->capacity()) {
        // Only the allocation can fail, and it comes before any change.
        buffer_ = rebuilt(start, removed, inserted, newSize, !shared, !shared && !fromThisBuffer);
        return;
    }
    ByteBuffer& bytes = *buffer_;
    const size_t tail = oldSize - start - removed;
    if (inserted.size() > removed) {
        bytes.resize(newSize); // within the capacity: no allocation
        std::memmove(bytes.data() + start + inserted.size(), bytes.data() + start + removed, tail);
        std::memcpy(bytes.data() + start, inserted.data(), inserted.size());
    } else {
        if (!inserted.empty())
            std::memcpy(bytes.data() + start, inserted.data(), inserted.size());
        std::memmove(bytes.data() + start + inserted.size(), bytes.data() + start + removed, tail);
        bytes.resize(newSize);
    }
}

std::shared_ptr<ByteBuffer> HexStorage::rebuilt(size_t start, size_t removed, std::span<const uint8_t> inserted,
                                                size_t wanted, bool withRoom, bool releaseOld)
{
    const ByteBuffer& old = *buffer_;
    const size_t newSize = old.size() - removed + inserted.size();
    auto result = std::make_shared<ByteBuffer>();
    // Growth room when the bytes move to a larger buffer (typing and commands keep
    // inserting); an exact copy beside a background view.
    const size_t roomy = old.size() + old.size() / 2;
    bool reserved = false;
    if (withRoom && roomy > wanted && roomy > newSize) {
        try {
            result->reserve(roomy);
            reserved = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!reserved)
        result->reserve(std::max(wanted, newSize));
    result->resize(newSize); // within the capacity: no allocation, no writes
    // From here nothing can fail. A private old buffer gives its pages back as
    // soon as they are copied: the move needs about one buffer, not two.
    PageReleaser releaser(old, releaseOld);
    uint8_t* out = result->data();
    releaser.copy(out, 0, start);
    if (!inserted.empty())
        ByteBuffers::copy(out + start, inserted.data(), inserted.size());
    releaser.copy(out + start + inserted.size(), start + removed, old.size() - start - removed);
    return result;
}

void HexStorage::overwrite(int64_t offset, std::span<const uint8_t> bytes)
{
    assertMainThread();
    // Only the part of [offset, offset + size) inside the buffer is written.
    const HexSelection target = HexSelection{offset, int64_t(bytes.size())}.normalized(count());
    if (target.length == 0)
        return;
    const size_t skipped = size_t(target.start - offset); // > 0 only for a negative offset
    replace(target.start, target.length, bytes.subspan(skipped, size_t(target.length)));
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
