// How document-sized buffers are allocated and first touched, in both memory
// states (cold: nothing large freed in the 6 s before; warm: a block of the
// same size freed just before): faulting in a fresh buffer with each of the
// candidate strategies, and a copy of a document-sized range into a fresh
// buffer (ByteBuffers::copyOf) against one thread copying into a plain malloc'd
// buffer. Each against one thread touching a plain malloc'd buffer, in the same
// iteration, alternating. Also the release of a large buffer against munmap.
// The figures behind the choices in core/ByteBuffer.cpp.
//
// QUORVANE_BENCH_BYTES overrides the size (default 1 GiB).

#include "BenchSupport.h"
#include "core/ByteBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <thread>

namespace {

size_t benchBytes()
{
    if (const char* text = std::getenv("QUORVANE_BENCH_BYTES"))
        return size_t(std::strtoll(text, nullptr, 10));
    return size_t(1) << 30;
}

void touchPages(uint8_t* p, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; i += 4096)
        p[i] = 1;
}

// Faults p[0, n) in on the given number of threads.
void touch(uint8_t* p, size_t n, int threads)
{
    if (threads <= 1) {
        touchPages(p, 0, n);
        return;
    }
    const size_t step = (n / size_t(threads) + (size_t(2) << 20) - 1) & ~((size_t(2) << 20) - 1);
    std::vector<std::thread> pool;
    for (size_t begin = 0; begin < n; begin += step)
        pool.emplace_back([=] { touchPages(p, begin, std::min(n, begin + step)); });
    for (auto& t : pool)
        t.join();
}

// The baseline: one thread, plain malloc.
void mallocTouch(size_t n)
{
    auto* p = static_cast<uint8_t*>(std::malloc(n));
    touchPages(p, 0, n);
    benchmark::DoNotOptimize(p);
    std::free(p);
}

enum Strategy { ours, smallPages, hugePages };

void mapTouch(size_t n, Strategy strategy, int threads)
{
    if (strategy == ours) {
        void* p = ByteBuffers::allocate(n);
        ByteBuffers::fill(static_cast<uint8_t*>(p), 1, n);
        benchmark::DoNotOptimize(p);
        ByteBuffers::deallocate(p, n);
        return;
    }
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        std::abort();
    (void)::madvise(p, n, strategy == hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    touch(static_cast<uint8_t*>(p), n, threads);
    ::munmap(p, n);
}

// Args: memory state (0 cold, 1 warm), strategy, threads.
void BM_FirstTouch_vs_MallocOneThread(benchmark::State& state)
{
    const auto memory = bench::MemoryState(state.range(0));
    const auto strategy = Strategy(state.range(1));
    const int threads = int(state.range(2));
    const size_t n = benchBytes();
    bench::compare(
        state, n, "malloc touched by one thread", [&] { mapTouch(n, strategy, threads); }, [&] { mallocTouch(n); },
        [&] { bench::prepareMemory(memory, n); });
    static const char* const names[] = {"ours (ByteBuffers::fill)", "4 KiB pages", "huge pages"};
    state.SetLabel(std::string(bench::memoryStateName(memory)) + ", " + names[strategy] + ", "
                   + std::to_string(strategy == ours ? ByteBuffers::partCount(n) : threads) + " threads; "
                   + "ratio = speed over malloc touched by one thread");
}
BENCHMARK(BM_FirstTouch_vs_MallocOneThread)
    ->Args({0, ours, 0})
    ->Args({0, smallPages, 1})
    ->Args({0, hugePages, 1})
    ->Args({0, smallPages, 4})
    ->Args({0, smallPages, 12})
    ->Args({0, hugePages, 8})
    ->Args({1, ours, 0})
    ->Args({1, smallPages, 1})
    ->Args({1, hugePages, 1})
    ->Args({1, smallPages, 4})
    ->Args({1, smallPages, 12})
    ->Args({1, hugePages, 8})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A copy of a document-sized range into a fresh buffer, against one thread
// copying into a plain malloc'd buffer.
void BM_CopyOf_vs_MallocMemcpy(benchmark::State& state)
{
    const auto memory = bench::MemoryState(state.range(0));
    const size_t n = benchBytes();
    std::vector<uint8_t> source(n, 0x5A);
    bench::compare(
        state, n, "malloc + memcpy on one thread",
        [&] {
            ByteBuffer copy = ByteBuffers::copyOf(source);
            benchmark::DoNotOptimize(copy.data());
        },
        [&] {
            auto* p = static_cast<uint8_t*>(std::malloc(n));
            std::memcpy(p, source.data(), n);
            benchmark::DoNotOptimize(p);
            std::free(p);
        },
        [&] { bench::prepareMemory(memory, n); });
    state.SetLabel(std::string(bench::memoryStateName(memory)) + "; ratio = speed over malloc + memcpy");
}
BENCHMARK(BM_CopyOf_vs_MallocMemcpy)->Arg(0)->Arg(1)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// Giving a large buffer back (its pages touched): ByteBuffers::deallocate
// against munmap of the same mapping on one thread, in the same iteration,
// alternating.
void BM_Release_vs_Munmap(benchmark::State& state)
{
    const size_t n = benchBytes();
    void* block = nullptr;
    bench::compare(
        state, n, "munmap on one thread", [&] { ByteBuffers::deallocate(block, n); }, [&] { ::munmap(block, n); },
        [&] {
            block = ByteBuffers::allocate(n);
            ByteBuffers::fill(static_cast<uint8_t*>(block), 1, n);
        });
    state.SetLabel("ratio = speed over munmap on one thread");
}
BENCHMARK(BM_Release_vs_Munmap)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
