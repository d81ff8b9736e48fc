// The show's playlist: an 87-second show to "data/biisi.ogg", with the always-on bookkeeping
// scene and the slideshow.
#include "effects/playlist.h"

#include "effects/amiga.h"
#include "effects/scene_globals.h"
#include "system/timer/timer.h"

// ---- Module state ----
static float playlistTotalTime = 0;

void playlistInit(void)
{
    playlistTotalTime = convertTimeToSeconds("1:27");
    // Where the show clock and the music start; the shipped show starts at its beginning.
    timerAddTime(convertTimeToSeconds("0:00"));

    addPlayerScene("GLOBALS", "0:00", "#999:00", sceneGlobalsInit, sceneGlobalsRun, sceneGlobalsDeinit);
    addPlayerScene("Auric1", "0:00", "#1:27", amigaInit, amigaRun, amigaDeinit);
}

float getPlaylistLength(void) { return playlistTotalTime; }

const char *getPlaylistMusic(void) { return "data/biisi.ogg"; }

const engineProgram_t showProgram = {playlistInit, getPlaylistLength, getPlaylistMusic, 0, nullptr, nullptr, 0};
