#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

// Document-sized byte buffers: how they are allocated and first touched.
// From largeBytes up a buffer is mapped anonymous memory in ordinary 4 KiB
// pages, and its first touch is spread over several threads (forEachPart),
// since faulting fresh pages in, not copying, sets the floor for a large copy
// or read. Below largeBytes buffers come from operator new and are filled on
// the calling thread. Elements are default-initialised, so resizing a fresh
// buffer does not write it (mapped memory is zero already and the caller fills
// it). Why not huge pages: see ByteBuffer.cpp.
namespace ByteBuffers {
inline constexpr std::size_t largeBytes = std::size_t(8) << 20;

void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;

// The number of threads forEachPart uses for a range of this size (1 below largeBytes).
int partCount(std::size_t bytes) noexcept;
// Runs work(begin, end) over disjoint parts of [0, bytes) that together cover
// it: from largeBytes up on partCount(bytes) threads at once (part boundaries
// are multiples of 2 MiB), below on this thread. Returns when all are done.
// work must not throw. Without a free thread the remaining parts run here.
void forEachPart(std::size_t bytes, const std::function<void(std::size_t begin, std::size_t end)>& work);
// Faults in each 4 KiB page of [destination, destination + bytes) with a store
// of a zero: fresh pages read into are best faulted in this way, not by the
// kernel's copy. Only for memory that is fresh (zero) or about to be written.
void touchPages(uint8_t* destination, std::size_t bytes) noexcept;
// memcpy and memset that fill a large destination in parallel.
void copy(uint8_t* destination, const uint8_t* source, std::size_t bytes);
void fill(uint8_t* destination, uint8_t value, std::size_t bytes);
} // namespace ByteBuffers

template <typename T>
class ByteBufferAllocator {
public:
    using value_type = T;

    ByteBufferAllocator() noexcept = default;
    template <typename U>
    ByteBufferAllocator(const ByteBufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::size_t(PTRDIFF_MAX) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(ByteBuffers::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { ByteBuffers::deallocate(p, n * sizeof(T)); }

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const ByteBufferAllocator&, const ByteBufferAllocator&) noexcept { return true; }
};

// The document's byte array type.
using ByteBuffer = std::vector<uint8_t, ByteBufferAllocator<uint8_t>>;

namespace ByteBuffers {
// A fresh buffer holding a copy of bytes, filled in parallel when large.
ByteBuffer copyOf(std::span<const uint8_t> bytes);
} // namespace ByteBuffers
