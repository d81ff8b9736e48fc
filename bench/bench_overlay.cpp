// The edit-mode overlay's cost per frame over the shipped show in a real 1280 x 720 window: the
// overlay drawn (timeline, frame graph, eight bound tracks, level, 32 bands and the beat over the
// show's analysed music), and the bookkeeping alone while it is hidden. CPU time is the engine's
// thread; the variant with glFinish adds the software rasteriser's wall time.
// Needs a display and the build folder's data: xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_overlay
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <GL/gl.h>

#include <string>

#include "bench/quietStdout.h"
#include "effects/playlist.h"
#include "system/audio/musicFeatures.h"
#include "system/engine.h"
#include "system/graphics/graphics.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/window.h"

namespace {

const std::string MUSIC = std::string(VANDREL_BUILD_DIR) + "/data/biisi.ogg";
float trackValues[8];
const char *const TRACK_NAMES[8] = {"Look:fade", "Look:glow",   "Look:hue",    "Camera:x",
                                    "Camera:y",  "Camera:zoom", "Logo:spin",   "Logo:size"};

void boundScene(playerScene *scene)
{
    for (int i = 0; i < 8; i++) {
        addVariableDecimal(scene, TRACK_NAMES[i], &trackValues[i]);
        syncBindVariable(scene, TRACK_NAMES[i], TRACK_NAMES[i]);
    }
}

bool prepare(void)
{
    static bool ready = false, tried = false;
    if (tried)
        return ready;
    tried = true;
    quietBegin();
    windowInit(1280, 720, 0);
    ready = windowShow() == 1;
    if (ready) {
        resetViewport();
        engineSetProgram(&showProgram);
        playerInit();
        addPlayerScene("tracks", "0:00", "1:27", nullptr, nullptr, nullptr);
        boundScene(getPlayerScene("tracks"));
        musicFeaturesUse();
        musicFeaturesLoad(MUSIC.c_str());
        timerInit(enginePlaylistLength());
        timerAddTime(40);
        timerUpdate();
        overlaySetAvailable(1);
        overlaySetShown(1);
    }
    quietEnd();
    return ready;
}

void BM_OverlayDrawn(benchmark::State &state)
{
    if (!prepare()) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        overlayFrameBegin();
        overlayDraw();
        if (state.range(0))
            glFinish();
    }
    SDL_GL_SwapBuffers();
}
BENCHMARK(BM_OverlayDrawn)->Arg(0)->Arg(1)->ArgName("glFinish")->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_OverlayHidden(benchmark::State &state)
{
    if (!prepare()) {
        state.SkipWithError("no window");
        return;
    }
    overlaySetShown(0);
    for (auto _ : state) {
        overlayFrameBegin();
        overlayRun();
    }
    overlaySetShown(1);
}
BENCHMARK(BM_OverlayHidden)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
