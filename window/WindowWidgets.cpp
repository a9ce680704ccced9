/*
 * Draws and arranges the parts of a document window. The content layout holds the toolbar, the
 * editor and two elided labels, and sets their places by its own arithmetic from the labels'
 * natural widths. A label whose text changes announces new geometry, so the bottom line is divided
 * again. The window itself hands its close events to a handler set from outside.
 */
#include "window/WindowWidgets.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QWidgetItem>

#include <algorithm>

QFont fixedPitchFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    // A QFont is only a request; QFontInfo tells what the system really matched. The replacement
    // is a new font, so the pixel size must be set again.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFont(QStringLiteral("monospace"));
        font.setStyleHint(QFont::TypeWriter);
        font.setPixelSize(pixelSize);
    }
    return font;
}

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(text), mode_(mode)
{
    // The height stays at the hint, while the width may shrink below it, down to the zero of
    // minimumSizeHint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // The natural width has changed, so the layout must run again; update alone would repaint at
    // the old width.
    updateGeometry();
    update();
}

int ElidedLabel::naturalWidth() const
{
    return fontMetrics().horizontalAdvance(text_) + 1;
}

QSize ElidedLabel::sizeHint() const
{
    return {naturalWidth(), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // Cut from the full text at each paint, so widening the label brings the hidden part back.
    const QString shown = fontMetrics().elidedText(text_, mode_, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

ToolbarButton::ToolbarButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);
}

QSize ToolbarButton::sizeHint() const
{
    // The style's height is capped at 28, but the text keeps 8 pixels of room: a font 14 high
    // under a style height of 32 gives 28, a font 24 high gives 32.
    const int height = std::min(QPushButton::sizeHint().height(), 28);
    return {fontMetrics().horizontalAdvance(text()) + 20, std::max(height, fontMetrics().height() + 8)};
}

void HexDocumentWindow::closeEvent(QCloseEvent* event)
{
    if (!closeHandler) {
        event->accept();
        return;
    }
    // The flag is cleared after the handler returns, which writes to this object; deleting the
    // window inside the handler would break that.
    handlingClose_ = true;
    closeHandler(event);
    handlingClose_ = false;
}

WindowContentLayout::WindowContentLayout(QWidget* toolbar, QWidget* editor, ElidedLabel* status,
                                         ElidedLabel* inspector, QWidget* parent)
    : QLayout(parent), toolbar_(toolbar), editor_(editor), status_(status), inspector_(inspector)
{
    setContentsMargins(0, 0, 0, 0);
    // The casts give the list one element type. addWidget wraps each widget in an item and passes
    // it to addItem.
    for (QWidget* widget : {toolbar, editor, static_cast<QWidget*>(status), static_cast<QWidget*>(inspector)})
        addWidget(widget);
}

WindowContentLayout::~WindowContentLayout()
{
    // The layout owns its items but not the widgets in them. takeAt gives null once the list is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WindowContentLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int WindowContentLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* WindowContentLayout::itemAt(int index) const
{
    // Qt walks a layout until it gets null, so an index out of range must be answered this way.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* WindowContentLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize WindowContentLayout::sizeHint() const
{
    return {1120, 760};
}

QSize WindowContentLayout::minimumSize() const
{
    return {0, 0};
}

void WindowContentLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int x0 = rect.x();
    const int y0 = rect.y();
    const int w = rect.width();
    const int h = rect.height();
    const int labelHeight = status_ ? status_->sizeHint().height() : 0;
    // Measured from the top of rect. With a height of 760 and labels 16 high, labelTop is 736 and
    // the editor gets 736 - 4 - 44 = 688.
    const int labelTop = h - 8 - labelHeight;
    if (toolbar_)
        toolbar_->setGeometry(x0, y0, w, toolbarHeight);
    if (editor_)
        editor_->setGeometry(x0, y0 + toolbarHeight, w, std::max(0, labelTop - 4 - toolbarHeight));
    int inspectorX = w - 12;
    if (inspector_) {
        // At a width of 1120 the room is 1108 - 568 = 540, so a text 300 wide starts at 808. In a
        // very narrow window the room is held at 0.
        const int room = std::max(0, w - 12 - (w / 2 + 8));
        const int width = std::min(inspector_->naturalWidth(), room);
        inspectorX = w - 12 - width;
        inspector_->setGeometry(x0 + inspectorX, y0 + labelTop, width, labelHeight);
    }
    if (status_) {
        // Placed after the inspector because it takes what is left: with inspectorX at 808 it may
        // be 784 wide, from 12 to 796, leaving a gap of 12.
        const int width = std::min(status_->naturalWidth(), std::max(0, inspectorX - 12 - 12));
        status_->setGeometry(x0 + 12, y0 + labelTop, width, labelHeight);
    }
}
