// The show clock: show time in seconds from the tick count, the show's end, frame pacing
// to a minimum frame time, the frame-rate caption and a millisecond stopwatch.
#pragma once

#include <stdint.h>

#define SLEEP_DELAY 12

// Starts the clock; the show ends at newEndTime. Shifts made before (the playlist's offset)
// carry over: the show starts at their sum. The first reading after it tells the hooks where
// the show starts (the jump hook, then the pause hook), so the music goes with the first frame.
void timerInit(float newEndTime);
void timerUpdate(void);
// Moves the show time by at seconds (backward if negative), also while paused or before the start.
void timerAddTime(float at);
// Puts the show time at seconds as of the last reading's tick count: with the ticks standing at
// 0 (a frozen tick source) the next reading gives exactly that float. A seam for programs that
// place the clock frame by frame (the exporter).
void timerSetTime(float seconds);
// Pause: the show time stands still (frames go on drawing) and the music holds with it; the
// caption then says "paused" beside the time. Playing again goes on from the time that stood.
// The one home of the pause: nothing else keeps one.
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
// until it is quit ("- Time: 0:42 FPS: 83", paused "- Time: 0:42 paused"). 1 (the default):
// "- Time: 0:42/1:27 FPS: 83".
void timerSetCaptionShowsEnd(int shows);
// Puts the clock back as it was before its first use: not started, no offset, not paused, no
// end, the caption with the end, the frame-rate measurement afresh. The last reading stays
// (until the next start reads the clock), as do the seams and hooks. The engine's stop calls it, so that a second start is like the first.
void timerReset(void);

// Seams: where the clock reads its ticks and how it sleeps. Null restores the windowing
// library's tick count and delay. Tests drive the clock through these. The clock adds up the
// steps between the counts it reads, so a count that wraps past 32 bits goes on, and keeps the
// tick seconds in double precision: the show time, a float, steps by single milliseconds however
// long the ticks have run (weeks of a live session).
typedef uint32_t (*timerTickSource_t)(void);
typedef void (*timerSleeper_t)(uint32_t milliseconds);
void timerSetTickSource(timerTickSource_t source);
// The tick count (milliseconds) through the seam: time that runs while the show time stands.
uint32_t timerGetTicks(void);
void timerSetSleeper(timerSleeper_t sleeper);

// Hooks for the clock's calls outward, installed through the engine's one record of hooks
// (engineSetHooks) so that the clock links alone; null (the default) calls nothing. Each has one meaning:
// - jump: the show time is now showTime (absolute seconds, below zero before the show's
//   beginning). Called by every jump (timerAddTime, timerSetTime, playing again after a pause,
//   also before the start with the time the show will start at) and by the first reading
//   after timerInit. The music puts itself there.
// - pause: the show time stands (1) or runs (0). Called when the pause changes after the start
//   and by the first reading after timerInit. The music holds or goes on with it.
// - caption: the time and frame-rate text for the window caption ("- Time: 0:05/1:27 FPS: 83").
typedef void (*timerJumpHook_t)(float showTime);
typedef void (*timerPauseHook_t)(int paused);
typedef void (*timerCaptionHook_t)(const char *text);
void timerSetJumpHook(timerJumpHook_t hook);
void timerSetPauseHook(timerPauseHook_t hook);
void timerSetCaptionHook(timerCaptionHook_t hook);
