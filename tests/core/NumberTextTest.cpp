#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

// Every case agrees with C printf in the C locale, ties included, whatever the process locale.
TEST(NumberText, FixedMatchesCPrintf)
{
    struct Case {
        double value;
        int decimals;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {0.0625, 3, 6, " 0.062"},   // exact tie: to even
        {0.1875, 3, 0, "0.188"},    // exact tie: to even (up)
        {2.5, 0, 0, "2"},
        {3.5, 0, 0, "4"},
        {-0.0625, 3, 0, "-0.062"},
        {100.0, 3, 6, "100.000"},   // wider than the field: never cut
        {33.333333333, 3, 6, "33.333"},
        {0.00125, 4, 0, "0.0013"},  // 0.00125 is stored just above the tie
        {8.0, 4, 0, "8.0000"},
        {0.0, 4, 0, "0.0000"},
        {1e20, 1, 0, "100000000000000000000.0"},
        {std::numeric_limits<double>::infinity(), 2, 5, "  inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText::fixed(c.value, c.decimals, c.width).toStdString(), c.expected)
            << c.value << " " << c.decimals;
        if (std::isfinite(c.value)) {
            char reference[512];
            std::snprintf(reference, sizeof reference, "%*.*f", c.width, c.decimals, c.value);
            EXPECT_STREQ(reference, c.expected);
        }
    }
}

TEST(NumberText, IgnoresTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(NumberText::fixed(1.5, 2), QStringLiteral("1.50"));
    std::setlocale(LC_NUMERIC, saved.c_str());
}
