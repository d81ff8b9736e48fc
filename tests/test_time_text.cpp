// Show time as text, in the one place every formatter uses: a table of times and flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "system/timer/timeText.h"

namespace {

const int MS = TIME_TEXT_MILLIS;
const int ROUND = TIME_TEXT_ROUND;
const int TRIM = TIME_TEXT_TRIM;

struct Case {
    const char *name;
    double seconds;
    int flags;
    const char *text;
};

const Case cases[] = {
    // Whole seconds, cut toward zero: the caption.
    {"caption zero", 0, 0, "0:00"},
    {"caption cuts", 5.999, 0, "0:05"},
    {"caption past a minute", 87.4, 0, "1:27"},
    {"caption minutes past 99", 9999 * 60, 0, "9999:00"},
    {"caption below zero", -61.5, 0, "-1:01"},
    {"caption a hair below zero has no sign", -0.5, 0, "0:00"},
    // Milliseconds cut: the timeline's time strings.
    {"cut 87.1f", 87.1f, MS, "1:27.099"},
    {"cut 0.9f", 0.9f, MS, "0:00.899"},
    {"cut 999 minutes", 59940, MS, "999:00.000"},
    {"cut below zero", -1.5, MS, "-0:01.500"},
    // Milliseconds rounded: the log header.
    {"round 83.4567", 83.4567, MS | ROUND, "1:23.457"},
    {"round carries into the minute", 59.9996, MS | ROUND, "1:00.000"},
    {"round 9.9996", 9.9996, MS | ROUND, "0:10.000"},
    {"round below zero", -1.5, MS | ROUND, "-0:01.500"},
    {"round to zero has no sign", -0.0004, MS | ROUND, "0:00.000"},
    {"round minutes past 99", 6000.25, MS | ROUND, "100:00.250"},
    // Rounded and trimmed: the entry's notes.
    {"trim whole", 1800, MS | ROUND | TRIM, "30:00"},
    {"trim the tenth", 5.5, MS | ROUND | TRIM, "0:05.5"},
    {"trim rounding at the tenth", 5.4999, MS | ROUND | TRIM, "0:05.5"},
    {"trim rounding up to whole", 86.9996, MS | ROUND | TRIM, "1:27"},
    {"trim hundredths", 0.05, MS | ROUND | TRIM, "0:00.05"},
    {"trim below zero", -60, MS | ROUND | TRIM, "-1:00"},
    // Whole seconds rounded: the exporter's time left.
    {"duration rounds", 89.5, ROUND, "1:30"},
    // Huge values and not-a-number hold at the bound, inside 16 characters.
    {"huge start position", 40000000.0 * 60.0, MS | ROUND, "9999999:59.999"},
    {"huge below zero", -1e30, MS, "-9999999:59.999"},
    {"infinity", INFINITY, 0, "9999999:59"},
    {"not a number", NAN, MS | ROUND, "0:00.000"},
    {"just under the bound", 9999999.0 * 60 + 59.5, MS | ROUND, "9999999:59.500"},
};

TEST(TimeText, TableOfTimesAndFlags)
{
    for (const Case &c : cases) {
        char text[16];
        EXPECT_STREQ(timeTextFormat(text, sizeof text, c.seconds, c.flags), c.text) << c.name;
    }
}

TEST(TimeText, NeverWritesPastTheGivenSize)
{
    char guard[32];
    std::memset(guard, 'Z', sizeof guard);
    timeTextFormat(guard, 6, 6000.25, MS);
    EXPECT_STREQ(guard, "100:0");
    for (size_t i = 6; i < sizeof guard; ++i)
        EXPECT_EQ(guard[i], 'Z') << "byte " << i;
}

} // namespace
