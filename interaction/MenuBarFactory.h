#pragma once

#include <functional>

class QMainWindow;
class QMenuBar;

// Every document window gets its own menu bar of the application's shared
// actions. The application shell registers the builder at launch; a window
// calls installMenuBar() when it is created, before it sizes itself. A window
// created before the builder (the first file's window is built while the file
// is read, before the menus exist) gets its menu bar when the builder is
// registered. Without a builder (tests of the window alone) a window has no
// menu bar.
namespace MenuBarFactory {

using Builder = std::function<QMenuBar*(QMainWindow* window)>;

// Also installs the menu bar into each live window that asked before.
void setBuilder(Builder builder);
// Builds the window's menu bar and sets it on the window; nullptr without a
// builder (the window then waits for one).
QMenuBar* installMenuBar(QMainWindow* window);

} // namespace MenuBarFactory
