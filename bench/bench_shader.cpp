// Shader scenes per frame at 1280 x 720 against an empty frame (clear, swap and glFinish, pacing
// excluded): a constant colour, a shader that declares every uniform (the music's smoothed bands
// included), a pasted mainImage plasma and a filter over the frame. run_thread_us is the engine
// thread's processor time in the scene's run callback alone: the uniform upload and the draw
// call as the engine issues them, without the renderer's own threads. BM_SaveToPicture is the
// live loop: a shader file written, then frames until the picture read back shows the change.
// Needs a display (Xvfb): xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_shader
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchWindow.h"
#include "bench/quietStdout.h"
#include "effects/filters/shaderScene.h"
#include "system/audio/musicFeatures.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/shader/shader.h"
#include "system/io/dataPath.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

// Null until setUp has filled them in.
static playerScene *flatScene, *uniformsScene, *pastedScene, *filterScene, *liveScene;
static std::string folder;

static void writeText(const std::string &path, const std::string &text)
{
    // Truncation replaces the whole file, and the stream closes on return, so the text is out of
    // the stream's buffer before the caller draws its next frame.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Each declared uniform feeds the output colour, because a GLSL compiler may drop an unread
// uniform and its upload would then not be measured.
static const char *UNIFORMS_SHADER =
    "uniform float showTime, sceneTime, scenePercent, sceneLength;\n"
    "uniform vec2 canvasSize, windowSize, viewSize, viewOrigin;\n"
    "uniform int frame;\n"
    "uniform float musicLevel, musicBeat, musicBeatLow, musicBeatMid, musicBeatHigh, musicBeatPhase, musicTempo;\n"
    "uniform sampler2D musicBands;\n"
    "void main()\n{\n"
    "    float a = showTime + sceneTime + scenePercent + sceneLength + float(frame) + canvasSize.x + windowSize.y\n"
    "            + viewSize.x + viewOrigin.y + musicLevel + musicBeat + musicBeatLow + musicBeatMid + musicBeatHigh\n"
    "            + musicBeatPhase + musicTempo;\n"
    "    float band = texture(musicBands, vec2(gl_TexCoord[0].x, 0.75)).r;\n"
    "    gl_FragColor = vec4(fract(a * 0.001), band, 0.5, 1.0);\n}\n";

// Has no main and does not declare iResolution or iTime, so it only compiles once the shader
// loader has supplied them.
static const char *PASTED_SHADER = "void mainImage(out vec4 fragColor, in vec2 fragCoord)\n{\n"
                                   "    vec2 uv = fragCoord / iResolution.xy;\n"
                                   "    float v = sin(uv.x * 10.0 + iTime) + sin(uv.y * 7.0 - iTime * 1.3)\n"
                                   "            + sin((uv.x + uv.y) * 9.0 + iTime * 0.7);\n"
                                   "    fragColor = vec4(0.5 + 0.5 * cos(v + vec3(0.0, 2.0, 4.0)), 1.0);\n}\n";

// Does its work on the first call; later calls, from whichever benchmark, just get the remembered
// outcome.
static bool setUp(void)
{
    // 0 is not yet tried, -1 failed, 1 ready.
    static int state = 0;
    if (state)
        return state > 0;
    // Marked as failed up front, so that each early return below, or a window that does not open,
    // leaves the failure on record and no later benchmark tries again.
    state = -1;
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vandrel-bench-shader-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    folder = pattern;
    std::string data = folder + "/data";
    if (mkdir(data.c_str(), 0755) != 0 || chdir(folder.c_str()) != 0)
        return false;
    dataPathReset();
    writeText(data + "/flat.frag", "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n");
    writeText(data + "/uniforms.frag", UNIFORMS_SHADER);
    writeText(data + "/pasted.frag", PASTED_SHADER);
    writeText(data + "/invert.frag", "uniform sampler2D screen;\n"
                                     "void main() { gl_FragColor = vec4(1.0 - texture(screen, gl_TexCoord[0].xy).rgb, 1.0); }\n");
    // Starts red, so the green that BM_SaveToPicture saves first is a visible change.
    writeText(data + "/live.frag", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    quietBegin();
    bool open = benchWindowOpen();
    if (open) {
        timerInit(1e6f);
        // Ten seconds of a chord for the music's values.
        const int rate = 44100;
        // Interleaved stereo: 44100 * 10 * 2 = 882000 samples, passed on below as 441000 frames.
        std::vector<int16_t> frames((size_t)rate * 10 * 2);
        for (size_t i = 0; i < frames.size() / 2; i++) {
            double t = (double)i / rate;
            // Two sines peak at 2 together and the 2 Hz swell stays within 0 to 1, so samples stay
            // within 12000 either way and fit int16_t.
            frames[i * 2] = frames[i * 2 + 1] =
                (int16_t)(6000 * (std::sin(2 * M_PI * 110 * t) + std::sin(2 * M_PI * 880 * t)) *
                          (0.5 + 0.5 * std::sin(2 * M_PI * 2 * t)));
        }
        musicFeaturesLoadFrames(frames.data(), frames.size() / 2);
        shaderSetLive(1);
        flatScene = addShaderScene("Flat", "0:00", "#999:00", "flat");
        uniformsScene = addShaderScene("Uniforms", "0:00", "#999:00", "uniforms");
        pastedScene = addShaderScene("Pasted", "0:00", "#999:00", "pasted");
        filterScene = addShaderFilter("Invert", "0:00", "#999:00", "invert");
        liveScene = addShaderScene("Live", "0:00", "#999:00", "live");
        // The benchmarks call run themselves, so init has to be called by hand here first.
        for (playerScene *s = playerSceneHead; s; s = s->next)
            s->init(s);
        state = 1;
    }
    quietEnd();
    return open;
}

// Processor time of the calling thread in microseconds: 2 s and 500000 ns give 2000500. Time spent
// asleep or in other threads does not count.
static double threadCpuUs(void)
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Draws one frame per iteration; a null scene leaves just the baseline that the other figures are
// compared with.
static void runFrames(benchmark::State &state, playerScene *scene)
{
    if (!setUp()) {
        state.SkipWithError("no window");
        return;
    }
    // Starts only after setUp has ended its own quiet section: quietStdout.h holds a single saved
    // descriptor, so nested sections would lose the real output.
    quietBegin();
    double runUs = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
        timerUpdate();
        if (scene) {
            // Refreshes the scene's time before run reads it, and stays outside the processor time
            // measured below.
            populateSceneTime(scene);
            double before = threadCpuUs();
            scene->run(scene);
            runUs += threadCpuUs() - before;
        }
        SDL_GL_SwapBuffers();
        // Waits for the drawing to complete, so its cost falls in this iteration and not in a
        // later one.
        glFinish();
    }
    // The sum is divided by the iterations: 9000 us over 200 frames reports 45.
    state.counters["run_thread_us"] = benchmark::Counter(runUs, benchmark::Counter::kAvgIterations);
    quietEnd();
}

static void BM_EmptyFrame(benchmark::State &state) { runFrames(state, nullptr); }
static void BM_ShaderConstantColour(benchmark::State &state) { runFrames(state, flatScene); }
static void BM_ShaderEveryUniform(benchmark::State &state) { runFrames(state, uniformsScene); }
static void BM_ShaderPastedPlasma(benchmark::State &state) { runFrames(state, pastedScene); }
static void BM_ShaderFilterInvert(benchmark::State &state) { runFrames(state, filterScene); }

// A save, then frames as the engine draws them (the live check first) until the pixel shows it.
static void BM_SaveToPicture(benchmark::State &state)
{
    if (!setUp()) {
        state.SkipWithError("no window");
        return;
    }
    quietBegin();
    int round = 0;
    int frames = 0;
    for (auto _ : state) {
        // Odd rounds save green and even rounds red, so each save differs from the picture before
        // it.
        bool green = ++round % 2 == 1;
        // Taken before the write, so the figure includes saving the file.
        auto start = std::chrono::steady_clock::now();
        writeText(folder + "/data/live.frag", green ? "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"
                                                    : "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
        for (;;) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            viewReset();
            timerUpdate();
            // Comes before run, so a change picked up here can already show in this frame's pixel.
            shaderLiveFrame();
            populateSceneTime(liveScene);
            liveScene->run(liveScene);
            unsigned char pixel[4] = {0, 0, 0, 0};
            // Reads the centre of the 1280 x 720 window, before the swap, because the back
            // buffer's contents are undefined after it.
            glReadPixels(640, 360, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            SDL_GL_SwapBuffers();
            frames++;
            // Full and zero channels read back as about 255 and 0; testing both keeps the previous
            // colour from passing as the new one.
            if ((green && pixel[1] > 250 && pixel[0] < 5) || (!green && pixel[0] > 250 && pixel[1] < 5))
                break;
            // The limit counts from this round's start, so each save gets its own ten seconds.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                state.SkipWithError("the save was never seen");
                break;
            }
        }
        // Takes seconds, although the result is reported in milliseconds.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Average frames per save: 80 frames over 40 saves reports 2.
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    quietEnd();
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShaderConstantColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShaderEveryUniform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShaderPastedPlasma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShaderFilterInvert)->Unit(benchmark::kMillisecond);
// Manual time makes the library use the value given to SetIterationTime. The count of 40 is even,
// so a run ends on red and a repeated run's first green save is again a change.
BENCHMARK(BM_SaveToPicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

BENCHMARK_MAIN();
