#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

// Allocator for document-sized byte buffers. From 2 MiB up it maps anonymous
// memory and asks for transparent huge pages, which makes the first touch of a
// large buffer several times cheaper; smaller blocks use operator new.
// Elements are default-initialised, so resizing a fresh buffer does not write
// it (mapped memory is zero already and the caller fills it).
namespace HugePages {
inline constexpr std::size_t threshold = std::size_t(2) << 20;
void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;
} // namespace HugePages

template <typename T>
class HugePageAllocator {
public:
    using value_type = T;

    HugePageAllocator() noexcept = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::size_t(PTRDIFF_MAX) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(HugePages::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { HugePages::deallocate(p, n * sizeof(T)); }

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

    friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) noexcept { return true; }
};

// The document's byte array type.
using ByteBuffer = std::vector<uint8_t, HugePageAllocator<uint8_t>>;
