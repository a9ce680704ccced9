// End-to-end throughput of a selection transform as the window runs it: the
// range copy on the pool, the transform, the undo-less replacement (256 MiB is
// above the undo record bound) and the completion on the main thread.
#include "GuiBenchMain.h"

#include "core/HexStorage.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "window/HexWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <memory>
#include <vector>

namespace {

constexpr int64_t selectionBytes = int64_t(256) << 20;

void runCommand(benchmark::State& state, void (HexWindowController::*command)())
{
    RecordingInteraction interaction;
    auto document = HexDocument::create();
    document->storage()->setBytes(std::vector<uint8_t>(size_t(selectionBytes), 0x5A));
    auto controller = std::make_unique<HexWindowController>(document);
    for (auto _ : state) {
        controller->editor->setCaretOffset(0);
        controller->editor->setSelection({0, selectionBytes});
        (controller.get()->*command)();
        QElapsedTimer timer;
        timer.start();
        while (controller->isBusy && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (controller->isBusy)
            state.SkipWithError("the command did not finish");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * selectionBytes);
}

void BM_InvertSelectionCommand(benchmark::State& state) { runCommand(state, &HexWindowController::invertSelection); }
void BM_FillSelectionWithFFCommand(benchmark::State& state) { runCommand(state, &HexWindowController::fillSelectionWithFF); }

} // namespace

BENCHMARK(BM_InvertSelectionCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillSelectionWithFFCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}
