// The show clock: show time in seconds from the tick count, the show's end, frame pacing
// to a minimum frame time, the frame-rate caption and a millisecond stopwatch.
#pragma once

#include <stdint.h>

#define SLEEP_DELAY 12

void timerInit(float newEndTime);
void timerUpdate(void);
void timerAddTime(float at);
// Puts the show time at time, from the next clock reading on, and the music at the same
// position (unlike timerAddTime, which moves by an amount and puts the music at that amount).
void timerSetTime(float time);
// Pause: the show time stands still (frames go on drawing) and the music holds with it; the
// caption then says "paused" beside the time. Playing again goes on from the time that stood.
void timerSetPaused(int paused);
int timerIsPaused(void);
float timerGetTime(void);
float timerGetDs(void);
int timerIsEnd(void);
void timerAdjustFramerate(void);
float timerGetFpsCorrection(void);
void timerStartDebugCounter(void);
void timerEndDebugCounter(void);

// Seams: where the clock reads its ticks and how it sleeps. Null restores the windowing
// library's tick count and delay. Tests drive the clock through these.
typedef uint32_t (*timerTickSource_t)(void);
typedef void (*timerSleeper_t)(uint32_t milliseconds);
void timerSetTickSource(timerTickSource_t source);
void timerSetSleeper(timerSleeper_t sleeper);
