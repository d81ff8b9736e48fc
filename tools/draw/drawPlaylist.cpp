// The drawing program's playlist: one scene hosting the spline editor, no music, and a length
// no one will draw to: the program runs until Escape or the window is closed.
#include "system/main.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "tools/draw/drawScene.h"

// ---- Module state ----
static float playlistTotalTime = 0;

void playlistInit(void)
{
    playlistTotalTime = convertTimeToSeconds("9999:00");
    addPlayerScene("DRAW", "0:00", "#9999:00", drawSceneInit, drawSceneRun, drawSceneDeinit);
}

float getPlaylistLength(void) { return playlistTotalTime; }

const char *getPlaylistMusic(void) { return NULL; }

// The drawing to open may be named on the command line.
int playlistAcceptsFileArgument(void) { return 1; }
