// Time strings: reading "m:ss.fff" (with its special results and message) and writing seconds
// back as text, plus a deterministic fuzz of the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "support/support.h"
#include "system/player/player.h"

namespace {

struct ReadCase {
    const char *text;
    float expected;
};

const ReadCase readCases[] = {
    {"1:27", 87.0f},
    {"#1:27", 87.0f},
    {"0:00.9", 0.9f},
    {"0:00.05", 0.05f},
    {"#999:00", 59940.0f},
    {"0:90", 90.0f},
    {"5", 300.0f},
    {"1.5", 60.0f},          // the point is no colon: one minute
    {"abc", 0.0f},
    {"", 0.0f},
    {"1:27.5x", 87.5f},      // reading the fraction stops at the x
    {"  2: 03", 123.0f},     // blanks before each number
    {"-1:30", -30.0f},
    {"1:", 60.0f},
    {"1:27.", 87.0f},
    {"0:01 .25", 1.25f},     // the rest is looked for after blanks
    {"#0:13.500", 13.5f},
};

TEST(TimeStringRead, TableOfCases)
{
    for (const ReadCase &c : readCases) {
        float got = 0;
        std::string out = captureStdout([&] { got = convertTimeToSeconds(c.text); });
        EXPECT_FLOAT_EQ(got, c.expected) << "text \"" << c.text << "\"";
        EXPECT_EQ(out, "") << "no message expected for \"" << c.text << "\"";
    }
}

TEST(TimeStringRead, NotAvailableAndNullReadMinusOneSilently)
{
    float na = 0, null = 0;
    std::string out = captureStdout([&] {
        na = convertTimeToSeconds("N/A");
        null = convertTimeToSeconds(nullptr);
    });
    EXPECT_EQ(na, -1.0f);
    EXPECT_EQ(null, -1.0f);
    EXPECT_EQ(out, "");
}

TEST(TimeStringRead, MalformedRestReadsMinusTwoWithItsMessage)
{
    struct {
        const char *text;
    } cases[] = {{"1:27x"}, {"#0:10 later"}, {"0:00%s%n%d"}};
    for (auto &c : cases) {
        float got = 0;
        std::string out = captureStdout([&] { got = convertTimeToSeconds(c.text); });
        EXPECT_EQ(got, -2.0f) << c.text;
        std::vector<std::string> lines = splitLines(out);
        ASSERT_EQ(lines.size(), 2u) << out;
        EXPECT_NE(lines[0].find("system/player/player.cpp:convertTimeToSeconds():"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], std::string("Function convertTimeToSeconds(%s) failed: time \"") + c.text +
                                "\" is not in format %d:%d.%d");
    }
}

TEST(TimeStringRead, LongFractionIsBoundedToItsFirstCharacters)
{
    // The rest is kept to 7 characters: ".123456" of a fraction of a thousand digits.
    std::string text = "0:01." + std::string(1000, '9');
    float got = 0;
    std::string out = captureStdout([&] { got = convertTimeToSeconds(text.c_str()); });
    EXPECT_FLOAT_EQ(got, 1.999999f);
    EXPECT_EQ(out, "");

    std::string junk = "0:01." + std::string(5000, '7') + "x";
    EXPECT_FLOAT_EQ(convertTimeToSeconds(junk.c_str()), 1.777777f);
}

TEST(TimeStringRead, HugeNumbersDoNotOverflow)
{
    EXPECT_FLOAT_EQ(convertTimeToSeconds("99999999999999999999:00"), 60.0f * 2147483647.0f);
    EXPECT_FLOAT_EQ(convertTimeToSeconds("0:-99999999999999999999"), -2147483648.0f);
}

struct WriteCase {
    float seconds;
    const char *relative;
    const char *absolute;
};

const WriteCase writeCases[] = {
    {87.0f, "1:27.000", "#1:27.000"},
    {87.1f, "1:27.099", "#1:27.099"},  // just below 87.1 as a float; milliseconds are cut, not rounded
    {0.9f, "0:00.899", "#0:00.899"},
    {0.0f, "0:00.000", "#0:00.000"},
    {13.5f, "0:13.500", "#0:13.500"},
    {59940.0f, "999:00.000", "#999:00.000"},
    {600.25f, "10:00.250", "#10:00.250"},
};

TEST(TimeStringWrite, TableOfCases)
{
    for (const WriteCase &c : writeCases) {
        char text[16];
        convertSecondsToTime(c.seconds, text);
        EXPECT_STREQ(text, c.relative) << c.seconds;
        convertSecondsToAbsoluteTime(c.seconds, text);
        EXPECT_STREQ(text, c.absolute) << c.seconds;
    }
}

TEST(TimeStringWrite, ExtremeValuesStayInsideSixteenCharacters)
{
    const float extremes[] = {1e30f, -1e30f, INFINITY, -INFINITY, NAN, 2147483647.0f * 60.0f};
    for (float s : extremes) {
        char guard[32];
        std::memset(guard, 'Z', sizeof guard);
        convertSecondsToAbsoluteTime(s, guard);
        EXPECT_LT(std::strlen(guard), 16u) << s;
        for (size_t i = 16; i < sizeof guard; ++i)
            EXPECT_EQ(guard[i], 'Z') << "byte " << i << " written for " << s;
    }
}

TEST(TimeStringWrite, WrittenTextReadsBackToTheSameMillisecond)
{
    for (int ms = 0; ms < 200000; ms += 337) {
        float s = ms / 1000.0f;
        char text[16];
        convertSecondsToAbsoluteTime(s, text);
        float back = convertTimeToSeconds(text);
        EXPECT_LE(std::fabs(back - s), 0.0011f) << text;
    }
}

// Random text from the characters the format uses: the reader never crashes, reads only its
// own input, and answers a number, -1 or -2 (a message only with -2).
TEST(TimeStringRead, FuzzedTextHasAClearOutcome)
{
    std::mt19937 rng(20240611);
    const char alphabet[] = "0123456789:.#-+ \tNA/xe";
    for (int round = 0; round < 20000; ++round) {
        size_t len = rng() % 24;
        std::string text;
        for (size_t i = 0; i < len; ++i)
            text.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        float got = 0;
        std::string out = captureStdout([&] { got = convertTimeToSeconds(text.c_str()); });
        if (got == -2.0f && !out.empty())
            EXPECT_NE(out.find("failed: time \"" + text + "\""), std::string::npos) << text;
        else
            EXPECT_EQ(out, "") << text;
    }
}

} // namespace
