// End-to-end time of a selection transform as the window runs it: the range
// copy on the pool, the transform, the undo-less replacement (256 MiB is above
// the undo record bound) and the completion on the main thread. Reported apart:
// first touch (the first command on a fresh document, 6 s after anything large
// was freed, so its copy faults in cold memory; a fresh document each
// iteration) and steady state (commands in a row on the same document, after
// one untimed). Medians of 5.
#include "GuiBenchMain.h"

#include "BenchSupport.h"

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

void waitUntilIdle(benchmark::State& state, HexWindowController& controller)
{
    QElapsedTimer timer;
    timer.start();
    while (controller.isBusy() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (controller.isBusy())
        state.SkipWithError("the command did not finish");
}

struct Session {
    std::shared_ptr<HexDocument> document = HexDocument::create();
    std::unique_ptr<HexWindowController> controller;

    Session()
    {
        document->storage()->setBytes(std::vector<uint8_t>(size_t(selectionBytes), 0x5A));
        controller = std::make_unique<HexWindowController>(document);
    }
    double run(benchmark::State& state, void (HexWindowController::*command)())
    {
        controller->editor()->setCaretOffset(0);
        controller->editor()->setSelection({0, selectionBytes});
        return bench::seconds([&] {
            (controller.get()->*command)();
            waitUntilIdle(state, *controller);
        });
    }
};

// range(0): 1 = first touch, 0 = steady state.
void runCommand(benchmark::State& state, void (HexWindowController::*command)())
{
    RecordingInteraction interaction;
    const bool firstTouch = state.range(0) == 1;
    std::vector<double> times;
    std::unique_ptr<Session> session;
    if (!firstTouch) {
        session = std::make_unique<Session>();
        session->run(state, command);
    }
    for (auto _ : state) {
        if (firstTouch) {
            session.reset();
            session = std::make_unique<Session>();
            bench::prepareMemory(bench::MemoryState::cold, 0);
        }
        const double t = session->run(state, command);
        times.push_back(t);
        state.SetIterationTime(t);
    }
    state.counters["median_ms"] = bench::median(times) * 1e3;
    state.SetBytesProcessed(int64_t(state.iterations()) * selectionBytes);
    state.SetLabel(firstTouch ? "first touch: first command on a fresh document" : "steady state");
}

void BM_InvertSelectionCommand(benchmark::State& state) { runCommand(state, &HexWindowController::invertSelection); }
void BM_FillSelectionWithFFCommand(benchmark::State& state) { runCommand(state, &HexWindowController::fillSelectionWithFF); }

} // namespace

BENCHMARK(BM_InvertSelectionCommand)->Arg(1)->Arg(0)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillSelectionWithFFCommand)->Arg(1)->Arg(0)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}
