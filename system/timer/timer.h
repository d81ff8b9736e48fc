// The show clock: show time in seconds from the tick count, the show's end, frame pacing
// to a minimum frame time, the frame-rate caption and a millisecond stopwatch.
#pragma once

#include <stdint.h>

#define SLEEP_DELAY 12

void timerInit(float newEndTime);
void timerUpdate(void);
void timerAddTime(float at);
float timerGetTime(void);
float timerGetDs(void);
int timerIsEnd(void);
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
