// The engine's start, frame and stop: a program describes itself with an engineProgram_t (its
// playlist's functions and a few settings) and hands it over with engineSetProgram; then the
// standard entry (system/main) or a program's own loop opens a window and calls engineStart,
// engineFrame once a frame, and engineStop. The start-up and shut-down order lives here alone.
#pragma once

#include "system/graphics/image/image.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"

// What a program tells the engine about itself. Fields after the first three may be left 0.
typedef struct engineProgram_t {
    void (*playlistInit)(void);          // registers the scenes and sets the length
    float (*playlistLength)(void);       // the show's length in seconds
    const char *(*playlistMusic)(void);  // the music file, or null for none
    int acceptsFileArgument;             // 1: one argument that is not a switch names a file to open
    const char *title;                   // the window caption; null: "Vandrel"
    const char *const *helpLines;        // lines --help prints after the standard ones, null-terminated; null: none
    int captionWithoutEnd;               // 1: the caption shows the time alone (a program with no end)
} engineProgram_t;

// The hooks through which lower modules call outward, in one record. The program's owner
// installs it: the engine's start puts in the clock's (the music follows the clock, the caption
// shows the time) beside what the program put in, and its stop takes the clock's out again.
// Code that changes a running show's parts (live code) saves the record, installs what it needs
// and restores what it saved. A null field calls nothing.
typedef struct engineHooks_t {
    timerJumpHook_t clockJump;       // the show time jumped there: the music goes there too
    timerPauseHook_t clockPause;     // the clock stands (1) or runs (0): the music with it
    timerCaptionHook_t clockCaption; // the time and frame-rate text for the window caption
    imageLoadHook_t imageLoaded;     // a picture was loaded into a texture
    inputEscapeHook_t escape;        // Escape was pressed: 1 lets it end the program
    imageReuseHook_t imageReuse;     // a picture is asked for again: a texture kept from before
} engineHooks_t;

// Installs every hook of the record in its module (null: every hook removed) and keeps a copy.
void engineSetHooks(const engineHooks_t *hooks);
// The record installed last (all null before the first).
engineHooks_t engineGetHooks(void);

// The program the engine serves; the record must outlive the run. Null: no program (no scenes,
// no length, no music).
void engineSetProgram(const engineProgram_t *program);
const engineProgram_t *engineGetProgram(void);

// The program's answers, with the defaults of no program. enginePlaylistInit is the player's
// start-up step; engineRegisterPlaylist runs it early (a program that needs the show's length
// before it opens a window), and the next enginePlaylistInit then registers nothing again.
void enginePlaylistInit(void);
void engineRegisterPlaylist(void);
float enginePlaylistLength(void);
const char *enginePlaylistMusic(void);
const char *engineTitle(void);

// Everything after the window is open, in order: the clock's hooks (music follows jumps, the
// caption shows the frame rate), the caption, the player's start-up with its loading screen,
// the music unless muted (or the program has none), the show clock with the show's length,
// moved to startPosition when changePosition is 1, its first reading, the white clear colour.
void engineStart(int muteSound, int changePosition, float startPosition);

// One frame's drawing, as the frame loop does it before the buffer swap: clear, the standard
// view, the clock's reading and every scene whose interval holds the show time.
void engineFrame(void);

// The shut-down after the last frame, in order: the scenes, the music if it was started, the
// window and the font. The clock's hooks are removed, and the clock, the music's position and
// the music's features are reset: a later engineStart in the same process starts as the first.
void engineStop(void);
