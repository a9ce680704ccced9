#include "core/ByteBuffer.h"

#include "base/WorkerThread.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace ByteBuffers {

namespace {

constexpr std::size_t pageBytes = 4096;
constexpr std::size_t partAlignment = std::size_t(2) << 20;
// Each thread gets at least this much, so a thread's start-up cost stays small
// against its share of the faults.
constexpr std::size_t minimumPartBytes = std::size_t(4) << 20;
constexpr int maximumParts = 8;

} // namespace

// The choice, measured on a 15-core virtual machine whose free memory goes
// back to the host (bench/byte_buffer.cpp: faulting in 1 GiB of fresh memory,
// medians; cold = nothing large freed in the 6 s before, warm = right after a
// block of huge pages of the same size was freed, which flatters huge pages
// most), in three runs on a machine shared with other builds, at load
// averages of 6-16 / 15-20 / 35-40:
//                             cold                      warm
//   malloc, 1 thread          0.59 / 0.70 / 0.84 s      0.98-1.31 / 0.59 / 0.78 s
//   4 KiB pages, 1 thread     0.56 / 0.62 / 0.78 s      0.56-1.16 / 0.64 / 0.81 s
//   huge pages, 1 thread      3.04 / 2.24 / 1.97 s      0.12-0.51 / 0.06 / 0.47 s
//   4 KiB pages, 4 threads    0.15 / 0.38 / 0.52 s         -      / 0.29 / 0.64 s
//   4 KiB pages, 8 threads    0.12 / 0.35 / 0.45 s      0.21-0.25 / 0.42 / 0.49 s
//   4 KiB pages, 12 threads   0.16 / 0.27 / 0.48 s         -      / 0.27 / 0.45 s
//   huge pages, 8 threads     0.92 / 0.36 / 0.81 s      0.04-0.05 / 0.02 / 0.10 s
// Huge pages win only when they reuse huge pages freed a moment earlier;
// fresh ones cost 2-3 s per GiB where the host must hand them back, and even
// spread over eight threads they never beat 4 KiB pages cold (from a tie to
// 8x slower). So buffers are asked for in 4 KiB pages (MADV_NOHUGEPAGE, also
// where the system default is "always"), and the first touch is spread over
// eight threads (4 and 12 were no better across the runs): against one thread
// the cold floor drops 1.7-5x and the warm one 1.4-4x. A parallel copy of
// 1 GiB into a fresh buffer (ByteBuffers::copyOf) took 0.29 / 0.53 s cold and
// 0.21 / 0.43 s warm where malloc + memcpy on one thread took 0.81 / 0.97 s
// and 0.67 / 0.94 s (load 15-20 / 35-40). Below 8 MiB buffers stay with
// operator new and one thread.
void* allocate(std::size_t bytes)
{
    if (bytes < largeBytes)
        return ::operator new(bytes);
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Advisory only: the buffer works either way.
    (void)::madvise(p, bytes, MADV_NOHUGEPAGE);
    return p;
}

namespace {

constexpr std::size_t minimumReleasePartBytes = std::size_t(16) << 20;
constexpr std::size_t maximumReleaseParts = 4;

// Giving a large buffer back costs about as much as its first touch, all on
// the thread that frees it (closing a document, replacing its bytes, quitting).
// Measured the same way (buffers of touched 4 KiB pages, 8 CPUs, three runs):
//                 munmap alone     pages dropped on 2 / 4 / 8 threads, then munmap
//   1 GiB         145-185 ms       85-93 / 48-57 / 37-66 ms
//   256 MiB        37-52 ms        20-25 / 12-16 / 15-19 ms
//   64 MiB         12-14 ms         5-7  /  3-4  /  4-5  ms
// So from 32 MiB up the pages are dropped (MADV_DONTNEED) in parts of at
// least 16 MiB on up to four threads; more threads only contend.
void releaseMapping(void* p, std::size_t bytes) noexcept
{
    auto* base = static_cast<uint8_t*>(p);
    const std::size_t parts = std::min(maximumReleaseParts, bytes / minimumReleasePartBytes);
    if (parts >= 2) {
        const std::size_t step = (bytes / parts + pageBytes - 1) / pageBytes * pageBytes;
        auto drop = [base, bytes, step](std::size_t part) {
            const std::size_t begin = part * step;
            if (begin < bytes)
                (void)::madvise(base + begin, std::min(bytes, begin + step) - begin, MADV_DONTNEED);
        };
        WorkerThread helpers[maximumReleaseParts - 1];
        std::size_t started = 1;
        try {
            for (; started < parts; ++started)
                helpers[started - 1] = WorkerThread([&drop, started] { drop(started); });
        } catch (...) {
            // No thread to spare: the rest is dropped here.
        }
        drop(0);
        for (std::size_t part = started; part < parts; ++part)
            drop(part);
        for (std::size_t i = 0; i + 1 < started; ++i)
            helpers[i].join();
    }
    ::munmap(p, bytes);
}

} // namespace

void deallocate(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes < largeBytes) {
        ::operator delete(p);
        return;
    }
    releaseMapping(p, bytes);
}

namespace {

// The length of each part but the last, a multiple of partAlignment (0: one part).
std::size_t partStep(std::size_t bytes) noexcept
{
    if (bytes < largeBytes)
        return 0;
    const int cores = WorkerThread::availableCpuCount();
    const auto wanted = std::clamp<std::size_t>(bytes / minimumPartBytes, 1, std::size_t(std::min(cores, maximumParts)));
    if (wanted <= 1)
        return 0;
    const std::size_t share = (bytes + wanted - 1) / wanted;
    return (share + partAlignment - 1) / partAlignment * partAlignment;
}

} // namespace

int partCount(std::size_t bytes) noexcept
{
    const std::size_t step = partStep(bytes);
    return step == 0 ? 1 : int((bytes + step - 1) / step);
}

void forEachPart(std::size_t bytes, const std::function<void(std::size_t, std::size_t)>& work)
{
    const std::size_t step = partStep(bytes);
    if (step == 0 || step >= bytes) {
        if (bytes > 0)
            work(0, bytes);
        return;
    }
    std::vector<WorkerThread> threads;
    std::size_t begin = step; // this thread takes the first part
    try {
        threads.reserve(std::size_t(partCount(bytes) - 1));
        for (; begin < bytes; begin += step) {
            const std::size_t end = std::min(bytes, begin + step);
            threads.emplace_back([&work, begin, end] { work(begin, end); });
        }
    } catch (const std::exception&) {
        // No thread to spare: the parts not handed out run here.
        for (; begin < bytes; begin += step)
            work(begin, std::min(bytes, begin + step));
    }
    work(0, step);
    for (auto& thread : threads)
        thread.join();
}

void touchPages(uint8_t* destination, std::size_t bytes) noexcept
{
    for (std::size_t page = 0; page < bytes; page += pageBytes)
        *static_cast<volatile uint8_t*>(destination + page) = 0;
}

void copy(uint8_t* destination, const uint8_t* source, std::size_t bytes)
{
    forEachPart(bytes, [=](std::size_t begin, std::size_t end) {
        std::memcpy(destination + begin, source + begin, end - begin);
    });
}

void fill(uint8_t* destination, uint8_t value, std::size_t bytes)
{
    forEachPart(bytes, [=](std::size_t begin, std::size_t end) { std::memset(destination + begin, value, end - begin); });
}

ByteBuffer copyOf(std::span<const uint8_t> bytes)
{
    ByteBuffer out;
    out.resize(bytes.size());
    copy(out.data(), bytes.data(), bytes.size());
    return out;
}

} // namespace ByteBuffers
