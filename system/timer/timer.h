// The show clock: show time in seconds from the tick count, the show's end, frame pacing
// to a minimum frame time, the frame-rate caption and a millisecond stopwatch.
#pragma once

#include <stdint.h>

#define SLEEP_DELAY 12

void timerInit(float newEndTime);
void timerUpdate(void);
void timerAddTime(float at);
// Puts the show time at seconds as of the last reading's tick count: with the ticks standing at
// 0 (a frozen tick source) the next reading gives exactly that float. A seam for programs that
// place the clock frame by frame (the exporter).
void timerSetTime(float seconds);
// Pause: the show time stands still (frames go on drawing) and the music holds with it; the
// caption then says "paused" beside the time. Playing again goes on from the time that stood.
void timerSetPaused(int paused);
int timerIsPaused(void);
float timerGetTime(void);
float timerGetDs(void);
int timerIsEnd(void);
// Holding the end: while held, reaching or passing the show's end does not end the show; the
// clock stands at the end, paused (the caption says so), until it is set before the end again
// (playing on if the hold paused it) or the hold is let go. 1 takes a hold, 0 lets one go: each
// mode that holds (an attached sync editor, for one) lets go of its own hold only, and the show
// ends at its end once nobody holds it.
void timerSetHoldAtEnd(int hold);
void timerAdjustFramerate(void);
float timerGetFpsCorrection(void);
void timerStartDebugCounter(void);
void timerEndDebugCounter(void);
// 0: the frame-rate caption shows the time without the show's end, for a program that runs
// until it is quit ("- Time: 0:42 FPS: 83"). 1 (the default): "- Time: 0:42/1:27 FPS: 83".
void timerSetCaptionShowsEnd(int shows);

// Seams: where the clock reads its ticks and how it sleeps. Null restores the windowing
// library's tick count and delay. Tests drive the clock through these.
typedef uint32_t (*timerTickSource_t)(void);
typedef void (*timerSleeper_t)(uint32_t milliseconds);
void timerSetTickSource(timerTickSource_t source);
void timerSetSleeper(timerSleeper_t sleeper);

// Hooks for the clock's calls outward, installed by the program's start-up: where a jump tells
// the music to follow (given the jump's amount, or the new time for timerSetTime), and where the
// frame-rate text goes. Null (the default) calls nothing, so the clock links alone.
typedef void (*timerJumpHook_t)(float position);
typedef void (*timerCaptionHook_t)(const char *text);
void timerSetJumpHook(timerJumpHook_t hook);
void timerSetCaptionHook(timerCaptionHook_t hook);
// Where a pause (1) or play (0) tells the music to hold or go on.
typedef void (*timerPauseHook_t)(int paused);
void timerSetPauseHook(timerPauseHook_t hook);
