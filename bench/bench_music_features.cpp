// The cost of one frame's look at the music for a scene: level, a 32-band spectrum and the
// beat flag at the next frame's show time, over the show's own music; the same through the
// scenes' calls with every beat (overall and the three bands), the tempo and the beat phase,
// and with smoothed values; and the one-time analysis when the music is loaded, alone and with
// the decoding a show does first.
// Run from the build folder, which holds data/biisi.ogg: ./bench_music_features
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <cstdio>
#include <string>
#include <vector>

#include "system/audio/audioDecoder.h"
#include "system/audio/fmod.h"
#include "system/audio/musicAnalysis.h"
#include "system/audio/musicFeatures.h"
#include "system/timer/timer.h"
#include "bench/quietStdout.h"

namespace {

const std::string MUSIC = std::string(VANDREL_BUILD_DIR) + "/data/biisi.ogg";

std::vector<float> showMusicMono(void)
{
    std::vector<float> mono;
    std::vector<unsigned char> data;
    FILE *file = std::fopen(MUSIC.c_str(), "rb");
    if (!file)
        return mono;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    std::fclose(file);
    audioDecoder_t *decoder = nullptr;
    if (audioDecoderOpen(data.data(), data.size(), false, &decoder) != AUDIO_OK)
        return mono;
    int16_t frames[8192];
    int count;
    while ((count = audioDecoderRead(decoder, frames, 4096)) > 0)
        for (int i = 0; i < count; i++)
            mono.push_back((frames[2 * i] + frames[2 * i + 1]) / 65536.0f);
    audioDecoderClose(decoder);
    return mono;
}

const std::vector<float> &music(void)
{
    static const std::vector<float> mono = showMusicMono();
    return mono;
}

void BM_FrameLevelSpectrumBeat(benchmark::State &state)
{
    if (music().empty() || !musicAnalysisLoad(music().data(), music().size())) {
        state.SkipWithError("no data/biisi.ogg in the working folder");
        return;
    }
    float bands[32], rms, peak, strength;
    double t = 1.0;
    const double frame = 1.0 / 60;
    for (auto _ : state) {
        musicAnalysisLevel(t, &rms, &peak);
        musicAnalysisSpectrum(t, nullptr, bands, 32);
        int beat = musicAnalysisBeat(t - frame, t, &strength);
        benchmark::DoNotOptimize(bands);
        benchmark::DoNotOptimize(beat);
        benchmark::DoNotOptimize(rms + peak);
        t += frame;
        if (t > 86)
            t = 1.0;
    }
    musicAnalysisUnload();
}
BENCHMARK(BM_FrameLevelSpectrumBeat)->Unit(benchmark::kMicrosecond);

uint32_t frozenTicks(void) { return 0; }

// The frame a scene that shows everything pays: level, peak, 32 bands, the beat and the three
// band beats, the tempo and the phase, at show times 1/60 s apart placed as the exporter does.
void BM_FrameEverything(benchmark::State &state)
{
    std::vector<int16_t> frames(music().size() * 2);
    for (size_t i = 0; i < music().size(); i++)
        frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(music()[i] * 32767);
    if (frames.empty() || !musicFeaturesLoadFrames(frames.data(), music().size())) {
        state.SkipWithError("no data/biisi.ogg in the working folder");
        return;
    }
    timerSetTickSource(frozenTicks);
    const bool smooth = state.range(0) != 0;
    float bands[32], strength, sum = 0;
    double t = 1.0;
    const double frame = 1.0 / 60;
    for (auto _ : state) {
        timerSetTime(static_cast<float>(t));
        timerUpdate();
        sum += musicGetLevel() + musicGetPeak();
        musicGetSpectrum(bands, 32);
        sum += static_cast<float>(musicGetBeat(&strength)) + strength;
        for (int b = MUSIC_BAND_LOW; b <= MUSIC_BAND_HIGH; b++)
            sum += static_cast<float>(musicGetBandBeat(static_cast<musicBand_t>(b), &strength)) + strength;
        sum += musicGetTempo() + musicGetBeatPhase();
        if (smooth)
            sum += musicGetSmoothed(MUSIC_SOURCE_LEVEL, 0.05f, 0.3f) + musicGetSmoothed(MUSIC_SOURCE_BASS, 0.01f, 0.2f) +
                   musicGetSmoothed(MUSIC_SOURCE_BEAT_LOW, 0, 0.25f);
        benchmark::DoNotOptimize(bands);
        benchmark::DoNotOptimize(sum);
        t += frame;
        if (t > 86)
            t = 1.0;
    }
    timerSetTickSource(nullptr);
    musicFeaturesRelease();
}
BENCHMARK(BM_FrameEverything)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first smoothed value after a jump, with nothing of the grid computed yet: the follower's
// sources over eight time constants before the new time (0: the level; 1: the bass, whose
// every grid step is a 4096-point transform), at the longest time constant honoured.
void BM_SmoothedFirstAfterJump(benchmark::State &state)
{
    std::vector<int16_t> frames(music().size() * 2);
    for (size_t i = 0; i < music().size(); i++)
        frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(music()[i] * 32767);
    if (frames.empty()) {
        state.SkipWithError("no data/biisi.ogg in the working folder");
        return;
    }
    timerSetTickSource(frozenTicks);
    const musicSource_t source = state.range(0) ? MUSIC_SOURCE_BASS : MUSIC_SOURCE_LEVEL;
    for (auto _ : state) {
        state.PauseTiming();
        musicFeaturesLoadFrames(frames.data(), music().size());
        timerSetTime(60.0f);
        timerUpdate();
        state.ResumeTiming();
        benchmark::DoNotOptimize(musicGetSmoothed(source, 0.01f, 1.25f));
    }
    timerSetTickSource(nullptr);
    musicFeaturesRelease();
}
BENCHMARK(BM_SmoothedFirstAfterJump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AnalyseWholeSong(benchmark::State &state)
{
    if (music().empty()) {
        state.SkipWithError("no data/biisi.ogg in the working folder");
        return;
    }
    for (auto _ : state) {
        bool ok = musicAnalysisLoad(music().data(), music().size());
        benchmark::DoNotOptimize(ok);
    }
    musicAnalysisUnload();
}
BENCHMARK(BM_AnalyseWholeSong)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a show that asked for the music pays at start-up: decoding the file and the analysis.
void BM_LoadShowMusic(benchmark::State &state)
{
    musicFeaturesUse();
    for (auto _ : state) {
        quietBegin();
        musicFeaturesLoad(MUSIC.c_str());
        quietEnd();
        if (!musicAnalysisIsLoaded()) {
            state.SkipWithError("no data/biisi.ogg in the working folder");
            break;
        }
    }
    musicFeaturesRelease();
}
BENCHMARK(BM_LoadShowMusic)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
