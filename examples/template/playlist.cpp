// The show's content list: a 6-second show without music, a title and a picture.
#include "system/player/player.h"
#include "system/timer/timer.h"

#include "picture.h"
#include "title.h"

// ---- Module state ----
static float playlistTotalTime = 0;

void playlistInit(void)
{
    playlistTotalTime = convertTimeToSeconds("0:06");
    timerAddTime(convertTimeToSeconds("0:00"));

    // Scenes run in this order in every frame that lies inside their times. "#0:06" is an
    // absolute end; "0:04" a duration counted from the scene's start.
    addPlayerScene("Title", "0:00", "#0:06", titleInit, titleRun, titleDeinit);
    addPlayerScene("Picture", "0:02", "0:04", pictureInit, pictureRun, pictureDeinit);
}

float getPlaylistLength(void) { return playlistTotalTime; }

// No music: return a path such as "data/music.ogg" to have the engine play an Ogg Vorbis file.
const char *getPlaylistMusic(void) { return nullptr; }
