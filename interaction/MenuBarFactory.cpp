#include "interaction/MenuBarFactory.h"

#include "base/MainThread.h"

#include <QMainWindow>
#include <QMenuBar>

namespace MenuBarFactory {

namespace {
Builder& builder()
{
    static Builder instance;
    return instance;
}
} // namespace

void setBuilder(Builder replacement)
{
    assertMainThread();
    builder() = std::move(replacement);
}

QMenuBar* installMenuBar(QMainWindow* window)
{
    assertMainThread();
    if (!window || !builder())
        return nullptr;
    QMenuBar* bar = builder()(window);
    if (bar)
        window->setMenuBar(bar);
    return bar;
}

} // namespace MenuBarFactory
