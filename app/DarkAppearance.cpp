/*
 * Builds a dark palette from a few fixed colours and installs it, together with AppStyle, for the
 * whole application. palette() gives the active, inactive and disabled groups their colours in one
 * loop, and apply() sets the style and then that palette. The secondary text colour is the same
 * grey that the palette uses for placeholders.
 */
#include "app/DarkAppearance.h"

#include "app/AppStyle.h"

#include <QApplication>
#include <QStyle>

namespace DarkAppearance {

namespace {
const QColor window(0x35, 0x35, 0x35);
const QColor base(0x23, 0x23, 0x23);
const QColor alternateBase(0x2c, 0x2c, 0x2c);
const QColor text(0xff, 0xff, 0xff);
const QColor brightText(0xff, 0x55, 0x55);
const QColor highlight(0x2a, 0x82, 0xda);
const QColor placeholder(0x8c, 0x8c, 0x8c);
const QColor disabledText(0x7f, 0x7f, 0x7f);
} // namespace

QColor secondaryTextColor()
{
    return placeholder;
}

QPalette palette()
{
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor foreground = disabled ? disabledText : text;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, foreground);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, alternateBase);
        p.setColor(group, QPalette::ToolTipBase, window);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, placeholder);
        p.setColor(group, QPalette::Text, foreground);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, foreground);
        p.setColor(group, QPalette::BrightText, brightText);
        // The bevel shades follow the window colour, so changing that constant moves them too. The
        // factors are percentages of brightness: 0x35 is 53, which lighter(150) raises to about 79
        // and darker(150) lowers to about 35.
        p.setColor(group, QPalette::Light, window.lighter(150));
        p.setColor(group, QPalette::Midlight, window.lighter(125));
        p.setColor(group, QPalette::Mid, window.darker(125));
        p.setColor(group, QPalette::Dark, window.darker(150));
        p.setColor(group, QPalette::Shadow, QColor(0x14, 0x14, 0x14));
        p.setColor(group, QPalette::Highlight, disabled ? QColor(0x50, 0x50, 0x50) : highlight);
        p.setColor(group, QPalette::HighlightedText, disabled ? disabledText : text);
        p.setColor(group, QPalette::Link, highlight);
        p.setColor(group, QPalette::LinkVisited, highlight.darker(125));
    }
    return p;
}

// QApplication takes ownership of the style, so nothing here keeps or deletes it.
void apply()
{
    // The style first: a style switch may reset the palette.
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(palette());
}

} // namespace DarkAppearance
