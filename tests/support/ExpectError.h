#pragma once

#include "base/QuorvaneError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <optional>
#include <string>

// Runs the call and answers the QuorvaneError it raised; a test failure when it raised none.
template <typename Call>
QuorvaneError errorFrom(Call&& call)
{
    try {
        call();
    } catch (const QuorvaneError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a QuorvaneError";
    return QuorvaneError::app(-1, QStringLiteral("no error"));
}

// Asserts domain, code and description together (several codes share texts).
#define EXPECT_QUORVANE_ERROR(call, expectedDomain, expectedCode, expectedText)                                         \
    do {                                                                                                               \
        const QuorvaneError quorvaneError_ = errorFrom([&] { call; });                                                 \
        EXPECT_EQ(quorvaneError_.domain().toStdString(), (expectedDomain).toStdString());                              \
        EXPECT_EQ(quorvaneError_.code(), (expectedCode));                                                              \
        EXPECT_EQ(quorvaneError_.description().toStdString(), std::string(expectedText));                             \
    } while (0)

#define EXPECT_APP_ERROR(call, code, text) EXPECT_QUORVANE_ERROR(call, QuorvaneError::appDomain, code, text)
#define EXPECT_POSIX_ERROR(call, errorNumber, text) EXPECT_QUORVANE_ERROR(call, QuorvaneError::posixDomain, errorNumber, text)

// Open descriptors of this process, to show that a failure leaks none.
inline int openDescriptorCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}
