#include "base/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

bool isMainThread() noexcept
{
    // Without an application object there is only the thread that runs the code.
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void assertMainThreadFailed(const char* file, int line, const char* function) noexcept
{
    std::fprintf(stderr, "Quorvane Pro: %s called off the main thread (%s:%d)\n", function, file, line);
    std::abort();
}
