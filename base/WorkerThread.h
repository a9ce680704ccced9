#pragma once

#include <functional>

#include <pthread.h>

// A joinable thread for parallel work that starts on another CPU than the
// thread creating it. Linux puts a new thread on its creator's CPU, so while
// the creator goes on running there the new one often waited 3-4 ms (a
// scheduler slice) before its first instruction, and parts started in turn
// queued behind each other or took the creator's CPU from it. Allowed every
// CPU but its creator's until it starts, it began within 0.13-0.29 ms on an
// idle one; its first act is to take back every CPU its creator may use.
// Measured (8 CPUs, medians of 30 launches): the read of the first file began
// 0.45 ms after it was asked for instead of 3 ms, and 64 MiB took 10.4 ms
// instead of 15; 64 MiB faulted in on 8 threads alone, 5.5-8 ms instead of 6-11.
class WorkerThread {
public:
    WorkerThread() noexcept = default;
    // Throws std::system_error when no thread can be started. Like std::thread,
    // an exception leaving work ends the process.
    explicit WorkerThread(std::function<void()> work);
    WorkerThread(WorkerThread&& other) noexcept;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Joins a thread still running: a worker never outlives what it works on.
    ~WorkerThread();

    bool joinable() const noexcept { return started_; }
    void join() noexcept;

    // The CPUs this process may run on (its affinity mask, which a cpuset or
    // taskset narrows; std::thread::hardware_concurrency counts every online one).
    static int availableCpuCount() noexcept;

private:
    pthread_t thread_{};
    bool started_ = false;
};
