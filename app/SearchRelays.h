#pragma once

class ActionRelay;
class AppDelegate;

// Registers the relays of the Search menu's commands whose operations exist:
// Find Next, Find Previous and Find Wildcard/Mask. Without a current window a
// relay does nothing at all.
void registerSearchRelays(ActionRelay& relays, AppDelegate& shell);
