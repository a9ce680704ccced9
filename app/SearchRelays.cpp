/*
 * Binds command names to HexWindowController member functions through a table, so another command
 * of this kind needs one more row.
 */
#include "app/SearchRelays.h"

#include "app/ActionRelay.h"
#include "app/AppDelegate.h"
#include "window/HexWindowController.h"

#include <utility>

namespace {

using Operation = void (HexWindowController::*)();

// Each runs on the current controller, which makes its own busy refusal.
const std::pair<const char*, Operation> searchRelays[] = {
    {"forwardFind", &HexWindowController::find},
    {"forwardReplace", &HexWindowController::replace},
    {"forwardFindNext", &HexWindowController::findNext},
    {"forwardFindPrevious", &HexWindowController::findPrevious},
    {"forwardFindWildcardMask", &HexWindowController::findWildcardMask},
};

} // namespace

void registerSearchRelays(ActionRelay& relays, AppDelegate& shell)
{
    for (const auto& [name, operation] : searchRelays) {
        // The controller is looked up when the relay runs, so the command reaches the window
        // current at that moment. shell is held by reference and must outlive the relays.
        relays.add(name, [&shell, operation = operation] {
            if (HexWindowController* controller = shell.currentHexWindowController())
                (controller->*operation)();
        });
    }
}
