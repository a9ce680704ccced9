#include "platform/MainThread.h"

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

#ifndef NDEBUG
void assertMainThreadFailed(const char* function) noexcept
{
    std::fprintf(stderr, "Quorvane Pro: %s called off the main thread\n", function);
    std::abort();
}
#endif
