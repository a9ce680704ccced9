#pragma once

#include <QtCore/qnamespace.h>

#include <span>
#include <string_view>
#include <vector>

// The menu bar as data: eight menus, their items and separators in order. Every
// shortcut carries Ctrl, plus Shift where `shift` is set; key 0 means none.
struct MenuEntry {
    const char* title = nullptr; // UTF-8; nullptr marks a separator
    const char* action = nullptr; // the QAction's object name
    int key = 0;
    bool shift = false;

    bool isSeparator() const noexcept { return title == nullptr; }
    bool hasShortcut() const noexcept { return key != 0; }
};

struct MenuSpec {
    const char* title;
    std::span<const MenuEntry> entries;
};

namespace MainMenuModel {

std::span<const MenuSpec> menus();

// Each action name once, in menu order (a name used by two items appears once).
std::vector<std::string_view> actionNames();

// The table entry that first names this action, or nullptr.
const MenuEntry* entryForAction(std::string_view action);

inline bool isForwardAction(std::string_view action)
{
    return action.starts_with("forward");
}

} // namespace MainMenuModel
