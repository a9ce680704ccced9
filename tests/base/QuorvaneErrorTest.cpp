#include "base/QuorvaneError.h"

#include <gtest/gtest.h>

#include <cerrno>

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
