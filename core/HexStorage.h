#pragma once

#include "core/ByteView.h"
#include "core/HexSelection.h"
#include "core/ByteBuffer.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The document's bytes, shared by the document, its window controller and its
// view (held through std::shared_ptr). The buffer itself is copy-on-write:
// snapshot() hands background work an immutable view without copying, and the
// next edit copies only while such a view is alive. Every change of a range
// goes through replace(). Main thread only.
class HexStorage {
public:
    HexStorage();
    explicit HexStorage(ByteBuffer&& bytes);
    // From a byte array. The document's buffers come from the ByteBuffer
    // allocator, so a std::vector's bytes are copied once into one; a
    // ByteBuffer is moved in.
    explicit HexStorage(std::vector<uint8_t>&& bytes);
    explicit HexStorage(std::span<const uint8_t> bytes);
    explicit HexStorage(const QByteArray& data);

    HexStorage(const HexStorage&) = delete;
    HexStorage& operator=(const HexStorage&) = delete;

    int64_t count() const;
    // Read access; never copies or detaches. Do not keep it across an edit.
    std::span<const uint8_t> bytes() const;
    uint8_t at(int64_t offset) const { return bytes()[static_cast<size_t>(offset)]; }

    // Installs a whole new array (never writes into the old buffer).
    void setBytes(ByteBuffer bytes);
    void setBytes(std::span<const uint8_t> bytes);

    // Replaces the normalized range [offset, offset + removedCount) by the
    // inserted bytes (which may lie in this buffer). With the strong guarantee:
    // on allocation failure nothing changes. An unshared buffer is edited in
    // place, growing first as reserve() does; only while a background view
    // shares the buffer is the result built aside (the view keeps its bytes).
    void replace(int64_t offset, int64_t removedCount, std::span<const uint8_t> inserted);
    // Makes the buffer private and gives it room for byteCount bytes, growing by
    // half of its size at once when that can be had, so that typing in insert
    // mode costs one move per byte. Afterwards replace() up to that size cannot
    // fail. Throws std::bad_alloc with the bytes unchanged.
    void reserve(int64_t byteCount);
    int64_t capacity() const;
    void insert(int64_t offset, std::span<const uint8_t> inserted) { replace(offset, 0, inserted); }
    // Writes bytes at offset; only the part inside the buffer is written.
    void overwrite(int64_t offset, std::span<const uint8_t> bytes);

    // The normalized range: empty, the shared buffer itself for the whole
    // buffer, otherwise a copy of the range.
    ByteView slice(HexSelection range) const;
    // A copy of the normalized range, always private.
    ByteBuffer copyRange(HexSelection range) const;
    // Removes the normalized range; the later bytes move down.
    void remove(HexSelection range);
    // Whether the normalized range holds exactly these bytes (compared in place).
    bool bytesEqual(HexSelection range, std::span<const uint8_t> candidate) const;

    // The immutable view of the whole buffer for background work.
    ByteView snapshot() const;

private:
    void detach();
    // A new buffer with room for at least `wanted` bytes (half the size more
    // with withRoom, when it can be had) holding the result of the replacement;
    // with releaseOld it gives back the old buffer's pages as it copies them.
    std::shared_ptr<ByteBuffer> rebuilt(size_t start, size_t removed, std::span<const uint8_t> inserted,
                                        size_t wanted, bool withRoom, bool releaseOld);

    std::shared_ptr<ByteBuffer> buffer_;
};
