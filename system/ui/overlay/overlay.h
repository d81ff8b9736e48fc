// The edit-mode overlay: a view of the running show drawn over its picture after the scenes.
// It shows the timeline of scenes with their syncs and the current time, the frame times of the
// last two seconds, every bound sync track's value and what the music analysis hears. Tab shows
// and hides it, only where a program made it available (edit mode); a show run without it and
// an export never draw it. Drawn with plain OpenGL and the engine's bitmap font, every state it
// changes restored; nothing allocated and no file touched per frame.
#pragma once

#include <stddef.h>

// 1: Tab shows and hides the overlay from now on, and the frame times are kept. Called before
// the music is loaded, it also has the music analysed so the overlay can show it. 0: the
// overlay is hidden and Tab does nothing. Off unless a program turns it on.
void overlaySetAvailable(int available);
int overlayIsAvailable(void);

// The show's length for the timeline, handed down by the engine from its program (a function:
// live code changes the program under a running show). Null: the end of the last scene.
void overlaySetPlaylistLength(float (*playlistLength)(void));

// The timeline's header line as drawn: the show time and the length as "M:SS.mmm", the row at
// the time, and "   paused" while paused ("0:05.000 / 1:27.000   row 80"). Returns text.
const char *overlayTimelineHeader(char *text, size_t size);

// Whether the overlay is drawn; showing needs it to be available. For tests and tools: a user
// toggles it with Tab.
void overlaySetShown(int shown);
int overlayIsShown(void);

// At the start of every frame: notes the time since the previous frame (the whole frame and the
// engine's processor time over it). Does nothing unless available.
void overlayFrameBegin(void);

// After the scenes, before the buffer swap: a Tab pressed since the previous frame shows or
// hides the overlay (logged), then the overlay is drawn if shown.
void overlayRun(void);

// At the engine's stop, with the window: unavailable again, and the glyph texture forgotten
// (it went with the window's OpenGL context).
void overlayDeinit(void);

// Draws the overlay now, shown or not, over the current frame (tests and the benchmark).
void overlayDraw(void);
