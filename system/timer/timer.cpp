// The show clock. Show time comes from the windowing library's millisecond tick count (through
// a replaceable tick source), not from the music; the two are started side by side.
#include "system/timer/timer.h"

#include <SDL.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "system/audio/sound.h"
#include "system/debug/debugPrint.h"
#include "system/ui/window/window.h"

static const float FPS_REPORT_INTERVAL = 0.5f;
static const float FPS_REFERENCE = 80.0f;

// ---- Module state ----
// One clock per program. Kept in one record: the name ctime would otherwise clash with the C library.
static struct {
    float stime = 0;      // tick second at which the show time is 0
    float ctime = 0;      // show time as of the last reading
    float ltime = 0;      // reference for deltaspeed
    float deltaspeed = 0;
    float endTime = 0;    // -1: no end
    int endMinute = 0, endSecond = 0;
    int captionShowsEnd = 1; // 0: a program without a set length (the drawing program)
    int frames = 0;
    float oldTime = 1.0f; // show time of the last frame-rate report
    float fpsCorrection = 1.0f;
    int debugCounterStartTime = 0, debugCounterEndTime = 0;
    uint32_t readingTicks = 0; // tick count of the last clock reading
    timerTickSource_t tickSource = nullptr;
    timerSleeper_t sleeper = nullptr;
} clk;

// Whole seconds cut toward zero, held within int for clocks moved to absurd positions.
static int wholeSecondsOf(float seconds)
{
    if (std::isnan(seconds))
        return 0;
    if (seconds >= 2147483520.0f)
        return INT_MAX;
    if (seconds <= -2147483520.0f)
        return INT_MIN;
    return (int)seconds;
}

static uint32_t readTicks(void) { return clk.tickSource ? clk.tickSource() : SDL_GetTicks(); }


static void sleepFor(uint32_t milliseconds)
{
    if (clk.sleeper)
        clk.sleeper(milliseconds);
    else
        SDL_Delay(milliseconds);
}

void timerSetTickSource(timerTickSource_t source) { clk.tickSource = source; }
void timerSetSleeper(timerSleeper_t newSleeper) { clk.sleeper = newSleeper; }

void timerSetCaptionShowsEnd(int shows) { clk.captionShowsEnd = shows; }

void timerInit(float newEndTime)
{
    int wholeSeconds = wholeSecondsOf(newEndTime);
    clk.endMinute = wholeSeconds / 60;
    clk.endSecond = wholeSeconds % 60;
    clk.endTime = newEndTime;
    // Added, not assigned: a shift made before the start (the playlist's offset) carries over.
    clk.stime = clk.stime + readTicks() / 1000.0f;
}

static void timerSetCurrentTime(void)
{
    clk.readingTicks = readTicks();
    clk.ctime = clk.readingTicks / 1000.0f - clk.stime;
    clk.deltaspeed = clk.ctime - clk.ltime;
}

static void timerGetFPS(void)
{
    clk.frames++;
    if (clk.ctime - clk.oldTime >= FPS_REPORT_INTERVAL) {
        float fps = clk.frames / (clk.ctime - clk.oldTime);
        clk.fpsCorrection = FPS_REFERENCE / fps;
        int wholeSeconds = wholeSecondsOf(clk.ctime);
        char text[64];
        if (clk.captionShowsEnd)
            std::snprintf(text, sizeof text, "- Time: %d:%02d/%d:%02d FPS: %.f", wholeSeconds / 60,
                          wholeSeconds % 60, clk.endMinute, clk.endSecond, fps);
        else
            std::snprintf(text, sizeof text, "- Time: %d:%02d FPS: %.f", wholeSeconds / 60, wholeSeconds % 60, fps);
        windowSetTitleTimer(text);
        clk.oldTime = clk.ctime;
        clk.frames = 0;
    }
}

void timerUpdate(void)
{
    timerSetCurrentTime();
    timerGetFPS();
}

void timerAddTime(float at)
{
    clk.oldTime = clk.oldTime + at;
    clk.stime = clk.stime - at;
    soundSetPosition(at);
}

float timerGetTime(void) { return clk.ctime; }

float timerGetDs(void) { return clk.deltaspeed; }

int timerIsEnd(void) { return (clk.endTime != -1.0f && clk.ctime >= clk.endTime) ? 1 : 0; }

void timerAdjustFramerate(void)
{
    // The frame's length is taken from the two tick counts rather than from the float show
    // times: late in a long run float seconds no longer resolve single milliseconds.
    uint32_t delayTicks = clk.readingTicks;
    timerSetCurrentTime();
    int milliDelayTime = (int)(clk.readingTicks - delayTicks);
    if (milliDelayTime < SLEEP_DELAY)
        sleepFor((uint32_t)(SLEEP_DELAY - milliDelayTime));
}

float timerGetFpsCorrection(void) { return clk.fpsCorrection; }

void timerStartDebugCounter(void)
{
    clk.debugCounterStartTime = 0;
    clk.debugCounterEndTime = 0;
    clk.debugCounterStartTime = (int)readTicks();
}

void timerEndDebugCounter(void)
{
    clk.debugCounterEndTime = (int)readTicks();
    debugNote("Debug counter duration: %d milliseconds", clk.debugCounterEndTime - clk.debugCounterStartTime);
}
