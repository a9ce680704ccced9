/*
 * Swaps the close entry of the system call table for one that reports EINTR, to show that a
 * FileDescriptor closes its descriptor a single time.
 */
#include "core/FileDescriptor.h"
#include "core/PosixCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

namespace {
int gCloseCalls = 0;
int countingClose(int fd)
{
    ++gCloseCalls;
    errno = EINTR;
    PosixCalls::systemTable().close(fd);
    return -1;
}
} // namespace

TEST(FileDescriptor, ClosesExactlyOnceEvenOnEINTR)
{
    auto& table = PosixCalls::table();
    const auto saved = table;
    table.close = countingClose;
    {
        FileDescriptor fd(PosixCalls::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.isOpen());
        EXPECT_EQ(fd.close(), -1);
        // Already closed, so this returns 0 without another system call.
        EXPECT_EQ(fd.close(), 0);
    }
    table = saved;
    EXPECT_EQ(gCloseCalls, 1);
}
