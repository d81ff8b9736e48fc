// The show's content list: a 6-second show without music, a shader, a title and a picture; and the
// program's main(), which hands the playlist to the engine and runs the standard entry (the
// switches, the start-up menu, the window, the frame loop, and --export FILE for its video).
#include "effects/filters/shaderScene.h"
#include "system/engine.h"
#include "system/live/live.h"
#include "system/main.h"
#include "system/player/player.h"
#include "system/timer/timer.h"

#include "picture.h"
#include "title.h"

// ---- Module state ----
static float playlistTotalTime = 0;

static void playlistInit(void)
{
    playlistTotalTime = convertTimeToSeconds("0:06");
    timerAddTime(convertTimeToSeconds("0:00"));

    // Scenes run in this order in every frame that lies inside their times. "#0:06" is an
    // absolute end; "0:04" a duration counted from the scene's start. "Waves" draws the shader
    // data/shader.frag over the whole canvas, under the title, for the first two seconds.
    addShaderScene("Waves", "0:00", "0:02", "shader");
    addPlayerScene("Title", "0:00", "#0:06", titleInit, titleRun, titleDeinit);
    addPlayerScene("Picture", "0:02", "0:04", pictureInit, pictureRun, pictureDeinit);
}

static float getPlaylistLength(void) { return playlistTotalTime; }

// No music: return a path such as "data/music.ogg" to have the engine play an Ogg Vorbis file.
static const char *getPlaylistMusic(void) { return nullptr; }

// The show's record, at file scope so that live code (--live) finds it by name.
extern const engineProgram_t showProgram;
const engineProgram_t showProgram = {playlistInit, getPlaylistLength, getPlaylistMusic, 0, nullptr, nullptr, 0};

int main(int argc, char *argv[])
{
    engineSetProgram(&showProgram);
    liveSetBuild(LIVE_PROGRAM_BUILD); // where --live rebuilds the scenes (vandrel_live in CMakeLists.txt)
    mainSetExport(MAIN_PROGRAM_EXPORT); // --export FILE writes the show's video (vandrel_export in CMakeLists.txt)
    return SDL_main(argc, argv);
}
