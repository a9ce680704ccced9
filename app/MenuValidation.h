#pragma once

#include "core/HexSelection.h"

#include <cstdint>
#include <optional>
#include <string_view>

// What a focused text widget can do, as far as the seven editing items care.
struct TextWidgetState {
    bool editable = false;
    bool hasSelection = false;
    bool textEmpty = true;
    bool canUndo = false;
    bool canRedo = false;
};

// A snapshot of everything the menu rules read, taken at the moment of asking.
struct MenuState {
    bool hasController = false;
    bool busy = false;
    bool hasFileURL = false;
    bool canUndo = false; // the document's undo history
    bool canRedo = false;
    int64_t bookmarkCount = 0;
    HexSelection selection; // as the editor holds it; normalized by the rules
    int64_t byteCount = 0;
    std::optional<TextWidgetState> textWidget; // set while a text widget has the focus
};

// The groups of forward actions; each group adds one requirement to "a current
// controller that is not busy".
enum class MenuGroup { Open, Save, File, Undo, Bookmarks, Selection, Content, Other, Unknown };

MenuGroup menuGroup(std::string_view action);

// One of the seven editing actions that a focused text widget decides.
bool isTextWidgetAction(std::string_view action);

// True when the item with this action is enabled in this state. A pure function.
bool menuItemEnabled(std::string_view action, const MenuState& state);
