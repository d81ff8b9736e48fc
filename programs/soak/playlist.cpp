// The soak playlist of the template show's scenes: the title and the picture on screen for the
// whole of a long show (SOAK_TEMPLATE_LENGTH in the environment, a time string such as "10:00";
// ten minutes if unset), without music. The title's clock counts the seconds all the way.
#include <cstdio>
#include <cstdlib>

#include "system/engine.h"
#include "system/main.h"
#include "system/player/player.h"
#include "system/timer/timer.h"

#include "picture.h"
#include "title.h"

// ---- Module state ----
static float playlistTotalTime = 0;
static char endText[32] = "#10:00";

static void playlistInit(void)
{
    const char *length = std::getenv("SOAK_TEMPLATE_LENGTH");
    if (length && *length && std::snprintf(endText, sizeof endText, "#%s", length) >= (int)sizeof endText)
        std::snprintf(endText, sizeof endText, "#10:00");
    playlistTotalTime = convertTimeToSeconds(endText);
    timerAddTime(0);
    addPlayerScene("Title", "0:00", endText, titleInit, titleRun, titleDeinit);
    addPlayerScene("Picture", "0:02", endText, pictureInit, pictureRun, pictureDeinit);
}

static float getPlaylistLength(void) { return playlistTotalTime; }

static const char *getPlaylistMusic(void) { return nullptr; }

int main(int argc, char *argv[])
{
    static const engineProgram_t soak = {playlistInit, getPlaylistLength, getPlaylistMusic, 0, nullptr, nullptr, 0};
    engineSetProgram(&soak);
    return SDL_main(argc, argv);
}
