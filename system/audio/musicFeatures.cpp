// The playing music for scenes (see musicFeatures.h): decodes the whole music file with the
// audio layer's own decoder (every format it reads, tracker modules rendered as the layer
// renders them) into stereo at the file's own rate, hands it to the analysis, and answers
// scenes at the show time. The smoothed sources are computed for the whole piece at load, so
// the first value after a jump costs what any other does.
#include "system/audio/musicFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "system/audio/audioDecoder.h"
#include "system/audio/fmod.h"
#include "system/debug/debugPrint.h"
#include "system/io/fileRead.h"
#include "system/timer/timer.h"

static const int SOURCE_BANDS = 8;
static const int DECODE_CHUNK_FRAMES = 16384;
static const int MODULE_CHUNK_FRAMES = 256; // the audio layer's decoding step
// The longest span between two frames still taken as played through; more is a jump.
static const float MAX_PLAYED_SPAN = 0.25f;

// Smoothing: the grid the sources are followed on, and how far back a value looks.
static const double SMOOTH_STEP = 1.0 / 200;
static const double SMOOTH_LONGEST = 1.25; // the longest time constant honoured
static const double SMOOTH_MEMORY = 8;     // time constants looked back: what came before weighs e^-8
static const int SOURCE_COUNT = MUSIC_SOURCE_BEAT_HIGH + 1;

// ---- Module state ----
static struct {
    bool used = false;
    bool heard = false;     // a show time has been seen since the music was loaded
    float now = 0;          // the show time of the values below
    float before = 0;       // the previous frame's show time
    bool paused = false;    // the clock stood at now
    int beat = 0;
    float beatStrength = 0;
    int bandBeat[MUSIC_ANALYSIS_BANDS] = {};
    float bandStrength[MUSIC_ANALYSIS_BANDS] = {};
    float sourceBands[SOURCE_BANDS] = {};
    // The tempo map the show set, in rising time order; empty: the music's own.
    std::vector<musicTempoPoint_t> tempoMap;
    // Each source on the smoothing grid: step k holds the source at k * SMOOTH_STEP seconds.
    // Made and filled at load.
    std::vector<float> grid[SOURCE_COUNT];
} mf;

// ---- Internal helpers ----

// The whole file as stereo frames at its own rate (into *rate).
static bool decodeStereo(const unsigned char *data, size_t size, bool module, std::vector<int16_t> &stereo, int *rate)
{
    if (!data || size == 0)
        return false;
    audioDecoder_t *raw = nullptr;
    if (audioDecoderOpenNative(data, size, module, &raw) != AUDIO_OK)
        return false;
    std::unique_ptr<audioDecoder_t, void (*)(audioDecoder_t *)> decoder(raw, audioDecoderClose);
    *rate = audioDecoderRate(decoder.get());
    // The length a file claims is a stranger's word: room for it is only made up to an hour,
    // and music that cannot be held is not analysed rather than ending the show.
    try {
        const uint64_t hour = static_cast<uint64_t>(*rate > 0 ? *rate : 192000) * 3600;
        stereo.reserve(static_cast<size_t>(std::min<uint64_t>(audioDecoderLength(decoder.get()), hour)) * 2);
        // A tracker module may render differently in steps of another size: it takes the layer's
        // steps from the layer's starting point, so the samples are the ones the layer plays.
        uint64_t reached = 0;
        audioDecoderSeek(decoder.get(), 0, &reached);
        const int step = audioDecoderIsModule(decoder.get()) ? MODULE_CHUNK_FRAMES : DECODE_CHUNK_FRAMES;
        std::vector<int16_t> frames(static_cast<size_t>(DECODE_CHUNK_FRAMES) * 2);
        int got;
        while ((got = audioDecoderRead(decoder.get(), frames.data(), step)) > 0)
            stereo.insert(stereo.end(), frames.begin(), frames.begin() + 2 * got);
    } catch (const std::exception &) {
        stereo.clear();
        stereo.shrink_to_fit();
        return false;
    }
    return true;
}

// Moves to the current show time. A beat counts only for time played through since the
// previous frame: nothing while the clock stands (paused frames, or the first frame after a
// pause at the time that stood), nothing across a jump (backward, or forward by more than a
// frame could take), nothing on the first frame heard. Jumps are told from the times alone, so
// an exporter that places its clock frame by frame plays through like a live show.
static void follow(void)
{
    float now = timerGetTime();
    bool paused = timerIsPaused() != 0;
    if (mf.heard && now == mf.now && paused == mf.paused)
        return; // another call in the same frame, or a paused frame like the one before
    bool playedThrough = mf.heard && !paused && now > mf.now && now - mf.now <= MAX_PLAYED_SPAN;
    mf.before = mf.now;
    mf.now = now;
    mf.paused = paused;
    mf.heard = true;
    mf.beat = playedThrough ? musicAnalysisBeat(mf.before, mf.now, &mf.beatStrength) : 0;
    if (!mf.beat)
        mf.beatStrength = 0;
    for (int b = 0; b < MUSIC_ANALYSIS_BANDS; b++) {
        mf.bandBeat[b] = playedThrough ? musicAnalysisBandBeat(b, mf.before, mf.now, &mf.bandStrength[b]) : 0;
        if (!mf.bandBeat[b])
            mf.bandStrength[b] = 0;
    }
    musicAnalysisSpectrum(mf.now, nullptr, mf.sourceBands, SOURCE_BANDS);
}

static float meanOf(const float *bands, int first, int last)
{
    float sum = 0;
    for (int b = first; b <= last; b++)
        sum += bands[b];
    return sum / static_cast<float>(last - first + 1);
}

// Every source at every step of the grid, from the music's start to where its last spectrum
// window has passed.
static void makeGrid(void)
{
    double seconds = static_cast<double>(musicAnalysisLength()) / musicAnalysisRate() +
                     static_cast<double>(MUSIC_ANALYSIS_SPECTRUM_FRAMES) / AUDIO_MIX_RATE;
    size_t steps = static_cast<size_t>(seconds / SMOOTH_STEP) + 2;
    for (std::vector<float> &g : mf.grid)
        g.assign(steps, 0.0f);
    for (size_t k = 0; k < steps; k++) {
        double t = static_cast<double>(k) * SMOOTH_STEP;
        float rms, peak, bands[SOURCE_BANDS], strength;
        musicAnalysisLevel(t, &rms, &peak);
        mf.grid[MUSIC_SOURCE_LEVEL][k] = rms;
        mf.grid[MUSIC_SOURCE_PEAK][k] = peak;
        musicAnalysisSpectrum(t, nullptr, bands, SOURCE_BANDS);
        mf.grid[MUSIC_SOURCE_BASS][k] = meanOf(bands, 0, 1);
        mf.grid[MUSIC_SOURCE_MIDDLE][k] = meanOf(bands, 2, 4);
        mf.grid[MUSIC_SOURCE_TREBLE][k] = meanOf(bands, 5, 7);
        musicAnalysisBeat(t - SMOOTH_STEP, t, &strength);
        mf.grid[MUSIC_SOURCE_BEAT][k] = strength;
        for (int b = 0; b < MUSIC_ANALYSIS_BANDS; b++) {
            musicAnalysisBandBeat(b, t - SMOOTH_STEP, t, &strength);
            mf.grid[MUSIC_SOURCE_BEAT_LOW + b][k] = strength;
        }
    }
}

// Source s at grid step k: past the music's end (and before its start) every source is 0.
static float gridValue(int s, long long k)
{
    const std::vector<float> &g = mf.grid[s];
    if (k < 0 || static_cast<size_t>(k) >= g.size())
        return 0;
    return g[static_cast<size_t>(k)];
}

// The part of the way to a new value that one grid step goes with time constant seconds.
static double stepFraction(float seconds)
{
    if (!(seconds > 0))
        return 1;
    return 1 - std::exp(-SMOOTH_STEP / std::min(SMOOTH_LONGEST, static_cast<double>(seconds)));
}

// The tempo that counts at the show time and how far the time is through its beat; false when
// none is known.
static bool tempoNow(double *bpm, double *phase)
{
    double t = timerGetTime();
    if (!mf.tempoMap.empty()) {
        // The last point at or before the time; before the first, the first. The map may hold
        // thousands of points and this runs for every question a frame.
        auto after = std::upper_bound(mf.tempoMap.begin() + 1, mf.tempoMap.end(), t,
                                      [](double at, const musicTempoPoint_t &p) { return at < p.seconds; });
        size_t k = static_cast<size_t>(after - mf.tempoMap.begin()) - 1;
        *bpm = mf.tempoMap[k].bpm;
        double beats = (t - mf.tempoMap[k].seconds) * *bpm / 60;
        *phase = beats - std::floor(beats);
        return true;
    }
    *bpm = musicAnalysisTempoAt(t, phase);
    return *bpm > 0;
}

// ---- Interface ----

void musicFeaturesUse(void) { mf.used = true; }

bool musicFeaturesIsUsed(void) { return mf.used; }

// Decodes and analyses the file's bytes; logs the one note, naming path on failure.
static void loadBytes(const unsigned char *data, size_t size, const char *path)
{
    bool ok = false;
    try {
        std::vector<int16_t> stereo;
        int rate = AUDIO_MIX_RATE;
        ok = decodeStereo(data, size, audioDecoderIsModulePath(path), stereo, &rate) &&
             musicAnalysisLoadStereo(stereo.data(), stereo.size() / 2, rate);
        if (ok)
            makeGrid();
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    if (ok)
        debugNote("Music analysed: %.1f s, %d beat onsets, %.1f beats per minute",
                  static_cast<double>(musicAnalysisLength()) / musicAnalysisRate(),
                  static_cast<int>(musicAnalysisOnsetCount()), musicAnalysisTempo(nullptr));
    else {
        musicFeaturesRelease();
        debugNote("Music not analysed: '%s' could not be decoded", path);
    }
}

void musicFeaturesLoad(const char *path)
{
    musicFeaturesRelease();
    if (!mf.used || !path)
        return;
    std::vector<uint8_t> data;
    fileReadWhole(path, &data); // nothing read: the note below says so
    loadBytes(data.data(), data.size(), path);
}

void musicFeaturesLoadBytes(const unsigned char *data, size_t size, const char *path)
{
    musicFeaturesRelease();
    if (!mf.used || !path)
        return;
    loadBytes(data, size, path);
}

bool musicFeaturesLoadFrames(const int16_t *frames, size_t frameCount)
{
    musicFeaturesRelease();
    if (!frames && frameCount > 0)
        return false;
    try {
        if (!musicAnalysisLoadStereo(frames, frameCount, AUDIO_MIX_RATE))
            return false;
        makeGrid();
        return true;
    } catch (const std::bad_alloc &) {
        musicFeaturesRelease();
        return false;
    }
}

void musicFeaturesRelease(void)
{
    musicAnalysisUnload();
    mf.heard = false;
    mf.beat = 0;
    mf.beatStrength = 0;
    std::fill(mf.bandBeat, mf.bandBeat + MUSIC_ANALYSIS_BANDS, 0);
    std::fill(mf.bandStrength, mf.bandStrength + MUSIC_ANALYSIS_BANDS, 0.0f);
    for (std::vector<float> &g : mf.grid)
        std::vector<float>().swap(g);
    std::fill(mf.sourceBands, mf.sourceBands + SOURCE_BANDS, 0.0f);
}

void musicFeaturesReset(void)
{
    musicFeaturesRelease();
    mf.used = false;
}

float musicGetLevel(void)
{
    float rms = 0;
    if (musicAnalysisIsLoaded())
        musicAnalysisLevel(timerGetTime(), &rms, nullptr);
    return rms;
}

float musicGetPeak(void)
{
    float peak = 0;
    if (musicAnalysisIsLoaded())
        musicAnalysisLevel(timerGetTime(), nullptr, &peak);
    return peak;
}

int musicGetSpectrum(float *bands, int count)
{
    if (!bands || count < 1 || count > MUSIC_ANALYSIS_MAX_BANDS)
        return 0;
    if (!musicAnalysisIsLoaded()) {
        std::fill(bands, bands + count, 0.0f);
        return count;
    }
    return musicAnalysisSpectrum(timerGetTime(), nullptr, bands, count);
}

int musicGetSpectrumDb(float *db, int count)
{
    if (!db || count < 1 || count > MUSIC_ANALYSIS_MAX_BANDS)
        return 0;
    return musicAnalysisSpectrum(musicAnalysisIsLoaded() ? timerGetTime() : 0, db, nullptr, count);
}

int musicGetBeat(float *strength)
{
    if (strength)
        *strength = 0;
    if (!musicAnalysisIsLoaded())
        return 0;
    follow();
    if (strength)
        *strength = mf.beatStrength;
    return mf.beat;
}

int musicGetBandBeat(musicBand_t band, float *strength)
{
    if (strength)
        *strength = 0;
    if (!musicAnalysisIsLoaded() || band < MUSIC_BAND_LOW || band > MUSIC_BAND_HIGH)
        return 0;
    follow();
    if (strength)
        *strength = mf.bandStrength[band];
    return mf.bandBeat[band];
}

float musicGetTempo(void)
{
    double bpm, phase;
    return tempoNow(&bpm, &phase) ? static_cast<float>(bpm) : 0.0f;
}

float musicGetBeatPhase(void)
{
    double bpm, at;
    if (!tempoNow(&bpm, &at))
        return 0;
    float phase = static_cast<float>(at);
    return phase >= 0.0f && phase < 1.0f ? phase : 0.0f;
}

void musicSetTempo(float bpm, float firstBeatSeconds)
{
    musicTempoPoint_t point = {firstBeatSeconds, bpm};
    if (musicSetTempoMap(&point, 1) == 0)
        mf.tempoMap.clear();
}

int musicSetTempoMap(const musicTempoPoint_t *points, int count)
{
    if (count == 0 || !points) {
        mf.tempoMap.clear();
        return 0;
    }
    if (count < 0 || count > MUSIC_TEMPO_MAP_MOST)
        return 0;
    for (int i = 0; i < count; i++) {
        const musicTempoPoint_t &p = points[i];
        if (!(p.bpm > 0 && p.bpm < 100000) || !std::isfinite(p.seconds) || (i > 0 && !(p.seconds > points[i - 1].seconds)))
            return 0;
    }
    try {
        mf.tempoMap.assign(points, points + count);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return count;
}

float musicGetRowsPerSecond(int rowsPerBeat)
{
    return rowsPerBeat > 0 ? static_cast<float>(rowsPerBeat) * musicGetTempo() / 60.0f : 0.0f;
}

float musicGetSource(musicSource_t source)
{
    if (!musicAnalysisIsLoaded())
        return 0;
    follow();
    switch (source) {
    case MUSIC_SOURCE_LEVEL:
        return musicGetLevel();
    case MUSIC_SOURCE_PEAK:
        return musicGetPeak();
    case MUSIC_SOURCE_BASS:
        return meanOf(mf.sourceBands, 0, 1);
    case MUSIC_SOURCE_MIDDLE:
        return meanOf(mf.sourceBands, 2, 4);
    case MUSIC_SOURCE_TREBLE:
        return meanOf(mf.sourceBands, 5, 7);
    case MUSIC_SOURCE_BEAT:
        return mf.beat ? mf.beatStrength : 0;
    case MUSIC_SOURCE_BEAT_LOW:
    case MUSIC_SOURCE_BEAT_MID:
    case MUSIC_SOURCE_BEAT_HIGH:
        return mf.bandStrength[source - MUSIC_SOURCE_BEAT_LOW];
    }
    return 0;
}

float musicGetSmoothed(musicSource_t source, float attackSeconds, float releaseSeconds)
{
    if (!musicAnalysisIsLoaded() || source < MUSIC_SOURCE_LEVEL || source > MUSIC_SOURCE_BEAT_HIGH)
        return 0;
    // The follower starts afresh a fixed number of steps before the time, so its value depends
    // on the time alone, never on which frames came before.
    // Far outside any piece every source reads 0: times are held at a billion seconds either way.
    double t = timerGetTime();
    t = t == t ? std::min(1e9, std::max(-1e9, t)) : 0;
    long long last = static_cast<long long>(std::floor(t / SMOOTH_STEP));
    double longest = std::min(SMOOTH_LONGEST, static_cast<double>(std::max(std::max(attackSeconds, releaseSeconds), 0.0f)));
    long long first = last - static_cast<long long>(std::ceil(SMOOTH_MEMORY * longest / SMOOTH_STEP));
    double up = stepFraction(attackSeconds), down = stepFraction(releaseSeconds);
    double value = gridValue(source, first);
    for (long long k = first + 1; k <= last; k++) {
        double x = gridValue(source, k);
        value += (x - value) * (x > value ? up : down);
    }
    return static_cast<float>(value);
}
