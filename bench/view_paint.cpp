// Painting one full 1120 x 760 viewport of the hex editor view offscreen, with
// random bytes (every cell a different text), at 8, 16 and 32 bytes per row,
// for a 1 KiB document and for the first and the last rows of a 1 GiB one
// (painting looks only at the visible rows, so all three should cost the same;
// goal: mean below 3 ms in every case); and one byte typed in insert mode at
// offset 0 of a 256 MiB document against one memmove of the whole buffer (run
// in the same iteration).
#include "GuiBenchMain.h"

#include "BenchSupport.h"
#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>

#include <memory>

namespace {

constexpr int viewportWidth = 1120;
constexpr int viewportHeight = 760;

// Random bytes throughout (filled in parallel parts, each from its own seed).
std::shared_ptr<HexStorage> storageOf(size_t size)
{
    ByteBuffer bytes;
    bytes.resize(size);
    uint8_t* out = bytes.data();
    ByteBuffers::forEachPart(size, [out](size_t begin, size_t end) {
        uint64_t state = 0x9E3779B97F4A7C15ull ^ begin;
        for (size_t i = begin; i < end; i += 8) {
            state += 0x9E3779B97F4A7C15ull; // splitmix64
            uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            std::memcpy(out + i, &z, std::min<size_t>(8, end - i));
        }
    });
    return std::make_shared<HexStorage>(std::move(bytes));
}

const std::shared_ptr<HexStorage>& gibibyte()
{
    static const auto s = storageOf(size_t(1) << 30);
    return s;
}

// A shown view whose viewport is exactly 1120 x 760.
std::unique_ptr<HexEditorView> makeView(std::shared_ptr<HexStorage> storage, int64_t bytesPerRow)
{
    auto view = std::make_unique<HexEditorView>();
    view->setStorage(std::move(storage));
    view->setBytesPerRow(bytesPerRow);
    view->resize(viewportWidth + 40, viewportHeight + 40);
    view->show();
    QApplication::processEvents();
    const QSize extra = view->size() - view->viewport()->size();
    view->resize(viewportWidth + extra.width(), viewportHeight + extra.height());
    view->setFocus();
    QApplication::processEvents();
    return view;
}

// range(0): 0 = 1 KiB document, 1 = 1 GiB at its first row, 2 = 1 GiB at its last row.
void BM_PaintViewport(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    auto view = makeView(kind == 0 ? storageOf(1024) : gibibyte(), state.range(1));
    if (kind == 2)
        view->setCaretOffset(view->storage()->count());
    // The same highlighted amount on screen in every case: 200 bytes from the top row.
    const int64_t topByte = std::max<int64_t>(view->firstVisibleRow() - 1, 0) * view->bytesPerRow();
    view->setSelection({topByte, 200});
    if (view->viewport()->size() != QSize(viewportWidth, viewportHeight))
        state.SkipWithError("viewport has the wrong size");
    QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view->viewport()->render(&image); // lays out and caches the glyphs once
    std::vector<double> times;
    for (auto _ : state) {
        const double t = bench::seconds([&] { view->viewport()->render(&image); });
        benchmark::DoNotOptimize(image.constBits());
        times.push_back(t);
        state.SetIterationTime(t);
    }
    double total = 0;
    for (double t : times)
        total += t;
    state.counters["mean_ms"] = total / double(times.size()) * 1e3;
    state.counters["median_ms"] = bench::median(times) * 1e3;
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end()) * 1e3;
    static const char* const names[] = {"1 KiB", "1 GiB first row", "1 GiB last row"};
    state.SetLabel(std::string(names[kind]) + ", " + std::to_string(state.range(1)) + " bytes per row");
}
BENCHMARK(BM_PaintViewport)
    ->ArgsProduct({{0, 1, 2}, {8, 16, 32}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void typeKey(HexEditorView& view, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&view, &press);
}

void BM_InsertTypedByte_vs_memmove(benchmark::State& state)
{
    auto view = makeView(storageOf(bench::bufferBytes), 16);
    view->setInsertMode(true);
    std::vector<uint8_t> baseline(bench::randomBuffer());
    auto typeByte = [&] {
        view->setCaretOffset(0);
        typeKey(*view, Qt::Key_A, QStringLiteral("A"));
        typeKey(*view, Qt::Key_B, QStringLiteral("B"));
    };
    typeByte(); // the first insertion makes room to grow; later ones move the bytes only
    bench::compare(state, bench::bufferBytes, "memmove of the whole buffer", typeByte, [&] {
        std::memmove(baseline.data() + 1, baseline.data(), baseline.size() - 1);
        benchmark::ClobberMemory();
    });
    if (view->storage()->at(0) != 0xAB)
        state.SkipWithError("the typed byte is missing");
}
BENCHMARK(BM_InsertTypedByte_vs_memmove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}
