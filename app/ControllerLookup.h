#pragma once

#include <QList>

class HexWindowController;
class QWidget;

// Finds the window controller the menus act on.
namespace ControllerLookup {

// The controller a window belongs to: its document window, one of its panels
// or report windows, or a dialog parented (at any depth) to one of those.
HexWindowController* controllerForWindow(const QWidget* window);

// First answer wins: the active window; the windows front to back (skipping
// hidden and minimised ones); the first visible, not minimised window of the
// open documents.
HexWindowController* current(const QList<QWidget*>& windowsFrontToBack);

} // namespace ControllerLookup
