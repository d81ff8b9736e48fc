// Frame costs of the engine itself, without the pacing sleep: the empty frame loop, a frame of
// the shipped show, and start-up (scenes loaded behind the loading bar) to the first frame.
// Needs a display (Xvfb): xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_frame
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <GL/gl.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "bench/quietStdout.h"
#include "effects/playlist.h"
#include "system/engine.h"
#include "system/graphics/graphics.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

static void noSleep(uint32_t) {}


// One frame of the main loop, pacing excluded. glFinish makes the driver's work count.
static void frame(void)
{
    engineFrame();
    SDL_GL_SwapBuffers();
    glFinish();
    timerAdjustFramerate();
}

static bool openWindow(void)
{
    static bool open = false;
    if (!open) {
        windowInit(1280, 720, 0);
        open = windowShow() == 1;
        windowSetTitle("Vandrel");
        resetViewport();
        engineSetProgram(&showProgram);
        timerSetSleeper(noSleep);
    }
    return open;
}

static void BM_EmptyFrameLoop(benchmark::State &state)
{
    if (!openWindow()) {
        state.SkipWithError("no window");
        return;
    }
    timerInit(-1);
    for (auto _ : state) {
        isUserExit();
        frame();
    }
}
BENCHMARK(BM_EmptyFrameLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

static void BM_ShowFrame(benchmark::State &state)
{
    if (!openWindow()) {
        state.SkipWithError("no window");
        return;
    }
    quietBegin();
    playerInit();
    timerInit(-1);
    for (auto _ : state)
        frame();
    playerDeinit();
    quietEnd();
}
// The minimum is wall time: the engine's own thread spends a third of a millisecond of CPU per
// frame, and a CPU-time minimum ran thousands of frames.
BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

static void BM_StartupToFirstFrame(benchmark::State &state)
{
    if (!openWindow()) {
        state.SkipWithError("no window");
        return;
    }
    quietBegin();
    for (auto _ : state) {
        playerInit();
        timerInit(87);
        timerUpdate();
        frame();
        state.PauseTiming();
        playerDeinit();
        state.ResumeTiming();
    }
    quietEnd();
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // The shipped data lies in the build folder.
    if (chdir(VANDREL_BUILD_DIR) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
