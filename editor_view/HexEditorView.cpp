/*
 * Shows a shared byte buffer as rows of hex digits and ASCII characters and edits it by keyboard,
 * mouse and calls such as paste. Input becomes a caret offset, a selection and a digit position.
 * Edits that may lengthen the document first check the limit and reserve memory; the delegate then
 * hears of a change before the bytes move and again after it. Layout and scroll ranges follow the
 * new length before the caret moves to a place that may not have existed. Painting reads the same
 * state and shifts document coordinates by the scroll position, which counts whole rows
 * vertically.
 */
#include "editor_view/HexEditorView.h"

#include "base/MainThread.h"
#include "core/HexStorage.h"
#include "core/HexText.h"
#include "editor_view/HexEditorViewDelegate.h"
#include "interaction/Interaction.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStaticText>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using HexLayout::integerClamped;

const QString editActionName = QStringLiteral("Edit");

// The font size of 12.5 is in device-independent pixels, the unit of the fixed
// paddings; a point size of 12.5 would grow the text against them (and make 32
// bytes per row need ~1460 px instead of ~1110).
constexpr double fontPixelSize = 12.5;

// Colours are constants (the selection comes from the application's dark palette):
// nothing here depends on the desktop theme.
QColor calibratedWhite(double w, double alpha = 1.0)
{
    return QColor::fromRgbF(float(w), float(w), float(w), float(alpha));
}
const QColor hexTextColour = calibratedWhite(0.82);
const QColor offsetTextColour = calibratedWhite(0.45);
const QColor asciiTextColour = QColor::fromRgbF(0.74f, 0.83f, 0.92f);
const QColor headerTextColour(0x8E, 0x8E, 0x93);
const QColor caretColour(0xFF, 0xD6, 0x0A);
const QColor headerFillColour = calibratedWhite(0.10, 0.92);
const QColor stripeColour = calibratedWhite(0.075, 0.55);
constexpr double backgroundTop = 0.055;
constexpr double backgroundBottom = 0.025;
constexpr double selectionAlpha = 0.65;

QStaticText preparedText(const QString& text, const QFont& font)
{
    QStaticText st(text);
    // Plain text keeps cells such as "<" and "&" from being examined as rich text.
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    st.prepare(QTransform(), font);
    return st;
}

// Keys that produce nothing by themselves. keyPressEvent drops them before its other tests, so
// holding Shift for a capital or starting an accent does not beep, not even while editing is off.
bool isBareModifierOrDeadKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay;
    }
}

// Must list the same keys as the switch in keyPressEvent: event() claims them here, and a key
// missing from this list could go to a menu shortcut instead of the view.
bool isViewEditingKey(int key)
{
    switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Gives 0...15, or -1 for anything that is not a hex digit; 'b' and 'B' both give 11.
int hexDigitValue(char32_t u)
{
    if (u >= '0' && u <= '9')
        return int(u - '0');
    if (u >= 'a' && u <= 'f')
        return int(u - 'a' + 10);
    if (u >= 'A' && u <= 'F')
        return int(u - 'A' + 10);
    return -1;
}

// Whether bytes point into the document's own buffer, which the edit may move.
bool overlapsStorage(std::span<const uint8_t> bytes, const HexStorage& storage)
{
    const std::span<const uint8_t> own = storage.bytes();
    if (bytes.empty() || own.empty())
        return false;
    // Comparing pointers into unrelated buffers with < has no defined order, but std::less gives
    // one. The ranges are half-open, so bytes that merely touch the buffer's end do not overlap
    // it.
    const std::less<const uint8_t*> before;
    return before(bytes.data(), own.data() + own.size()) && before(own.data(), bytes.data() + bytes.size());
}

// Bytes taken from the document itself are copied first (into ownCopy): making
// room for an edit moves them.
std::span<const uint8_t> apartFromStorage(std::span<const uint8_t> bytes, const HexStorage& storage,
                                          std::vector<uint8_t>& ownCopy)
{
    if (!overlapsStorage(bytes, storage))
        return bytes;
    // The returned span then views ownCopy, so the caller must keep that vector alive and
    // unchanged until the edit is done.
    ownCopy.assign(bytes.begin(), bytes.end());
    return ownCopy;
}

} // namespace

struct HexEditorViewText {
    // Each cell text is laid out when first painted: laying out all 512 when
    // the view is built cost a few milliseconds of every window's first paint,
    // and the glyph runs below leave only the header cells (and a font that
    // needs a fallback) to them. Always in the view's one font.
    std::array<std::optional<QStaticText>, 256> hexCells;
    std::array<std::optional<QStaticText>, 256> asciiCells;

    const QStaticText& hex(uint8_t b, const QFont& font) { return cell(hexCells[b], uppercaseHexByteStrings[b], font); }
    const QStaticText& ascii(uint8_t b, const QFont& font)
    {
        return cell(asciiCells[b], printableASCIIByteStrings[b], font);
    }
    // The slot is filled on the first call and reused afterwards, whatever text and font are
    // passed later. A change of font would therefore need empty slots as well as new glyphs.
    static const QStaticText& cell(std::optional<QStaticText>& slot, const QString& text, const QFont& font)
    {
        if (!slot)
            slot = preparedText(text, font);
        return *slot;
    }

    // The same cell texts as glyphs of the font, so that painting hands all
    // the visible digits of a colour to the painter in one call instead of one
    // call per cell (the per-call cost, not the rasterizing, dominated). Used
    // when the font has every glyph itself (no fallback font needed).
    QRawFont rawFont;
    // Chooses the painting path in drawRows: true batches glyphs, false draws one static text per
    // cell.
    bool glyphsValid = false;
    std::array<quint32, 256> charGlyph{}; // the glyph of each ASCII character
    std::array<double, 256> charAdvance{};

    // Looks up all 256 byte values in one string in which unprintable ones stand as '.', so the
    // tables can be indexed by any byte without a range check. One missing printable glyph turns
    // batching off for the whole font.
    void prepareGlyphs(const QFont& font)
    {
        rawFont = QRawFont::fromFont(font);
        glyphsValid = rawFont.isValid();
        QString all;
        for (int c = 0; c < 256; ++c)
            all.append(QChar(c >= 0x20 && c < 0x7F ? c : '.'));
        const QList<quint32> glyphs = rawFont.glyphIndexesForString(all);
        // A list of another length would not line up with the byte values, so the tables are left
        // unfilled and the static texts are used.
        if (!glyphsValid || glyphs.size() != 256)
            return void(glyphsValid = false);
        const QList<QPointF> advances = rawFont.advancesForGlyphIndexes(glyphs);
        for (int c = 0; c < 256; ++c) {
            charGlyph[size_t(c)] = glyphs[c];
            charAdvance[size_t(c)] = advances[c].x();
            // Index 0 is the font's missing-glyph entry. A space has nothing to show, so it may
            // lack a glyph.
            if (glyphs[c] == 0 && c >= 0x20 && c < 0x7F && c != ' ')
                glyphsValid = false;
        }
    }
};

namespace {

// Glyphs of one colour gathered over the painted rows, drawn at once.
struct GlyphBatch {
    // Parallel lists: entry i of one belongs to entry i of the other, so they must grow together.
    QVector<quint32> glyphs;
    QVector<QPointF> positions;

    void add(const HexEditorViewText& text, char c, double x, double baseline)
    {
        // char may be signed; without the cast a byte of 0x80 or more could become a negative
        // index.
        glyphs.append(text.charGlyph[uint8_t(c)]);
        positions.append(QPointF(x, baseline));
    }
    // Places each character by the advances measured in prepareGlyphs, which needs glyphsValid to
    // be true. No text layout or kerning takes part.
    void addString(const HexEditorViewText& text, const char* chars, size_t n, double x, double baseline)
    {
        for (size_t i = 0; i < n; ++i) {
            add(text, chars[i], x, baseline);
            x += text.charAdvance[uint8_t(chars[i])];
        }
    }
    void draw(QPainter& painter, const HexEditorViewText& text, const QColor& colour)
    {
        if (glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(text.rawFont);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.setPen(colour);
        // The stored positions are already baselines in viewport coordinates, hence the zero
        // origin.
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
};

} // namespace

// Starts on an empty storage of its own, and setStorage replaces null in the same way, so the
// other methods use storage_ without a null check.
HexEditorView::HexEditorView(QWidget* parent) : QAbstractScrollArea(parent), storage_(std::make_shared<HexStorage>())
{
    assertMainThread();
    setObjectName(QStringLiteral("hexEditorView"));
    setFrameShape(QFrame::NoFrame);
    // Bars that are permanently shown keep the viewport's size independent of the ranges, so
    // updateScrollRanges does not cause another resize by making a bar appear or vanish.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    // No input method: it would swallow the typed digits.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setAutoFillBackground(false);
    // Every paint covers its whole dirty rectangle with the background.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
    // Drops arrive over the viewport (and over the scroll bars at the view). Turning
    // either flag off, as the window does when it closes, refuses them all.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);

    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font_.setWeight(QFont::Normal);
    font_.setStyleHint(QFont::Monospace);
    // Converts the pixel size to points for this screen: at 96 dpi, 12.5 * 72 / 96 = 9.375. A
    // reported dpi of 0 would divide by zero, so 96 stands in for it.
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    font_.setPointSizeF(fontPixelSize * 72.0 / dpi);
    viewport()->setFont(font_);

    text_ = std::make_unique<HexEditorViewText>();
    // The font must be complete by now: the glyph tables and the metrics are both taken from it
    // once and not refreshed later.
    text_->prepareGlyphs(font_);
    recalcMetrics();
}

HexEditorView::~HexEditorView() = default;

HexEditorViewDelegate* HexEditorView::delegate() const
{
    // The object has been destroyed, and delegate_ still holds its old address. A delegate that is
    // not a QObject cannot be noticed this way, so it has to outlive the view or be replaced
    // through setDelegate first.
    if (delegateIsObject_ && !delegateObject_)
        return nullptr;
    return delegate_;
}

void HexEditorView::setDelegate(HexEditorViewDelegate* delegate)
{
    assertMainThread();
    delegate_ = delegate;
    // A controller QObject is held through QPointer, so a destroyed one is never called.
    delegateObject_ = dynamic_cast<QObject*>(delegate);
    // A null QPointer alone cannot tell "was never a QObject" from "was destroyed"; this flag
    // keeps the two apart for delegate().
    delegateIsObject_ = delegateObject_ != nullptr;
}

void HexEditorView::setStorage(std::shared_ptr<HexStorage> storage)
{
    assertMainThread();
    // The caret and selection stay as they were, even if the new storage is shorter; the edits
    // limit the caret to the current length when they use it.
    storage_ = storage ? std::move(storage) : std::make_shared<HexStorage>();
    recalcMetrics();
    // Needed even when recalcMetrics finds nothing to do: a storage of equal length has the same
    // layout but may hold other bytes.
    redrawVisibleArea();
}

void HexEditorView::setBytesPerRow(int64_t value)
{
    assertMainThread();
    // Values outside 8...32 are pulled to the nearer end, so 4 becomes 8 and 64 becomes 32. The
    // later divisions by the row width rely on it not being zero.
    const int64_t clamped = std::clamp<int64_t>(value, 8, 32);
    if (clamped == bytesPerRow_)
        return;
    bytesPerRow_ = clamped;
    recalcMetrics();
    redrawVisibleArea();
}

// Besides moving, this ends a half-typed byte and forgets the selection anchor. Callers that want
// the second digit or an anchor must therefore set them after this call. The selection itself is
// left alone and the delegate is not told; callers do that through setSelection or one of the
// report methods.
void HexEditorView::setCaretOffset(int64_t offset)
{
    assertMainThread();
    caretOffset_ = std::clamp<int64_t>(offset, 0, byteCount());
    editingHighNibble_ = true;
    pendingLowNibbleEditAnnouncement_ = false;
    selectionAnchor_.reset();
    scrollCaretIntoView();
    redrawVisibleArea();
}

// Stores the range as given and notifies the delegate even when it equals the old one. {0, 0} is
// how the callers here write "no selection".
void HexEditorView::setSelection(HexSelection selection)
{
    assertMainThread();
    selection_ = selection;
    reportSelectionChange();
    redrawVisibleArea();
}

int64_t HexEditorView::byteCount() const
{
    return storage_->count();
}

// Worked out anew on each use, because the stored range is not adjusted when the document's length
// changes.
HexSelection HexEditorView::normalizedSelection() const
{
    return selection_.normalized(byteCount());
}

int64_t HexEditorView::clampedOffset(int64_t offset, int64_t delta) const
{
    return HexLayout::clampedOffset(offset, delta, byteCount());
}

// ---- layout and scrolling --------------------------------------------------

void HexEditorView::recalcMetrics()
{
    // Must follow every change of length, or the scroll ranges would still describe the old
    // document. Repeated calls are cheap, since unchanged inputs return early.
    assertMainThread();
    if (!metricsInitialized_) {
        // The font box is QFontMetricsF::height() (ascent + descent). Measured once.
        const QFontMetricsF metrics(font_);
        layout_.setFontMetrics(metrics.horizontalAdvance(QStringLiteral("W")), metrics.height());
        fontAscent_ = metrics.ascent();
        metricsInitialized_ = true;
    }
    const QSizeF viewportSize(viewport()->size());
    const int64_t count = byteCount();
    // Columns and document size depend only on length and row width, the scroll ranges on the
    // viewport too. A mere resize therefore skips relayout but still updates the ranges.
    if (count == lastMetricStorageCount_ && bytesPerRow_ == lastMetricBytesPerRow_) {
        if (viewportSize == lastMetricViewportSize_)
            return;
    } else {
        lastMetricStorageCount_ = count;
        lastMetricBytesPerRow_ = bytesPerRow_;
        layout_.relayout(count, bytesPerRow_);
    }
    lastMetricViewportSize_ = viewportSize;
    updateScrollRanges();
}

void HexEditorView::updateScrollRanges()
{
    const double viewportWidth = viewport()->width();
    const double viewportHeight = viewport()->height();
    const int64_t visibleRows = layout_.fullyVisibleRows(viewportHeight);

    QScrollBar* vertical = verticalScrollBar();
    // Vertical units are rows, horizontal ones pixels. setRange also pulls the current value
    // inside the new range, so a document that shrank does not leave the view scrolled past its
    // end.
    vertical->setRange(0, layout_.verticalScrollMaximum(byteCount(), bytesPerRow_, viewportHeight));
    vertical->setPageStep(int(std::clamp<int64_t>(visibleRows, 1, INT_MAX)));
    vertical->setSingleStep(1);

    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, layout_.horizontalScrollMaximum(viewportWidth));
    horizontal->setPageStep(std::max(1, viewport()->width()));
    horizontal->setSingleStep(std::max(1, int(std::lround(layout_.charWidth))));
}

int64_t HexEditorView::firstVisibleRow() const
{
    // The value is a layout row: 0 has the header at the top of the viewport, 1 has data row 0
    // there.
    return verticalScrollBar()->value();
}

QPointF HexEditorView::viewportPointForDocumentPoint(QPointF p) const
{
    return {p.x() - horizontalScrollBar()->value(), p.y() - double(firstVisibleRow()) * layout_.rowHeight};
}

QPointF HexEditorView::documentPointForViewportPoint(QPointF p) const
{
    // The exact inverse of viewportPointForDocumentPoint. With rowHeight 20 and a scroll value of
    // 3, viewport y 10 is document y 70, which lies in data row 2.
    return {p.x() + horizontalScrollBar()->value(), p.y() + double(firstVisibleRow()) * layout_.rowHeight};
}

QRectF HexEditorView::caretDrawingRect() const
{
    return layout_.caretRect(caretOffset_, bytesPerRow_, editingArea_ == EditingArea::Ascii, editingHighNibble_);
}

void HexEditorView::scrollCaretIntoView()
{
    // The caret bar is inset by 3 in its row and the vertical margin is 2, so the padded rectangle
    // stays inside that row. A caret in the top or bottom fully visible row thus causes no
    // scrolling.
    const QRectF rect = caretDrawingRect().adjusted(-4, -2, 4, 2);
    const double rh = layout_.rowHeight;
    const double viewportHeight = viewport()->height();
    const double viewportWidth = viewport()->width();

    // Vertically by whole rows, and only as far as needed.
    QScrollBar* vertical = verticalScrollBar();
    const double top = double(vertical->value()) * rh;
    // Above the viewport: the caret's own row becomes the first one. The + 1 steps over the header
    // row.
    if (rect.top() < top) {
        const int64_t caretLayoutRow = bytesPerRow_ > 0 ? caretOffset_ / bytesPerRow_ + 1 : 0;
        vertical->setValue(int(std::clamp<int64_t>(caretLayoutRow, 0, INT_MAX)));
    } else if (rect.bottom() > top + viewportHeight && rh > 0) {
        // Below it: the smallest whole row that brings the bottom edge in. With rows of 20, a
        // viewport of 110 and a bottom edge at 139, 29 / 20 rounds up to 2.
        const int64_t first = integerClamped(std::ceil((rect.bottom() - viewportHeight) / rh));
        vertical->setValue(int(std::clamp<int64_t>(first, 0, INT_MAX)));
    }

    QScrollBar* horizontal = horizontalScrollBar();
    const double left = horizontal->value();
    // Horizontal scrolling is in pixels, so only the missing part is scrolled; the margin of 4
    // keeps the bar off the viewport's edge. setValue limits the result to the range set last.
    if (rect.left() < left)
        horizontal->setValue(int(std::clamp<int64_t>(integerClamped(std::floor(rect.left())), 0, INT_MAX)));
    else if (rect.right() > left + viewportWidth)
        horizontal->setValue(
            int(std::clamp<int64_t>(integerClamped(std::ceil(rect.right() - viewportWidth)), 0, INT_MAX)));
}

void HexEditorView::redrawVisibleArea()
{
    // Only schedules a paint, and Qt merges pending ones, so an edit may come through here several
    // times at little cost.
    viewport()->update();
}

void HexEditorView::scrollContentsBy(int, int)
{
    // The vertical value counts rows, so the base class's pixel scroll is wrong.
    viewport()->update();
}

void HexEditorView::resizeEvent(QResizeEvent* event)
{
    assertMainThread();
    QAbstractScrollArea::resizeEvent(event);
    recalcMetrics();
    redrawVisibleArea();
}

// ---- drawing ---------------------------------------------------------------

bool HexEditorView::showsCaret() const
{
    // Asks for the window's focus widget and not for hasFocus(), so the caret stays visible while
    // the window is inactive.
    return editingEnabled_ && window()->focusWidget() == this;
}

void HexEditorView::paintEvent(QPaintEvent* event)
{
    assertMainThread();
    QPainter painter(viewport());
    paintDocument(painter, QRectF(event->rect()));
}

// Paints from back to front: background, header, rows, caret. The painter is not translated; the
// origin is subtracted from each coordinate, so it is handed small viewport numbers even far down
// a huge document.
void HexEditorView::paintDocument(QPainter& painter, const QRectF& dirty)
{
    painter.setFont(font_);
    const QPointF origin(horizontalScrollBar()->value(), double(firstVisibleRow()) * layout_.rowHeight);
    const QRectF documentDirty = dirty.translated(origin);
    const QSizeF desired = layout_.desiredDocumentSize;
    // A document smaller than the viewport still gets header and stripes across the full width,
    // and its gradient spans the full height.
    const double boundsWidth = std::max(desired.width(), double(viewport()->width()));
    const double boundsHeight = std::max(desired.height(), double(viewport()->height()));

    // The background gradient spans the whole document height; only the dirty
    // band of it is filled, with the colours of the band's ends (a gradient over
    // billions of pixels would lose precision in the rasterizer).
    if (!dirty.isEmpty()) {
        // Gives the grey for a document y: 0.055 at the top, 0.04 halfway and 0.025 at the bottom.
        auto shade = [&](double y) {
            const double t = boundsHeight > 0 ? std::clamp(y / boundsHeight, 0.0, 1.0) : 0.0;
            return calibratedWhite(backgroundTop + (backgroundBottom - backgroundTop) * t);
        };
        QLinearGradient gradient(QPointF(0, dirty.top()), QPointF(0, dirty.bottom()));
        gradient.setColorAt(0, shade(documentDirty.top()));
        gradient.setColorAt(1, shade(documentDirty.bottom()));
        painter.fillRect(dirty, gradient);
    }

    if (documentDirty.intersects(QRectF(0, 0, boundsWidth, layout_.rowHeight)))
        drawHeader(painter, boundsWidth, origin);
    drawRows(painter, documentDirty, boundsWidth, origin);

    if (showsCaret()) {
        const QRectF caret = caretDrawingRect();
        if (caret.intersects(documentDirty))
            painter.fillRect(caret.translated(-origin), caretColour);
    }
}

void HexEditorView::drawHeader(QPainter& painter, double boundsWidth, QPointF origin)
{
    const double rh = layout_.rowHeight;
    painter.fillRect(QRectF(QPointF(0, 0) - origin, QSizeF(boundsWidth, rh)), headerFillColour);
    painter.setPen(headerTextColour);
    const double textTop = 4 - origin.y();
    painter.drawText(QPointF(12 - origin.x(), textTop + fontAscent_), QStringLiteral("Offset"));
    // Column numbers stay below 32 and reuse the byte cell texts as labels, so column 10 is
    // labelled like the byte 0x0A.
    for (int64_t i = 0; i < bytesPerRow_; ++i)
        painter.drawStaticText(QPointF(layout_.hexCellX(i) - origin.x(), textTop), text_->hex(uint8_t(i), font_));
    painter.drawText(QPointF(layout_.asciiStart - origin.x(), textTop + fontAscent_), QStringLiteral("ASCII"));
}

// Fills are painted row by row while the texts are collected for the end; without usable glyphs
// each row's texts are drawn at once. The visible rows come from rowsForBand, so the cost follows
// the dirty band and not the document's length.
void HexEditorView::drawRows(QPainter& painter, const QRectF& dirty, double boundsWidth, QPointF origin)
{
    const int64_t count = byteCount();
    const HexLayout::RowRange rows = layout_.rowsForBand(dirty.top(), dirty.bottom(), count, bytesPerRow_);
    if (rows.last < rows.first)
        return;
    const double rh = layout_.rowHeight;
    const HexSelection s = normalizedSelection();
    int64_t selectionEnd = 0;
    // The end is exclusive; a sum beyond int64_t is taken as "to the end" instead of wrapping to a
    // negative number.
    if (__builtin_add_overflow(s.start, s.length, &selectionEnd))
        selectionEnd = std::numeric_limits<int64_t>::max();
    // The Active group is named explicitly, so the selection keeps its colour when the window
    // loses focus.
    QColor selectionColour = palette().color(QPalette::Active, QPalette::Highlight);
    selectionColour.setAlphaF(float(selectionAlpha));
    const std::span<const uint8_t> bytes = storage_->bytes();
    // The texts go after the rows' fills, in one glyph run per colour (each
    // row's fills stay inside the row, so the order among rows does not matter).
    const bool batched = text_->glyphsValid;
    GlyphBatch offsets, hex, ascii;

    for (int64_t r = rows.first; r <= rows.last; ++r) {
        const double y = layout_.rowTop(r) - origin.y();
        if (r % 2 == 0)
            painter.fillRect(QRectF(-origin.x(), y, boundsWidth, rh), stripeColour);
        const int64_t rowStart = r * bytesPerRow_;
        const double baseline = y + 4 + fontAscent_;
        if (batched) {
            const QByteArray offset = uppercaseHex(rowStart, 8).toLatin1();
            offsets.addString(*text_, offset.constData(), size_t(offset.size()), 12 - origin.x(), baseline);
        } else {
            painter.setPen(offsetTextColour);
            painter.drawText(QPointF(12 - origin.x(), baseline), uppercaseHex(rowStart, 8));
        }

        // The last row may be partial or empty: 100 bytes at 16 per row leave 4 columns in row 6,
        // while 96 leave none there and only its stripe and offset are shown.
        const int64_t columns = std::clamp<int64_t>(count - rowStart, 0, bytesPerRow_);
        if (columns == 0)
            continue;
        // Tests the whole row first, so that rows outside the selection skip the loop over their
        // cells.
        if (s.length > 0 && s.start < rowStart + columns && selectionEnd > rowStart) {
            for (int64_t c = 0; c < columns; ++c) {
                const int64_t o = rowStart + c;
                if (o < s.start || o >= selectionEnd)
                    continue;
                const double hx = layout_.hexCellX(c) - origin.x();
                const double ax = layout_.asciiCellX(c) - origin.x();
                // The hex fill reaches 2 past the digits on both sides: with charWidth 8 it is 20
                // wide in cells 24 apart, which leaves a gap of 4.
                painter.fillRect(QRectF(hx - 2, y + 2, 2 * layout_.charWidth + 4, rh - 4), selectionColour);
                painter.fillRect(QRectF(ax - 1, y + 2, layout_.charWidth + 2, rh - 4), selectionColour);
            }
        }
        // Formed only after the empty row has been skipped, so it points at an existing byte.
        const uint8_t* rowBytes = bytes.data() + rowStart;
        if (batched) {
            for (int64_t c = 0; c < columns; ++c) {
                hex.addString(*text_, uppercaseHexByteStrings.data(rowBytes[c]), 2, layout_.hexCellX(c) - origin.x(),
                              baseline);
                ascii.add(*text_, printableASCIIByteStrings.character(rowBytes[c]), layout_.asciiCellX(c) - origin.x(),
                          baseline);
            }
            continue;
        }
        painter.setPen(hexTextColour);
        for (int64_t c = 0; c < columns; ++c)
            painter.drawStaticText(QPointF(layout_.hexCellX(c) - origin.x(), y + 4), text_->hex(rowBytes[c], font_));
        painter.setPen(asciiTextColour);
        for (int64_t c = 0; c < columns; ++c)
            painter.drawStaticText(QPointF(layout_.asciiCellX(c) - origin.x(), y + 4), text_->ascii(rowBytes[c], font_));
    }
    offsets.draw(painter, *text_, offsetTextColour);
    hex.draw(painter, *text_, hexTextColour);
    ascii.draw(painter, *text_, asciiTextColour);
}

// ---- focus -----------------------------------------------------------------

void HexEditorView::focusInEvent(QFocusEvent* event)
{
    assertMainThread();
    QAbstractScrollArea::focusInEvent(event);
    // showsCaret depends on the focus, so the caret has to be painted or removed now;
    // focusOutEvent does the same.
    viewport()->update();
}

void HexEditorView::focusOutEvent(QFocusEvent* event)
{
    assertMainThread();
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool HexEditorView::focusNextPrevChild(bool)
{
    // Tab and Backtab reach keyPressEvent (and beep) instead of moving focus.
    return false;
}

// ---- keyboard --------------------------------------------------------------

bool HexEditorView::event(QEvent* event)
{
    // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key
    // arrive in keyPressEvent; otherwise a single-letter shortcut would take a typed hex digit.
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the keys the view handles itself; with Ctrl held the shortcuts win,
        // and Alt or Meta with a letter stays a menu mnemonic.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (!(mods & Qt::ControlModifier)) {
            const QString text = key->text();
            const bool typed = !text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::AltModifier | Qt::MetaModifier));
            if (isViewEditingKey(key->key()) || typed) {
                event->accept();
                return true;
            }
        }
    }
    return QAbstractScrollArea::event(event);
}

void HexEditorView::keyPressEvent(QKeyEvent* event)
{
    assertMainThread();
    // Never the base class: it would scroll on arrows and page keys.
    event->accept();
    const int key = event->key();
    if (isBareModifierOrDeadKey(key))
        return;
    // Comes after the modifier test but before the other keys, so arrows beep too while editing is
    // off.
    if (!editingEnabled_) {
        interaction().beep();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Delete:
        deleteSelectionOrByte(false);
        return;
    case Qt::Key_Backspace:
        deleteSelectionOrByte(true);
        return;
    case Qt::Key_Left:
        moveCaret(-1, shift);
        return;
    case Qt::Key_Right:
        moveCaret(1, shift);
        return;
    case Qt::Key_Up:
        moveCaret(-bytesPerRow_, shift);
        return;
    case Qt::Key_Down:
        moveCaret(bytesPerRow_, shift);
        return;
    default:
        break;
    }
    // The switch has already run, so Ctrl with an arrow or Delete acts like the plain key. Other
    // Ctrl combinations are handed back, which lets a parent widget have them.
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    const QString text = event->text();
    // Keys that carry no text, such as the function and page keys, end here.
    if (text.isEmpty()) {
        interaction().beep();
        return;
    }
    handleTextInput(text);
}

// Moves the caret by delta bytes, stopping at the document's ends. With Shift the selection spans
// from a fixed anchor to the caret; otherwise it is cleared. The anchor has to be worked out
// first, because setCaretOffset forgets the stored one.
void HexEditorView::moveCaret(int64_t delta, bool extending)
{
    const int64_t c = caretOffset_;
    const HexSelection s = normalizedSelection();
    int64_t anchor = c;
    // Without a stored anchor the selection's end away from the caret is held. For bytes 4...7
    // with the caret at 8 that is 4; with the caret at 4 it is the last selected byte, 7.
    if (selectionAnchor_) {
        anchor = *selectionAnchor_;
    } else if (s.length == 0) {
        anchor = c;
    } else if (s.start < c) {
        anchor = s.start;
    } else {
        int64_t last = 0;
        if (__builtin_add_overflow(s.start, s.length - 1, &last))
            last = std::numeric_limits<int64_t>::max();
        anchor = std::max(s.start, last);
    }

    setCaretOffset(clampedOffset(c, delta));
    editingHighNibble_ = true;

    if (extending) {
        selectionAnchor_ = anchor;
        const int64_t moved = caretOffset_;
        const int64_t low = std::min(anchor, moved);
        const int64_t high = std::max(anchor, moved);
        int64_t length = 0;
        // The byte under the caret belongs to the selection: anchor 4 and caret 9 select 6 bytes.
        // At the end position there is no such byte, so in a document of 10 bytes anchor 4 and
        // caret 10 also select 6.
        if (__builtin_sub_overflow(high, low, &length) || __builtin_add_overflow(length, moved < byteCount() ? 1 : 0, &length))
            length = 0;
        setSelection({low, std::max<int64_t>(length, 0)});
    } else {
        selectionAnchor_.reset();
        setSelection({0, 0});
    }
}

void HexEditorView::handleTextInput(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    if (scalars.isEmpty())
        return;
    // Converting to UCS-4 first makes a surrogate pair one character. Only the first character of
    // the text is used.
    const char32_t u = scalars.first();
    if (editingArea_ == EditingArea::Ascii) {
        // The same printable range the glyph tables use; control characters such as Return or Tab
        // beep instead of being written.
        if (u >= 0x20 && u <= 0x7E)
            editByte(uint8_t(u));
        else
            interaction().beep();
        return;
    }
    const int digit = hexDigitValue(u);
    if (digit >= 0)
        editHexNibble(uint8_t(digit));
    else
        interaction().beep();
}

// ---- mouse -----------------------------------------------------------------

void HexEditorView::mousePressEvent(QMouseEvent* event)
{
    assertMainThread();
    if (event->button() != Qt::LeftButton || !editingEnabled_)
        return;
    setFocus(Qt::MouseFocusReason);
    const QPointF p = documentPointForViewportPoint(event->position());
    // The column decides where typing goes until the next press. The offsets and the gap before
    // the ASCII area count as the hex area.
    editingArea_ = p.x() >= layout_.asciiStart ? EditingArea::Ascii : EditingArea::Hex;
    const int64_t o = layout_.offsetForPoint(p, byteCount(), bytesPerRow_, caretOffset_);
    // Has to come before the digit position and the anchor are set below, since it resets both.
    setCaretOffset(o);
    if (editingArea_ == EditingArea::Hex && p.x() >= layout_.hexStart) {
        editingHighNibble_ = layout_.isOnHighDigit(p.x());
        // A click on the second digit starts with the low digit, whose write must
        // then be announced (no high digit has announced it).
        pendingLowNibbleEditAnnouncement_ = !editingHighNibble_;
    } else {
        editingHighNibble_ = true;
    }
    setSelection({o, 0});
    trackingDragStart_ = o;
    // Kept after the button is released, so that a later Shift+arrow extends from the clicked
    // byte.
    selectionAnchor_ = o;
}

void HexEditorView::mouseMoveEvent(QMouseEvent* event)
{
    assertMainThread();
    if (!(event->buttons() & Qt::LeftButton) || !editingEnabled_ || !trackingDragStart_)
        return;
    const int64_t s = *trackingDragStart_;
    const QPointF p = documentPointForViewportPoint(event->position());
    const int64_t o = layout_.offsetForPoint(p, byteCount(), bytesPerRow_, caretOffset_);
    // Also scrolls, so dragging beyond the viewport's edge moves the view along. It clears the
    // anchor, which is why the anchor is restored at the end.
    setCaretOffset(o);
    const int64_t low = std::min(s, o);
    const int64_t high = std::max(s, o);
    // Both end bytes are included: a press on 3 dragged to 6 selects 3...6, and dragged back to 1
    // it selects 1...3. At the end position no byte is added.
    setSelection({low, high - low + (o < byteCount() ? 1 : 0)});
    selectionAnchor_ = s;
}

void HexEditorView::mouseReleaseEvent(QMouseEvent* event)
{
    assertMainThread();
    if (event->button() == Qt::LeftButton)
        trackingDragStart_.reset();
}

void HexEditorView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Each click of a double click is a press (the scroll area would ignore it).
    mousePressEvent(event);
}

// ---- edits -----------------------------------------------------------------

bool HexEditorView::canApplyEdit(int64_t removedCount, int64_t insertedCount)
{
    const int64_t count = byteCount();
    const int64_t removed = std::clamp<int64_t>(removedCount, 0, count);
    int64_t newCount = 0;
    // Subtracts before adding, so a full document can still be overwritten: with a maximum of 100
    // and 100 bytes present, replacing 2 by 2 passes and inserting 1 beeps.
    if (__builtin_add_overflow(count - removed, std::max<int64_t>(insertedCount, 0), &newCount)
        || newCount > maximumByteCount_) {
        interaction().beep();
        return false;
    }
    return true;
}

bool HexEditorView::prepareCapacity(int64_t newCount)
{
    // Before the edit is announced: afterwards the replacement cannot fail.
    try {
        storage_->reserve(newCount);
        return true;
    } catch (const std::exception&) {
        interaction().beep();
        return false;
    }
}

void HexEditorView::replaceBytes(int64_t start, int64_t removedCount, std::span<const uint8_t> inserted)
{
    storage_->replace(start, removedCount, inserted);
}

// Runs while the storage still holds the old bytes, so the delegate can read the range about to be
// replaced. Refusals must come earlier, because there is no call that withdraws an announcement.
void HexEditorView::announceEdit(int64_t start, int64_t removedCount, int64_t insertedCount)
{
    if (HexEditorViewDelegate* d = delegate())
        d->hexEditorWillEdit(*this, start, removedCount, insertedCount, editActionName);
}

// Reports are not paired one to one with announcements: typing both digits of a byte may announce
// once and report twice.
void HexEditorView::reportEdit()
{
    if (HexEditorViewDelegate* d = delegate())
        d->hexEditorDidEdit(*this);
}

void HexEditorView::reportSelectionChange()
{
    if (HexEditorViewDelegate* d = delegate())
        d->hexEditorSelectionDidChange(*this);
}

// Writes one hex digit (0...15) and leaves the caret on the byte's second digit or on the next
// byte. Typing A then 5 over 0x3C stores 0xAC, then 0xA5. The first digit's announcement covers
// the second, so the delegate sees one edit per byte.
void HexEditorView::editHexNibble(uint8_t v)
{
    if (!editingEnabled_) {
        interaction().beep();
        return;
    }
    const int64_t count = byteCount();

    if (!editingHighNibble_) {
        const int64_t c = caretOffset_;
        if (c < count) {
            const uint8_t b = storage_->at(c);
            const auto n = uint8_t((b & 0xF0) | v);
            // An unchanged second digit writes nothing; the caret moves on and only a selection
            // change is reported.
            if (n != b) {
                if (pendingLowNibbleEditAnnouncement_) {
                    announceEdit(c, 1, 1);
                } else {
#ifndef NDEBUG
                    // Only reachable right after the announced high digit of this byte.
                    Q_ASSERT(announcedHighDigitOffset_ == c);
#endif
                }
                replaceBytes(c, 1, {&n, 1});
                pendingLowNibbleEditAnnouncement_ = false;
                // Also returns to the first digit, now of the following byte. The length has not
                // changed, so the layout needs no update.
                setCaretOffset(clampedOffset(c, 1));
                reportEdit();
            } else {
                pendingLowNibbleEditAnnouncement_ = false;
                setCaretOffset(clampedOffset(c, 1));
                reportSelectionChange();
            }
            redrawVisibleArea();
            return;
        }
        // At the end position a digit starts a new byte.
        editingHighNibble_ = true;
    }

    const HexSelection s = normalizedSelection();
    if (s.length > 0) {
        // The selection shrinks to a single zero byte, which takes the digit further down: typing
        // 7 over four selected bytes leaves 0x70. Both writes fall under the one announcement made
        // here.
        if (!canApplyEdit(s.length, 1) || !prepareCapacity(count - s.length + 1))
            return;
        announceEdit(s.start, s.length, 1);
        const uint8_t zero = 0;
        replaceBytes(s.start, s.length, {&zero, 1});
        setCaretOffset(s.start);
        setSelection({0, 0});
    } else if (!insertMode_ && caretOffset_ < count) {
        const uint8_t b = storage_->at(caretOffset_);
        const auto n = uint8_t((b & 0x0F) | (v << 4));
        // Typing 3 over 0x3C lands here. A following 5 then announces the change to 0x35, while a
        // following C leaves the byte alone and announces nothing.
        if (n == b) {
            // Nothing changes yet; the low digit announces if it changes the byte.
            pendingLowNibbleEditAnnouncement_ = true;
            editingHighNibble_ = false;
            redrawVisibleArea();
            return;
        }
        announceEdit(caretOffset_, 1, 1);
    } else {
        if (!canApplyEdit(0, 1) || !prepareCapacity(count + 1))
            return;
        // Insert mode, or a caret at the end, where overwriting has no byte to replace. The
        // minimum covers a caret left beyond a document that became shorter.
        const int64_t p = std::min(caretOffset_, count);
        announceEdit(p, 0, 1);
        const uint8_t zero = 0;
        replaceBytes(p, 0, {&zero, 1});
        setCaretOffset(p);
    }

    // In each case that gets here the caret is on an existing byte: one being overwritten, whose
    // low digit is kept, or a new zero byte.
    const auto high = uint8_t((storage_->at(caretOffset_) & 0x0F) | (v << 4));
    replaceBytes(caretOffset_, 1, {&high, 1});
    pendingLowNibbleEditAnnouncement_ = false;
    // Must follow the setCaretOffset calls above, which go back to the first digit.
    editingHighNibble_ = false;
#ifndef NDEBUG
    announcedHighDigitOffset_ = caretOffset_;
#endif
    // A replaced selection or an inserted byte changed the length; after a plain overwrite this
    // returns early.
    recalcMetrics();
    reportEdit();
    redrawVisibleArea();
}

// Writes one whole byte over the selection, over the byte at the caret, or as an insertion, then
// steps past it. The cases differ only in start and removed.
void HexEditorView::editByte(uint8_t v)
{
    if (!editingEnabled_) {
        interaction().beep();
        return;
    }
    const int64_t count = byteCount();
    const int64_t caret = std::min(caretOffset_, count);
    const HexSelection s = normalizedSelection();
    int64_t start = caret;
    int64_t removed = 0;
    if (s.length == 0) {
        if (!insertMode_ && caret < count) {
            // Overwriting a byte with itself just advances, so no edit without effect reaches the
            // delegate.
            if (storage_->at(caret) == v) {
                setCaretOffset(clampedOffset(caret, 1));
                reportSelectionChange();
                return;
            }
            removed = 1;
        }
    } else {
        start = s.start;
        removed = s.length;
        // The same for one selected equal byte, except that the selection is cleared as well;
        // setSelection does the notifying.
        if (s.length == 1 && storage_->at(s.start) == v) {
            setCaretOffset(clampedOffset(s.start, 1));
            setSelection({0, 0});
            return;
        }
    }
    if (!canApplyEdit(removed, 1) || !prepareCapacity(count - removed + 1))
        return;
    announceEdit(start, removed, 1);
    replaceBytes(start, removed, {&v, 1});
    if (s.length > 0) {
        // Puts the caret where the new byte is, so that the step by one below works for both
        // cases.
        setCaretOffset(s.start);
        setSelection({0, 0});
    }
    // Before the caret moves: with 16 bytes per row, typing the 16th byte creates a new row, and
    // scrolling to it would stop at the old range.
    recalcMetrics();
    setCaretOffset(clampedOffset(caretOffset_, 1));
    reportEdit();
}

// Unlike paste, leaves the new bytes selected and writes them even if they equal the old ones.
// Empty input deletes the selection, or does nothing when there is none.
void HexEditorView::replaceSelection(std::span<const uint8_t> bytes)
{
    assertMainThread();
    std::vector<uint8_t> ownCopy;
    bytes = apartFromStorage(bytes, *storage_, ownCopy);
    if (!editingEnabled_) {
        interaction().beep();
        return;
    }
    const int64_t count = byteCount();
    const auto n = static_cast<int64_t>(bytes.size());
    const HexSelection s = normalizedSelection();
    int64_t start = 0;
    int64_t removed = 0;
    if (s.length > 0) {
        start = s.start;
        removed = s.length;
    } else {
        if (n == 0)
            return;
        start = std::min(caretOffset_, count);
        // Overwriting stops at the end and the rest is appended: 5 bytes at offset 8 of a 10-byte
        // document remove 2 and leave 13.
        removed = !insertMode_ && start < count ? std::min(n, count - start) : 0;
    }
    if (!canApplyEdit(removed, n) || !prepareCapacity(count - removed + n))
        return;
    announceEdit(start, removed, n);
    replaceBytes(start, removed, bytes);
    setSelection({start, n});
    // The scroll ranges must already cover the new length when the caret moves behind the inserted
    // bytes. setCaretOffset leaves the selection just set alone.
    recalcMetrics();
    setCaretOffset(clampedOffset(start, n));
    reportEdit();
    redrawVisibleArea();
}

// Replaces the selection, or inserts or overwrites at the caret, and leaves the caret behind the
// pasted bytes with nothing selected. Data equal to what is there only moves the caret, without an
// announcement.
void HexEditorView::paste(std::span<const uint8_t> bytes)
{
    assertMainThread();
    std::vector<uint8_t> ownCopy;
    bytes = apartFromStorage(bytes, *storage_, ownCopy);
    if (!editingEnabled_) {
        interaction().beep();
        return;
    }
    const auto n = static_cast<int64_t>(bytes.size());
    if (n == 0)
        return;
    const int64_t count = byteCount();
    const HexSelection s = normalizedSelection();
    int64_t start = std::min(caretOffset_, count);
    int64_t removed = 0;
    if (s.length > 0) {
        start = s.start;
        removed = s.length;
        if (s.length == n && storage_->bytesEqual(s, bytes)) {
            setCaretOffset(clampedOffset(s.start, n));
            setSelection({0, 0});
            return;
        }
    } else if (!insertMode_) {
        // The length test comes first, so the comparison covers only bytes that exist; a paste
        // reaching past the end changes the document anyway.
        if (count - start >= n && storage_->bytesEqual({start, n}, bytes)) {
            setCaretOffset(clampedOffset(start, n));
            reportSelectionChange();
            return;
        }
        removed = start < count ? std::min(n, count - start) : 0;
    }
    if (!canApplyEdit(removed, n) || !prepareCapacity(count - removed + n))
        return;
    announceEdit(start, removed, n);
    replaceBytes(start, removed, bytes);
    if (s.length > 0) {
        setCaretOffset(s.start);
        setSelection({0, 0});
    }
    recalcMetrics();
    // The caret is at the start of the pasted range by now, with or without a selection, so n
    // steps lead just behind it.
    setCaretOffset(clampedOffset(caretOffset_, n));
    reportEdit();
}

// With a selection both directions remove exactly that; otherwise one byte goes, before the caret
// or at it. Removing cannot exceed the size limit, so neither check used by the other edits is
// needed.
void HexEditorView::deleteSelectionOrByte(bool backward)
{
    assertMainThread();
    if (!editingEnabled_) {
        interaction().beep();
        return;
    }
    const int64_t count = byteCount();
    const int64_t caret = std::min(caretOffset_, count);
    const HexSelection s = normalizedSelection();
    if (s.length == 0) {
        // Nothing to delete on that side: no beep and no message to the delegate.
        if ((backward && caret == 0) || (!backward && caret >= count))
            return;
        const int64_t start = backward ? caret - 1 : caret;
        announceEdit(start, 1, 0);
        storage_->remove({start, 1});
        // The shorter length may pull the scroll position back; the caret is moved afterwards,
        // against the new ranges.
        recalcMetrics();
        if (backward) {
            setCaretOffset(start);
        } else {
            // The caret stays (no scroll, anchor kept), but a half-typed byte is
            // finished: the next digit must not write the following byte unannounced.
            editingHighNibble_ = true;
            pendingLowNibbleEditAnnouncement_ = false;
        }
    } else {
        announceEdit(s.start, s.length, 0);
        storage_->remove(s);
        recalcMetrics();
        setCaretOffset(s.start);
        setSelection({0, 0});
    }
    reportEdit();
    redrawVisibleArea();
}

// ---- drops -----------------------------------------------------------------

bool HexEditorView::acceptsFileDrops() const
{
    // Asked again at each stage of a drag, so turning a flag off while something is being dragged
    // refuses the drop as well.
    return acceptDrops() && viewport()->acceptDrops();
}

void HexEditorView::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsFileDrops())
        answerFileDrag(event);
    else
        event->ignore();
}

void HexEditorView::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsFileDrops())
        answerFileDrag(event);
    else
        event->ignore();
}

void HexEditorView::dropEvent(QDropEvent* event)
{
    // The view is the context of the queued handler, so Qt drops the call if the view is destroyed
    // before it runs.
    if (acceptsFileDrops())
        performFileDrop(event, this, fileDropHandler_);
    else
        event->ignore();
}
