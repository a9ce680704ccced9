// The Insert Bytes command inserting one byte at offset 0 of a 256 MiB document,
// as the window runs it: the prompt answered, the undo record (nothing to copy
// for an insert), the replacement and the view updated. The document's buffer
// has no room at first, so the insert moves it into one with growth room; the
// counter peak_MiB is the most resident memory the command added on top of the
// document (at most one buffer of the document plus its growth room, and
// without touching the room, about one buffer). A second run inserts into a
// buffer that has room: the bytes are moved in place.
#include "GuiBenchMain.h"

#include "document/HexDocument.h"
#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "window/HexWindowController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int64_t documentBytes = int64_t(256) << 20;

// Resident memory of the process and its high-water mark, in bytes.
int64_t statusField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size())) * 1024;
    return -1;
}

// Starts a new high-water mark at the present resident size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::shared_ptr<HexDocument> documentOfTouchedBytes()
{
    auto document = HexDocument::create();
    ByteBuffer bytes;
    bytes.resize(size_t(documentBytes));
    for (size_t i = 0; i < bytes.size(); i += 4096) // every page resident
        bytes[i] = uint8_t(i >> 12);
    document->storage()->setBytes(std::move(bytes));
    return document;
}

void insertOneByte(RecordingInteraction& interaction, HexWindowController& controller)
{
    controller.editor()->setCaretOffset(0);
    controller.editor()->setSelection({0, 0});
    interaction.answerNextForm({QStringLiteral("OK"), {QStringLiteral("AA"), QStringLiteral("1")}, {1}});
    controller.insertBytes();
}

void BM_InsertOneByteAtStartCommand(benchmark::State& state)
{
    RecordingInteraction interaction;
    const bool withRoom = state.range(0) != 0;
    double peakMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = documentOfTouchedBytes();
        auto controller = std::make_unique<HexWindowController>(document);
        if (withRoom)
            document->storage()->reserve(documentBytes + documentBytes / 2);
        resetPeak();
        const int64_t before = statusField("VmRSS");
        state.ResumeTiming();
        insertOneByte(interaction, *controller);
        state.PauseTiming();
        peakMiB = std::max(peakMiB, double(statusField("VmHWM") - before) / double(1 << 20));
        if (document->storage()->count() != documentBytes + 1 || document->storage()->at(0) != 0xAA)
            state.SkipWithError("the byte was not inserted");
        controller.reset();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peakMiB;
    state.counters["document_MiB"] = double(documentBytes) / double(1 << 20);
    state.SetLabel(withRoom ? "buffer with room" : "buffer without room");
}

} // namespace

BENCHMARK(BM_InsertOneByteAtStartCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}
