// The cost of one frame's look at the music for a scene: level, a 32-band spectrum and the
// beat flag at the next frame's show time, over the show's own music; the same through the
// scenes' calls with every beat (overall and the three bands), the tempo and the beat phase,
// and with smoothed values; and the one-time analysis when the music is loaded, alone and with
// the decoding a show does first.
// Run from the build folder, which holds data/biisi.ogg: ./bench_music_features
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <cmath>
#include <cstdio>
#include <functional>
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

// The show's music as stereo frames at the layer's rate, both channels alike; empty without it.
std::vector<int16_t> showMusicFrames(void)
{
    std::vector<int16_t> frames(music().size() * 2);
    for (size_t i = 0; i < music().size(); i++)
        frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(music()[i] * 32767);
    return frames;
}

// The show's music as the scenes' calls hear it, loaded for a benchmark; false (and the
// benchmark skipped) without it.
bool loadShowMusicFrames(benchmark::State &state)
{
    std::vector<int16_t> frames = showMusicFrames();
    if (frames.empty() || !musicFeaturesLoadFrames(frames.data(), frames.size() / 2)) {
        state.SkipWithError("no data/biisi.ogg in the working folder");
        return false;
    }
    return true;
}

// Everything a scene can read at once but the smoothed values: level, peak, 32 bands, the
// beat and the three band beats, the tempo and the phase.
float readEverything(float *bands)
{
    float strength, sum = musicGetLevel() + musicGetPeak();
    musicGetSpectrum(bands, 32);
    sum += static_cast<float>(musicGetBeat(&strength)) + strength;
    for (int b = MUSIC_BAND_LOW; b <= MUSIC_BAND_HIGH; b++)
        sum += static_cast<float>(musicGetBandBeat(static_cast<musicBand_t>(b), &strength)) + strength;
    return sum + musicGetTempo() + musicGetBeatPhase();
}

// Frames 1/60 s apart of the show's music, placed as the exporter places them, each reading
// what read reads.
void playFrames(benchmark::State &state, const std::function<float(float *)> &read)
{
    if (!loadShowMusicFrames(state))
        return;
    timerSetTickSource(frozenTicks);
    float bands[32], sum = 0;
    double t = 1.0;
    const double frame = 1.0 / 60;
    for (auto _ : state) {
        timerSetTime(static_cast<float>(t));
        timerUpdate();
        sum += read(bands);
        benchmark::DoNotOptimize(bands);
        benchmark::DoNotOptimize(sum);
        t += frame;
        if (t > 86)
            t = 1.0;
    }
    timerSetTickSource(nullptr);
    musicFeaturesRelease();
}

// The frame a scene that shows everything pays: level, peak, 32 bands, the beat and the three
// band beats, the tempo and the phase; with 1, three smoothed values on top.
void BM_FrameEverything(benchmark::State &state)
{
    const bool smooth = state.range(0) != 0;
    playFrames(state, [smooth](float *bands) {
        float sum = readEverything(bands);
        if (smooth)
            sum += musicGetSmoothed(MUSIC_SOURCE_LEVEL, 0.05f, 0.3f) + musicGetSmoothed(MUSIC_SOURCE_BASS, 0.01f, 0.2f) +
                   musicGetSmoothed(MUSIC_SOURCE_BEAT_LOW, 0, 0.25f);
        return sum;
    });
}
BENCHMARK(BM_FrameEverything)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first smoothed value after a jump: the follower's sources over eight time constants
// before the new time (0: the level; 1: the bass), at the longest time constant honoured, read
// from the grid computed at load.
void BM_SmoothedFirstAfterJump(benchmark::State &state)
{
    const std::vector<int16_t> frames = showMusicFrames();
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

// One feature alone per frame, as a scene that reads only it pays: 0 level, 1 peak, 2 the
// 32-band spectrum, 3 the beat, 4 to 6 the band beats, 7 the tempo, 8 the beat phase, 9 to 17
// each source smoothed (attack 10 ms, release 1.25 s).
void BM_FrameOneFeature(benchmark::State &state)
{
    const int feature = static_cast<int>(state.range(0));
    playFrames(state, [feature](float *bands) {
        float strength;
        switch (feature) {
        case 0: return musicGetLevel();
        case 1: return musicGetPeak();
        case 2: musicGetSpectrum(bands, 32); return bands[0];
        case 3: return static_cast<float>(musicGetBeat(&strength));
        case 4: case 5: case 6: return static_cast<float>(musicGetBandBeat(static_cast<musicBand_t>(feature - 4), &strength));
        case 7: return musicGetTempo();
        case 8: return musicGetBeatPhase();
        default: return musicGetSmoothed(static_cast<musicSource_t>(feature - 9), 0.01f, 1.25f);
        }
    });
}
BENCHMARK(BM_FrameOneFeature)->DenseRange(0, 17)->Unit(benchmark::kMicrosecond);

// The first frame after a jump, everything a scene can read at once and three smoothed values
// at the longest time constant, each frame at another place of the piece.
void BM_FirstFrameAfterJump(benchmark::State &state)
{
    if (!loadShowMusicFrames(state))
        return;
    timerSetTickSource(frozenTicks);
    float bands[32], sum = 0;
    double t = 1.0;
    for (auto _ : state) {
        t = std::fmod(t + 37.117, 85.0) + 1;
        timerSetTime(static_cast<float>(t));
        timerUpdate();
        sum += readEverything(bands);
        sum += musicGetSmoothed(MUSIC_SOURCE_LEVEL, 1.25f, 1.25f) + musicGetSmoothed(MUSIC_SOURCE_BASS, 0.01f, 1.25f) +
               musicGetSmoothed(MUSIC_SOURCE_BEAT_LOW, 0, 1.25f);
        benchmark::DoNotOptimize(bands);
        benchmark::DoNotOptimize(sum);
    }
    timerSetTickSource(nullptr);
    musicFeaturesRelease();
}
BENCHMARK(BM_FirstFrameAfterJump)->Unit(benchmark::kMicrosecond);

// What the scenes' calls cost at load beyond the analysis: the analysis and the smoothing grid
// of every source, for the 87 s song (0) and for six minutes of it (1), as stereo whose
// channels differ (so both the mid and the side are transformed).
void BM_LoadFeatures(benchmark::State &state)
{
    const double seconds = state.range(0) ? 360 : 87;
    size_t count = static_cast<size_t>(seconds * AUDIO_MIX_RATE);
    if (music().empty()) {
        state.SkipWithError("no data/biisi.ogg in the working folder");
        return;
    }
    std::vector<int16_t> frames(count * 2);
    for (size_t i = 0; i < count; i++) {
        float s = music()[i % music().size()];
        frames[2 * i] = static_cast<int16_t>(s * 32767);
        frames[2 * i + 1] = static_cast<int16_t>(s * 26000);
    }
    for (auto _ : state) {
        bool ok = musicFeaturesLoadFrames(frames.data(), count);
        benchmark::DoNotOptimize(ok);
    }
    musicFeaturesRelease();
}
BENCHMARK(BM_LoadFeatures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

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
