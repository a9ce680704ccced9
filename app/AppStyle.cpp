/*
 * Wraps a base style, Fusion by default, and replaces two things: the arrows of a toolbar's
 * overflow button and the look of scroll bars. Their colours come from the palette in use, with
 * scroll bar shades blended between its Base and Text colours by mixed(). Everything else passes
 * to QProxyStyle, and scroll bar geometry still comes from the style, so only the painting
 * differs.
 */
#include "app/AppStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace {

QColor mixed(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A triangle pointing along arrow, centred in area.
void drawArrow(QPainter* painter, const QRectF& area, Qt::ArrowType arrow, const QColor& colour)
{
    // A 16 x 16 button gives side 5.44, a triangle 5.44 across and 2.72 deep. Areas under about 6
    // pixels get no arrow, as it would be a mere speck.
    const double side = std::min(area.width(), area.height()) * 0.34;
    if (side < 2)
        return;
    const QPointF c = area.center();
    const double h = side / 2;
    QPolygonF triangle;
    switch (arrow) {
    case Qt::UpArrow:
        triangle << QPointF(c.x() - h, c.y() + h / 2) << QPointF(c.x() + h, c.y() + h / 2) << QPointF(c.x(), c.y() - h / 2);
        break;
    case Qt::DownArrow:
        triangle << QPointF(c.x() - h, c.y() - h / 2) << QPointF(c.x() + h, c.y() - h / 2) << QPointF(c.x(), c.y() + h / 2);
        break;
    case Qt::LeftArrow:
        triangle << QPointF(c.x() + h / 2, c.y() - h) << QPointF(c.x() + h / 2, c.y() + h) << QPointF(c.x() - h / 2, c.y());
        break;
    default:
        triangle << QPointF(c.x() - h / 2, c.y() - h) << QPointF(c.x() - h / 2, c.y() + h) << QPointF(c.x() + h / 2, c.y());
        break;
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPolygon(triangle);
}

// A "»" of two chevrons pointing along the bar (right, or down for a vertical bar).
QIcon extensionIcon(bool vertical, const QColor& colour)
{
    QIcon icon;
    for (int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (vertical) {
            // Turns the drawing a quarter clockwise and shifts it back into view: a point (x, y)
            // lands at (side - y, x), so what points right now points down.
            painter.translate(side, 0);
            painter.rotate(90);
        }
        painter.setPen(QPen(colour, side / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double h = side * 0.22;
        // At side 16 the chevrons start at x = 5.12 and 8.96 and reach 2.8 further to their tips.
        for (double x : {side * 0.32, side * 0.56}) {
            const QPointF tip(x + h * 0.8, side / 2.0);
            painter.drawPolyline(QPolygonF{QPointF(x, side / 2.0 - h), tip, QPointF(x, side / 2.0 + h)});
        }
        // Painting has to be finished before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        // The most specific palette wins: the option's, then the widget's, then the application's.
        const QPalette palette = option ? option->palette : (widget ? widget->palette() : QApplication::palette());
        return extensionIcon(icon == SP_ToolBarVerticalExtensionButton, palette.color(QPalette::ButtonText));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

// QProxyStyle takes ownership of the base style, so the caller must not delete it.
AppStyle::AppStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const
{
    // The cast gives null for any other kind of option. Ordinary sliders use the same option type,
    // so the control is tested as well.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QPalette& palette = bar->palette;
    const bool enabled = bar->state & State_Enabled;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QColor groove = palette.color(QPalette::Base);
    // A higher share of the text colour stands out more from the groove, so disabled parts get the
    // lower one.
    const QColor handle = mixed(groove, palette.color(QPalette::Text), enabled ? 0.28 : 0.12);
    const QColor active = mixed(groove, palette.color(QPalette::Text), 0.42);
    const QColor arrowColour = mixed(groove, palette.color(QPalette::Text), enabled ? 0.6 : 0.25);

    painter->save();
    // The groove covers the whole bar, which is why the page areas beside the handle need no
    // drawing of their own. It is filled before antialiasing is turned on.
    painter->fillRect(bar->rect, groove);
    painter->setRenderHint(QPainter::Antialiasing, true);

    // The hovered or pressed part is drawn a shade lighter.
    auto highlighted = [bar](SubControl part) {
        return (bar->activeSubControls & part) && (bar->state & (State_MouseOver | State_Sunken));
    };
    if (bar->subControls & SC_ScrollBarSlider) {
        // Asking through proxy() lets a style wrapped around this one decide the geometry.
        const QRectF slider = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        // With nothing to scroll the handle is left out.
        if (slider.isValid() && bar->maximum > bar->minimum) {
            // Leaves 1 pixel at the ends and 3 along the sides: a horizontal handle of 40 x 16
            // becomes 38 x 10, with fully round ends of radius 5.
            const QRectF body = horizontal ? slider.adjusted(1, 3, -1, -3) : slider.adjusted(3, 1, -3, -1);
            const double radius = std::min(body.width(), body.height()) / 2;
            painter->setPen(Qt::NoPen);
            painter->setBrush(highlighted(SC_ScrollBarSlider) ? active : handle);
            painter->drawRoundedRect(body, radius, radius);
        }
    }
    for (const auto& [part, arrow] : {std::pair{SC_ScrollBarSubLine, horizontal ? Qt::LeftArrow : Qt::UpArrow},
                                      std::pair{SC_ScrollBarAddLine, horizontal ? Qt::RightArrow : Qt::DownArrow}}) {
        if (!(bar->subControls & part))
            continue;
        const QRectF area = proxy()->subControlRect(CC_ScrollBar, bar, part, widget);
        if (area.isEmpty())
            continue;
        // Hovering alone leaves an arrow button unchanged; it gets a background only while
        // pressed.
        if (highlighted(part) && (bar->state & State_Sunken))
            painter->fillRect(area, mixed(groove, palette.color(QPalette::Text), 0.12));
        drawArrow(painter, area, arrow, arrowColour);
    }
    // Gives the painter back with the caller's pen, brush and render hints.
    painter->restore();
}
