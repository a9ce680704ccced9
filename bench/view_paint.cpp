// Painting one full 1120 x 760 viewport of the hex editor view offscreen, for a
// 1 KiB document and for the first and the last rows of a 1 GiB one (painting
// looks only at the visible rows, so the three should cost the same); and one
// byte typed in insert mode at offset 0 of a 256 MiB document against one
// memmove of the whole buffer (run in the same iteration).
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

std::shared_ptr<HexStorage> storageOf(size_t size)
{
    ByteBuffer bytes;
    bytes.resize(size);
    for (size_t i = 0; i < size; i += 4096) // touch every page, with varied bytes
        bytes[i] = uint8_t(i >> 12);
    for (size_t i = 0; i < std::min<size_t>(size, 4096); ++i)
        bytes[i] = uint8_t(i * 7);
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
    for (auto _ : state) {
        view->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    static const char* const names[] = {"1 KiB", "1 GiB first row", "1 GiB last row"};
    state.SetLabel(names[kind]);
}
BENCHMARK(BM_PaintViewport)
    ->ArgsProduct({{0, 1, 2}, {8, 16, 32}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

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
