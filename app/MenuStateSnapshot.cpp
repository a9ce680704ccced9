#include "app/MenuStateSnapshot.h"

#include "app/TextWidgetActions.h"

namespace MenuStateSnapshot {

MenuState take(const HexWindowController* controller, const QWidget* focusedTextWidget)
{
    MenuState state;
    state.hasController = controller != nullptr;
    state.textWidget = TextWidgetActions::state(focusedTextWidget);
    return state;
}

} // namespace MenuStateSnapshot
