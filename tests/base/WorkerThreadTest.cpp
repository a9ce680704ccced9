/*
 * Checks that a worker thread runs its function once, may use the same CPUs as its creator, and is
 * joined by join(), by destruction or by assignment. The tests compare CPU masks read inside and
 * outside the worker.
 */
#include "base/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace {

cpu_set_t affinityOfThisThread()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof set, &set), 0);
    return set;
}

// Narrows the calling thread to the given CPUs for one scope.
class AffinityScope {
public:
    // The old mask is saved before the body narrows it, and the destructor puts it back for the
    // tests that follow on this thread.
    explicit AffinityScope(const cpu_set_t& set) : saved_(affinityOfThisThread())
    {
        EXPECT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof set, &set), 0);
    }
    ~AffinityScope() { ::pthread_setaffinity_np(::pthread_self(), sizeof saved_, &saved_); }

private:
    cpu_set_t saved_;
};

TEST(WorkerThread, WorkRunsWithEveryCpuItsCreatorMayUse)
{
    const cpu_set_t creator = affinityOfThisThread();
    cpu_set_t seen;
    CPU_ZERO(&seen);
    bool ran = false;
    {
        WorkerThread worker([&] {
            seen = affinityOfThisThread();
            ran = true;
        });
        EXPECT_TRUE(worker.joinable());
        // Only after the join may seen and ran be read, as they are plain variables written by the
        // worker.
        worker.join();
        EXPECT_FALSE(worker.joinable());
    }
    ASSERT_TRUE(ran);
    // Kept from its creator's CPU only until it starts.
    EXPECT_TRUE(CPU_EQUAL(&seen, &creator));
}

TEST(WorkerThread, ACreatorOnOneCpuStillStartsWorkersAndCountsOneCpu)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    // The CPU in use now is certain to be one this thread may run on.
    CPU_SET(::sched_getcpu(), &one);
    AffinityScope scope(one);
    EXPECT_EQ(WorkerThread::availableCpuCount(), 1);
    std::atomic<int> ran{0};
    cpu_set_t seen;
    CPU_ZERO(&seen);
    {
        WorkerThread worker([&] {
            seen = affinityOfThisThread();
            ++ran;
        });
    } // joined on destruction
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(CPU_EQUAL(&seen, &one));
}

TEST(WorkerThread, MovedAndReassignedWorkersEachRunOnceAndAreJoined)
{
    std::atomic<int> ran{0};
    std::vector<WorkerThread> workers;
    for (int i = 0; i < 6; ++i)
        workers.emplace_back([&ran] { ++ran; });
    WorkerThread moved = std::move(workers.front());
    EXPECT_FALSE(workers.front().joinable());
    EXPECT_TRUE(moved.joinable());
    // Assigning over a running worker joins it first.
    moved = WorkerThread([&ran] { ++ran; });
    workers.clear();
    moved.join();
    // Six from the loop and one from the assignment.
    EXPECT_EQ(ran.load(), 7);
}

} // namespace
