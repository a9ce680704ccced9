#include "core/FileDescriptor.h"
#include "base/QuorvaneError.h"
#include "core/PosixCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

TEST(QuorvaneError, PosixErrnoZeroBecomesEIO)
{
    EXPECT_EQ(QuorvaneError::posix(0).code(), EIO);
    EXPECT_EQ(QuorvaneError::posix(ENOENT, QStringLiteral("x")).code(), ENOENT);
    const auto oom = QuorvaneError::outOfMemory();
    EXPECT_TRUE(oom.isPosix());
    EXPECT_EQ(oom.code(), ENOMEM);
    EXPECT_EQ(oom.description(), QStringLiteral("Cannot allocate memory"));
    EXPECT_EQ(QuorvaneError::posix(ENOENT).displayText(), QStringLiteral("No such file or directory"));
}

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
        EXPECT_EQ(fd.close(), 0);
    }
    table = saved;
    EXPECT_EQ(gCloseCalls, 1);
}
