// The drawing program's playlist and entry: one scene hosting the spline editor, no music, and
// a length no one will draw to: the program runs until Escape or the window is closed.
#include "system/main.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "tools/draw/drawScene.h"

static const char HELP_LINES[] =
    "<FILE> - The drawing to open (a name that does not exist yet starts a new drawing)\n"
    "Keys: drag to draw, Ctrl+drag moves a point, Ctrl+Z undoes, Shift shows the points\n"
    "Keys: PgUp/PgDn change the line width, 1-9 the spacing of new points\n"
    "Keys: F1 saves, F2 saves as a new drawN.dat, Esc quits";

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

// The program's own title and help, then the engine's entry; the caption has no show's end to
// show, the program runs until it is quit.
int main(int argc, char *argv[])
{
    mainSetTitle("Vandrel Draw");
    mainSetHelp(HELP_LINES);
    timerSetCaptionShowsEnd(0);
    return SDL_main(argc, argv);
}
