// The float-to-int conversion the engine's modules share: truncation toward zero inside the
// int range, the limits outside it, 0 for not-a-number.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "system/math/convert/convert.h"

// Runs a table of doubles through clampToInt and compares each result exactly, with rows on both
// sides of each int limit, so that an early clamp shows as well as a missing one.
TEST(ClampToInt, EdgeRules)
{
    struct Case {
        const char *name;
        // Double, because a float cannot tell the rows near the limit apart: 2147483646.9 and
        // 2147483647.0 would both round to 2^31.
        double value;
        int expected;
    } cases[] = {
        {"zero", 0.0, 0},
        {"positive fraction cut toward zero", 2.7, 2},
        {"negative fraction cut toward zero", -2.7, -2},
        {"small negative is zero", -0.9, 0},
        {"largest int", 2147483647.0, INT_MAX},
        {"a fraction below the largest int", 2147483646.9, 2147483646},
        {"largest float below 2^31 keeps its value", (double)2147483520.0f, 2147483520},
        {"2^31 is held at the limit", 2147483648.0, INT_MAX},
        {"far above", 1e20, INT_MAX},
        {"plus infinity", INFINITY, INT_MAX},
        {"smallest int", -2147483648.0, INT_MIN},
        {"a fraction above the smallest int", -2147483647.5, -2147483647},
        {"below the smallest int", -2147483649.0, INT_MIN},
        {"far below", -1e20, INT_MIN},
        {"minus infinity", -INFINITY, INT_MIN},
        {"not a number", NAN, 0},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports every failing row by its name.
    for (const Case &c : cases)
        EXPECT_EQ(clampToInt(c.value), c.expected) << c.name;
}
