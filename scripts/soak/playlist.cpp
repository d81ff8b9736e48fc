// The soak playlist of the template show's scenes: the title and the picture on screen for the
// whole of a long show (SOAK_TEMPLATE_LENGTH in the environment, a time string such as "10:00";
// ten minutes if unset), without music. The title's clock counts the seconds all the way.
#include <cstdio>
#include <cstdlib>

#include "system/player/player.h"
#include "system/timer/timer.h"

#include "picture.h"
#include "title.h"

// ---- Module state ----
static float playlistTotalTime = 0;
static char endText[32] = "#10:00";

void playlistInit(void)
{
    const char *length = std::getenv("SOAK_TEMPLATE_LENGTH");
    if (length && *length && std::snprintf(endText, sizeof endText, "#%s", length) >= (int)sizeof endText)
        std::snprintf(endText, sizeof endText, "#10:00");
    playlistTotalTime = convertTimeToSeconds(endText);
    timerAddTime(0);
    addPlayerScene("Title", "0:00", endText, titleInit, titleRun, titleDeinit);
    addPlayerScene("Picture", "0:02", endText, pictureInit, pictureRun, pictureDeinit);
}

float getPlaylistLength(void) { return playlistTotalTime; }

const char *getPlaylistMusic(void) { return nullptr; }
