// Fuzz target: the music scenes hear. The first byte picks the road: even, the rest is a music
// file (decoded through the audio layer's Vorbis decoder from an in-memory file, as
// musicFeaturesLoad does for a show); odd, the rest is taken as interleaved 16-bit stereo
// samples. Then level, spectrum (a band count from the input), beats overall and by band, the
// tempo, the beat phase and smoothed values are read at times before, inside and past the
// music, the last through the show clock as scenes read them. Every value must stay in its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/support/memoryFile.h"
#include "system/audio/musicAnalysis.h"
#include "system/audio/musicFeatures.h"
#include "system/timer/timer.h"

static void checkRange(float value, float low, float high)
{
    if (!(value >= low && value <= high))
        std::abort();
}

static uint32_t frozenTicks(void) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    musicFeaturesUse();
    if (data[0] % 2 == 0) {
        musicFeaturesLoad(memoryFileWith(data + 1, size - 1));
    } else {
        std::vector<int16_t> frames((size - 1) / 4 * 2);
        // Fewer than one whole frame leaves the vector empty, and its data() may then be null,
        // which memcpy may not be given even with a length of zero.
        if (!frames.empty())
            std::memcpy(frames.data(), data + 1, frames.size() * sizeof(int16_t));
        musicFeaturesLoadFrames(frames.data(), frames.size() / 2);
    }
    double firstBeat = -1;
    double bpm = musicAnalysisTempo(&firstBeat);
    if (!(bpm == 0 || (bpm > 0 && bpm < 1000)) || !(firstBeat >= 0 && (bpm == 0 || firstBeat <= 60 / bpm + 1e-6)))
        std::abort();
    timerSetTickSource(frozenTicks);
    int count = 1 + data[0] % 64;
    float db[64], level[64];
    double length = static_cast<double>(musicAnalysisLength()) / 44100.0;
    const double times[] = {-1.0, 0.0, length * 0.25, length * 0.5, length, length + 0.5, 1e12};
    double before = -2.0;
    for (double t : times) {
        float rms = -1, peak = -1, strength = -1;
        musicAnalysisLevel(t, &rms, &peak);
        checkRange(rms, 0, 1);
        checkRange(peak, 0, 1);
        if (musicAnalysisSpectrum(t, db, level, count) != count)
            std::abort();
        for (int b = 0; b < count; b++) {
            checkRange(level[b], 0, 1);
            checkRange(db[b], MUSIC_ANALYSIS_SILENCE_DB, 60);
        }
        int beat = musicAnalysisBeat(before, t, &strength);
        checkRange(strength, 0, 1);
        if (!beat && strength != 0)
            std::abort();
        for (int band = -1; band <= MUSIC_ANALYSIS_BANDS; band++) {
            int bandBeat = musicAnalysisBandBeat(band, before, t, &strength);
            checkRange(strength, 0, 1);
            if ((!bandBeat && strength != 0) || (bandBeat && (band < 0 || band >= MUSIC_ANALYSIS_BANDS)))
                std::abort();
        }
        // As scenes read them, with the show clock placed at the time.
        timerSetTime(static_cast<float>(t));
        timerUpdate();
        checkRange(musicGetBeatPhase(), 0, 0.99999994f);
        musicGetBandBeat(MUSIC_BAND_HIGH, &strength);
        checkRange(strength, 0, 1);
        const musicSource_t sources[] = {MUSIC_SOURCE_LEVEL, MUSIC_SOURCE_BASS, MUSIC_SOURCE_BEAT_LOW};
        for (musicSource_t s : sources)
            checkRange(musicGetSmoothed(s, 0.01f * data[0], 0.3f), 0, 1);
        before = t;
    }
    timerSetTickSource(nullptr);
    musicFeaturesRelease();
    return 0;
}
