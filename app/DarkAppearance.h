#pragma once

#include <QColor>
#include <QPalette>

// The forced dark look: Fusion (with flat scroll bars, AppStyle) with every
// colour role set in every group, so the desktop theme cannot change a single
// colour.
namespace DarkAppearance {

QPalette palette();

// The secondary label colour of the dark look.
QColor secondaryTextColor();

// Sets the style and the palette; call before the first widget exists.
void apply();

} // namespace DarkAppearance
