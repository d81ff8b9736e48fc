// The exporter's fixed-step show clock, driven through the timer's tick-source seam: the tick
// count stands still and the show time is put exactly where each frame belongs.
#pragma once

// Freezes the timer's tick count at 0. Call before timerInit.
void exportClockStart(void);

// Puts the show clock so that the next timerUpdate reads exactly seconds (as a float). Must
// follow a clock reading (timerUpdate) made under exportClockStart.
void exportClockPlace(float seconds);

// Gives the timer back the windowing library's tick count.
void exportClockStop(void);
