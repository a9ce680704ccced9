#pragma once

#include "app/MenuValidation.h"

class HexWindowController;
class QWidget;

namespace MenuStateSnapshot {

// What the menu rules read of the controller and of the focused text widget, now.
MenuState take(const HexWindowController* controller, const QWidget* focusedTextWidget);

} // namespace MenuStateSnapshot
