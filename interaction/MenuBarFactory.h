#pragma once

#include <functional>

class QMainWindow;
class QMenuBar;

// Every document window gets its own menu bar of the application's shared
// actions. The application shell registers the builder at launch; a window
// calls installMenuBar() when it is created, before it sizes itself. Without a
// registered builder (tests of the window alone) a window has no menu bar.
namespace MenuBarFactory {

using Builder = std::function<QMenuBar*(QMainWindow* window)>;

void setBuilder(Builder builder);
// Builds the window's menu bar and sets it on the window; nullptr without a builder.
QMenuBar* installMenuBar(QMainWindow* window);

} // namespace MenuBarFactory
