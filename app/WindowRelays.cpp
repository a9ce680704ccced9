#include "app/WindowRelays.h"

#include "app/ActionRelay.h"
#include "app/AppDelegate.h"

void registerWindowRelays(ActionRelay& relays, AppDelegate& shell)
{
    Q_UNUSED(relays);
    Q_UNUSED(shell);
}
