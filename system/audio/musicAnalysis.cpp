// Level, spectrum and beat onsets of music held in memory (see musicAnalysis.h). The
// transforms are FFTW plans made once per load, over buffers made at the same time: a query
// allocates nothing. The spectrum's power is kept for the last queried frame, so asking for
// it in several band counts at the same moment transforms once.
#include "system/audio/musicAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "system/audio/fmod.h"

// ---- Tunables ----
static const int SPECTRUM_SIZE = 4096;   // 93 ms: 10.8 Hz between bins, enough for the bass bands
static const int ONSET_SIZE = 512;       // short frames, so that an onset is seen within a 60th of a second
static const int ONSET_HOP = 256;
static const float ONSET_COMPRESSION = 100.0f; // log(1 + C |X|): quiet partials count too
static const int THRESHOLD_HISTORY = 24;       // about 140 ms of flux before the frame
static const float THRESHOLD_FACTOR = 1.5f;
static const float THRESHOLD_OFFSET = 0.05f;
static const double ONSET_MIN_GAP_SECONDS = 0.07;

namespace {
struct fftwFloats {
    float *data = nullptr;
    ~fftwFloats() { fftwf_free(data); }
    bool make(size_t count)
    {
        data = static_cast<float *>(fftwf_malloc(sizeof(float) * count));
        return data != nullptr;
    }
};
struct fftwComplex {
    fftwf_complex *data = nullptr;
    ~fftwComplex() { fftwf_free(data); }
    bool make(size_t count)
    {
        data = static_cast<fftwf_complex *>(fftwf_malloc(sizeof(fftwf_complex) * count));
        return data != nullptr;
    }
};
struct fftwPlan {
    fftwf_plan plan = nullptr;
    ~fftwPlan()
    {
        if (plan)
            fftwf_destroy_plan(plan);
    }
};
struct onset {
    long long frame; // the frame at which it is heard: the end of its flux window
    float strength;
};
} // namespace

// ---- Module state ----
static struct {
    bool loaded = false;
    std::vector<float> samples;
    std::vector<onset> onsets;
    std::vector<float> window;     // Hann, SPECTRUM_SIZE
    std::vector<float> power;      // SPECTRUM_SIZE / 2 + 1 bins of the last transform
    long long powerFrame = -1;     // the frame the power belongs to; -1: none yet
    fftwFloats input;
    fftwComplex output;
    fftwPlan plan;
} an;

// ---- Internal helpers ----

static float sampleAt(long long frame)
{
    if (frame < 0 || frame >= static_cast<long long>(an.samples.size()))
        return 0.0f;
    return an.samples[static_cast<size_t>(frame)];
}

static void hann(float *window, int size)
{
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < size; i++)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * (i + 0.5) / size));
}

// Onsets from the flux of short frames over the whole piece; the threshold looks back only.
static bool findOnsets(void)
{
    fftwFloats in;
    fftwComplex out;
    fftwPlan plan;
    const int bins = ONSET_SIZE / 2 + 1;
    if (!in.make(ONSET_SIZE) || !out.make(static_cast<size_t>(bins)))
        return false;
    plan.plan = fftwf_plan_dft_r2c_1d(ONSET_SIZE, in.data, out.data, FFTW_ESTIMATE);
    if (!plan.plan)
        return false;
    std::vector<float> window(ONSET_SIZE), previous(static_cast<size_t>(bins), 0.0f),
        current(static_cast<size_t>(bins)), history, sorted;
    hann(window.data(), ONSET_SIZE);
    const float scale = 4.0f / ONSET_SIZE; // a full-scale sine's peak bin reads 1
    const long long length = static_cast<long long>(an.samples.size());
    const long long minGap = static_cast<long long>(ONSET_MIN_GAP_SECONDS * AUDIO_MIX_RATE);
    long long lastOnset = -minGap;
    for (long long end = ONSET_HOP; end - ONSET_SIZE < length; end += ONSET_HOP) {
        for (int i = 0; i < ONSET_SIZE; i++)
            in.data[i] = sampleAt(end - ONSET_SIZE + i) * window[static_cast<size_t>(i)];
        fftwf_execute(plan.plan);
        float flux = 0;
        for (int k = 0; k < bins; k++) {
            float re = out.data[k][0], im = out.data[k][1];
            float magnitude = std::sqrt(re * re + im * im) * scale;
            current[static_cast<size_t>(k)] = std::log1p(ONSET_COMPRESSION * magnitude);
            flux += std::max(0.0f, current[static_cast<size_t>(k)] - previous[static_cast<size_t>(k)]);
        }
        flux /= bins;
        previous.swap(current);

        float median = 0;
        if (!history.empty()) {
            sorted = history;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
            median = sorted[sorted.size() / 2];
        }
        float threshold = THRESHOLD_FACTOR * median + THRESHOLD_OFFSET;
        if (flux > threshold && end - lastOnset >= minGap) {
            an.onsets.push_back({end, (flux - threshold) / flux});
            lastOnset = end;
        }
        history.push_back(flux);
        if (history.size() > static_cast<size_t>(THRESHOLD_HISTORY))
            history.erase(history.begin());
    }
    return true;
}

// The power spectrum of the window ending at frame, kept until another frame is asked for.
static void transformAt(long long frame)
{
    if (frame == an.powerFrame)
        return;
    for (int i = 0; i < SPECTRUM_SIZE; i++)
        an.input.data[i] = sampleAt(frame - SPECTRUM_SIZE + i) * an.window[static_cast<size_t>(i)];
    fftwf_execute(an.plan.plan);
    for (size_t k = 0; k < an.power.size(); k++)
        an.power[k] = an.output.data[k][0] * an.output.data[k][0] + an.output.data[k][1] * an.output.data[k][1];
    an.powerFrame = frame;
}

// The power of band [low, high) in Hz: the sum of its bins, or for a band narrower than the
// bins' spacing the power interpolated at its centre.
static float bandPower(float low, float high)
{
    const float binHz = static_cast<float>(AUDIO_MIX_RATE) / SPECTRUM_SIZE;
    const int last = static_cast<int>(an.power.size()) - 1;
    int first = static_cast<int>(std::ceil(low / binHz));
    float sum = 0;
    int used = 0;
    for (int k = first; k <= last && k * binHz < high; k++, used++)
        sum += an.power[static_cast<size_t>(k)];
    if (used > 0)
        return sum;
    float at = std::sqrt(low * high) / binHz;
    int below = std::min(last, static_cast<int>(at));
    int above = std::min(last, below + 1);
    float part = at - below;
    return an.power[static_cast<size_t>(below)] * (1 - part) + an.power[static_cast<size_t>(above)] * part;
}

// ---- Interface ----

bool musicAnalysisLoad(const float *mono, size_t frameCount)
{
    musicAnalysisUnload();
    if (!mono && frameCount > 0)
        return false;
    try {
        an.samples.assign(mono, mono + frameCount);
        an.window.resize(SPECTRUM_SIZE);
        hann(an.window.data(), SPECTRUM_SIZE);
        an.power.assign(SPECTRUM_SIZE / 2 + 1, 0.0f);
        if (!an.input.make(SPECTRUM_SIZE) || !an.output.make(SPECTRUM_SIZE / 2 + 1)) {
            musicAnalysisUnload();
            return false;
        }
        an.plan.plan = fftwf_plan_dft_r2c_1d(SPECTRUM_SIZE, an.input.data, an.output.data, FFTW_ESTIMATE);
        if (!an.plan.plan || !findOnsets()) {
            musicAnalysisUnload();
            return false;
        }
    } catch (const std::bad_alloc &) {
        musicAnalysisUnload();
        return false;
    }
    an.powerFrame = -1;
    an.loaded = true;
    return true;
}

void musicAnalysisUnload(void)
{
    an.loaded = false;
    std::vector<float>().swap(an.samples);
    std::vector<onset>().swap(an.onsets);
    if (an.plan.plan)
        fftwf_destroy_plan(an.plan.plan);
    an.plan.plan = nullptr;
    fftwf_free(an.input.data);
    an.input.data = nullptr;
    fftwf_free(an.output.data);
    an.output.data = nullptr;
    an.powerFrame = -1;
}

bool musicAnalysisIsLoaded(void) { return an.loaded; }

size_t musicAnalysisLength(void) { return an.loaded ? an.samples.size() : 0; }

long long musicAnalysisFrameAt(double seconds)
{
    // Far outside any piece, times are held at a billion seconds either way; not a number is 0.
    if (seconds != seconds)
        return 0;
    seconds = std::min(1e9, std::max(-1e9, seconds));
    return std::llround(seconds * AUDIO_MIX_RATE);
}

void musicAnalysisLevel(double t, float *rms, float *peak)
{
    float sum = 0, top = 0;
    if (an.loaded) {
        long long end = musicAnalysisFrameAt(t);
        for (long long i = end - MUSIC_ANALYSIS_LEVEL_FRAMES; i < end; i++) {
            float s = sampleAt(i);
            sum += s * s;
            top = std::max(top, std::fabs(s));
        }
    }
    if (rms)
        *rms = std::min(1.0f, std::sqrt(sum / MUSIC_ANALYSIS_LEVEL_FRAMES));
    if (peak)
        *peak = std::min(1.0f, top);
}

int musicAnalysisSpectrum(double t, float *db, float *level, int count)
{
    if (count < 1 || count > MUSIC_ANALYSIS_MAX_BANDS)
        return 0;
    if (an.loaded)
        transformAt(musicAnalysisFrameAt(t));
    // A full-scale sine's bins add up to this with the Hann window (1.5 bins of noise bandwidth).
    const float fullScale = 1.5f * (SPECTRUM_SIZE / 4.0f) * (SPECTRUM_SIZE / 4.0f);
    const float ratio = MUSIC_ANALYSIS_HIGH_HZ / MUSIC_ANALYSIS_LOW_HZ;
    for (int b = 0; b < count; b++) {
        float value = MUSIC_ANALYSIS_SILENCE_DB;
        if (an.loaded) {
            float low = MUSIC_ANALYSIS_LOW_HZ * std::pow(ratio, static_cast<float>(b) / count);
            float high = MUSIC_ANALYSIS_LOW_HZ * std::pow(ratio, static_cast<float>(b + 1) / count);
            float power = bandPower(low, high) / fullScale;
            if (power > 0)
                value = std::max(MUSIC_ANALYSIS_SILENCE_DB, 10.0f * std::log10(power));
        }
        if (db)
            db[b] = value;
        if (level)
            level[b] = std::min(1.0f, std::max(0.0f, (value - MUSIC_ANALYSIS_FLOOR_DB) / -MUSIC_ANALYSIS_FLOOR_DB));
    }
    return count;
}

int musicAnalysisBeat(double after, double upTo, float *strength)
{
    float best = 0;
    int found = 0;
    if (an.loaded) {
        long long from = musicAnalysisFrameAt(after), to = musicAnalysisFrameAt(upTo);
        auto it = std::upper_bound(an.onsets.begin(), an.onsets.end(), from,
                                   [](long long frame, const onset &o) { return frame < o.frame; });
        for (; it != an.onsets.end() && it->frame <= to; ++it) {
            found = 1;
            best = std::max(best, it->strength);
        }
    }
    if (strength)
        *strength = best;
    return found;
}

size_t musicAnalysisOnsetCount(void) { return an.loaded ? an.onsets.size() : 0; }

double musicAnalysisOnsetTime(size_t i)
{
    if (!an.loaded || i >= an.onsets.size())
        return 0;
    return static_cast<double>(an.onsets[i].frame) / AUDIO_MIX_RATE;
}
