// Fuzz target: the music scenes hear. The first byte picks the road: even, the rest is a music
// file (decoded through the audio layer's Vorbis decoder from an in-memory file, as
// musicFeaturesLoad does for a show); odd, the rest is taken as interleaved 16-bit stereo
// samples. Then level, spectrum (a band count from the input) and beats are read at times
// taken from the input, before, inside and past the music. Every value must stay in its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/support/memoryFile.h"
#include "system/audio/musicAnalysis.h"
#include "system/audio/musicFeatures.h"

static void checkRange(float value, float low, float high)
{
    if (!(value >= low && value <= high))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    musicFeaturesUse();
    if (data[0] % 2 == 0) {
        musicFeaturesLoad(memoryFileWith(data + 1, size - 1));
    } else {
        std::vector<int16_t> frames((size - 1) / 4 * 2);
        std::memcpy(frames.data(), data + 1, frames.size() * sizeof(int16_t));
        musicFeaturesLoadFrames(frames.data(), frames.size() / 2);
    }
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
        before = t;
    }
    musicFeaturesRelease();
    return 0;
}
