// The drawing program: its playlist (one scene hosting the spline editor, no music, and a length
// no one will draw to: the program runs until Escape or the window is closed) and its main(),
// which hands the playlist to the standard entry.
#include "programs/draw/drawScene.h"
#include "system/engine.h"
#include "system/main.h"
#include "system/player/player.h"
#include "system/timer/timer.h"

// ---- Module state ----
static float playlistTotalTime = 0;

static void playlistInit(void)
{
    playlistTotalTime = convertTimeToSeconds("9999:00");
    addPlayerScene("DRAW", "0:00", "#9999:00", drawSceneInit, drawSceneRun, drawSceneDeinit);
}

static float getPlaylistLength(void) { return playlistTotalTime; }

static const char *getPlaylistMusic(void) { return NULL; }

int main(int argc, char *argv[])
{
    // The drawing to open may be named on the command line.
    static const engineProgram_t draw = {playlistInit, getPlaylistLength, getPlaylistMusic, 1, nullptr, nullptr};
    engineSetProgram(&draw);
    return SDL_main(argc, argv);
}
