#pragma once

#include "core/HexSelection.h"

#include <QString>

#include <cstdint>

class WindowContext;

// Navigation and view commands of a document window: caret and selection
// moves, insert mode, bytes per row, and offsets copied as text. None of them
// changes a byte. Main thread only.
class NavigationCommands {
public:
    explicit NavigationCommands(WindowContext& context);
    NavigationCommands(const NavigationCommands&) = delete;
    NavigationCommands& operator=(const NavigationCommands&) = delete;

    void goToOffset();
    void selectRange();
    void goToStart();
    void goToEnd();
    void selectAll();
    void toggleInsertMode();
    void bytesPerRow8();
    void bytesPerRow16();
    void bytesPerRow32();
    void copyCurrentOffset();
    void copySelectionRange();

private:
    // The body of the three bytes-per-row commands.
    void applyBytesPerRow(int64_t width);
    // Caret and selection set on fresh metrics, then the visible rows redrawn.
    void placeCaret(int64_t caret, HexSelection selection);

    WindowContext& context_;
};
