// The window core's costs on the main thread: registering the undo record of a
// 4 KiB range edit in a 256 MiB document (it copies only the range) against one
// copy of the whole buffer, and starting a background snapshot operation on a
// 1 GiB document (it hands over the shared buffer) against copying that buffer.
// Times only (medians, in the same iteration, alternating): the work is
// constant against a whole-buffer copy, so a speed in bytes would say nothing.
#include "GuiBenchMain.h"

#include "BenchSupport.h"
#include "core/HexStorage.h"
#include "document/HexDocument.h"
#include "window/HexWindowController.h"
#include "window/EditRoute.h"

#include <QApplication>

#include <memory>

namespace {

std::shared_ptr<HexDocument> documentOf(size_t size)
{
    auto document = HexDocument::create();
    ByteBuffer bytes;
    bytes.resize(size);
    for (size_t i = 0; i < size; i += 4096) // touch every page
        bytes[i] = uint8_t(i >> 12);
    document->storage()->setBytes(std::move(bytes));
    return document;
}

void BM_UndoRecordOfRangeEdit(benchmark::State& state)
{
    const auto document = documentOf(bench::bufferBytes);
    HexWindowController controller(document);
    std::vector<uint8_t> copy;
    bench::compareTimes(
        state, "whole-buffer copy of 256 MiB",
        [&] {
            controller.context().edits().registerUndoEdit(int64_t(bench::bufferBytes / 2), 4096, 4096, QStringLiteral("Edit"));
            document->undoManager().removeAllActions(&controller);
        },
        [&] {
            const auto bytes = document->storage()->bytes();
            copy.assign(bytes.begin(), bytes.end());
            benchmark::DoNotOptimize(copy.data());
        },
        [] {});
}
BENCHMARK(BM_UndoRecordOfRangeEdit)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(8);

void BM_StartSnapshotOperation(benchmark::State& state)
{
    const auto document = documentOf(size_t(1) << 30);
    HexWindowController controller(document);
    std::vector<uint8_t> copy;
    bool done = true;
    bench::compareTimes(
        state, "whole-buffer copy of 1 GiB",
        [&] {
            while (!done)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            done = false;
            controller.context().runBackgroundSnapshotTask(
                QStringLiteral("Reading…"), std::nullopt, [](ByteView bytes) { return bytes.size(); },
                [&](BackgroundResult<int64_t>) { done = true; });
        },
        [&] {
            const auto bytes = document->storage()->bytes();
            copy.assign(bytes.begin(), bytes.end());
            benchmark::DoNotOptimize(copy.data());
        },
        [] {});
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}
BENCHMARK(BM_StartSnapshotOperation)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}
