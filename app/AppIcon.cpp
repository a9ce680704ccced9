/*
 * Draws the icon with QPainter at seven sizes and packs the results into a QIcon. Drawing and
 * packing are separate steps because a QImage may be painted on any thread while QPixmap needs the
 * main thread: AppDelegate runs tiles() on a worker and iconOf() afterwards, or icon() for both at
 * once.
 */
#include "app/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QImage>
#include <QPixmap>

namespace AppIcon {

namespace {

QImage tile(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // All measures are fractions of side, so every size has the same proportions. At 256 the
    // margin is 15.36 and the tile 225.28 wide.
    const qreal inset = side * 0.06;
    const QRectF area(inset, inset, side - 2 * inset, side - 2 * inset);
    QPainterPath shape;
    shape.addRoundedRect(area, side * 0.2, side * 0.2);
    QLinearGradient metal(area.topLeft(), area.bottomLeft());
    metal.setColorAt(0, QColor(0x4a, 0x4d, 0x52));
    metal.setColorAt(1, QColor(0x1c, 0x1d, 0x20));
    painter.fillPath(shape, metal);
    // The outline is 4 pixels at 256 and is held at 1 below 64, where it would fade.
    painter.setPen(QPen(QColor(0x6a, 0x6e, 0x75), qMax(1.0, side / 64.0)));
    painter.drawPath(shape);

    // "0x" in strokes of its own: no font is loaded for the icon, and it looks
    // the same whatever fonts the system has.
    const qreal glyphHeight = area.height() * 0.42;
    const qreal glyphWidth = glyphHeight * 0.62;
    const qreal gap = glyphHeight * 0.16;
    // Centres both glyphs and the gap between them as one block.
    const qreal left = area.center().x() - (2 * glyphWidth + gap) / 2;
    const qreal top = area.center().y() - glyphHeight / 2;
    const qreal stroke = qMax(1.0, glyphHeight * 0.16);
    QPen pen(QColor(0x2a, 0x82, 0xda), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen paints half its width on either side of the line, so the shapes are drawn in by that
    // much to stay inside their boxes.
    const qreal half = stroke / 2;
    painter.drawEllipse(QRectF(left + half, top + half, glyphWidth - stroke, glyphHeight - stroke));
    // The x has an x-height of about two thirds of the digit's.
    const qreal xLeft = left + glyphWidth + gap + half;
    const qreal xRight = left + 2 * glyphWidth + gap - half;
    const qreal xTop = top + glyphHeight * 0.36;
    const qreal xBottom = top + glyphHeight - half;
    painter.drawLine(QPointF(xLeft, xTop), QPointF(xRight, xBottom));
    painter.drawLine(QPointF(xLeft, xBottom), QPointF(xRight, xTop));
    return image;
}

} // namespace

std::vector<QImage> tiles()
{
    std::vector<QImage> result;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        result.push_back(tile(side));
    return result;
}

QIcon iconOf(const std::vector<QImage>& tiles)
{
    // An empty list gives a null icon.
    QIcon result;
    for (const QImage& image : tiles)
        result.addPixmap(QPixmap::fromImage(image));
    return result;
}

QIcon icon()
{
    return iconOf(tiles());
}

} // namespace AppIcon
