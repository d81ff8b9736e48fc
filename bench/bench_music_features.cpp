// The cost of one frame's look at the music for a scene: level, a 32-band spectrum and the
// beat flag at the next frame's show time, over the show's own music; and the one-time
// analysis when the music is loaded, alone and with the decoding a show does first.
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
