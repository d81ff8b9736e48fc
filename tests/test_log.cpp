// The log: position headers, styles, long and multi-line messages, and the show-time text.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"
#include "system/debug/debugPrint.h"
#include "system/timer/timer.h"

// Puts the show clock at the given millisecond of show time.
static void setShowTimeMs(uint32_t ms)
{
    useFakeClock();
    timerInit(-1);
    clockAt(ms / 1000.0);
}

TEST(Log, NoteIsHeaderLineThenMessageLine)
{
    std::string out = captureStdout([] { debugNote("System initialization started."); });
    // The header names this file relative to the tree, the function and the line.
    int line = __LINE__ - 2;
    EXPECT_EQ(out, "[0:00.000] tests/test_log.cpp:operator()():" + std::to_string(line) +
                       ": \nSystem initialization started.\n");
}

TEST(Log, TimeTextOfTheHeader)
{
    struct Case {
        uint32_t ms;
        const char *text;
    } cases[] = {
        {0, "0:00.000"}, {5000, "0:05.000"}, {83457, "1:23.457"}, {600000, "10:00.000"}, {3599999, "59:59.999"},
    };
    for (const Case &c : cases) {
        setShowTimeMs(c.ms);
        char text[16];
        __debugTimeString(text);
        EXPECT_STREQ(text, c.text) << "at " << c.ms << " ms";
    }
}

TEST(Log, TimeTextRoundsToMilliseconds)
{
    // 59.9996 s cannot come from whole ticks; shift the clock by a fraction instead.
    setShowTimeMs(0);
    timerAddTime(59.9996f);
    timerUpdate();
    char text[16];
    __debugTimeString(text);
    EXPECT_STREQ(text, "1:00.000");
}

TEST(Log, NegativeShowTimeIsWrittenWithSign)
{
    setShowTimeMs(0);
    timerAddTime(-1.5f);
    timerUpdate();
    char text[16];
    __debugTimeString(text);
    EXPECT_STREQ(text, "-0:01.500");
}

TEST(Log, StylesWrapEachWrite)
{
    std::string out = captureStdout([] {
        debugError("OpenGL Error: %s", "invalid value");
        __debugPrintf("still an error");
        setDebugStyle(2);
        __debugPrintf("careful");
        setDebugStyle(3);
        __debugPrintf("noted");
        setDebugStyle(7);
        __debugPrintf("dropped");
        setDebugStyle(-1);
        __debugPrintf("dropped too");
        setDebugStyle(0);
        __debugPrintf("plain");
    });
    EXPECT_EQ(out, "ERROR: OpenGL Error: invalid value\nERROR: still an error\nWARNING: careful\nNOTE: noted\nplain\n");
}

TEST(Log, NoteAfterErrorIsPlainAgain)
{
    std::string out = captureStdout([] {
        debugError("bad");
        debugNote("good");
    });
    std::vector<std::string> lines = splitLines(out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ERROR: bad");
    EXPECT_EQ(lines[1].rfind("[0:00.000] tests/test_log.cpp:operator()():", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "good");
}

TEST(Log, LongAndMultiLineMessagesAreWrittenWhole)
{
    std::string longText(300, 'x');
    longText += "END";
    std::string big(100000, 'y');
    std::string out = captureStdout([&] {
        setDebugStyle(0);
        __debugPrintf("%s", longText.c_str());
        __debugPrintf("first\nsecond\n");
        __debugPrintf("%s", big.c_str());
    });
    EXPECT_EQ(out, longText + "\nfirst\nsecond\n\n" + big + "\n");
}

TEST(Log, OutsideTextIsNeverAFormat)
{
    // A file name full of conversions goes in as an argument and comes out unchanged.
    std::string out = captureStdout([] { debugNote("Couldn't load image '%s'!", "data/%s%n%x.png"); });
    EXPECT_EQ(messageLines(out), std::vector<std::string>{"Couldn't load image 'data/%s%n%x.png'!"});
}

TEST(Log, AbsurdShowTimesStayWithinTheHeader)
{
    // A start position like "0:00.1e30" moves the clock far beyond any show.
    struct Case {
        float shift;
        const char *text;
    } cases[] = {{1e29f, "9999999:59.999"}, {-1e29f, "-9999999:59.999"}};
    for (const Case &c : cases) {
        timerAddTime(c.shift - timerGetTime()); // the clock keeps its shifts within a process
        timerUpdate();
        char text[16];
        __debugTimeString(text);
        EXPECT_STREQ(text, c.text);
    }
}
