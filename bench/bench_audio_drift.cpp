// How far the music drifts from the show clock, and what the audio layer's work costs.
//
// Drift: the music plays on the windowing library's audio device (the dummy driver by default,
// which takes frames at the real-time rate, as a sound card would) while a loop paced like the
// show's frame loop compares the tick clock since the start with the frames the device has
// taken, for 40 s by default (`--seconds 87` for the whole show, as in BENCHMARKS.md). Then
// Google Benchmark measures decoding and jumping.
//
//   bench_audio_drift [--seconds N] [--driver NAME] [--no-drift] [benchmark flags]
// Run it in the build folder (it reads data/biisi.ogg and data/test.mod).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "system/audio/audioDecoder.h"
#include "system/audio/audioOutput.h"
#include "system/audio/fmod.h"

static const char *MUSIC = "data/biisi.ogg";
static const char *MODULE = "data/test.mod";

static std::vector<unsigned char> readBytes(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// ---- Drift over the show ----

static int measureDrift(double seconds, const char *driver)
{
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (std::strcmp(driver, "disk") == 0 && !std::getenv("SDL_DISKAUDIOFILE"))
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    audioSystem_t *system = nullptr;
    audioSound_t *sound = nullptr;
    audioChannel_t *channel = nullptr;
    FMOD_System_Create(&system);
    int result = FMOD_System_Init(system, 512, 0, nullptr);
    if (result == AUDIO_OK)
        result = FMOD_System_CreateSound(system, MUSIC, 0, nullptr, &sound);
    if (result == AUDIO_OK)
        result = FMOD_System_PlaySound(system, -1, sound, 0, &channel);
    if (result != AUDIO_OK) {
        std::printf("drift: cannot play %s on driver %s: %s\n", MUSIC, driver, FMOD_ErrorString(result));
        FMOD_System_Release(system);
        return 1;
    }
    Uint32 start = SDL_GetTicks();
    std::printf("## Music against the show clock (driver %s, %.0f s)\n\n", driver, seconds);
    std::printf("| show clock (s) | music heard (s) | clock minus music (ms) |\n|---:|---:|---:|\n");
    int nextReport = 1;
    double sumT = 0, sumD = 0, sumTT = 0, sumTD = 0, worst = 0;
    int samples = 0;
    for (;;) {
        SDL_Delay(12);
        Uint32 ticks = SDL_GetTicks() - start;
        unsigned int frames = 0;
        FMOD_Channel_GetPosition(channel, &frames, AUDIO_UNIT_PCM);
        double clock = ticks / 1000.0, heard = frames / static_cast<double>(AUDIO_MIX_RATE);
        double drift = (clock - heard) * 1000.0;
        sumT += clock;
        sumD += drift;
        sumTT += clock * clock;
        sumTD += clock * drift;
        samples++;
        if (clock > 1.0 && std::fabs(drift) > std::fabs(worst))
            worst = drift;
        bool last = clock >= seconds;
        if (clock >= nextReport || last) {
            if (nextReport == 1 || nextReport % 10 == 0 || last)
                std::printf("| %.3f | %.3f | %+.1f |\n", clock, heard, drift);
            nextReport = static_cast<int>(clock) + 1;
        }
        if (last)
            break;
    }
    double slope = (samples * sumTD - sumT * sumD) / (samples * sumTT - sumT * sumT); // ms per s
    std::printf("\nLargest difference after the first second: %+.1f ms. Trend: %+.1f ms per minute "
                "(%+.0f ppm); positive means the music falls behind the clock.\n\n",
                worst, slope * 60, slope * 1000);
    FMOD_System_Release(system);
    SDL_Quit();
    return 0;
}

// ---- Costs ----

static void BM_DecodeOneSecond(benchmark::State &state, const char *path, bool module)
{
    std::vector<unsigned char> bytes = readBytes(path);
    audioDecoder_t *decoder = nullptr;
    if (audioDecoderOpen(bytes.data(), bytes.size(), module, &decoder) != AUDIO_OK) {
        state.SkipWithError("cannot open the file");
        return;
    }
    std::vector<int16_t> frames(2 * AUDIO_MIX_RATE);
    uint64_t reached = 0;
    for (auto _ : state) {
        // At the end, round again from the beginning.
        if (audioDecoderRead(decoder, frames.data(), AUDIO_MIX_RATE) < AUDIO_MIX_RATE)
            audioDecoderSeek(decoder, 0, &reached);
        benchmark::DoNotOptimize(frames.data());
    }
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    audioDecoderClose(decoder);
}
BENCHMARK_CAPTURE(BM_DecodeOneSecond, vorbis, MUSIC, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeOneSecond, module, MODULE, true)->Unit(benchmark::kMillisecond);

// A jump of the music, as the clock's start position makes one: seek, and decode ahead so the
// device's next callback already plays the new position. Costs the caller's thread this long.
static void noDevice(void) {}
static int openNoDevice(int, int, audioMixCallback_t, void *, char *, size_t) { return 0; }
static const audioOutput_t silentDevice = {openNoDevice, noDevice, noDevice, noDevice};

// Seeks the playing music about the piece on device, once an iteration.
static void seekAbout(benchmark::State &state, const audioOutput_t *device)
{
    audioOutputSet(device);
    audioSystem_t *system = nullptr;
    audioSound_t *sound = nullptr;
    audioChannel_t *channel = nullptr;
    FMOD_System_Create(&system);
    FMOD_System_Init(system, 512, 0, nullptr);
    if (FMOD_System_CreateSound(system, MUSIC, 0, nullptr, &sound) != AUDIO_OK ||
        FMOD_System_PlaySound(system, -1, sound, 0, &channel) != AUDIO_OK) {
        state.SkipWithError("cannot play the music");
    } else {
        unsigned int position = 0;
        for (auto _ : state) {
            position = (position + 37117) % 86000;
            FMOD_Channel_SetPosition(channel, position, AUDIO_UNIT_MS);
        }
    }
    FMOD_System_Release(system);
    audioOutputSet(nullptr);
}

static void BM_ChannelSetPosition(benchmark::State &state) { seekAbout(state, &silentDevice); }
BENCHMARK(BM_ChannelSetPosition)->Unit(benchmark::kMicrosecond);

// How long a seek holds the device off (its callback cannot run meanwhile), as a sync editor's
// scrubbing seeks: the longest hold over all seeks and the mean, in microseconds.
static std::chrono::steady_clock::time_point heldSince;
static double longestHoldUs = 0, totalHoldUs = 0;
static long holds = 0;
static void timedLock(void) { heldSince = std::chrono::steady_clock::now(); }
static void timedUnlock(void)
{
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - heldSince).count();
    longestHoldUs = std::max(longestHoldUs, us);
    totalHoldUs += us;
    holds++;
}
static const audioOutput_t timedDevice = {openNoDevice, noDevice, timedLock, timedUnlock};

static void BM_DeviceHeldPerSeek(benchmark::State &state)
{
    longestHoldUs = totalHoldUs = 0;
    holds = 0;
    seekAbout(state, &timedDevice);
    state.counters["longest_hold_us"] = longestHoldUs;
    state.counters["mean_hold_us"] = holds ? totalHoldUs / static_cast<double>(holds) : 0;
}
BENCHMARK(BM_DeviceHeldPerSeek)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    double seconds = 40;  // the default run stays under a minute
    const char *driver = "dummy";
    bool drift = true;
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--driver") && i + 1 < argc)
            driver = argv[++i];
        else if (!std::strcmp(argv[i], "--no-drift"))
            drift = false;
        else
            rest.push_back(argv[i]);
    }
    if (drift && measureDrift(seconds, driver) != 0)
        return 1;
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
