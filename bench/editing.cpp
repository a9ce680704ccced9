// Throughput of the selection transforms and of the clipboard text paths, in
// the steady state: each transform runs in place over a 256 MiB buffer faulted
// in once before (the window's commands, with their fresh copy, are measured
// end to end in editing_commands.cpp). Fill makes a fresh 256 MiB buffer in
// every iteration, so it is first touch by nature. Fixed iteration counts, so
// that no case is timed by a single run.
#include "window/BytePatterns.h"
#include "window/ClipboardFormats.h"
#include "window/SelectionTransforms.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>
#include <vector>

namespace {

constexpr size_t transformBytes = size_t(256) << 20;
// Smaller than the transform size because hex text takes about three characters per byte: 16 MiB
// of input becomes about 48 MiB of text.
constexpr size_t clipboardBytes = size_t(16) << 20;

// Built on the first call from a fixed seed, then shared by the transform and clipboard
// benchmarks. The transforms write into it and nothing restores it, so what a benchmark finds
// there depends on which ones ran before it.
std::vector<uint8_t>& transformBuffer()
{
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(transformBytes);
        std::mt19937 rng(1);
        for (auto& x : b)
            x = uint8_t(rng());
        return b;
    }();
    return bytes;
}

// Each pass transforms the output of the pass before. The buffer is fetched ahead of the loop, so
// filling it with random bytes is never timed.
template <typename Transform>
void runTransform(benchmark::State& state, Transform transform)
{
    std::vector<uint8_t>& bytes = transformBuffer();
    for (auto _ : state) {
        transform(std::span<uint8_t>(bytes));
        // Nothing reads the buffer between passes; this makes the compiler treat the writes as
        // observed, so it has to carry them out.
        benchmark::ClobberMemory();
    }
    // Widened before multiplying: 8 passes of 268,435,456 bytes make 2,147,483,648, one more than
    // a 32-bit int holds.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Fill(benchmark::State& state)
{
    // Three bytes do not divide the size: 268,435,456 is 3 * 89,478,485 + 1, so the fill ends
    // inside a repetition.
    const std::vector<uint8_t> pattern{0xDE, 0xAD, 0xBE};
    for (auto _ : state) {
        // The result is declared inside the loop, so its allocation and its release both count in
        // the time.
        auto out = BytePatterns::repeatedBytes(pattern, int64_t(transformBytes), int64_t(transformBytes));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(transformBytes));
}

void BM_Xor(benchmark::State& state)
{
    // With a period of 3, the pattern shifts against power-of-two blocks: byte 16 falls on pattern
    // index 1, not 0.
    const std::vector<uint8_t> pattern{0x5A, 0xA5, 0x3C};
    runTransform(state, [&](std::span<uint8_t> b) {
        SelectionTransforms::applyPattern(b, pattern, SelectionTransforms::PatternOperation::xorBytes);
    });
}
void BM_And(benchmark::State& state)
{
    const std::vector<uint8_t> pattern{0xF0, 0x0F};
    runTransform(state, [&](std::span<uint8_t> b) {
        SelectionTransforms::applyPattern(b, pattern, SelectionTransforms::PatternOperation::andBytes);
    });
}
void BM_Or(benchmark::State& state)
{
    // A long pattern, where the XOR and AND cases repeat after 3 and 2 bytes.
    const std::vector<uint8_t> pattern(1000, 0x11);
    runTransform(state, [&](std::span<uint8_t> b) {
        SelectionTransforms::applyPattern(b, pattern, SelectionTransforms::PatternOperation::orBytes);
    });
}
void BM_Invert(benchmark::State& state) { runTransform(state, SelectionTransforms::invert); }
void BM_Reverse(benchmark::State& state) { runTransform(state, SelectionTransforms::reverse); }
void BM_Swap16(benchmark::State& state)
{
    // swapGroups also needs a group size, hence the lambda; the buffer length is a multiple of 2
    // and of 4, so no partial group is left at the end.
    runTransform(state, [](std::span<uint8_t> b) { SelectionTransforms::swapGroups(b, 2); });
}
void BM_Swap32(benchmark::State& state)
{
    runTransform(state, [](std::span<uint8_t> b) { SelectionTransforms::swapGroups(b, 4); });
}

void BM_CopyAsHex(benchmark::State& state)
{
    // A view of the first 16 MiB, not a copy.
    const std::span<const uint8_t> bytes(transformBuffer().data(), clipboardBytes);
    for (auto _ : state) {
        QByteArray text = ClipboardFormats::clipboardText(bytes, ClipboardFormats::ClipboardTextStyle::hex);
        benchmark::DoNotOptimize(text.data());
    }
    // Counts the bytes going in, not the hex characters coming out; BM_PasteHexText counts
    // characters, so the two rates are in different units.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(clipboardBytes));
}

void BM_PasteHexText(benchmark::State& state)
{
    // 16 MiB of pasted hex text (5.6 MB of bytes as "DE AD ..." text).
    const std::span<const uint8_t> bytes(transformBuffer().data(), clipboardBytes / 3);
    // Converted once before the loop, so neither the formatting nor the widening to QString is
    // timed.
    const QString text =
        QString::fromLatin1(ClipboardFormats::clipboardText(bytes, ClipboardFormats::ClipboardTextStyle::hex));
    for (auto _ : state) {
        auto out = ClipboardFormats::bytesForPastedText(text, ClipboardFormats::maxPastedOutputBytes,
                                                        ClipboardFormats::maxPastedHexInputCharacters);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Xor)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_And)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Or)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Reverse)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Swap16)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Swap32)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_CopyAsHex)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PasteHexText)->Unit(benchmark::kMillisecond)->Iterations(8);

BENCHMARK_MAIN();
