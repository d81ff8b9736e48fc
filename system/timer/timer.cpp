// The show clock. Show time comes from the windowing library's millisecond tick count (through
// a replaceable tick source), not from the music; the two are started side by side.
#include "system/timer/timer.h"

#include <SDL.h>

#include <cstdio>

#include "system/debug/debugPrint.h"
#include "system/math/convert/convert.h"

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
    bool paused = false;
    float pausedTime = 0;      // the show time that stands while paused
    int pausedCaptionSeconds = -1; // whole seconds last put into the paused caption; -1: none yet
    timerTickSource_t tickSource = nullptr;
    timerSleeper_t sleeper = nullptr;
    timerJumpHook_t jumpHook = nullptr;
    timerCaptionHook_t captionHook = nullptr;
    timerPauseHook_t pauseHook = nullptr;
    int endHolds = 0;          // callers that hold the clock at the end (timerSetHoldAtEnd)
    bool heldAtEnd = false;    // the hold, not a caller, paused the clock
} clk;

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
void timerSetJumpHook(timerJumpHook_t hook) { clk.jumpHook = hook; }
void timerSetCaptionHook(timerCaptionHook_t hook) { clk.captionHook = hook; }
void timerSetPauseHook(timerPauseHook_t hook) { clk.pauseHook = hook; }

void timerSetCaptionShowsEnd(int shows) { clk.captionShowsEnd = shows; }

void timerInit(float newEndTime)
{
    int wholeSeconds = clampToInt(newEndTime);
    clk.endMinute = wholeSeconds / 60;
    clk.endSecond = wholeSeconds % 60;
    clk.endTime = newEndTime;
    // Added, not assigned: a shift made before the start (the playlist's offset) carries over.
    clk.stime = clk.stime + readTicks() / 1000.0f;
}

// Reached or passed the end under a hold: the clock stands at the end, paused, so the caption
// says so and the music holds; the show goes on drawing frames.
static void standAtEnd(void)
{
    if (!clk.paused) {
        clk.paused = true;
        clk.heldAtEnd = true;
        clk.pausedCaptionSeconds = -1;
        if (clk.pauseHook)
            clk.pauseHook(1);
    }
    clk.pausedTime = clk.endTime;
    clk.stime = clk.readingTicks / 1000.0f - clk.endTime;
    clk.ctime = clk.endTime;
}

static void timerSetCurrentTime(void)
{
    clk.readingTicks = readTicks();
    if (clk.paused) {
        // The zero moves along with the ticks, so playing again goes on from the time that stood.
        clk.stime = clk.readingTicks / 1000.0f - clk.pausedTime;
        clk.ctime = clk.pausedTime;
    } else {
        clk.ctime = clk.readingTicks / 1000.0f - clk.stime;
    }
    if (clk.endHolds > 0 && clk.endTime != -1.0f && clk.ctime >= clk.endTime)
        standAtEnd();
    clk.deltaspeed = clk.ctime - clk.ltime;
}

// While paused the frame rate is not measured; the caption shows the standing time, at once
// whenever its whole seconds change (a seek while paused).
static void showPausedCaption(void)
{
    int wholeSeconds = clampToInt(clk.ctime);
    if (wholeSeconds == clk.pausedCaptionSeconds)
        return;
    clk.pausedCaptionSeconds = wholeSeconds;
    char text[64];
    std::snprintf(text, sizeof text, "- Time: %d:%02d/%d:%02d paused", wholeSeconds / 60, wholeSeconds % 60,
                  clk.endMinute, clk.endSecond);
    if (clk.captionHook)
        clk.captionHook(text);
}

static void timerGetFPS(void)
{
    if (clk.paused) {
        showPausedCaption();
        return;
    }
    clk.frames++;
    if (clk.ctime - clk.oldTime >= FPS_REPORT_INTERVAL) {
        float fps = clk.frames / (clk.ctime - clk.oldTime);
        clk.fpsCorrection = FPS_REFERENCE / fps;
        int wholeSeconds = clampToInt(clk.ctime);
        char text[64];
        if (clk.captionShowsEnd)
            std::snprintf(text, sizeof text, "- Time: %d:%02d/%d:%02d FPS: %.f", wholeSeconds / 60,
                          wholeSeconds % 60, clk.endMinute, clk.endSecond, fps);
        else
            std::snprintf(text, sizeof text, "- Time: %d:%02d FPS: %.f", wholeSeconds / 60, wholeSeconds % 60, fps);
        if (clk.captionHook)
            clk.captionHook(text);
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
    if (clk.jumpHook)
        clk.jumpHook(at);
}

void timerSetTime(float seconds)
{
    // The frame-rate reference moves back to 0 and forward to the new time in two steps, as two
    // jumps would move it: a program that placed its clock by jumps keeps its captions.
    clk.oldTime = (clk.oldTime - clk.ctime) + seconds;
    clk.stime = clk.readingTicks / 1000.0f - seconds;
    if (clk.paused)
        clk.pausedTime = seconds;
    if (clk.jumpHook)
        clk.jumpHook(seconds);
    // Sent back from the end it was held at, the show plays on as it did before it got there.
    if (clk.heldAtEnd && seconds < clk.endTime)
        timerSetPaused(0);
}

void timerSetPaused(int paused)
{
    bool pause = paused != 0;
    clk.heldAtEnd = false;
    if (pause == clk.paused)
        return;
    float now = readTicks() / 1000.0f;
    if (pause) {
        clk.pausedTime = now - clk.stime;
        clk.pausedCaptionSeconds = -1;
        clk.paused = true;
        if (clk.pauseHook)
            clk.pauseHook(1);
    } else {
        clk.paused = false;
        clk.stime = now - clk.pausedTime;
        // The frame rate is measured afresh from here, and until its first report the caption
        // shows the time without one; the music goes on from the standing time.
        clk.oldTime = clk.pausedTime;
        clk.frames = 0;
        int wholeSeconds = clampToInt(clk.pausedTime);
        char text[64];
        std::snprintf(text, sizeof text, "- Time: %d:%02d/%d:%02d", wholeSeconds / 60, wholeSeconds % 60,
                      clk.endMinute, clk.endSecond);
        if (clk.captionHook)
            clk.captionHook(text);
        if (clk.jumpHook)
            clk.jumpHook(clk.pausedTime);
        if (clk.pauseHook)
            clk.pauseHook(0);
    }
}

int timerIsPaused(void) { return clk.paused ? 1 : 0; }

float timerGetTime(void) { return clk.ctime; }

float timerGetDs(void) { return clk.deltaspeed; }

int timerIsEnd(void) { return (clk.endHolds == 0 && clk.endTime != -1.0f && clk.ctime >= clk.endTime) ? 1 : 0; }

void timerSetHoldAtEnd(int hold)
{
    if (hold)
        clk.endHolds++;
    else if (clk.endHolds > 0)
        clk.endHolds--;
}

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
