// Cost of each screen filter per frame at 1280 x 720: a frame that draws the background and a
// picture (as the filter showcase does), without and with each filter, swap and glFinish
// included, pacing excluded. The filter's cost is its frame minus the plain frame. Besides the
// wall time, proc_cpu_ms is the processor time of the whole process per frame, the renderer's
// threads included: on a shared machine it moves far less with the other load than wall time.
// Needs a display (Xvfb): xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_filters
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "effects/filters/blur.h"
#include "effects/filters/glow.h"
#include "effects/filters/postprocessText.h"
#include "bench/benchWindow.h"
#include "bench/quietStdout.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"


// GL textures and player scenes that setUp fills once and nothing here frees, so they last for the
// whole process. They hold usable values only after setUp has returned true, which is why
// runFrames and runCopies call it before they draw.
static texture_t background, picture, caption;
static playerScene *glowScene, *glowTurningScene, *noiseScene;

// Google Benchmark may call a benchmark function several times while it looks for an iteration
// count, so the window, images and filters are set up on the first call and later calls return the
// remembered outcome.
static bool setUp(void)
{
    // 0 means not tried yet, -1 failed, 1 ready.
    static int state = 0;
    if (state)
        return state > 0;
    // Marked as failed before the attempt, so without a display the later benchmarks skip at once
    // instead of trying to open a window again.
    state = -1;
    quietBegin();
    bool open = benchWindowOpen();
    if (open) {
        timerInit(-1);
        background = imageLoadImage("data/bg.PNG");
        picture = imageLoadImage("data/04_rings.png");
        alignTextureCenter(&picture, 1);
        caption = imageLoadImage("data/plasma07_text.PNG");
        alignTextureCenter(&caption, 1);
        glowScene = addPlayerScene("Glow", "0:00", "#999:00", glowInit, glowRun, glowDeinit);
        glowInit(glowScene);
        glowTurningScene = addPlayerScene("Glow turning", "0:00", "#999:00", glowInit, glowRun, glowDeinit);
        glowInit(glowTurningScene);
        // Both glow scenes share the same three functions; this variable is the only setting that
        // differs, so the gap between BM_Glow and BM_GlowTurned is the price of the angle.
        setVariable(glowTurningScene, nullptr, "ANGLE", 30);
        noiseScene = addPlayerScene("Noise", "0:00", "#999:00", noiseOverlayInit, noiseOverlayRun, nullptr);
        noiseOverlayInit(noiseScene);
        blurInit("blur");
        postprocessTextInit("text");
        state = 1;
    }
    quietEnd();
    return open;
}

static void drawPicture(void)
{
    // The current colour is GL state that outlives a frame, so it is set here rather than trusting
    // what the last filter left.
    glColor4f(1, 1, 1, 1);
    showImage(background);
    showImage(picture);
}

// This clock adds up the time of all threads in the process. For example, 2 s and 500000000 ns
// give 2000 + 500 = 2500 ms.
static double processCpuMs(void)
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One frame as the main loop makes it, with the filter after the picture.
static void runFrames(benchmark::State &state, const std::function<void(void)> &filter)
{
    if (!setUp()) {
        state.SkipWithError("no window");
        return;
    }
    quietBegin();
    // Read after setUp, so that loading the images and starting the filters stays out of the
    // processor time.
    double cpuStart = processCpuMs();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
        timerUpdate();
        drawPicture();
        filter();
        SDL_GL_SwapBuffers();
        // Waits until GL has completed the frame's commands; otherwise work still queued could be
        // charged to a later iteration.
        glFinish();
    }
    // kAvgIterations divides the total by the iteration count: 600 ms over 200 frames is reported
    // as 3.
    state.counters["proc_cpu_ms"] =
        benchmark::Counter(processCpuMs() - cpuStart, benchmark::Counter::kAvgIterations);
    quietEnd();
}

static void BM_PlainFrame(benchmark::State &state)
{
    runFrames(state, [] {});
}
// The fill cost every filter pays per full-screen pass: the background once more, blended.
static void BM_PlainFramePlusOneScreenQuad(benchmark::State &state)
{
    runFrames(state, [] {
        glColor4f(1, 1, 1, 0.5f);
        showImage(background);
        glColor4f(1, 1, 1, 1);
    });
}
static void BM_Glow(benchmark::State &state)
{
    runFrames(state, [] { glowRun(glowScene); });
}
static void BM_GlowTurned(benchmark::State &state)
{
    runFrames(state, [] { glowRun(glowTurningScene); });
}
static void BM_NoiseOverlay(benchmark::State &state)
{
    runFrames(state, [] { noiseOverlayRun(noiseScene); });
}
static void BM_ScreenCopyAndDrawBack(benchmark::State &state)
{
    runFrames(state, [] {
        copyScreenRun(nullptr);
        drawScreenRun(nullptr);
    });
}
// Differs from BM_ScreenCopyAndDrawBack only in the draw call, so comparing the two separates the
// distortion from the copy.
static void BM_Distortion(benchmark::State &state)
{
    runFrames(state, [] {
        copyScreenRun(nullptr);
        drawScreenRun2(nullptr, 1.0f);
    });
}
static void BM_Blur(benchmark::State &state)
{
    runFrames(state, [] {
        glClearColor(0, 0, 0, 1);
        blurRun(0);
        // Blending state carries over into the next frame, where drawPicture runs before the
        // filter, so it is put back here.
        glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    });
}
static void BM_TextFragments(benchmark::State &state)
{
    runFrames(state, [] {
        // The scene is drawn again between start and end, so this figure holds a second clear and
        // picture plus the caption on top of the plain frame.
        postprocessTextStartRun(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawPicture();
        showImage(caption);
        postprocessTextEndRun(0);
        resetViewport();
    });
}

// Where the time goes: one frame-buffer-to-texture copy of each kind the filters make.
static void runCopies(benchmark::State &state, const std::function<void(GLuint)> &copy)
{
    if (!setUp()) {
        state.SkipWithError("no window");
        return;
    }
    // Created on the first call that gets past setUp, since a texture needs the GL context, and
    // then shared by all four copy benchmarks.
    static texture_t target = imageCreateTexture(0, 2048, "");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    drawPicture();
    glEnable(GL_TEXTURE_2D);
    for (auto _ : state) {
        copy(target.id);
        glFinish();
    }
    glDisable(GL_TEXTURE_2D);
}
static void BM_CopyImage2048(benchmark::State &state)
{
    runCopies(state, [](GLuint id) {
        glBindTexture(GL_TEXTURE_2D, id);
        // Respecifies the texture's storage on each call, while the glCopyTexSubImage2D variants
        // write into existing storage. The square reaches past the 1280 x 720 window; texels from
        // outside it are undefined, which is harmless as only the time is used.
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 2048, 2048, 0);
    });
}
static void BM_CopySubImage2048(benchmark::State &state)
{
    runCopies(state, [](GLuint id) {
        glBindTexture(GL_TEXTURE_2D, id);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2048, 2048);
    });
}
static void BM_CopySubImageScreen(benchmark::State &state)
{
    runCopies(state, [](GLuint id) {
        glBindTexture(GL_TEXTURE_2D, id);
        // 1280 x 720 is 921600 texels against 4194304 for the 2048 square, about 4.6 times fewer.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1280, 720);
    });
}
static void BM_CopySubImage512(benchmark::State &state)
{
    runCopies(state, [](GLuint id) {
        glBindTexture(GL_TEXTURE_2D, id);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 512, 512);
    });
}
// Wall time decides how long each benchmark runs, because the calling thread's CPU time can miss
// work done by the driver's threads or the GPU.
BENCHMARK(BM_CopyImage2048)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_CopySubImage2048)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_CopySubImageScreen)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_CopySubImage512)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PlainFramePlusOneScreenQuad)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Glow)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_GlowTurned)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_NoiseOverlay)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ScreenCopyAndDrawBack)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Distortion)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Blur)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_TextFragments)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
