#include "app/AppIcon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace AppIcon {

namespace {

QPixmap tile(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const qreal inset = side * 0.06;
    const QRectF area(inset, inset, side - 2 * inset, side - 2 * inset);
    QPainterPath shape;
    shape.addRoundedRect(area, side * 0.2, side * 0.2);
    QLinearGradient metal(area.topLeft(), area.bottomLeft());
    metal.setColorAt(0, QColor(0x4a, 0x4d, 0x52));
    metal.setColorAt(1, QColor(0x1c, 0x1d, 0x20));
    painter.fillPath(shape, metal);
    painter.setPen(QPen(QColor(0x6a, 0x6e, 0x75), qMax(1.0, side / 64.0)));
    painter.drawPath(shape);

    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    font.setPixelSize(qMax(6, int(side * 0.42)));
    painter.setFont(font);
    painter.setPen(QColor(0x2a, 0x82, 0xda));
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("0x"));
    return pixmap;
}

} // namespace

QIcon icon()
{
    QIcon result;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        result.addPixmap(tile(side));
    return result;
}

} // namespace AppIcon
