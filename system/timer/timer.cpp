// The show clock. Show time comes from the windowing library's millisecond tick count (through
// a replaceable tick source), not from the music; the two are started side by side.
#include "system/timer/timer.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "system/debug/debugPrint.h"
#include "system/math/convert/convert.h"
#include "system/timer/timeText.h"

static const float FPS_REPORT_INTERVAL = 0.5f;
static const float FPS_REFERENCE = 80.0f;

// ---- Module state ----
// One clock per program. Kept in one record: the name ctime would otherwise clash with the C library.
// The show time callers see is a float; the tick seconds it comes from are kept as doubles of a
// 64-bit tick count, so a show time near zero still steps by single milliseconds after weeks of
// ticks (a float of the tick seconds steps by 2 ms after 4.7 hours, 8 ms after 18).
struct clockState {
    double stime = 0;     // tick second at which the show time is 0
    float ctime = 0;      // show time as of the last reading
    float ltime = 0;      // reference for deltaspeed
    float deltaspeed = 0;
    float endTime = 0;    // -1: no end; the caption writes it as whole minutes and seconds
    int captionShowsEnd = 1; // 0: a program without a set length (the drawing program)
    int frames = 0;
    float oldTime = 1.0f; // show time of the last frame-rate report
    float fpsCorrection = 1.0f;
    int debugCounterStartTime = 0, debugCounterEndTime = 0;
    int64_t readingTicks = 0;  // tick count of the last clock reading
    bool started = false;      // timerInit has run since the last reset
    float startOffset = 0;     // shifts made before the start: the show starts there
    bool startPending = false; // the first reading after timerInit tells the hooks where the show starts
    bool paused = false;
    float pausedTime = 0;      // the show time that stands while paused
    int pausedCaptionSeconds = -1; // whole seconds last put into the paused caption; -1: none yet
    bool heldAtEnd = false;    // the hold at the end, not a caller, paused the clock
};
static clockState clk;
// The seams and hooks are the program's set-up, not the clock's state: a reset keeps them.
static struct {
    timerTickSource_t tickSource = nullptr;
    timerSleeper_t sleeper = nullptr;
    timerJumpHook_t jumpHook = nullptr;
    timerCaptionHook_t captionHook = nullptr;
    timerPauseHook_t pauseHook = nullptr;
    // The 32-bit tick counts read so far, added up: a count that wraps (after 49.7 days) goes on.
    bool counting = false;     // a count was read from the current source
    uint32_t lastCount = 0;
    int64_t ticks = 0;
    int endHolds = 0; // callers that hold the clock at the end (timerSetHoldAtEnd); they let go themselves
} seams;

// The source's count as a 64-bit tick count: each reading adds its step from the one before,
// taken as signed (a test's tick source may step back).
static int64_t readTicks(void)
{
    uint32_t count = seams.tickSource ? seams.tickSource() : SDL_GetTicks();
    if (seams.counting)
        seams.ticks += (int32_t)(count - seams.lastCount);
    else
        seams.ticks = count;
    seams.counting = true;
    seams.lastCount = count;
    return seams.ticks;
}

static double tickSeconds(int64_t ticks) { return (double)ticks / 1000.0; }

static void sleepFor(uint32_t milliseconds)
{
    if (seams.sleeper)
        seams.sleeper(milliseconds);
    else
        SDL_Delay(milliseconds);
}

static void tellJump(float showTime)
{
    if (seams.jumpHook)
        seams.jumpHook(showTime);
}

static void tellPaused(bool paused)
{
    if (seams.pauseHook)
        seams.pauseHook(paused ? 1 : 0);
}

static void tellCaption(const char *text)
{
    if (seams.captionHook)
        seams.captionHook(text);
}

// The show time at this moment, as the next reading would give it; before the start, the time
// the show will start at.
static float showTimeNow(void)
{
    if (clk.paused)
        return clk.pausedTime;
    if (!clk.started)
        return clk.startOffset;
    return (float)(tickSeconds(readTicks()) - clk.stime);
}

// "- Time: 0:42/1:27" (or "- Time: 0:42" for a program without an end) followed by tail.
static void putCaption(float showTime, const char *tail)
{
    char now[24], end[24], text[96];
    timeTextFormat(now, sizeof now, showTime, 0);
    if (clk.captionShowsEnd)
        std::snprintf(text, sizeof text, "- Time: %s/%s%s", now, timeTextFormat(end, sizeof end, clk.endTime, 0), tail);
    else
        std::snprintf(text, sizeof text, "- Time: %s%s", now, tail);
    tellCaption(text);
}

void timerSetTickSource(timerTickSource_t source)
{
    seams.tickSource = source;
    seams.counting = false;
}
uint32_t timerGetTicks(void) { return (uint32_t)readTicks(); }
void timerSetSleeper(timerSleeper_t newSleeper) { seams.sleeper = newSleeper; }
void timerSetJumpHook(timerJumpHook_t hook) { seams.jumpHook = hook; }
void timerSetCaptionHook(timerCaptionHook_t hook) { seams.captionHook = hook; }
void timerSetPauseHook(timerPauseHook_t hook) { seams.pauseHook = hook; }

void timerSetCaptionShowsEnd(int shows) { clk.captionShowsEnd = shows; }

void timerReset(void)
{
    // The last reading stays: what is logged after the stop still carries the show's end time.
    float lastReading = clk.ctime;
    clk = clockState();
    clk.ctime = lastReading;
}

void timerInit(float newEndTime)
{
    clk.endTime = newEndTime;
    // The shifts made before the start (the playlist's offset) carry over; a clock that ran
    // before starts afresh from them rather than adding its old zero.
    clk.stime = tickSeconds(readTicks()) - clk.startOffset;
    if (clk.paused)
        clk.pausedTime = clk.startOffset;
    clk.started = true;
    clk.startPending = true;
}

// Reached or passed the end under a hold: the clock stands on the show's last moment, paused, so
// the caption says so and the music holds; the show goes on drawing frames. The last moment, not
// the end itself: a scene's interval holds its start but not its end, so at the end nothing
// would be drawn.
static void standAtEnd(void)
{
    if (!clk.paused) {
        clk.paused = true;
        clk.heldAtEnd = true;
        clk.pausedCaptionSeconds = -1;
        if (!clk.startPending) // else the first reading tells the music, once
            tellPaused(true);
    }
    float lastMoment = std::nextafter(clk.endTime, -INFINITY);
    clk.pausedTime = lastMoment;
    clk.stime = tickSeconds(clk.readingTicks) - lastMoment;
    clk.ctime = lastMoment;
}

static void timerSetCurrentTime(void)
{
    clk.readingTicks = readTicks();
    if (clk.paused) {
        // The zero moves along with the ticks, so playing again goes on from the time that stood.
        clk.stime = tickSeconds(clk.readingTicks) - clk.pausedTime;
        clk.ctime = clk.pausedTime;
    } else {
        clk.ctime = (float)(tickSeconds(clk.readingTicks) - clk.stime);
    }
    if (seams.endHolds > 0 && clk.endTime != -1.0f && clk.ctime >= clk.endTime)
        standAtEnd();
    clk.deltaspeed = clk.ctime - clk.ltime;
    if (clk.startPending) {
        // The music was placed and held while the show loaded: it goes from the very time the
        // first frame shows.
        clk.startPending = false;
        tellJump(clk.ctime);
        tellPaused(clk.paused);
    }
}

// While paused the frame rate is not measured; the caption shows the standing time, at once
// whenever its whole seconds change (a seek while paused).
static void showPausedCaption(void)
{
    // Held on the last moment, the caption names the end itself, whether the show played into
    // it or was sent past it while paused.
    bool atEnd = seams.endHolds > 0 && clk.endTime != -1.0f && clk.ctime == std::nextafter(clk.endTime, -INFINITY);
    float shown = clk.heldAtEnd || atEnd ? clk.endTime : clk.ctime;
    int wholeSeconds = clampToInt(shown);
    if (wholeSeconds == clk.pausedCaptionSeconds)
        return;
    clk.pausedCaptionSeconds = wholeSeconds;
    putCaption(shown, " paused");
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
        char tail[32];
        std::snprintf(tail, sizeof tail, " FPS: %.f", fps);
        putCaption(clk.ctime, tail);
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
    if (!clk.started)
        clk.startOffset += at;
    if (clk.paused)
        clk.pausedTime += at;
    tellJump(showTimeNow());
}

void timerSetTime(float seconds)
{
    // The frame-rate reference moves back to 0 and forward to the new time in two steps, as two
    // jumps would move it: a program that placed its clock by jumps keeps its captions.
    clk.oldTime = (clk.oldTime - clk.ctime) + seconds;
    clk.stime = tickSeconds(clk.readingTicks) - seconds;
    if (!clk.started)
        clk.startOffset = seconds;
    if (clk.paused)
        clk.pausedTime = seconds;
    tellJump(seconds);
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
    if (pause) {
        clk.pausedTime = showTimeNow();
        clk.pausedCaptionSeconds = -1;
        clk.paused = true;
        if (clk.started)
            tellPaused(true);
        return;
    }
    clk.paused = false;
    clk.stime = tickSeconds(readTicks()) - clk.pausedTime;
    if (!clk.started)
        return;
    // The frame rate is measured afresh from here, and until its first report the caption
    // shows the time without one; the music goes on from the standing time.
    clk.oldTime = clk.pausedTime;
    clk.frames = 0;
    putCaption(clk.pausedTime, "");
    tellJump(clk.pausedTime);
    tellPaused(false);
}

int timerIsPaused(void) { return clk.paused ? 1 : 0; }

float timerGetTime(void) { return clk.ctime; }

float timerGetDs(void) { return clk.deltaspeed; }

int timerIsEnd(void) { return (seams.endHolds == 0 && clk.endTime != -1.0f && clk.ctime >= clk.endTime) ? 1 : 0; }

void timerSetHoldAtEnd(int hold)
{
    if (hold)
        seams.endHolds++;
    else if (seams.endHolds > 0)
        seams.endHolds--;
    // Let go while it stood on the last moment: the show has reached its end.
    if (seams.endHolds == 0 && clk.heldAtEnd)
        clk.ctime = clk.pausedTime = clk.endTime;
}

void timerAdjustFramerate(void)
{
    // The frame's length is taken from the two tick counts rather than from the float show
    // times: late in a long run float seconds no longer resolve single milliseconds.
    int64_t delayTicks = clk.readingTicks;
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
