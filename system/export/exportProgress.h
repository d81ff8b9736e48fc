// The exporter's progress on standard error: on a terminal a bar redrawn in place a few times a
// second; otherwise (a log, a pipe) one plain line a second. Standard output keeps the engine's log.
#pragma once

#include <stddef.h>

// Formats one progress text: a bar of barWidth cells, frames done of total, the show time of the
// last frame, the frames per second so far and the estimated time left.
void exportProgressFormat(char *text, size_t size, int done, int total, float showTime, double elapsedSeconds,
                          int barWidth);

// Starts timing; decides between the bar and plain lines by whether standard error is a terminal.
void exportProgressStart(int total);

// Reports that done frames are finished, the last at showTime; prints when one is due.
void exportProgressUpdate(int done, float showTime);

// Prints the final state and ends the bar's line. Returns the seconds since the start.
double exportProgressEnd(int done, float showTime);

// Wall-clock seconds since exportProgressStart.
double exportProgressElapsed(void);
