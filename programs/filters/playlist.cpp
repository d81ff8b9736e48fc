// The filter showcase's playlist: eight stretches of six seconds, first the plain picture, then
// glow, glow turning, noise, distortion, blur, text fragments and a glow that follows the
// music's bass and beats, each filter switched on after a plain lead-in of two and a half
// seconds. The show's music plays under it. Its main() hands
// the playlist to the standard entry.
#include "system/engine.h"
#include "system/live/live.h"
#include "system/main.h"
#include "system/player/player.h"

#include "effects/filters/glow.h"
#include "programs/filters/showcase.h"

// ---- Module state ----
static float playlistTotalTime = 0;

static void playlistInit(void)
{
    playlistTotalTime = convertTimeToSeconds("0:48");

    // Drawn first in every frame: the stretch's picture.
    addPlayerScene("Pictures", "0:00", "#0:48", showcasePicturesInit, showcasePicturesRun, showcasePicturesDeinit);
    // Each filter runs over the part of its stretch after the lead-in.
    addPlayerScene("Glow", "0:08.5", "#0:12", glowInit, glowRun, glowDeinit);
    addPlayerScene("Glow angle", "0:14.5", "#0:18", showcaseNothing, showcaseGlowTurnRun, showcaseNothing);
    addPlayerScene("Glow turning", "0:14.5", "#0:18", glowInit, glowRun, glowDeinit);
    addPlayerScene("Noise", "0:20.5", "#0:24", noiseOverlayInit, noiseOverlayRun, showcaseNoiseDeinit);
    addPlayerScene("Distortion", "0:26.5", "#0:30", copyScreenInit, showcaseDistortionRun, showcaseNothing);
    addPlayerScene("Blur", "0:32.5", "#0:36", showcaseBlurInit, showcaseBlurRun, showcaseBlurDeinit);
    addPlayerScene("Text", "0:38.5", "#0:42", showcaseTextInit, showcaseTextRun, showcaseTextDeinit);
    // The music glow's strength is set from the music every frame, before the glow runs.
    addPlayerScene("Glow follows", "0:44.5", "#0:48", showcaseGlowMusicInit, showcaseGlowMusicRun, showcaseNothing);
    addPlayerScene("Glow music", "0:44.5", "#0:48", glowInit, glowRun, glowDeinit);
    // Drawn last: the filter's name over whatever the filters made.
    addPlayerScene("Label", "0:00", "#0:48", showcaseNothing, showcaseLabelRun, showcaseNothing);
}

static float getPlaylistLength(void) { return playlistTotalTime; }

static const char *getPlaylistMusic(void) { return "data/biisi.ogg"; }

// At file scope, so that live code (--live) finds it by name.
extern const engineProgram_t showcaseProgram;
const engineProgram_t showcaseProgram = {playlistInit, getPlaylistLength, getPlaylistMusic, 0, nullptr, nullptr, 0};

int main(int argc, char *argv[])
{
    engineSetProgram(&showcaseProgram);
    liveSetBuild(LIVE_PROGRAM_BUILD);
    mainSetExport(MAIN_PROGRAM_EXPORT); // --export FILE (vandrel_export in CMakeLists.txt)
    return SDL_main(argc, argv);
}
