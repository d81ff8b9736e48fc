// The show clock driven through its tick and sleep seams: start offsets, jumps, the end,
// frame pacing, the frame-rate caption, the hold at the end (with the scenes it still draws) and
// the stopwatch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

static std::vector<uint32_t> sleeps;
static void recordSleep(uint32_t ms)
{
    sleeps.push_back(ms);
    fakeTicks += ms;
}

class Timer : public ::testing::Test {
protected:
    void SetUp() override
    {
        useFakeClock(1000); // the library has been running a while before the show starts
        sleeps.clear();
        timerSetSleeper(recordSleep);
        // As the engine's start-up does: the frame-rate text goes into the caption.
        timerSetCaptionHook(windowSetTitleTimer);
    }
};

TEST_F(Timer, ReadsZeroBeforeTheStart) { EXPECT_EQ(timerGetTime(), 0.0f); }

TEST_F(Timer, ShowTimeCountsFromInit)
{
    timerInit(87);
    fakeTicks += 2500;
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 2.5f);
    // The same value all through the frame, whatever the ticks do.
    fakeTicks += 7;
    EXPECT_FLOAT_EQ(timerGetTime(), 2.5f);
}

TEST_F(Timer, OffsetBeforeInitCarriesOver)
{
    timerAddTime(10);
    timerInit(87);
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 10.0f);
}

TEST_F(Timer, EndOfShow)
{
    timerInit(87);
    fakeTicks += 86999;
    timerUpdate();
    EXPECT_EQ(timerIsEnd(), 0);
    fakeTicks += 1;
    timerUpdate();
    EXPECT_EQ(timerIsEnd(), 1);
}

TEST_F(Timer, NoEndWhenEndIsMinusOne)
{
    timerInit(-1);
    fakeTicks += 100000000;
    timerUpdate();
    EXPECT_EQ(timerIsEnd(), 0);
}

TEST_F(Timer, PacingSleepsUpToTwelveMilliseconds)
{
    struct Case {
        uint32_t frameMs;
        int expectedSleep; // -1: no sleep
    } cases[] = {{0, 12}, {5, 7}, {11, 1}, {12, -1}, {40, -1}};
    timerInit(-1);
    for (const Case &c : cases) {
        timerUpdate();
        sleeps.clear();
        fakeTicks += c.frameMs;
        timerAdjustFramerate();
        if (c.expectedSleep < 0) {
            EXPECT_TRUE(sleeps.empty()) << "frame of " << c.frameMs << " ms";
        } else {
            ASSERT_EQ(sleeps.size(), 1u) << "frame of " << c.frameMs << " ms";
            EXPECT_EQ(sleeps[0], (uint32_t)c.expectedSleep) << "frame of " << c.frameMs << " ms";
        }
    }
}

TEST_F(Timer, PacingAfterLongShowTime)
{
    // Late in a long show the float seconds must still read 5 ms as 5, not 4.999.
    timerInit(-1);
    fakeTicks += 3600 * 1000 + 333;
    for (int i = 0; i < 50; ++i) {
        timerUpdate();
        sleeps.clear();
        fakeTicks += 5;
        timerAdjustFramerate();
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0], 7u) << "frame " << i;
    }
}

// Runs frames of a fixed length until the show time reaches `until` seconds.
static void runFrames(uint32_t frameMs, float until)
{
    while (timerGetTime() < until) {
        fakeTicks += frameMs;
        timerUpdate();
    }
}

// A jump moves the frame-rate reference with the clock: the jump itself is no half second of
// frames, so the caption goes on reporting the real rate from where the clock now stands.
TEST_F(Timer, JumpAfterInitMovesTheFrameRateReferenceToo)
{
    windowSetTitle("Vandrel");
    timerInit(87);
    timerAddTime(30);
    timerUpdate();
    EXPECT_NEAR(timerGetTime(), 30.0f, 1e-4);
    EXPECT_STREQ(windowGetCaption(), "Vandrel");
    EXPECT_FLOAT_EQ(timerGetFpsCorrection(), 1.0f);
    runFrames(25, 31.46f);
    EXPECT_STREQ(windowGetCaption(), "Vandrel");
    runFrames(25, 31.5f);
    // As without the jump: 61 frames in the half second after 31 s (the reference 1 s + 30 s).
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:31/1:27 FPS: 122");
    EXPECT_FLOAT_EQ(timerGetFpsCorrection(), 80.0f / 122.0f);

    timerAddTime(-5);
    timerUpdate();
    EXPECT_NEAR(timerGetTime(), 26.5f, 1e-4);
    runFrames(25, 27.0f);
    // Backwards too: 21 frames from 26.5 s to 27 s.
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:27/1:27 FPS: 42");
}

TEST_F(Timer, FirstCaptionAtOneAndAHalfSeconds)
{
    windowSetTitle("Vandrel");
    timerInit(87);
    timerUpdate();
    runFrames(25, 1.46f); // ends on the frame at 1.475 s
    EXPECT_STREQ(windowGetCaption(), "Vandrel");
    EXPECT_FLOAT_EQ(timerGetFpsCorrection(), 1.0f);
    runFrames(25, 1.5f);
    // 61 frames counted since the start, divided by the half second since 1.0 s.
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:01/1:27 FPS: 122");
}

TEST_F(Timer, FortyFramesPerSecond)
{
    windowSetTitle("Vandrel");
    timerInit(87);
    timerUpdate();
    runFrames(25, 5.0f);
    EXPECT_FLOAT_EQ(timerGetFpsCorrection(), 2.0f);
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:05/1:27 FPS: 40");
}

TEST_F(Timer, EightyFramesPerSecond)
{
    windowSetTitle("Vandrel");
    timerInit(87);
    timerUpdate();
    for (int i = 0; timerGetTime() < 42.0f; ++i) {
        fakeTicks += (i % 2) ? 13 : 12;
        timerUpdate();
    }
    EXPECT_NEAR(timerGetFpsCorrection(), 1.0f, 0.01f);
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:42/1:27 FPS: 80");
}

// A program that runs until it is quit (the drawing program) shows its own title and the time
// alone: its nominal length would only read as a 9999-minute show.
TEST_F(Timer, CaptionWithoutTheShowsEnd)
{
    windowSetTitle("Vandrel Draw");
    timerSetCaptionShowsEnd(0);
    timerInit(9999 * 60);
    timerUpdate();
    runFrames(25, 65.0f);
    EXPECT_STREQ(windowGetCaption(), "Vandrel Draw - Time: 1:05 FPS: 40");
    timerSetCaptionShowsEnd(1);
    runFrames(25, 65.5f);
    EXPECT_STREQ(windowGetCaption(), "Vandrel Draw - Time: 1:05/9999:00 FPS: 40");
}

TEST_F(Timer, StopwatchLogsDuration)
{
    std::string out = captureStdout([] {
        timerStartDebugCounter();
        fakeTicks += 42;
        timerEndDebugCounter();
    });
    EXPECT_EQ(messageLines(out), std::vector<std::string>{"Debug counter duration: 42 milliseconds"});
}

// ==== [SECTION] The clock's hooks and settable time ====

static std::vector<float> jumps;
static void recordJump(float position) { jumps.push_back(position); }

// The clock's outward calls go only where a hook was installed: without hooks it links and
// runs alone, and the caption is left as it was.
TEST_F(Timer, JumpsAndCaptionsReachOnlyTheInstalledHooks)
{
    jumps.clear();
    timerSetCaptionHook(nullptr);
    windowSetTitle("Vandrel");
    timerInit(87);
    timerAddTime(30);
    runFrames(25, 32.0f);
    EXPECT_STREQ(windowGetCaption(), "Vandrel") << "no caption hook, no frame-rate text";

    timerSetJumpHook(recordJump);
    timerSetCaptionHook(windowSetTitleTimer);
    timerAddTime(-5);
    timerUpdate();
    runFrames(25, 27.9f);
    // The hook hears where the clock now stands, not the jump's amount.
    EXPECT_EQ(jumps, std::vector<float>{27.0f});
    EXPECT_EQ(std::string(windowGetCaption()).rfind("Vandrel - Time: 0:27/1:27 FPS: ", 0), 0u) << windowGetCaption();
    timerSetJumpHook(nullptr);
}

// With the ticks standing still, a set time is read back exactly, frame after frame, and the
// music hook hears the new time.
TEST_F(Timer, SetTimeIsReadBackExactlyWithTheTicksStandingStill)
{
    jumps.clear();
    timerSetJumpHook(recordJump);
    useFakeClock(0);
    timerInit(87);
    timerUpdate();
    EXPECT_EQ(jumps, std::vector<float>{0.0f}) << "the first reading tells where the show starts";
    jumps.clear();
    const float times[] = {40.0f, 40.0f + 1.0f / 30.0f, 40.0f + 2.0f / 30.0f, 86.99f, 0.0f, 12.345f};
    for (float t : times) {
        timerSetTime(t);
        timerUpdate();
        EXPECT_EQ(timerGetTime(), t);
    }
    EXPECT_EQ(jumps.size(), sizeof times / sizeof times[0]);
    EXPECT_EQ(jumps.back(), 12.345f);
    timerSetJumpHook(nullptr);
}

// ==== [SECTION] One meaning per hook ====

static std::vector<std::string> told;
static void tellJump(float showTime) { told.push_back("jump " + std::to_string(showTime)); }
static void tellPause(int paused) { told.push_back(paused ? "pause" : "play"); }

class Hooks : public Timer {
protected:
    void SetUp() override
    {
        Timer::SetUp();
        told.clear();
        timerSetJumpHook(tellJump);
        timerSetPauseHook(tellPause);
    }
    void TearDown() override
    {
        timerSetJumpHook(nullptr);
        timerSetPauseHook(nullptr);
    }
};

// A playlist that moves its clock, then a start position: every hook call names the absolute
// show time, and the music is let go at the first frame's own time.
TEST_F(Hooks, JumpsNameTheNewShowTimeAndTheFirstReadingLetsTheMusicGo)
{
    timerAddTime(10); // the playlist's offset, before the start
    timerInit(87);
    timerAddTime(30); // the start position
    fakeTicks += 250;
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 40.25f);
    EXPECT_EQ(told, (std::vector<std::string>{"jump 10.000000", "jump 40.000000", "jump 40.250000", "play"}));
    told.clear();
    timerUpdate();
    EXPECT_TRUE(told.empty()) << "only the first reading tells";
}

// A jump while paused moves the standing time; playing again places the music there first.
TEST_F(Hooks, PauseJumpAndPlayAgain)
{
    timerInit(87);
    timerUpdate();
    fakeTicks += 2000;
    timerUpdate();
    told.clear();
    timerSetPaused(1);
    fakeTicks += 5000;
    timerAddTime(-1.5f);
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 0.5f);
    fakeTicks += 5000;
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 0.5f) << "the time stands";
    timerSetPaused(0);
    EXPECT_EQ(told, (std::vector<std::string>{"pause", "jump 0.500000", "jump 0.500000", "play"}));
    fakeTicks += 250;
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 0.75f);
}

// A start position below zero: the clock starts there as asked, and the music is told so.
TEST_F(Hooks, StartBelowZero)
{
    timerInit(87);
    timerAddTime(-60);
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), -60.0f);
    EXPECT_EQ(told, (std::vector<std::string>{"jump -60.000000", "jump -60.000000", "play"}));
}

// After a reset the clock starts as the first time did, whatever the first run left behind:
// its zero, a shift, a pause.
TEST_F(Hooks, SecondStartAfterResetIsLikeTheFirst)
{
    for (int run = 0; run < 2; run++) {
        fakeTicks += 7000;
        timerAddTime(10);
        timerInit(87);
        timerUpdate();
        EXPECT_FLOAT_EQ(timerGetTime(), 10.0f) << "run " << run;
        EXPECT_EQ(timerIsPaused(), 0) << "run " << run;
        EXPECT_EQ(told.back(), "play") << "run " << run;
        fakeTicks += 4000;
        timerUpdate();
        EXPECT_FLOAT_EQ(timerGetTime(), 14.0f) << "run " << run;
        timerAddTime(20);
        timerSetPaused(1);
        timerReset();
    }
}

// The paused caption follows the program's caption setting: a program without an end never
// shows one.
TEST_F(Timer, PausedCaptionFollowsTheCaptionSetting)
{
    windowSetTitle("Vandrel Draw");
    timerSetCaptionShowsEnd(0);
    timerInit(9999 * 60);
    timerUpdate();
    runFrames(25, 65.0f);
    timerSetPaused(1);
    timerUpdate();
    EXPECT_STREQ(windowGetCaption(), "Vandrel Draw - Time: 1:05 paused");
    timerSetPaused(0);
    EXPECT_STREQ(windowGetCaption(), "Vandrel Draw - Time: 1:05");
    timerSetCaptionShowsEnd(1);
    timerSetPaused(1);
    timerUpdate();
    EXPECT_STREQ(windowGetCaption(), "Vandrel Draw - Time: 1:05/9999:00 paused");
}

static std::vector<int> pauses;
static void recordPause(int paused) { pauses.push_back(paused); }

// Held, the show does not end at its end: the clock stands there, paused (the caption says so,
// the music is told), until it is set back (playing on if the hold paused it) or let go.
TEST_F(Timer, HoldAtTheEndStandsThereUntilSetBackOrLetGo)
{
    windowSetTitle("Vandrel");
    pauses.clear();
    timerSetPauseHook(recordPause);
    timerInit(87);
    timerSetHoldAtEnd(1);
    fakeTicks += 90000;
    timerUpdate();
    EXPECT_EQ(timerIsEnd(), 0) << "held: not the end";
    const float lastMoment = std::nextafter(87.0f, 0.0f); // the slideshow's [0, 87) still holds it
    EXPECT_EQ(timerGetTime(), lastMoment) << "standing on the last moment, not past it";
    EXPECT_EQ(timerIsPaused(), 1);
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 1:27/1:27 paused");
    EXPECT_EQ(pauses, (std::vector<int>{1})) << "the music holds";
    fakeTicks += 5000;
    timerUpdate();
    EXPECT_EQ(timerGetTime(), lastMoment) << "frames go on, the clock stands";

    timerSetTime(200);
    timerUpdate();
    EXPECT_EQ(timerGetTime(), lastMoment) << "set past the end: still the last moment";
    timerSetTime(80);
    EXPECT_EQ(timerIsPaused(), 0) << "set back: playing on, as before the end";
    fakeTicks += 1000;
    timerUpdate();
    EXPECT_NEAR(timerGetTime(), 81.0f, 1e-3);

    // Paused by the user, it stays paused when set back.
    fakeTicks += 10000;
    timerUpdate();
    timerSetPaused(1);
    timerSetTime(80);
    timerUpdate();
    EXPECT_EQ(timerIsPaused(), 1);
    timerSetPaused(0);

    // Two holders: the show ends once both let go.
    timerSetHoldAtEnd(1);
    fakeTicks += 10000;
    timerUpdate();
    timerSetHoldAtEnd(0);
    timerUpdate();
    EXPECT_EQ(timerIsEnd(), 0) << "one hold is left";
    timerSetHoldAtEnd(0);
    EXPECT_EQ(timerIsEnd(), 1) << "nobody holds it: the end";
    timerSetHoldAtEnd(0);
    fakeTicks += 1000;
    timerUpdate();
    EXPECT_EQ(timerIsEnd(), 1) << "letting go more often than held changes nothing";
    timerSetPauseHook(nullptr);
}

static int lastSceneRuns, earlySceneRuns;
static void countLastScene(playerScene *) { lastSceneRuns++; }
static void countEarlyScene(playerScene *) { earlySceneRuns++; }

// Held at the end (live mode, a connected editor), a paused seek to exactly the show's length
// lands on the last moment: the scenes that run to the end still draw and the caption names the
// end. Standing on the end itself would draw nothing, since a scene's interval holds its start
// but not its end.
TEST_F(Timer, PausedSeekToExactlyTheEndStillDrawsTheLastScenes)
{
    windowSetTitle("Vandrel");
    lastSceneRuns = earlySceneRuns = 0;
    addPlayerScene("toTheEnd", "1:20", "#1:27", nullptr, countLastScene, nullptr);
    addPlayerScene("early", "0:00", "0:40", nullptr, countEarlyScene, nullptr);
    timerInit(87);
    timerSetHoldAtEnd(1);
    fakeTicks += 30000;
    timerUpdate();
    timerSetPaused(1);
    timerUpdate();
    timerSetTime(87); // what the transport's seek (and the editor's) calls
    timerUpdate();
    playerRun();
    EXPECT_LT(timerGetTime(), 87.0f) << "not past the last moment";
    EXPECT_EQ(lastSceneRuns, 1) << "the scene running to the end draws";
    EXPECT_EQ(earlySceneRuns, 0);
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 1:27/1:27 paused");
    fakeTicks += 1000;
    timerUpdate();
    playerRun();
    EXPECT_EQ(lastSceneRuns, 2) << "and goes on drawing while it stands";
    EXPECT_EQ(timerIsPaused(), 1);
    timerSetHoldAtEnd(0);
    timerSetPaused(0);
    captureStdout([] { cleanPlayerScene(); });
}

// However long the tick count has run before the show (hours, a week, a count about to wrap
// past 32 bits), a show time near zero steps by single milliseconds, as at the library's start.
TEST_F(Timer, MillisecondStepsAfterAWeekOfTicks)
{
    const struct {
        const char *name;
        uint32_t startTicks;
    } cases[] = {
        {"at the start", 1000},
        {"after 4.7 hours", 17000000},
        {"after 18 hours", 64800000},
        {"after a week", 604800000},
        {"a count about to wrap", 0xFFFFFFFFu - 499},
    };
    for (const auto &c : cases) {
        useFakeClock(c.startTicks);
        timerReset();
        timerInit(-1);
        timerUpdate();
        float before = timerGetTime();
        EXPECT_EQ(before, 0.0f) << c.name;
        for (int ms = 1; ms <= 1000; ms++) {
            fakeTicks += 1;
            timerUpdate();
            float now = timerGetTime();
            ASSERT_NEAR(now - before, 0.001f, 1e-6f) << c.name << ", " << ms << " ms in";
            before = now;
        }
        EXPECT_NEAR(timerGetTime(), 1.0f, 1e-5f) << c.name;
        // A jump and a pause keep the steps too.
        timerAddTime(60);
        timerUpdate();
        EXPECT_NEAR(timerGetTime(), 61.0f, 1e-4f) << c.name;
        timerSetPaused(1);
        fakeTicks += 5000;
        timerUpdate();
        timerSetPaused(0);
        fakeTicks += 1;
        timerUpdate();
        EXPECT_NEAR(timerGetTime(), 61.001f, 1e-4f) << c.name << ": playing on from the time that stood";
    }
}
