#pragma once

class ActionRelay;
class AppDelegate;

// Registers the relays of the window's own commands (file, edit, view,
// bookmarks) whose controller operations exist.
void registerWindowRelays(ActionRelay& relays, AppDelegate& shell);
