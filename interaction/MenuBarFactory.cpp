/*
 * Holds one builder and a list of windows that asked for a menu bar before there was one;
 * setBuilder() empties that list through installMenuBar().
 */
#include "interaction/MenuBarFactory.h"

#include "base/MainThread.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include <utility>
#include <vector>

namespace MenuBarFactory {

namespace {
Builder& builder()
{
    static Builder instance;
    return instance;
}

// Windows created before the builder was registered.
std::vector<QPointer<QMainWindow>>& waiting()
{
    static std::vector<QPointer<QMainWindow>> windows;
    return windows;
}
} // namespace

void setBuilder(Builder replacement)
{
    assertMainThread();
    builder() = std::move(replacement);
    if (!builder())
        return;
    // The list is taken out before the loop, so nothing the builder does can change the vector
    // being walked.
    std::vector<QPointer<QMainWindow>> windows = std::exchange(waiting(), {});
    // Skips windows destroyed meanwhile and those that already have a menu bar, such as one listed
    // twice.
    for (const QPointer<QMainWindow>& window : windows)
        if (window && !window->menuWidget())
            installMenuBar(window);
}

QMenuBar* installMenuBar(QMainWindow* window)
{
    assertMainThread();
    if (!window)
        return nullptr;
    if (!builder()) {
        std::erase_if(waiting(), [](const QPointer<QMainWindow>& entry) { return !entry; });
        waiting().emplace_back(window);
        return nullptr;
    }
    QMenuBar* bar = builder()(window);
    if (bar)
        window->setMenuBar(bar);
    return bar;
}

} // namespace MenuBarFactory
