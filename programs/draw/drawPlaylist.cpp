// The drawing program: its playlist (one scene hosting the spline editor, no music, and a length
// no one will draw to: the program runs until Escape or the window is closed) and its main(),
// which hands the playlist, its title and its help to the standard entry.
#include "programs/draw/drawScene.h"
#include "system/engine.h"
#include "system/main.h"
#include "system/player/player.h"
#include "system/timer/timer.h"

static const char *const HELP_LINES[] = {
    "<FILE> - The drawing to open (a name that does not exist yet starts a new drawing)",
    "Keys: drag to draw, Ctrl+drag moves a point, Ctrl+Z undoes, Shift shows the points",
    "Keys: PgUp/PgDn change the line width, 1-9 the spacing of new points",
    "Keys: F1 saves, F2 saves as a new drawN.dat, Esc quits",
    nullptr,
};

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
    // The drawing to open may be named on the command line; the caption has no show's end to
    // show, the program runs until it is quit.
    static const engineProgram_t draw = {playlistInit, getPlaylistLength, getPlaylistMusic, 1,
                                         "Vandrel Draw", HELP_LINES, 1};
    engineSetProgram(&draw);
    return SDL_main(argc, argv);
}
