/*
 * Starts a thread on a CPU mask without its creator's CPU, then lets it widen that mask itself
 * before the work runs. A heap-allocated Start carries the work and the full mask across, and
 * started_ records whether a join is still owed.
 */
#include "base/WorkerThread.h"

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include <sched.h>
#include <unistd.h>

namespace {

struct Start {
    std::function<void()> work;
    cpu_set_t allowed;
    bool narrowed = false;
};

void* run(void* argument)
{
    std::unique_ptr<Start> start(static_cast<Start*>(argument));
    // Must come before the work, which would otherwise stay barred from the creator's CPU.
    if (start->narrowed)
        (void)::pthread_setaffinity_np(::pthread_self(), sizeof start->allowed, &start->allowed);
    try {
        start->work();
    } catch (...) {
        std::terminate();
    }
    return nullptr;
}

} // namespace

WorkerThread::WorkerThread(std::function<void()> work)
{
    auto start = std::make_unique<Start>();
    start->work = std::move(work);
    pthread_attr_t attributes;
    if (int error = ::pthread_attr_init(&attributes); error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    CPU_ZERO(&start->allowed);
    const int here = ::sched_getcpu();
    // With a single allowed CPU, removing it would leave an empty mask, so the thread then starts
    // with default attributes. With CPUs 0-3 allowed and the creator on 2, it starts on 0, 1 or 3.
    if (here >= 0 && here < CPU_SETSIZE && ::sched_getaffinity(0, sizeof start->allowed, &start->allowed) == 0
        && CPU_ISSET(here, &start->allowed) && CPU_COUNT(&start->allowed) > 1) {
        cpu_set_t elsewhere = start->allowed;
        CPU_CLR(here, &elsewhere);
        start->narrowed = ::pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
    }
    const int error = ::pthread_create(&thread_, &attributes, run, start.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_create");
    // Released only after pthread_create succeeded; on the throw above, the unique_ptr still frees
    // it.
    start.release(); // the thread owns it now
    started_ = true;
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_), started_(std::exchange(other.started_, false))
{
}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept
{
    if (this != &other) {
        // Waits for the thread held so far, whose handle the next line overwrites.
        join();
        thread_ = other.thread_;
        started_ = std::exchange(other.started_, false);
    }
    return *this;
}

WorkerThread::~WorkerThread()
{
    join();
}

void WorkerThread::join() noexcept
{
    if (!started_)
        return;
    (void)::pthread_join(thread_, nullptr);
    started_ = false;
}

int WorkerThread::availableCpuCount() noexcept
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    // Reached when the mask cannot be read; the result is at least 1, so callers can divide by it.
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}
