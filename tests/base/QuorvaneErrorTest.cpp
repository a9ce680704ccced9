/*
 * Checks how an error chooses its code and text. displayText() uses the given description, or the
 * system's text for the code when there is none, and withSystemReason() returns an error that
 * shows both.
 */
#include "base/QuorvaneError.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(QuorvaneError, PosixErrnoZeroBecomesEIO)
{
    // Zero means success in errno, so it is replaced to keep a failure from looking like none.
    EXPECT_EQ(QuorvaneError::posix(0).code(), EIO);
    EXPECT_EQ(QuorvaneError::posix(ENOENT, QStringLiteral("x")).code(), ENOENT);
    const auto oom = QuorvaneError::outOfMemory();
    EXPECT_TRUE(oom.isPosix());
    EXPECT_EQ(oom.code(), ENOMEM);
    EXPECT_EQ(oom.description(), QStringLiteral("Cannot allocate memory"));
    EXPECT_EQ(QuorvaneError::posix(ENOENT).displayText(), QStringLiteral("No such file or directory"));
}

TEST(QuorvaneError, AnOutputFailureAddsTheSystemReasonOnALineOfItsOwn)
{
    const auto full = QuorvaneError::posix(ENOSPC, QStringLiteral("Could not write the document data."));
    EXPECT_EQ(full.displayText(), QStringLiteral("Could not write the document data."));
    EXPECT_EQ(full.withSystemReason().displayText(),
              QStringLiteral("Could not write the document data.\nNo space left on device."));
    // Only the displayed text grows; the description stays as it was given.
    EXPECT_EQ(full.withSystemReason().description(), full.description());
    EXPECT_EQ(QuorvaneError::posix(EDQUOT, QStringLiteral("Could not write the output data.")).withSystemReason()
                  .displayText(),
              QStringLiteral("Could not write the output data.\nDisk quota exceeded."));
    // Nothing to add: the system text alone, the application's own errors as they are.
    EXPECT_EQ(QuorvaneError::posix(EACCES).withSystemReason().displayText(), QStringLiteral("Permission denied"));
    EXPECT_EQ(QuorvaneError::outOfMemory().withSystemReason().displayText(), QStringLiteral("Cannot allocate memory"));
    // An application code has no errno meaning, so there is no system text to look up.
    EXPECT_EQ(QuorvaneError::app(1214, QStringLiteral("Changed.")).withSystemReason().displayText(),
              QStringLiteral("Changed."));
}
