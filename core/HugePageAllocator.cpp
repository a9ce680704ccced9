/*
 * Serves blocks below the threshold from operator new and larger ones from private anonymous
 * mappings.
 */
#include "core/HugePageAllocator.h"

#include <sys/mman.h>

namespace HugePages {

void* allocate(std::size_t bytes)
{
    if (bytes < threshold)
        return ::operator new(bytes);
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Advisory only: without huge pages the buffer still works.
    (void)::madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

void deallocate(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
    // The size alone picks the release call, so it must equal the size given to allocate.
    if (bytes < threshold) {
        ::operator delete(p);
        return;
    }
    ::munmap(p, bytes);
}

} // namespace HugePages
