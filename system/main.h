// The engine's entry: SDL_main reads the switches, runs the start-up menu, opens the window,
// starts the player, the music and the clock, and runs the frame loop. A program links the
// engine and brings its own playlist (playlistInit, getPlaylistLength, getPlaylistMusic).
#pragma once

extern "C" int SDL_main(int argc, char *argv[]);

// One frame's drawing, as the frame loop does it before the buffer swap: clear, the standard
// view, the clock's update and every scene whose interval holds the show time.
void mainDrawFrame(void);

// The one argument that is not a switch, for a program whose playlist accepts it (a drawing
// to open); null when none was given.
const char *mainGetFileArgument(void);

// What a program says about itself, set from its own main() before it calls SDL_main: the
// window's title ("Vandrel" unless set), and lines that --help prints after the engine's own
// (the program's arguments and keys; lines separated by line feeds; the text is not copied).
void mainSetTitle(const char *title);
void mainSetHelp(const char *lines);

// Defined by a playlist that takes a file argument, returning 1; without it such an argument
// is an unknown switch.
int playlistAcceptsFileArgument(void);
