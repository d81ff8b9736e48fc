// The playing music for scenes (see musicFeatures.h): decodes the whole music file with the
// audio layer's own decoder (Ogg Vorbis, or tracker modules rendered as the layer renders them)
// into mono samples, hands them to the analysis, and answers scenes at the show time.
#include "system/audio/musicFeatures.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "system/audio/audioDecoder.h"
#include "system/audio/fmod.h"
#include "system/debug/debugPrint.h"
#include "system/timer/timer.h"

static const int SOURCE_BANDS = 8;
static const int DECODE_CHUNK_FRAMES = 16384;
static const int MODULE_CHUNK_FRAMES = 256; // the audio layer's decoding step
// The longest span between two frames still taken as played through; more is a jump.
static const float MAX_PLAYED_SPAN = 0.25f;

// ---- Module state ----
static struct {
    bool used = false;
    bool heard = false;     // a show time has been seen since the music was loaded
    float now = 0;          // the show time of the values below
    float before = 0;       // the previous frame's show time
    bool paused = false;    // the clock stood at now
    int beat = 0;
    float beatStrength = 0;
    float sourceBands[SOURCE_BANDS] = {};
} mf;

// ---- Internal helpers ----

static bool readWholeFile(const char *path, std::vector<unsigned char> &data)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return false;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        data.insert(data.end(), chunk, chunk + got);
    return !std::ferror(file.get()) && !data.empty();
}

// Both channels at half weight, so a full-scale mono source reads full scale.
static void appendMono(std::vector<float> &mono, const int16_t *frames, size_t count)
{
    for (size_t i = 0; i < count; i++)
        mono.push_back((frames[2 * i] + frames[2 * i + 1]) / 65536.0f);
}

static bool decodeMono(const char *path, std::vector<float> &mono)
{
    std::vector<unsigned char> data;
    if (!readWholeFile(path, data))
        return false;
    audioDecoder_t *raw = nullptr;
    if (audioDecoderOpen(data.data(), data.size(), audioDecoderIsModulePath(path), &raw) != AUDIO_OK)
        return false;
    std::unique_ptr<audioDecoder_t, void (*)(audioDecoder_t *)> decoder(raw, audioDecoderClose);
    mono.reserve(static_cast<size_t>(audioDecoderLength(decoder.get())));
    // A tracker module may render differently in steps of another size: it takes the layer's
    // steps from the layer's starting point, so the samples are the ones the layer plays.
    uint64_t reached = 0;
    audioDecoderSeek(decoder.get(), 0, &reached);
    const int step = audioDecoderIsModule(decoder.get()) ? MODULE_CHUNK_FRAMES : DECODE_CHUNK_FRAMES;
    std::vector<int16_t> frames(static_cast<size_t>(DECODE_CHUNK_FRAMES) * 2);
    int got;
    while ((got = audioDecoderRead(decoder.get(), frames.data(), step)) > 0)
        appendMono(mono, frames.data(), static_cast<size_t>(got));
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
    if (mf.heard && now == mf.now && paused == mf.paused && !paused)
        return; // another call in the same frame
    bool playedThrough = mf.heard && !paused && now > mf.now && now - mf.now <= MAX_PLAYED_SPAN;
    mf.before = mf.now;
    mf.now = now;
    mf.paused = paused;
    mf.heard = true;
    mf.beat = playedThrough ? musicAnalysisBeat(mf.before, mf.now, &mf.beatStrength) : 0;
    if (!mf.beat)
        mf.beatStrength = 0;
    musicAnalysisSpectrum(mf.now, nullptr, mf.sourceBands, SOURCE_BANDS);
}

static float meanOf(int first, int last)
{
    float sum = 0;
    for (int b = first; b <= last; b++)
        sum += mf.sourceBands[b];
    return sum / static_cast<float>(last - first + 1);
}

// ---- Interface ----

void musicFeaturesUse(void) { mf.used = true; }

bool musicFeaturesIsUsed(void) { return mf.used; }

void musicFeaturesLoad(const char *path)
{
    musicFeaturesRelease();
    if (!mf.used || !path)
        return;
    bool ok = false;
    try {
        std::vector<float> mono;
        ok = decodeMono(path, mono) && musicAnalysisLoad(mono.data(), mono.size());
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    if (ok)
        debugNote("Music analysed: %.1f s, %d beat onsets", static_cast<double>(musicAnalysisLength()) / AUDIO_MIX_RATE,
                  static_cast<int>(musicAnalysisOnsetCount()));
    else
        debugNote("Music not analysed: '%s' could not be decoded", path);
}

bool musicFeaturesLoadFrames(const int16_t *frames, size_t frameCount)
{
    musicFeaturesRelease();
    if (!frames && frameCount > 0)
        return false;
    try {
        std::vector<float> mono;
        mono.reserve(frameCount);
        appendMono(mono, frames, frameCount);
        return musicAnalysisLoad(mono.data(), mono.size());
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void musicFeaturesRelease(void)
{
    musicAnalysisUnload();
    mf.heard = false;
    mf.beat = 0;
    mf.beatStrength = 0;
    std::fill(mf.sourceBands, mf.sourceBands + SOURCE_BANDS, 0.0f);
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
        return meanOf(0, 1);
    case MUSIC_SOURCE_MIDDLE:
        return meanOf(2, 4);
    case MUSIC_SOURCE_TREBLE:
        return meanOf(5, 7);
    case MUSIC_SOURCE_BEAT:
        return mf.beat ? mf.beatStrength : 0;
    }
    return 0;
}
