// The music as scenes hear it: level, spectrum and beat onsets of generated music with known
// content (tones, silence, clicks at known times), the calls scenes make with no music, and the
// same values at the same show times whether the music plays live or is decoded for an export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "system/export/exportMusic.h"
#include "support/musicFiles.h"
#include "support/support.h"
#include "support/showProgram.h"
#include "system/audio/audioDecoder.h"
#include "system/audio/fmod.h"
#include "system/audio/musicAnalysis.h"
#include "system/audio/musicFeatures.h"
#include "system/audio/sound.h"
#include "system/timer/timer.h"
#include "test_audio_standin.h"

// Builds pieces of samples in memory, or takes files from the build's data directory, hands them
// to the music analysis and compares what it answers with what was put in. The MusicAnalysis tests
// ask the analysis directly about a time; the MusicFeatures tests ask through the calls scenes
// make, which answer for the show clock's current time, so they load first, then place the clock,
// then read. Both reach the same single loaded piece: each load replaces the one before, helpers
// such as onsetTimes read whatever was loaded last, and anything to be compared across two loads
// is collected before the second.
static const int RATE = AUDIO_MIX_RATE;
static const double PI = 3.14159265358979323846;
// The live and export test decodes this file itself and expects the values soundInit's own music
// gave, so it must be the same music the show plays.
static const std::string MUSIC = std::string(VANDREL_BUILD_DIR) + "/data/biisi.ogg";
static const std::string MODULE = std::string(VANDREL_BUILD_DIR) + "/data/test.mod";
// Written by makeMusic: 0-2 s a half-scale 1 kHz tone, 2-3 s silence, from 3 s a steady 220 Hz
// tone under clicks at these times.
static const std::string KNOWN = std::string(VANDREL_BUILD_DIR) + "/data/known.ogg";
// Ascending, because the found onsets are compared with them index by index, and all after 3.2 s,
// below which that test drops onsets to leave out the start of the 220 Hz tone.
static const double KNOWN_CLICKS[] = {4.0, 4.5, 5.2, 6.0, 6.7, 7.3};

// Adds onto what the piece already holds, so tones, clicks and drums can be layered in any order.
// The phase counts from sample 0 of the piece, not from the tone's start: a tone begins at a zero
// crossing only if a whole number of cycles fits before it, as 1000 Hz from 1 s does. An amplitude
// of 0 leaves the piece as it was.
static void addTone(std::vector<float> &piece, double from, double to, double hz, float amplitude)
{
    // The end is cut to the piece's length, so a tone may be asked for up to or past the end; a
    // start at or beyond it makes the loop empty.
    size_t first = static_cast<size_t>(from * RATE), last = std::min(piece.size(), static_cast<size_t>(to * RATE));
    for (size_t i = first; i < last; i++)
        piece[i] += amplitude * static_cast<float>(std::sin(2 * PI * hz * static_cast<double>(i) / RATE));
}

// A click: a short burst of a few milliseconds, dying away.
static void addClick(std::vector<float> &piece, double at)
{
    // The generator starts from the same number on each call, so all clicks are sample for sample
    // alike and a run can be repeated exactly.
    size_t first = static_cast<size_t>(at * RATE);
    uint32_t noise = 12345;
    // Two hundred samples with a decay constant of 40: the last one is scaled by exp(-199 / 40),
    // about 0.007, so the burst dies out instead of being cut off, which would be a second small
    // click. A click near the piece's end is shortened to fit.
    for (size_t i = 0; i < 200 && first + i < piece.size(); i++) {
        noise = noise * 1664525u + 1013904223u;
        // The 32 unsigned bits, which wrap by definition, are read as a signed number and divided
        // by 2^31, giving noise between -1 and 1. With the factor 0.6 below a click stays clear of
        // full scale even over the 0.3 tone.
        float value = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
        piece[first + i] += 0.6f * value * std::exp(-static_cast<float>(i) / 40.0f);
    }
}

// The bands split the range from the low to the high limit into equal ratios, not equal widths, so
// the index grows with the logarithm of the frequency. A tone at the low limit gives 0, one
// halfway in octaves gives 16 of 32, and one at the high limit would give count, one past the last
// band: the tones used must lie between the limits.
static int expectedBand(double hz, int count)
{
    return static_cast<int>(std::floor(count * std::log(hz / MUSIC_ANALYSIS_LOW_HZ) /
                                       std::log(MUSIC_ANALYSIS_HIGH_HZ / MUSIC_ANALYSIS_LOW_HZ)));
}

// The loaded piece belongs to the analysis module, not to the test, so it is dropped after each
// test; otherwise a later one could find music it never loaded.
struct MusicAnalysis : ::testing::Test {
    void TearDown() override { musicAnalysisUnload(); }
};

// ---- Level and spectrum ----

TEST_F(MusicAnalysis, ATonesBandIsTheLoudestWithinOneBand)
{
    const double tones[] = {50, 90, 220, 440, 1000, 2500, 6000, 12000};
    const int counts[] = {8, 16, 32, 64};
    for (double hz : tones) {
        // One second of tone read at 0.5 s, so the stretch analysed lies well inside the tone and
        // neither its start nor its end smears the spectrum.
        std::vector<float> piece(static_cast<size_t>(RATE), 0.0f);
        addTone(piece, 0, 1, hz, 0.5f);
        ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
        for (int count : counts) {
            std::vector<float> db(static_cast<size_t>(count)), level(static_cast<size_t>(count));
            ASSERT_EQ(musicAnalysisSpectrum(0.5, db.data(), level.data(), count), count);
            int loudest = static_cast<int>(std::max_element(db.begin(), db.end()) - db.begin());
            // One band of tolerance, since a tone close to a border between two narrow bands may
            // come out stronger in the neighbour.
            EXPECT_LE(std::abs(loudest - expectedBand(hz, count)), 1)
                << hz << " Hz in " << count << " bands: expected band " << expectedBand(hz, count) << ", got "
                << loudest;
            // A half-scale sine is about 6 dB below full scale in its band.
            EXPECT_NEAR(db[static_cast<size_t>(expectedBand(hz, count))], -6.0f, 3.5f) << hz << " Hz";
            // The second array is the same spectrum on a scale that reads 0 in silence; a
            // half-scale tone must already stand high on it.
            EXPECT_GT(level[static_cast<size_t>(loudest)], 0.8f) << hz << " Hz";
        }
    }
}

TEST_F(MusicAnalysis, SilenceGivesLevelZeroAndASineItsRmsAndPeak)
{
    // A second of half-scale 440 Hz, then a second of silence.
    std::vector<float> piece(static_cast<size_t>(2 * RATE), 0.0f);
    // 440 whole cycles fit into the second, so the tone stops at a zero crossing.
    addTone(piece, 0, 1, 440, 0.5f);
    ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
    // Started at values no level can have, so an output that is not written fails the checks
    // below.
    float rms = -1, peak = -1;
    musicAnalysisLevel(0.5, &rms, &peak);
    // A sine's RMS is its amplitude over the square root of 2: 0.5 gives 0.3536.
    EXPECT_NEAR(rms, 0.5f / std::sqrt(2.0f), 0.005f);
    EXPECT_NEAR(peak, 0.5f, 0.005f);

    // From 100 ms after the tone to 5.0 s, three seconds past the end of the piece: a time with no
    // samples must read as silence too. The comparisons are exact because the stretch looked at
    // holds nothing but zeros.
    const double silentTimes[] = {1.1, 1.5, 2.0, 5.0};
    for (double t : silentTimes) {
        musicAnalysisLevel(t, &rms, &peak);
        EXPECT_EQ(rms, 0.0f) << "at " << t;
        EXPECT_EQ(peak, 0.0f) << "at " << t;
        float db[32], level[32];
        musicAnalysisSpectrum(t, db, level, 32);
        for (int b = 0; b < 32; b++) {
            EXPECT_EQ(level[b], 0.0f) << "band " << b << " at " << t;
            EXPECT_EQ(db[b], MUSIC_ANALYSIS_SILENCE_DB) << "band " << b << " at " << t;
        }
    }
    // Only the last 60th of a second counts: 10 ms after the tone the level is still above 0.
    musicAnalysisLevel(1.01, &rms, &peak);
    // The window ending at 1.01 s reaches back 16.7 ms to 0.9933 s, so its first 6.7 ms still hold
    // tone.
    EXPECT_GT(rms, 0.0f);
}

TEST_F(MusicAnalysis, BadBandCountsWriteNothing)
{
    std::vector<float> piece(4096, 0.25f);
    ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
    // Two floats holding a recognisable 7: a call that refuses its band count must return 0 before
    // writing. The buffer is far too small for the counts asked, so it must not be filled even in
    // part.
    float db[2] = {7, 7};
    EXPECT_EQ(musicAnalysisSpectrum(0.05, db, nullptr, 0), 0);
    EXPECT_EQ(musicAnalysisSpectrum(0.05, db, nullptr, -3), 0);
    // One above the largest count allowed, the nearest value that has to be refused. The null
    // second array is legal and means the 0 to 1 levels are not wanted.
    EXPECT_EQ(musicAnalysisSpectrum(0.05, db, nullptr, MUSIC_ANALYSIS_MAX_BANDS + 1), 0);
    EXPECT_EQ(db[0], 7.0f);
}

// ---- Beats ----

TEST_F(MusicAnalysis, EveryClickIsABeatWithinOneFrameAndTheSteadyToneHasNone)
{
    // A steady 330 Hz tone under clicks at known times, some close together.
    const double clicks[] = {1.0, 1.5, 1.62, 2.25, 3.0, 3.4, 4.1, 5.0, 5.75};
    // Half a second or more remains after the last click at 5.75 s, so its onset and the frames
    // that report it still lie inside the piece.
    std::vector<float> piece(static_cast<size_t>(6.5 * RATE), 0.0f);
    addTone(piece, 0, 6.5, 330, 0.3f);
    for (double c : clicks)
        addClick(piece, c);
    ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));

    // Frames at 60 per second: each click is reported in the frame that holds it or the next.
    const double frame = 1.0 / 60;
    std::vector<double> reported;
    // Counts frames as whole numbers and multiplies, so the frame times do not gather rounding
    // errors and the end of one interval is exactly the start of the next.
    for (int f = 1; f * frame < 6.5; f++) {
        // Set to -1 so that both outcomes are seen to write it: above 0 and at most 1 with a beat,
        // exactly 0 without.
        float strength = -1;
        if (musicAnalysisBeat((f - 1) * frame, f * frame, &strength)) {
            EXPECT_GT(strength, 0.0f);
            EXPECT_LE(strength, 1.0f);
            reported.push_back(f * frame);
        } else {
            EXPECT_EQ(strength, 0.0f);
        }
    }
    for (double c : clicks) {
        // Up to one frame for the onset to be detected and up to one more until the frame holding
        // it ends. The click at 1.62 s may be reported by the frame ending at 1.6333 s or at 1.65
        // s, both before 1.6533 s; the one ending at 1.6167 s would be before the sound.
        auto hit = std::find_if(reported.begin(), reported.end(), [&](double t) { return t >= c && t <= c + 2 * frame; });
        EXPECT_NE(hit, reported.end()) << "no beat for the click at " << c;
    }
    // Nothing else once the tone has started: every reported frame belongs to a click.
    for (double t : reported) {
        // The 330 Hz tone setting in at 0 s is itself a sudden rise and may count as an onset, so
        // the first 0.2 s are left out.
        if (t < 0.2)
            continue;
        bool ofAClick = std::any_of(std::begin(clicks), std::end(clicks),
                                    [&](double c) { return t >= c && t <= c + 2 * frame; });
        EXPECT_TRUE(ofAClick) << "a beat at " << t << " in the steady tone";
    }
    // And each onset is heard within one 60th of a second of its click.
    for (size_t i = 0; i < musicAnalysisOnsetCount(); i++) {
        double at = musicAnalysisOnsetTime(i);
        if (at < 0.2)
            continue;
        bool close = std::any_of(std::begin(clicks), std::end(clicks),
                                 [&](double c) { return at >= c && at - c <= frame; });
        EXPECT_TRUE(close) << "onset at " << at;
    }
    // Exactly one onset for each of the nine clicks, after taking off the tone's own start if it
    // was heard. Without this count, a click giving two onsets close together would pass the
    // checks above.
    EXPECT_EQ(musicAnalysisOnsetCount() - (musicAnalysisOnsetTime(0) < 0.2 ? 1 : 0), std::size(clicks));
}

// Pins down the interval's ends: the start is excluded and the end included. A caller that passes
// the last frame's end as the next start therefore hears an onset once, even when it falls exactly
// on a frame border.
TEST_F(MusicAnalysis, ABeatIsReportedInTheIntervalThatHoldsItOnly)
{
    std::vector<float> piece(static_cast<size_t>(2 * RATE), 0.0f);
    addClick(piece, 1.0);
    ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
    ASSERT_EQ(musicAnalysisOnsetCount(), 1u);
    double at = musicAnalysisOnsetTime(0);
    float strength = 0;
    // The onset lies exactly on the end of this interval and must count; below, the same time as a
    // start must not, nor must an interval ending one sample before it.
    EXPECT_EQ(musicAnalysisBeat(at - 0.01, at, &strength), 1);
    EXPECT_GT(strength, 0.5f); // out of silence the flux stands far above its threshold
    EXPECT_EQ(musicAnalysisBeat(at, at + 0.5, &strength), 0);
    EXPECT_EQ(musicAnalysisBeat(0, at - 1.0 / RATE, &strength), 0);
}

// ---- Drums, tempi and sweeps ----

enum drum { KICK, SNARE, HAT };
// Indexed by the enum above, so the order of the two must stay the same.
static const char *const DRUM_NAMES[] = {"kick", "snare", "hi-hat"};

// A drum hit of known shape whose peak is about amplitude: a kick is a sine falling from 150
// to 50 Hz with a 3 ms attack and no click; a snare is noise with a long tail over a 190 Hz
// body; a hi-hat is short high noise.
static void addDrum(std::vector<float> &piece, drum kind, double at, float amplitude)
{
    // By the end of these lengths the decays have run to a few hundredths or less, so the cut at
    // the end is not a hit of its own. Like the other helpers it adds to the piece and stops at
    // its end.
    const double length = kind == KICK ? 0.5 : kind == SNARE ? 0.35 : 0.15;
    size_t first = static_cast<size_t>(at * RATE);
    // Seeded from the position, so hits at different places get different noise, while the same
    // piece comes out the same on each run.
    uint32_t noise = 777u + static_cast<uint32_t>(first);
    float previous = 0, phase = 0;
    for (size_t i = 0; i < static_cast<size_t>(length * RATE) && first + i < piece.size(); i++) {
        double t = static_cast<double>(i) / RATE;
        noise = noise * 1664525u + 1013904223u;
        float white = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
        float value = 0;
        if (kind == KICK) {
            // The frequency changes from sample to sample, so the phase is summed up step by step.
            // It starts at 150 Hz, is near 87 Hz after 50 ms and settles towards 50 Hz.
            phase += static_cast<float>(2 * PI * (50 + 100 * std::exp(-t / 0.05)) / RATE);
            // Rises in a straight line over 3 ms, then falls to 1/e at 153 ms. The ramp is what
            // keeps the kick free of a click: a hit starting at full strength would spread into
            // the upper bands.
            double envelope = t < 0.003 ? t / 0.003 : std::exp(-(t - 0.003) / 0.15);
            value = static_cast<float>(envelope) * std::sin(phase);
        } else if (kind == SNARE) {
            value = static_cast<float>(0.6 * white * std::exp(-t / 0.08) +
                                       0.4 * std::sin(2 * PI * 190 * t) * std::exp(-t / 0.05));
        } else {
            // The difference between neighbouring noise samples weakens the low frequencies and
            // keeps the high ones, which makes this a hat rather than a snare.
            value = static_cast<float>(0.5 * (white - previous) * std::exp(-t / 0.03));
        }
        previous = white;
        piece[first + i] += amplitude * value;
    }
}

// Decibels below full scale to an amplitude factor: -6 gives 0.50, -12 gives 0.25, -20 gives 0.1,
// and 0 gives 1.
static float dbfs(float db) { return std::pow(10.0f, db / 20.0f); }

// With the default -1 the onsets of the whole signal, otherwise those of one band from 0 up. The
// list is a copy, so it stays valid when the next piece is loaded.
static std::vector<double> onsetTimes(int band = -1)
{
    std::vector<double> times;
    size_t count = band < 0 ? musicAnalysisOnsetCount() : musicAnalysisBandOnsetCount(band);
    for (size_t i = 0; i < count; i++)
        times.push_back(band < 0 ? musicAnalysisOnsetTime(i) : musicAnalysisBandOnsetTime(band, i));
    return times;
}

// Heard: an onset at or within a 60th of a second after the hit.
static bool heard(const std::vector<double> &onsets, double hit)
{
    // One-sided on purpose: an onset even slightly before the hit does not count, since nothing
    // can be heard before it sounds. A hit at 1.0 s accepts onsets from 1.0 s to 1.0167 s.
    return std::any_of(onsets.begin(), onsets.end(), [&](double t) { return t >= hit && t - hit <= 1.0 / 60; });
}

// Onsets that belong to no hit (after the background's own start), as text for a message.
static std::string strayOnsets(const std::vector<double> &onsets, const std::vector<double> &hits)
{
    // An empty text means no strays, so callers compare with "" and a failure prints the offending
    // times. With no hits given, any onset after 0.2 s is a stray.
    std::string stray;
    for (double t : onsets)
        if (t > 0.2 && !std::any_of(hits.begin(), hits.end(), [&](double h) { return t >= h && t - h <= 1.0 / 60; }))
            stray += std::to_string(t) + " ";
    return stray;
}

TEST_F(MusicAnalysis, AHitAHundredMillisecondsAfterAnotherIsHeard)
{
    // The second drum falls into the tail of the first: a snare still has about 29 percent of its
    // noise left 100 ms after the hit, which must not hide the next one.
    const struct {
        drum first, second;
    } pairs[] = {{SNARE, KICK}, {KICK, SNARE}, {SNARE, HAT}};
    const float levels[] = {-3, -12};
    const float tones[] = {0, 0.5f}; // silence, or a loud steady 330 Hz tone under the hits
    const int PAIRS = 20;
    for (const auto &pair : pairs)
        for (float level : levels)
            for (float tone : tones) {
                std::string name = std::string(DRUM_NAMES[pair.first]) + " then " + DRUM_NAMES[pair.second] + " at " +
                                   std::to_string(static_cast<int>(level)) + " dBFS" + (tone > 0 ? " on a tone" : "");
                std::vector<float> piece(static_cast<size_t>((1.5 + 0.7 * PAIRS) * RATE), 0.0f);
                addTone(piece, 0, 1.5 + 0.7 * PAIRS, 330, tone);
                std::vector<double> hits;
                for (int i = 0; i < PAIRS; i++) {
                    // The extra 1.3 ms per pair shifts the hits step by step, up to 24.7 ms for
                    // the last, so they do not all sit at the same place in the analysis frames,
                    // where a lucky or unlucky position would decide the whole test.
                    double at = 0.5 + 0.7 * i + 0.0013 * i; // different places within the frames
                    addDrum(piece, pair.first, at, dbfs(level));
                    addDrum(piece, pair.second, at + 0.1, dbfs(level));
                    hits.push_back(at);
                    hits.push_back(at + 0.1);
                }
                ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
                std::vector<double> onsets = onsetTimes();
                int firstHeard = 0, secondHeard = 0;
                // The list alternates first and second drum, so even entries are the first of a
                // pair and odd ones the drum 100 ms later.
                for (size_t i = 0; i < hits.size(); i += 2) {
                    firstHeard += heard(onsets, hits[i]);
                    secondHeard += heard(onsets, hits[i + 1]);
                }
                // 20 * 95 / 100 is 19, so one pair in twenty may be missed; the two drums are
                // counted apart, so a failure shows which one gets lost.
                EXPECT_GE(firstHeard, PAIRS * 95 / 100) << name;
                EXPECT_GE(secondHeard, PAIRS * 95 / 100) << name;
                EXPECT_EQ(strayOnsets(onsets, hits), "") << name;
            }
}

TEST_F(MusicAnalysis, EveryHitIsHeardInItsOwnBand)
{
    // The last number is the band the drum has to be heard in: 0 for the low, 1 for the middle, 2
    // for the high one. Levels go down to -30 dBFS, an amplitude of about 0.03, also below a
    // steady tone that is louder than the hit.
    const struct {
        drum kind;
        float level, tone;
        int band;
    } cases[] = {
        {KICK, -12, 0, 0},     {KICK, -12, 0.5f, 0}, {KICK, -3, 0.5f, 0},  {SNARE, -3, 0, 1},
        {SNARE, -12, 0.5f, 1}, {SNARE, -20, 0, 1},   {SNARE, -30, 0, 1},   {SNARE, -30, 0.1f, 1},
        {HAT, -12, 0, 2},      {HAT, -12, 0.5f, 2},  {HAT, -24, 0, 2},
    };
    const char *const bandNames[] = {"low", "middle", "high"};
    const int HITS = 10;
    for (const auto &c : cases) {
        std::string name = std::string(DRUM_NAMES[c.kind]) + " at " + std::to_string(static_cast<int>(c.level)) +
                           " dBFS" + (c.tone > 0 ? " on a tone of " + std::to_string(c.tone) : "");
        std::vector<float> piece(static_cast<size_t>((1.0 + 0.6 * HITS) * RATE), 0.0f);
        addTone(piece, 0, 1.0 + 0.6 * HITS, 330, c.tone);
        std::vector<double> hits;
        for (int i = 0; i < HITS; i++) {
            hits.push_back(0.5 + 0.6 * i + 0.0021 * i);
            addDrum(piece, c.kind, hits.back(), dbfs(c.level));
        }
        ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
        // Both lists come from the one loaded piece: a hit must be found among the overall onsets
        // and in its own band.
        std::vector<double> onsets = onsetTimes(), inBand = onsetTimes(c.band);
        for (double hit : hits) {
            EXPECT_TRUE(heard(onsets, hit)) << name << " at " << hit;
            EXPECT_TRUE(heard(inBand, hit)) << name << " at " << hit << " in the " << bandNames[c.band] << " band";
        }
        EXPECT_EQ(strayOnsets(onsets, hits), "") << name;
        // Looks at all bands, but only for onsets that belong to no hit. Another band joining in
        // on a hit is allowed here; the test of isolated drums further down is the one that
        // forbids it.
        for (int band = 0; band < MUSIC_ANALYSIS_BANDS; band++)
            EXPECT_EQ(strayOnsets(onsetTimes(band), hits), "") << name << ", " << bandNames[band] << " band";
    }
}

TEST_F(MusicAnalysis, SteadyTonesSilenceAndASlowSweepHaveNoOnset)
{
    const double seconds = 8;
    const struct {
        const char *name;
        double fromHz, toHz; // a sweep when they differ; 0: silence
        float amplitude;
    } cases[] = {
        {"silence", 0, 0, 0},           {"50 Hz", 50, 50, 0.7f},        {"330 Hz", 330, 330, 0.9f},
        {"1 kHz", 1000, 1000, 0.05f},   {"5 kHz", 5000, 5000, 0.5f},    {"12 kHz", 12000, 12000, 0.5f},
        {"sweep 100 Hz to 4 kHz", 100, 4000, 0.5f}, {"sweep 40 to 200 Hz", 40, 200, 0.7f},
        {"sweep 8 to 2 kHz", 8000, 2000, 0.3f},
    };
    for (const auto &c : cases) {
        std::vector<float> piece(static_cast<size_t>(seconds * RATE), 0.0f);
        double phase = 0;
        // Silence has amplitude 0 and skips the loop, leaving the zeros in place.
        for (size_t i = 0; i < piece.size() && c.amplitude > 0; i++) {
            // The frequency moves in a straight line over the piece: the sweep from 100 Hz to 4
            // kHz passes 2050 Hz at 4 s. Summing the phase keeps the wave unbroken; multiplying
            // the time by the current frequency would sweep faster than meant.
            double hz = c.fromHz + (c.toHz - c.fromHz) * static_cast<double>(i) / static_cast<double>(piece.size());
            phase += 2 * PI * hz / RATE;
            piece[i] = c.amplitude * static_cast<float>(std::sin(phase));
        }
        ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
        // No hits are passed, so one onset anywhere after the first 0.2 s fails, overall or in a
        // band. A sweep is the hard case: energy keeps arriving in new frequencies without
        // anything being struck.
        EXPECT_EQ(strayOnsets(onsetTimes(), {}), "") << c.name;
        for (int band = 0; band < MUSIC_ANALYSIS_BANDS; band++)
            EXPECT_EQ(strayOnsets(onsetTimes(band), {}), "") << c.name << ", band " << band;
    }
}

TEST_F(MusicAnalysis, OnsetsBeforeATimeDependOnlyOnTheSamplesBeforeIt)
{
    // Drums over a tone; the same piece cut short at several places hears the same onsets, at
    // the same strengths, up to the cut.
    std::vector<float> piece(static_cast<size_t>(4 * RATE), 0.0f);
    addTone(piece, 0, 4, 330, 0.3f);
    const drum kinds[] = {KICK, SNARE, HAT};
    for (int i = 0; i < 14; i++)
        addDrum(piece, kinds[i % 3], 0.3 + 0.25 * i + 0.0007 * i, dbfs(-12));
    // Collects time and strength of the onsets up to the cut, first the overall list, then band by
    // band. The strength is read by asking for the beat in the last 0.1 ms up to the onset, which
    // works because an interval includes its end.
    auto heardBefore = [](double cut) {
        std::vector<std::pair<double, float>> heard;
        for (int band = -1; band < MUSIC_ANALYSIS_BANDS; band++)
            for (double t : onsetTimes(band)) {
                float strength = 0;
                if (t <= cut) {
                    if (band < 0)
                        musicAnalysisBeat(t - 1e-4, t, &strength);
                    else
                        musicAnalysisBandBeat(band, t - 1e-4, t, &strength);
                    heard.push_back({t, strength});
                }
            }
        return heard;
    };
    ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
    const double cuts[] = {0.5, 1.2345, 2.0, 3.3};
    std::vector<std::vector<std::pair<double, float>>> whole;
    // Taken for all cuts while the whole piece is still loaded; the loads below replace it.
    for (double cut : cuts)
        whole.push_back(heardBefore(cut));
    // Twelve drums start before the last cut at 3.3 s, so more than 14 entries shows that band
    // onsets are in the comparison as well as the overall ones.
    EXPECT_GT(whole.back().size(), 14u);
    for (size_t c = 0; c < std::size(cuts); c++) {
        ASSERT_TRUE(musicAnalysisLoad(piece.data(), static_cast<size_t>(cuts[c] * RATE)));
        // Compared exactly, strengths included: the analysis may not look ahead, or the samples
        // after the cut would change what it said before it.
        EXPECT_EQ(heardBefore(cuts[c]), whole[c]) << "cut at " << cuts[c];
    }
}

// A click track: clicks from first, at bpm, over seconds.
static std::vector<float> clickTrack(double bpm, double first, double seconds, std::vector<double> *clicks = nullptr)
{
    // The last click starts at least 0.1 s before the end, so none is cut short. The click times
    // are appended to the list if one is given; at 120 beats a minute from 0.5 s they are 0.5,
    // 1.0, 1.5 and so on.
    std::vector<float> piece(static_cast<size_t>(seconds * RATE), 0.0f);
    for (double at = first; at < seconds - 0.1; at += 60.0 / bpm) {
        addClick(piece, at);
        if (clicks)
            clicks->push_back(at);
    }
    return piece;
}

TEST_F(MusicAnalysis, AClickTracksTempoIsEstimatedWithinHalfABeatPerMinute)
{
    const struct {
        double bpm, first;
    } cases[] = {{80, 0.3}, {90, 1.17}, {97.5, 0.05}, {120, 0.5}, {128, 0.71},
                 {133.3, 0.2}, {140, 0.9}, {150, 0.33}, {165, 0.12}, {174, 0.4}, {180, 0.25}};
    for (const auto &c : cases) {
        std::vector<double> clicks;
        std::vector<float> piece = clickTrack(c.bpm, c.first, 30, &clicks);
        ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
        double firstBeat = -1;
        double bpm = musicAnalysisTempo(&firstBeat);
        EXPECT_NEAR(bpm, c.bpm, 0.5) << c.bpm << " beats per minute";
        // Every click lies within 20 ms of a beat of the estimate.
        double period = 60.0 / bpm;
        double worst = 0;
        for (double click : clicks) {
            // Finds the nearest beat of the estimate for each click, counting whole periods from
            // the first beat in either direction.
            double k = std::round((click - firstBeat) / period);
            worst = std::max(worst, std::fabs(click - (firstBeat + k * period)));
        }
        // Far stricter on the tempo than the half beat a minute above. At 120 the 59 clicks span
        // 58 periods, so an estimate of 120.5 that fitted the first click would be about 120 ms
        // off at the last.
        EXPECT_LE(worst, 0.020) << c.bpm << " beats per minute: a click that far from the nearest beat";
        // The first beat is the earliest one at or after 0 on the estimated grid, not the first
        // click: at 90 beats a minute with clicks from 1.17 s it lies near 0.503 s.
        EXPECT_GE(firstBeat, 0.0);
        EXPECT_LT(firstBeat, period);
    }
}

TEST_F(MusicAnalysis, NoTempoWithoutABeat)
{
    // One click has no distance to another and so no tempo. The last case is an empty piece of no
    // samples at all: loading it succeeds, and it simply has no beat.
    const struct {
        const char *name;
        size_t seconds;
        double clickAt; // 0: none
    } cases[] = {{"silence", 10, 0}, {"one click", 10, 2.0}, {"nothing at all", 0, 0}};
    for (const auto &c : cases) {
        std::vector<float> piece(c.seconds * RATE, 0.0f);
        if (c.clickAt > 0)
            addClick(piece, c.clickAt);
        ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
        double firstBeat = -1;
        // Without a tempo both results are 0; the first beat starts at -1 here to show that it is
        // written.
        EXPECT_EQ(musicAnalysisTempo(&firstBeat), 0.0) << c.name;
        EXPECT_EQ(firstBeat, 0.0) << c.name;
    }
}

// ---- Scenes' calls ----

// ---- Stereo and sample rates ----

static std::vector<int16_t> toStereo(const std::vector<float> &left, const std::vector<float> &right)
{
    // Interleaves left and right as 16-bit frames; right must be at least as long as left. Values
    // beyond full scale are clamped, and scaling by 32767 both ways with rounding makes an
    // inverted channel the exact negative of the original, which the cancelling test depends on.
    std::vector<int16_t> frames(left.size() * 2);
    for (size_t i = 0; i < left.size(); i++) {
        frames[2 * i] = static_cast<int16_t>(std::lrint(std::max(-1.0f, std::min(1.0f, left[i])) * 32767));
        frames[2 * i + 1] = static_cast<int16_t>(std::lrint(std::max(-1.0f, std::min(1.0f, right[i])) * 32767));
    }
    return frames;
}

// What the analysis says of a piece: level, spectrum and every onset, overall and by band.
struct heardPiece {
    // The spectrum is stored flat, 16 bands for each time, so entry i belongs to band i % 16. In
    // the onset lists index 0 is the whole signal and index band + 1 a band.
    std::vector<float> rms, db;
    std::vector<double> onsets[MUSIC_ANALYSIS_BANDS + 1];
    double tempo = 0;
};

static heardPiece whatIsHeard(double seconds)
{
    heardPiece heard;
    // Every quarter second, excluding the end: 47 times for 12 seconds. Quarters add up without
    // rounding, so two pieces of the same length are read at identical times.
    for (double t = 0.25; t < seconds; t += 0.25) {
        float rms = 0, db[16];
        musicAnalysisLevel(t, &rms, nullptr);
        heard.rms.push_back(rms);
        musicAnalysisSpectrum(t, db, nullptr, 16);
        heard.db.insert(heard.db.end(), db, db + 16);
    }
    for (int band = -1; band < MUSIC_ANALYSIS_BANDS; band++)
        heard.onsets[band + 1] = onsetTimes(band);
    heard.tempo = musicAnalysisTempo(nullptr);
    return heard;
}

// A drum pattern at 120 beats a minute: kicks on the beats, snares between, hats on the eighths.
static std::vector<float> drumPattern(double seconds, int rate = RATE)
{
    std::vector<float> piece(static_cast<size_t>(seconds * rate), 0.0f);
    addTone(piece, 0, seconds, 330, 0.1f);
    // A hat follows each kick by a quarter second, and a snare joins it after every second kick:
    // at 0.75 s but not at 1.25 s, because 0.5 * 2 is odd and 1.0 * 2 is even.
    for (double t = 0.5; t + 0.5 < seconds; t += 0.5) {
        addDrum(piece, KICK, t, dbfs(-6));
        addDrum(piece, HAT, t + 0.25, dbfs(-12));
        if (static_cast<int>(t * 2) % 2 == 1)
            addDrum(piece, SNARE, t + 0.25, dbfs(-9));
    }
    return piece;
}

// A plain average of the channels would turn an inverted channel into silence. The same music in
// both channels is the reference; the other versions must give the same onsets and tempo, and a
// level that depends on the power of the channels and not on their sign.
TEST_F(MusicAnalysis, StereoWhoseChannelsCancelInAMonoMixIsHeardInFull)
{
    const double seconds = 12;
    std::vector<float> piece = drumPattern(seconds), inverted(piece.size()), silent(piece.size(), 0.0f);
    for (size_t i = 0; i < piece.size(); i++)
        inverted[i] = -piece[i];
    std::vector<int16_t> same = toStereo(piece, piece);
    ASSERT_TRUE(musicAnalysisLoadStereo(same.data(), piece.size(), RATE));
    heardPiece mono = whatIsHeard(seconds);
    // Twenty-two kicks and 22 hats, the snares sharing the hats' times, make 44 moments to hear.
    // This guards the comparison below, which two empty lists would pass.
    ASSERT_GT(mono.onsets[0].size(), 40u);
    ASSERT_NEAR(mono.tempo, 120, 0.5);
    // With one channel silent the mean power of the two is half, which is -3.01 dB or a factor of
    // 0.7071 on the RMS. The table refers to the vectors above and does not copy them, so they
    // must not change while it is in use.
    const struct {
        const char *name;
        const std::vector<float> &left, &right;
        float db; // the level against the same music in both channels
    } cases[] = {
        {"right channel inverted", piece, inverted, 0},
        {"left channel inverted", inverted, piece, 0},
        {"left channel only", piece, silent, -3.0103f},
        {"right channel only, inverted", silent, inverted, -3.0103f},
    };
    for (const auto &c : cases) {
        std::vector<int16_t> frames = toStereo(c.left, c.right);
        ASSERT_TRUE(musicAnalysisLoadStereo(frames.data(), piece.size(), RATE)) << c.name;
        heardPiece heard = whatIsHeard(seconds);
        float scale = std::pow(10.0f, c.db / 20);
        for (size_t i = 0; i < mono.rms.size(); i++)
            EXPECT_NEAR(heard.rms[i], mono.rms[i] * scale, 0.002f) << c.name << " at " << 0.25 * (i + 1) << " s";
        for (size_t i = 0; i < mono.db.size(); i++)
            if (mono.db[i] > -80) {
                EXPECT_NEAR(heard.db[i], mono.db[i] + c.db, 0.05f) << c.name << ", band " << i % 16;
            }
        for (int band = 0; band <= MUSIC_ANALYSIS_BANDS; band++) {
            // Asserted, not just expected: the loop below indexes both lists with one count, and a
            // shorter list would be read past its end.
            ASSERT_EQ(heard.onsets[band].size(), mono.onsets[band].size()) << c.name << ", band " << band - 1;
            for (size_t i = 0; i < mono.onsets[band].size(); i++)
                EXPECT_NEAR(heard.onsets[band][i], mono.onsets[band][i], 0.006) << c.name;
        }
        EXPECT_NEAR(heard.tempo, mono.tempo, 0.05) << c.name;
    }
}

TEST_F(MusicAnalysis, EveryRateIsAnalysedAtItsOwnRateWithItsBandsInHertz)
{
    for (int rate : {8000, 11025, 22050, 44100, 48000, 96000, 192000}) {
        const double seconds = 8;
        std::vector<float> piece(static_cast<size_t>(seconds * rate), 0.0f);
        // 0-2 s a half-scale 1 kHz tone; from 3 s clicks of a few milliseconds, whatever the rate.
        // The tone fades over its last 50 ms: cut off, it would end in a click.
        for (size_t i = 0; i < static_cast<size_t>(2 * rate); i++)
            piece[i] = 0.5f * std::min(1.0f, (2.0f - static_cast<float>(i) / rate) / 0.05f) *
                       static_cast<float>(std::sin(2 * PI * 1000 * static_cast<double>(i) / rate));
        // The last click is a full second before the end, so the bursts written below need no
        // check against the piece's length.
        const double clicks[] = {3.0, 3.5, 4.2, 5.0, 5.7, 6.3, 7.0};
        for (double at : clicks) {
            uint32_t noise = 12345;
            size_t first = static_cast<size_t>(at * rate);
            // Lengths in seconds, not samples, so a click sounds the same at each rate: 36 samples
            // at 8000 Hz, 198 at 44100 Hz. A fixed 200 samples would last 25 ms at 8000 Hz and
            // about 1 ms at 192000 Hz.
            for (size_t i = 0; i < static_cast<size_t>(0.0045 * rate); i++) {
                noise = noise * 1664525u + 1013904223u;
                float value = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
                piece[first + i] += 0.6f * value * std::exp(-static_cast<float>(i) / (0.0009f * rate));
            }
        }
        std::vector<int16_t> frames = toStereo(piece, piece);
        std::string name = std::to_string(rate) + " Hz";
        ASSERT_TRUE(musicAnalysisLoadStereo(frames.data(), piece.size(), rate)) << name;
        // The piece is not converted to the mixing rate: rate and length come back as given.
        EXPECT_EQ(musicAnalysisRate(), rate) << name;
        EXPECT_EQ(musicAnalysisLength(), piece.size()) << name;
        // A time turns into the nearest frame at the piece's own rate: 1.5 s is frame 12000 at
        // 8000 Hz, and 16537.5 rounds up to 16538 at 11025 Hz.
        EXPECT_EQ(musicAnalysisFrameAt(1.5), std::llround(1.5 * rate)) << name;
        float rms = 0, peak = 0;
        musicAnalysisLevel(1.0, &rms, &peak);
        EXPECT_NEAR(rms, 0.5f / std::sqrt(2.0f), 0.005f) << name;
        EXPECT_NEAR(peak, 0.5f, 0.005f) << name;
        float db[32];
        musicAnalysisSpectrum(1.0, db, nullptr, 32);
        // The exact band at all rates, with no neighbour allowed: a spectrum whose bands moved
        // with the sampling rate would put the 1 kHz tone elsewhere.
        EXPECT_EQ(std::max_element(db, db + 32) - db, expectedBand(1000, 32)) << name;
        EXPECT_NEAR(*std::max_element(db, db + 32), -6.0f, 1.0f) << name;
        std::vector<double> onsets = onsetTimes();
        std::vector<double> hits(std::begin(clicks), std::end(clicks));
        for (double hit : hits)
            EXPECT_TRUE(heard(onsets, hit)) << name << ", the click at " << hit;
        EXPECT_EQ(strayOnsets(onsets, hits), "") << name;
    }
}

// Runs the show clock on ticks the test sets, so each value is read at a known show time and
// nothing depends on how fast the machine is.
struct MusicFeatures : ::testing::Test {
    void SetUp() override
    {
        useFakeClock();
        timerInit(-1);
        clockAt(0);
    }
    void TearDown() override
    {
        // The music goes first, then the clock is put back in order: playing again, ticks at 0 and
        // taken over by an update, time set to 0. The tick source is given up last, because the
        // steps before it work on the test's ticks.
        musicFeaturesRelease();
        // The clock as the next test's start expects it: playing, its zero at tick 0.
        timerSetPaused(0);
        fakeTicks = 0;
        timerUpdate();
        timerSetTime(0);
        timerSetTickSource(nullptr);
    }
};

static void expectAllZero(const char *when)
{
    // A strength of -1 shows that musicGetBeat writes 0 when there is no beat.
    float bands[32], db[32], strength = -1;
    EXPECT_EQ(musicGetLevel(), 0.0f) << when;
    EXPECT_EQ(musicGetPeak(), 0.0f) << when;
    // The band count is still returned and the arrays are filled without music, so a scene can
    // draw its bars without asking whether any is loaded.
    EXPECT_EQ(musicGetSpectrum(bands, 32), 32) << when;
    EXPECT_EQ(musicGetSpectrumDb(db, 32), 32) << when;
    for (int b = 0; b < 32; b++) {
        EXPECT_EQ(bands[b], 0.0f) << when;
        EXPECT_EQ(db[b], MUSIC_ANALYSIS_SILENCE_DB) << when;
    }
    EXPECT_EQ(musicGetBeat(&strength), 0) << when;
    EXPECT_EQ(strength, 0.0f) << when;
    const musicSource_t sources[] = {MUSIC_SOURCE_LEVEL, MUSIC_SOURCE_PEAK,   MUSIC_SOURCE_BASS,
                                     MUSIC_SOURCE_MIDDLE, MUSIC_SOURCE_TREBLE, MUSIC_SOURCE_BEAT};
    for (musicSource_t s : sources)
        EXPECT_EQ(musicGetSource(s), 0.0f) << when << ", source " << s;
}

TEST_F(MusicFeatures, WithNoMusicEveryValueIsZeroAndNothingIsLogged)
{
    std::string out = captureStdout([] {
        for (double t : {0.0, 1.0, 10.0}) {
            clockAt(t);
            expectAllZero("nobody asked");
        }
        // Asking only marks the wish; the analysis happens when music is handed over. With the
        // sound muted that never comes, and the calls go on reading zeros.
        musicFeaturesUse(); // asked, but the music is muted: never loaded
        clockAt(11);
        expectAllZero("muted");
        // Asked, but no device: the music module never hands the music over.
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        // The driver name above does not exist, so opening the device fails. The setting stays in
        // the process's environment, which is why the tests that play music set their own driver
        // first.
        soundInit();
        clockAt(12);
        expectAllZero("no device");
        soundDeinit();
    });
    // Other lines about the failed start may appear; none may mention the analysis.
    for (const std::string &line : messageLines(out))
        EXPECT_EQ(line.find("Music"), std::string::npos) << line;
}

TEST_F(MusicFeatures, AShowThatDoesNotAskDecodesNothingAndLogsTheSpecifiedStartOnly)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> lines = messageLines(captureStdout(soundInit));
    // Six lines without the analysis; the next test, which asks for it, counts seven with the
    // added line between creating and playing the sound.
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_FALSE(musicAnalysisIsLoaded());
    soundDeinit();
}

TEST_F(MusicFeatures, AShowThatAsksHasTheMusicAnalysedBeforeItStarts)
{
    // The analysis takes a while: done after the start it would put the music ahead of the
    // clock, which starts right after soundInit.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Has to come before soundInit, which loads and analyses the music on its way.
    musicFeaturesUse();
    std::vector<std::string> lines = messageLines(captureStdout(soundInit));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3], "FMOD System Create Sound: 'No errors.'");
    // Only the beginning is compared, because the rest of the line is left open.
    EXPECT_EQ(lines[4].rfind("Music analysed: 87.0 s, ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "FMOD System Play Sound: 'No errors.'");
    EXPECT_TRUE(musicAnalysisIsLoaded());
    // The show's music is at 133 1/3 beats per minute, a beat on every 0.45 s from 0.
    double firstBeat = -1;
    EXPECT_NEAR(musicAnalysisTempo(&firstBeat), 400.0 / 3, 0.5);
    // The distance to the nearest multiple of 0.45 s, from either side: a first beat at 0.449 s
    // leaves 0.449, and 0.45 - 0.449 is 1 ms, well within the limit.
    double offBeat = std::fmod(firstBeat, 0.45);
    EXPECT_LT(std::min(offBeat, 0.45 - offBeat), 0.020) << "a beat at " << firstBeat;
    captureStdout(soundDeinit);
    // Ending the sound also drops the analysis, so values do not outlive the music.
    EXPECT_FALSE(musicAnalysisIsLoaded());
}

TEST_F(MusicFeatures, AMissingFileIsOneNoteAndZeros)
{
    musicFeaturesUse();
    std::vector<std::string> lines =
        messageLines(captureStdout([] { musicFeaturesLoad("/nonexistent/biisi.ogg"); }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Music not analysed: '/nonexistent/biisi.ogg' could not be decoded");
    clockAt(1);
    expectAllZero("missing file");
}

TEST_F(MusicFeatures, EveryCallInOneFrameGivesTheSameBeatAndTheNextFrameLooksOnFromIt)
{
    std::vector<int16_t> frames(static_cast<size_t>(3 * RATE) * 2, 0);
    std::vector<float> click(frames.size() / 2, 0.0f);
    addClick(click, 1.0);
    for (size_t i = 0; i < click.size(); i++)
        frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(click[i] * 32767);
    // The second argument counts frames, one sample for each of the two channels, not single
    // samples.
    ASSERT_TRUE(musicFeaturesLoadFrames(frames.data(), click.size()));
    int beats = 0;
    for (int ms = 0; ms <= 2000; ms += 16) {
        clockAt(ms / 1000.0);
        float first = 0, second = 0;
        // The first call of a frame must not use the beat up: two scenes asking in the same frame
        // both get it, with the same strength.
        int a = musicGetBeat(&first), b = musicGetBeat(&second);
        EXPECT_EQ(a, b);
        EXPECT_EQ(first, second);
        EXPECT_EQ(musicGetSource(MUSIC_SOURCE_BEAT), a ? first : 0.0f);
        if (a) {
            // Frames end at 992, 1008 and 1024 ms, so within these bounds only the one at 1008 ms
            // qualifies: the click at 1000 ms must be detected within 8 ms.
            beats++;
            EXPECT_GE(ms, 1000);
            EXPECT_LE(ms, 1000 + 16);
        }
    }
    EXPECT_EQ(beats, 1);
}

// Clicks every half second from 0.5 s to 5 s, as 16-bit stereo handed to the music features.
static void loadHalfSecondClicks(void)
{
    std::vector<float> mono(static_cast<size_t>(6 * RATE), 0.0f);
    for (int i = 1; i <= 10; i++)
        addClick(mono, 0.5 * i);
    std::vector<int16_t> frames(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); i++)
        frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(mono[i] * 32767);
    // A failed assertion leaves only this helper, not the test that called it; the test then goes
    // on with whatever is loaded.
    ASSERT_TRUE(musicFeaturesLoadFrames(frames.data(), mono.size()));
}

// Whether a beat is reported in this frame, overall (1) or in a band only (2); every call
// about the same beat agrees.
static int anyBeat(void)
{
    float strength = -1;
    // A strength above 0 and a reported beat must always go together, and the beat as a source
    // must give that same strength. The checks run in each frame that asks, so the timing tests
    // cover them throughout.
    int beat = musicGetBeat(&strength);
    EXPECT_EQ(strength > 0, beat == 1);
    EXPECT_EQ(musicGetSource(MUSIC_SOURCE_BEAT), beat ? strength : 0.0f);
    int inBand = 0;
    const musicBand_t bands[] = {MUSIC_BAND_LOW, MUSIC_BAND_MID, MUSIC_BAND_HIGH};
    for (musicBand_t band : bands) {
        float bandStrength = -1;
        int b = musicGetBandBeat(band, &bandStrength);
        EXPECT_EQ(bandStrength > 0, b == 1) << "band " << band;
        // Relies on the three band sources following one another in the order of the bands.
        EXPECT_EQ(musicGetSource(static_cast<musicSource_t>(MUSIC_SOURCE_BEAT_LOW + band)), bandStrength);
        inBand |= b;
    }
    // The overall beat takes precedence over the bands. The 2 is kept apart because a band may
    // report its beat a frame later than the overall one, and counting both would make two beats
    // of one click.
    return beat ? 1 : inBand ? 2 : 0;
}

TEST_F(MusicFeatures, APausedOrJumpingClockGivesNoBeat)
{
    loadHalfSecondClicks();
    // Frames 16 ms apart on the clock's ticks; each returns whether a beat was reported.
    uint32_t ticks = 0;
    // The ticks move on 16 ms whether or not the clock is paused, as real ones would; only the
    // show time stands still.
    auto frame = [&ticks](uint32_t step = 16) {
        ticks += step;
        fakeTicks = ticks;
        timerUpdate();
        return anyBeat();
    };
    int beats = 0;
    // Counts overall beats only, so a band reporting the same click a frame later does not raise
    // the count.
    while (timerGetTime() < 0.9f)
        beats += frame() == 1;
    ASSERT_EQ(beats, 1) << "the click at 0.5 s";
    // The assertion inside the loop is also its way out: if the click is never heard, the test
    // ends at 1.04 s of show time instead of looping forever.
    while (frame() != 1)
        ASSERT_LT(timerGetTime(), 1.04f) << "the click at 1.0 s is heard";
    // Its kind is known, and its band's beat heard, up to 6 ms later: in this frame or the next.
    frame();

    // The clock stands: the frame that heard the beat is not repeated, nor anything after it.
    timerSetPaused(1);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(frame(), 0) << "paused frame " << i;
    timerSetPaused(0);
    // Playing again: nothing until the next click, which is heard once.
    beats = 0;
    // Here any answer but 0 counts, band beats included: nothing left over from before the pause
    // may come out late.
    while (timerGetTime() < 1.45f)
        beats += frame() != 0;
    EXPECT_EQ(beats, 0) << "between the clicks after the pause";
    while (timerGetTime() < 1.6f)
        beats += frame() == 1;
    EXPECT_EQ(beats, 1) << "the click at 1.5 s after the pause";

    // Jumps, forward over five clicks and back to just after a click, report nothing; the
    // first click played through after each is heard again.
    const struct {
        // The clicks are half a second apart, so half a second of play after each jump holds
        // exactly one. The first jump goes from about 1.6 s to about 3.8 s and then hears the
        // click at 4.0 s; the second returns to about 1.9 s and hears the one at 2.0 s.
        const char *name;
        float jump;
    } jumps[] = {{"forward over 2.0 to 3.5 s", 2.2f}, {"back to just after 1.5 s", -2.4f}, {"forward by one second", 1.0f}};
    for (const auto &j : jumps) {
        float before = timerGetTime();
        timerAddTime(j.jump);
        // The frame that makes the jump is silent although clicks lie between its start and end: a
        // step this large is not taken as played through.
        EXPECT_EQ(frame(), 0) << j.name;
        // The new time is the old one plus the jump plus the 16 ms of the frame itself.
        EXPECT_NEAR(timerGetTime(), before + j.jump + 0.016f, 0.002f) << j.name;
        float from = timerGetTime();
        beats = 0;
        while (timerGetTime() < from + 0.5f)
            beats += frame() == 1;
        EXPECT_EQ(beats, 1) << "half a second played after the jump " << j.name;
    }

    // Paused and moved (an editor's cursor), then played: nothing from the move either.
    timerSetPaused(1);
    // Moved back and then forward while paused. The first frame after playing resumes is checked
    // as well, since a remembered old position would show up there as a beat.
    timerAddTime(-1.0f);
    EXPECT_EQ(frame(), 0);
    timerAddTime(0.3f);
    EXPECT_EQ(frame(), 0);
    timerSetPaused(0);
    EXPECT_EQ(frame(), 0);
}

TEST_F(MusicFeatures, AClockPlacedFrameByFrameAsAnExportPlaysThrough)
{
    loadHalfSecondClicks();
    // The exporter's clock: ticks frozen, every frame placed 1/60 s on.
    std::vector<double> beats;
    // The time is set anew for each frame here, the same call a jump could use, but in steps of
    // 1/60 s. Such small steps must count as playing, or an exported film would have no beats.
    for (int f = 0; f <= 6 * 60; f++) {
        timerSetTime(f / 60.0f);
        timerUpdate();
        if (anyBeat() == 1)
            beats.push_back(f / 60.0);
    }
    ASSERT_EQ(beats.size(), 10u);
    // The count is asserted first, so beat i can be held against click i + 1: at the click or at
    // most two frames after it, 0.5 to 0.533 s for the first.
    for (size_t i = 0; i < beats.size(); i++) {
        EXPECT_GE(beats[i], 0.5 * static_cast<double>(i + 1));
        EXPECT_LE(beats[i], 0.5 * static_cast<double>(i + 1) + 2.0 / 60);
    }
}

// Loads one signal into both channels. The sum of several drums can exceed full scale and is
// clamped first, because converting a float beyond the 16-bit range has no defined result.
static void loadMono(const std::vector<float> &mono)
{
    std::vector<int16_t> frames(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); i++)
        frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(std::max(-1.0f, std::min(1.0f, mono[i])) * 32767);
    ASSERT_TRUE(musicFeaturesLoadFrames(frames.data(), mono.size()));
}

TEST_F(MusicFeatures, TheBeatPhasePassesZeroOnEveryClickOfTheTempo)
{
    const double tempi[] = {84, 128, 172};
    for (double bpm : tempi) {
        std::vector<double> clicks;
        loadMono(clickTrack(bpm, 0.4, 20, &clicks));
        EXPECT_NEAR(musicGetTempo(), bpm, 0.5);
        // Rows for a tracker-style editor: 4 rows a beat at 128 beats a minute are 8.53 rows a
        // second.
        EXPECT_FLOAT_EQ(musicGetRowsPerSecond(4), 4 * musicGetTempo() / 60);
        // The show's clock in steps of 2 ms: where the phase falls back, a beat begins.
        std::vector<double> wraps;
        float previous = -1;
        for (int ms = 1000; ms <= 19000; ms += 2) {
            clockAt(ms / 1000.0);
            float phase = musicGetBeatPhase();
            EXPECT_GE(phase, 0.0f);
            EXPECT_LT(phase, 1.0f);
            // A fall of more than half a beat is the return to 0. Ordinary steps only rise, by
            // under 0.006 for 2 ms at 172 beats a minute, and a tiny step back would not be
            // mistaken for a beat.
            if (previous >= 0 && phase < previous - 0.5f)
                wraps.push_back(ms / 1000.0);
            previous = phase;
        }
        for (double click : clicks) {
            // Clicks within 20 ms of the scan's ends are skipped, since the beat that belongs to
            // them may fall just outside it.
            if (click < 1.02 || click > 18.98)
                continue;
            auto near = std::find_if(wraps.begin(), wraps.end(), [&](double w) { return std::fabs(w - click) <= 0.020; });
            EXPECT_NE(near, wraps.end()) << bpm << " beats per minute: no beat began near the click at " << click;
        }
        // The other direction: each beat begun needs a click, which a phase running at twice the
        // tempo would fail although it passes zero on all the clicks.
        for (double w : wraps) {
            auto near = std::find_if(clicks.begin(), clicks.end(), [&](double c) { return std::fabs(w - c) <= 0.020; });
            EXPECT_NE(near, clicks.end()) << bpm << " beats per minute: a beat began at " << w << " with no click";
        }
    }
}

TEST_F(MusicFeatures, ATempoTheShowSetsWinsWithOrWithoutMusic)
{
    // The phase is the fraction of (at - firstBeat) * bpm / 60. At 150 from 0.1 s, the time 2.2 s
    // is beat 5.25, so 0.25; at 100 from 1.0 s, the time 0.7 s is beat -0.5, so 0.5, the grid
    // reaching back before its first beat. A tempo of 0, a negative one or a value that is not a
    // number sets nothing. A phase of -1 is not checked.
    const struct {
        bool music;
        float bpm, firstBeat;
        double at;
        float tempo, phase;
    } cases[] = {
        {false, 0, 0, 3.0, 0, 0},           {false, 120, 0.25f, 0.25, 120, 0}, {false, 120, 0.25f, 0.5, 120, 0.5f},
        {false, 100, 1.0f, 0.7, 100, 0.5f}, {true, 150, 0.1f, 2.1, 150, 0},    {true, 150, 0.1f, 2.2, 150, 0.25f},
        {true, -1, 0, 3.0, 128, -1},        {false, NAN, 0, 3.0, 0, 0},        {false, 90, NAN, 3.0, 0, 0},
    };
    for (const auto &c : cases) {
        if (c.music)
            loadMono(clickTrack(128, 0.3, 12));
        else
            musicFeaturesRelease();
        musicSetTempo(c.bpm, c.firstBeat);
        clockAt(c.at);
        std::string name = std::to_string(c.bpm) + " set from " + std::to_string(c.firstBeat) + " at " +
                           std::to_string(c.at) + (c.music ? " with music" : " without");
        // A tempo estimated from the music may be half a beat off; one that was set must come back
        // as given.
        EXPECT_NEAR(musicGetTempo(), c.tempo, c.music && c.bpm <= 0 ? 0.5f : 1e-3f) << name;
        if (c.phase >= 0) {
            // The phase is a circle, so the distance is taken the shorter way round.
            float off = std::fabs(musicGetBeatPhase() - c.phase);
            EXPECT_LT(std::min(off, 1 - off), 1e-3f) << name << ": phase " << musicGetBeatPhase(); // 0.9999 is on the beat too
        }
        EXPECT_FLOAT_EQ(musicGetRowsPerSecond(4), 4 * musicGetTempo() / 60) << name;
        EXPECT_EQ(musicGetRowsPerSecond(0), 0.0f) << name;
    }
    // Hands the tempo back to the music, so the one set here does not stay in force.
    musicSetTempo(0, 0);
}

TEST_F(MusicFeatures, SmoothedValuesFollowTheShowTimeWithTheirAttackAndRelease)
{
    // A half-scale 1 kHz tone from 1 s to 2 s, clicks at 3 s and 3.5 s.
    std::vector<float> mono(static_cast<size_t>(4 * RATE), 0.0f);
    addTone(mono, 1, 2, 1000, 0.5f);
    addClick(mono, 3.0);
    addClick(mono, 3.5);
    loadMono(mono);
    const float rms = 0.5f / std::sqrt(2.0f);
    // While the window fills, the level climbs over 1/60 s; half of that is its mean delay, so the
    // expected curves are read 8.3 ms later than the tone's edges.
    const double lag = 0.5 / 60; // the level's window reaches the tone's whole strength in a 60th of a second
    // With an attack of 0.1 s the level has covered 1 - 1/e of its way 0.1 s after the tone
    // starts: 0.3536 * 0.632 is 0.223. With a release of 0.2 s it is down to 1/e, 0.130, 0.2 s
    // after the tone ends.
    const struct {
        musicSource_t source;
        float attack, release;
        double at;
        float expected, within;
    } cases[] = {
        {MUSIC_SOURCE_LEVEL, 0, 0, 0.9, 0, 0},
        {MUSIC_SOURCE_LEVEL, 0, 0, 1.5, rms, 0.01f},
        {MUSIC_SOURCE_LEVEL, 0.1f, 0.5f, 1.1 + lag, rms * (1 - std::exp(-1.0f)), 0.02f},
        {MUSIC_SOURCE_LEVEL, 0.1f, 0.5f, 1.3 + lag, rms * (1 - std::exp(-3.0f)), 0.02f},
        {MUSIC_SOURCE_LEVEL, 0.01f, 0.2f, 2.2 + lag, rms * std::exp(-1.0f), 0.02f},
        {MUSIC_SOURCE_LEVEL, 0.01f, 0.2f, 2.4 + lag, rms * std::exp(-2.0f), 0.02f},
        {MUSIC_SOURCE_LEVEL, 0.01f, 0, 2.1, 0, 0},
        {MUSIC_SOURCE_BEAT, 0, 0.1f, 2.9, 0, 0},
        {MUSIC_SOURCE_BEAT, 0, 0.1f, 3.03, 0.5f, 0.5f},   // a pulse: above 0 right after the click
        {MUSIC_SOURCE_BEAT, 0, 0.1f, 3.45, 0, 0.02f},     // and gone before the next
        {MUSIC_SOURCE_LEVEL, 0.1f, 0.5f, 100, 0, 0},      // past the end
        {MUSIC_SOURCE_LEVEL, 0.1f, 0.5f, 1e6, 0, 0},       // far past it (the test clock counts 32-bit ticks)
    };
    for (const auto &c : cases) {
        // Reached in frames of 12 ms (83 a second) and of a 60th of a second: the same value.
        float at83 = 0, at60 = 0;
        // Steps the clock without asking for a value until the end, while the second pass asks in
        // each frame. Equal results show that the value depends on the show time alone, not on the
        // frame rate or on earlier calls.
        for (double t = std::max(0.0, c.at - 0.5); t < c.at; t += 0.012)
            clockAt(t);
        clockAt(c.at);
        at83 = musicGetSmoothed(c.source, c.attack, c.release);
        for (double t = std::max(0.0, c.at - 0.5); t < c.at; t += 1.0 / 60) {
            clockAt(t);
            musicGetSmoothed(c.source, c.attack, c.release);
        }
        clockAt(c.at);
        at60 = musicGetSmoothed(c.source, c.attack, c.release);
        std::string name = "source " + std::to_string(c.source) + ", attack " + std::to_string(c.attack) +
                           ", release " + std::to_string(c.release) + " at " + std::to_string(c.at);
        EXPECT_EQ(at83, at60) << name;
        EXPECT_NEAR(at83, c.expected, c.within) << name;
        EXPECT_GE(at83, 0.0f) << name;
    }
    // Time constants past the longest honoured read as the longest.
    clockAt(1.5);
    // 1.25 s is the longest time constant honoured, so 5 reads as that; negative values and those
    // that are not numbers read as 0, which means no smoothing.
    EXPECT_EQ(musicGetSmoothed(MUSIC_SOURCE_LEVEL, 5, 5), musicGetSmoothed(MUSIC_SOURCE_LEVEL, 1.25f, 1.25f));
    EXPECT_EQ(musicGetSmoothed(MUSIC_SOURCE_LEVEL, -1, NAN), musicGetSmoothed(MUSIC_SOURCE_LEVEL, 0, 0));
}

TEST_F(MusicFeatures, ATrackerModuleIsHeardAsTheLayerRendersIt)
{
    musicFeaturesUse();
    std::vector<std::string> lines = messageLines(captureStdout([] { musicFeaturesLoad(MODULE.c_str()); }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Music analysed: ", 0), 0u) << lines[0];
    ASSERT_TRUE(musicAnalysisIsLoaded());
    EXPECT_GT(musicAnalysisOnsetCount(), 0u);
    bool heard = false;
    // Tries nine seconds one by one and stops at the first that sounds, since a module may well be
    // quiet at any single moment.
    for (int s = 1; s < 10 && !heard; s++) {
        clockAt(s);
        heard = musicGetLevel() > 0;
    }
    EXPECT_TRUE(heard);
}

TEST_F(MusicFeatures, AGeneratedFileOfKnownContentIsHeardAsWritten)
{
    musicFeaturesUse();
    captureStdout([] { musicFeaturesLoad(KNOWN.c_str()); });
    ASSERT_TRUE(musicAnalysisIsLoaded());

    // The tones' bands are the loudest, within one band.
    const struct {
        double at, hz;
    } tones[] = {{1.0, 1000}, {1.9, 1000}, {3.8, 220}, {5.9, 220}};
    for (const auto &tone : tones) {
        clockAt(tone.at);
        float bands[32];
        ASSERT_EQ(musicGetSpectrum(bands, 32), 32);
        int loudest = static_cast<int>(std::max_element(bands, bands + 32) - bands);
        EXPECT_LE(std::abs(loudest - expectedBand(tone.hz, 32)), 1)
            << tone.hz << " Hz at " << tone.at << " s: expected band " << expectedBand(tone.hz, 32) << ", got "
            << loudest;
    }
    // Silence reads level 0; the tone its RMS.
    clockAt(2.5);
    EXPECT_EQ(musicGetLevel(), 0.0f);
    EXPECT_EQ(musicGetPeak(), 0.0f);
    EXPECT_EQ(musicGetSource(MUSIC_SOURCE_BASS), 0.0f);
    clockAt(1.0);
    // A wider margin than for samples made in memory, as the tone has been through a lossy file.
    EXPECT_NEAR(musicGetLevel(), 0.5f / std::sqrt(2.0f), 0.02f);

    // Every click is heard within a 60th of a second, and nothing else in the steady tone.
    const double frame = 1.0 / 60;
    std::vector<double> onsets;
    for (size_t i = 0; i < musicAnalysisOnsetCount(); i++)
        if (musicAnalysisOnsetTime(i) > 3.2)
            onsets.push_back(musicAnalysisOnsetTime(i));
    ASSERT_EQ(onsets.size(), std::size(KNOWN_CLICKS));
    for (size_t i = 0; i < onsets.size(); i++) {
        EXPECT_GE(onsets[i], KNOWN_CLICKS[i]);
        EXPECT_LE(onsets[i] - KNOWN_CLICKS[i], frame) << "the click at " << KNOWN_CLICKS[i];
    }

    // Played frame by frame (16 ms apart), each is reported once: in the frame that holds its
    // onset, the first or second frame from the click.
    clockAt(3.184);
    // Sets the start for the first frame below: the beat is looked for since the last frame that
    // was read, so the frame at 3200 ms covers just its own 16 ms and not the seconds before.
    musicGetBeat(nullptr);
    std::vector<double> beats;
    for (int ms = 3200; ms <= 8000; ms += 16) {
        clockAt(ms / 1000.0);
        if (musicGetBeat(nullptr))
            beats.push_back(ms / 1000.0);
    }
    ASSERT_EQ(beats.size(), std::size(KNOWN_CLICKS));
    for (size_t i = 0; i < beats.size(); i++) {
        EXPECT_GE(beats[i], KNOWN_CLICKS[i]);
        // Two frames of 16 ms, and half a millisecond for rounding between the clock's ticks and
        // the time.
        EXPECT_LT(beats[i] - KNOWN_CLICKS[i], 0.032 + 0.0005) << "the click at " << KNOWN_CLICKS[i];
    }
}

TEST_F(MusicFeatures, ATrackerModuleGivesTheValuesOfWhatTheLayerPlays)
{
    // What the layer hands its device for the module's first four seconds.
    const int frames = 4 * RATE;
    // Replaces the output device by one the test reads itself, so the samples can be pulled at
    // once instead of being played in real time. The usual output is restored below, after the
    // system using the device has been released.
    standin::install();
    audioSystem_t *system = nullptr;
    audioSound_t *sound = nullptr;
    audioChannel_t *channel = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), AUDIO_OK);
    ASSERT_EQ(FMOD_System_Init(system, 4, 0, nullptr), AUDIO_OK);
    ASSERT_EQ(FMOD_System_CreateSound(system, MODULE.c_str(), 0, nullptr, &sound), AUDIO_OK);
    ASSERT_EQ(FMOD_System_PlaySound(system, -1, sound, 0, &channel), AUDIO_OK);
    std::vector<int16_t> played = standin::pullChannel(channel, frames);
    FMOD_System_Release(system);
    audioOutputSet(nullptr);
    ASSERT_EQ(played.size(), static_cast<size_t>(frames) * 2);

    const double times[] = {0.5, 1.25, 2.0, 3.5};
    struct heard {
        float rms, peak, db[32];
        std::vector<double> onsets;
    };
    // Places the clock and reads the values into the given record; it is used for both loads, so
    // they are asked in the same way.
    auto listen = [&](heard &h, double t) {
        clockAt(t);
        h.rms = musicGetLevel();
        h.peak = musicGetPeak();
        musicGetSpectrumDb(h.db, 32);
    };
    auto onsetsBefore = [](double end) {
        std::vector<double> onsets;
        // The onsets are in order of time, so the search can stop at the first one past the end.
        for (size_t i = 0; i < musicAnalysisOnsetCount() && musicAnalysisOnsetTime(i) < end; i++)
            onsets.push_back(musicAnalysisOnsetTime(i));
        return onsets;
    };
    ASSERT_TRUE(musicFeaturesLoadFrames(played.data(), frames));
    std::vector<heard> fromLayer(std::size(times));
    // Read now, since loading the module itself further down replaces these samples.
    for (size_t i = 0; i < std::size(times); i++)
        listen(fromLayer[i], times[i]);
    // Stops 0.1 s short of the end of the pulled samples; the module decoded on its own goes on
    // past them.
    std::vector<double> layerOnsets = onsetsBefore(3.9);

    // The module as scenes hear it: decoded on its own, the same values up to those times.
    musicFeaturesUse();
    captureStdout([] { musicFeaturesLoad(MODULE.c_str()); });
    for (size_t i = 0; i < std::size(times); i++) {
        heard own;
        listen(own, times[i]);
        // Without this, two silent pieces would be equal and pass.
        EXPECT_GT(fromLayer[i].rms, 0.0f) << "at " << times[i];
        // Exact equality: both ways must render the same samples, and what follows the first four
        // seconds may not change the values before.
        EXPECT_EQ(own.rms, fromLayer[i].rms) << "at " << times[i];
        EXPECT_EQ(own.peak, fromLayer[i].peak) << "at " << times[i];
        for (int b = 0; b < 32; b++)
            EXPECT_EQ(own.db[b], fromLayer[i].db[b]) << "band " << b << " at " << times[i];
    }
    EXPECT_FALSE(layerOnsets.empty());
    EXPECT_EQ(onsetsBefore(3.9), layerOnsets);
}

// ---- Live and export ----

struct sample {
    // What a scene can read at one moment, kept by value, because the live music is unloaded
    // before the exported one is looked at.
    float rms, peak, db[32];
    int beat;
    float strength;
    int bandBeat[3];
    float bandStrength[3];
    float tempo, phase, smoothed[4];
};

// Goes to 50 ms before the time and reads the beat there first, so that the beat at t covers those
// 50 ms and does not depend on the time visited before. For 0.91 s the interval starts at 0.86 s
// and holds the snare at 0.9 s. A step this short still counts as playing, not as a jump.
static sample valuesAt(double t)
{
    clockAt(t - 0.05);
    musicGetBeat(nullptr);
    clockAt(t);
    sample s;
    s.rms = musicGetLevel();
    s.peak = musicGetPeak();
    musicGetSpectrumDb(s.db, 32);
    s.beat = musicGetBeat(&s.strength);
    for (int b = 0; b < 3; b++)
        s.bandBeat[b] = musicGetBandBeat(static_cast<musicBand_t>(b), &s.bandStrength[b]);
    s.tempo = musicGetTempo();
    s.phase = musicGetBeatPhase();
    s.smoothed[0] = musicGetSmoothed(MUSIC_SOURCE_LEVEL, 0.05f, 0.3f);
    s.smoothed[1] = musicGetSmoothed(MUSIC_SOURCE_BASS, 0.01f, 0.2f);
    s.smoothed[2] = musicGetSmoothed(MUSIC_SOURCE_BEAT, 0, 0.25f);
    s.smoothed[3] = musicGetSmoothed(MUSIC_SOURCE_BEAT_LOW, 0, 0.5f);
    return s;
}

TEST_F(MusicFeatures, LiveAndExportedMusicGiveTheSameValuesAtTheSameShowTimes)
{
    const double times[] = {0.91, 5.003, 12.35, 40.0, 86.5};
    // Live: the show's music playing on the dummy device, the values read at show times.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    musicFeaturesUse();
    captureStdout(soundInit);
    ASSERT_TRUE(musicAnalysisIsLoaded());
    std::vector<sample> live;
    for (double t : times)
        live.push_back(valuesAt(t));
    // Drops the live analysis, so the second half can only be reading the exporter's samples.
    captureStdout(soundDeinit);
    EXPECT_FALSE(musicAnalysisIsLoaded());

    // The exporter's decoding of the same file, from its beginning.
    std::vector<int16_t> decoded;
    std::string message;
    ASSERT_TRUE(exportMusicDecode(MUSIC.c_str(), 0, static_cast<size_t>(87 * RATE), &decoded, &message)) << message;
    // The decoder returns single samples, two for each frame, hence the halving.
    ASSERT_TRUE(musicFeaturesLoadFrames(decoded.data(), decoded.size() / 2));
    for (size_t i = 0; i < std::size(times); i++) {
        sample exported = valuesAt(times[i]);
        EXPECT_EQ(exported.rms, live[i].rms) << "at " << times[i];
        EXPECT_EQ(exported.peak, live[i].peak) << "at " << times[i];
        for (int b = 0; b < 32; b++)
            EXPECT_EQ(exported.db[b], live[i].db[b]) << "band " << b << " at " << times[i];
        EXPECT_EQ(exported.beat, live[i].beat) << "at " << times[i];
        EXPECT_EQ(exported.strength, live[i].strength) << "at " << times[i];
        for (int b = 0; b < 3; b++) {
            EXPECT_EQ(exported.bandBeat[b], live[i].bandBeat[b]) << "band " << b << " at " << times[i];
            EXPECT_EQ(exported.bandStrength[b], live[i].bandStrength[b]) << "band " << b << " at " << times[i];
        }
        EXPECT_EQ(exported.tempo, live[i].tempo) << "at " << times[i];
        EXPECT_EQ(exported.phase, live[i].phase) << "at " << times[i];
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(exported.smoothed[k], live[i].smoothed[k]) << "smoothed value " << k << " at " << times[i];
        // Equal values alone would not show that there was music at all; this rules out silence.
        EXPECT_GT(live[i].rms, 0.0f) << "the music is heard at " << times[i];
    }
    // The music's snare lands on 0.9 s: heard within the frame that ends at 0.91 s.
    EXPECT_EQ(live[0].beat, 1);
    EXPECT_GT(live[0].tempo, 0.0f);
    EXPECT_GT(live[0].smoothed[0], 0.0f);
}

TEST_F(MusicFeatures, AFileOfAnyRateAndFormatIsHeardAtItsRateAndExportedAtItsPitch)
{
    using namespace musicFiles;
    const struct {
        format kind;
        int rate;
    } cases[] = {{WAV16, 22050}, {WAV24, 48000}, {WAV_FLOAT, 96000}, {FLAC, 192000}, {OGG_VORBIS, 48000}, {MP3, 48000}};
    musicFeaturesUse();
    for (const auto &c : cases) {
        std::string name = std::string(formatName(c.kind)) + " at " + std::to_string(c.rate) + " Hz";
        // The process number in the name keeps test runs going on at the same time from
        // overwriting each other's files.
        std::string path = "/tmp/vandrel-features-" + std::to_string(getpid()) + formatExtension(c.kind);
        ASSERT_TRUE(write(path, c.kind, c.rate, 2, tones(c.rate, 3.0, {1000, 1000}))) << name;
        std::vector<std::string> lines = messageLines(captureStdout([&] { musicFeaturesLoad(path.c_str()); }));
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_EQ(lines[0].rfind("Music analysed: 3.0 s, ", 0), 0u) << name << ": " << lines[0];
        // Sources both below and above the mixing rate must be analysed at their own rate; only
        // the export below is converted.
        EXPECT_EQ(musicAnalysisRate(), c.rate) << name;
        clockAt(1.5);
        float bands[32];
        ASSERT_EQ(musicGetSpectrum(bands, 32), 32);
        EXPECT_EQ(std::max_element(bands, bands + 32) - bands, expectedBand(1000, 32)) << name;
        // Within 0.3 dB; MP3, a lossy coder, within 1 dB.
        const float slack = c.kind == MP3 ? 0.12f : 0.035f;
        // 0.3536 * 0.035 is 0.0124, which is 0.3 dB; the MP3's 0.12 is about 1 dB.
        EXPECT_NEAR(musicGetLevel(), 0.5f / std::sqrt(2.0f), 0.3536f * slack) << name;
        // The exporter writes it at the layer's rate, at its pitch.
        std::vector<int16_t> exported;
        std::string message;
        // From 1.0 s on, one second's worth of frames at the mixing rate. Written without
        // conversion, a 22050 Hz file would come out at the wrong pitch, which the frequency check
        // below would show.
        ASSERT_TRUE(exportMusicDecode(path.c_str(), 1.0, RATE, &exported, &message)) << name << ": " << message;
        ASSERT_EQ(exported.size(), 2u * RATE);
        EXPECT_NEAR(frequencyOf(exported, 0, RATE, 0, RATE), 1000, 2) << name;
        // The mean power of a half-scale sine is 0.5 * 0.5 / 2, or 0.125. Power goes with the
        // square of the amplitude, so the same slack in decibels is twice as wide here.
        EXPECT_NEAR(powerOf(exported, 1), 0.125, 0.125 * 2 * slack) << name;
        std::remove(path.c_str());
    }
}

// ---- The tempo map ----

// Where the phase falls back to 0 while the clock steps through [from, to] by 2 ms.
static std::vector<double> phaseWraps(double from, double to)
{
    // Each wrap is noted at the first step after the fall, so up to 2 ms late. The -1 keeps the
    // first step from counting, as it has nothing to be compared with. The clock is left at the
    // end of the range, so callers place it again before reading.
    std::vector<double> wraps;
    float previous = -1;
    for (long ms = std::lround(from * 1000); ms <= std::lround(to * 1000); ms += 2) {
        clockAt(ms / 1000.0);
        float phase = musicGetBeatPhase();
        if (previous >= 0 && phase < previous - 0.5f)
            wraps.push_back(ms / 1000.0);
        previous = phase;
    }
    return wraps;
}

TEST_F(MusicFeatures, TheBeatPhaseFollowsATempoThatRampsOrChanges)
{
    const struct {
        const char *name;
        double startBpm, endBpm, changeAt; // changeAt < 0: a ramp from start to end over the piece
    } cases[] = {
        {"a ramp from 120 to 126", 120, 126, -1},
        {"a ramp from 110 to 104", 110, 104, -1},
        {"a change from 128 to 140", 128, 140, 15},
        {"a change from 150 to 136", 150, 136, 15},
    };
    const double seconds = 30;
    for (const auto &c : cases) {
        // The written tempo at a time: the ramp from 120 to 126 over 30 s gives 123 at 15 s, while
        // a change switches at once.
        auto bpmAt = [&](double t) {
            if (c.changeAt < 0)
                return c.startBpm + (c.endBpm - c.startBpm) * t / seconds;
            return t < c.changeAt ? c.startBpm : c.endBpm;
        };
        // Each beat one period of the tempo at it after the last; kicks on them, snares on
        // every second one, hats between.
        std::vector<double> beats;
        // The distance to the next beat is the period at this one, so the beats of a ramp drift
        // steadily and no single tempo fits them all.
        for (double t = 0.4; t < seconds - 0.6; t += 60 / bpmAt(t))
            beats.push_back(t);
        std::vector<float> piece(static_cast<size_t>(seconds * RATE), 0.0f);
        for (size_t k = 0; k < beats.size(); k++) {
            addDrum(piece, KICK, beats[k], dbfs(-6));
            if (k % 2 == 1)
                addDrum(piece, SNARE, beats[k], dbfs(-9));
            if (k + 1 < beats.size())
                addDrum(piece, HAT, (beats[k] + beats[k + 1]) / 2, dbfs(-15));
        }
        loadMono(piece);
        // After a change the map may take two beats to settle.
        auto settling = [&](double t) { return c.changeAt >= 0 && t > c.changeAt - 0.05 && t < c.changeAt + 2 * 60 / c.endBpm; };
        std::vector<double> wraps = phaseWraps(1.0, seconds - 1.0);
        for (double b : beats) {
            if (b < 1.02 || b > seconds - 1.02 || settling(b))
                continue;
            auto near = std::find_if(wraps.begin(), wraps.end(), [&](double w) { return std::fabs(w - b) <= 0.020; });
            EXPECT_NE(near, wraps.end()) << c.name << ": no beat began within 20 ms of the beat at " << b;
        }
        for (double w : wraps) {
            if (settling(w))
                continue;
            auto near = std::find_if(beats.begin(), beats.end(), [&](double b) { return std::fabs(w - b) <= 0.020; });
            EXPECT_NE(near, beats.end()) << c.name << ": a beat began at " << w << " where the music has none";
        }
        // The tempo at the current time, between the beats.
        for (size_t k = 2; k + 2 < beats.size(); k++) {
            // Halfway between two beats the tempo must match the distance between just those two,
            // which a single average tempo for the piece would miss after a change.
            double mid = (beats[k] + beats[k + 1]) / 2;
            if (settling(mid) || settling(beats[k]))
                continue;
            clockAt(mid);
            EXPECT_NEAR(musicGetTempo(), 60 / (beats[k + 1] - beats[k]), 1.0) << c.name << " at " << mid;
        }
    }
}

TEST_F(MusicFeatures, AShowSetsATempoMapOfSeveralPoints)
{
    const musicTempoPoint_t map[] = {{0.5f, 120}, {10.5f, 140}, {20.0f, 90}};
    loadMono(clickTrack(128, 0.3, 24));
    ASSERT_EQ(musicSetTempoMap(map, 3), 3);
    // Each point's time is a beat from which its tempo counts. The phase is 0 again at 20.0 s,
    // although 9.5 s at 140 are 22.17 beats. Before the first point its tempo runs backwards: 0.25
    // s is half a beat before 0.5 s. At 10.5 s and 3.5 beats more the phase is 0.5.
    const struct {
        double at;
        float tempo, phase;
    } cases[] = {
        {0.0, 120, 0},      {0.25, 120, 0.5f},  {0.5, 120, 0},     {0.75, 120, 0.5f}, {10.25, 120, 0.5f},
        {10.5, 140, 0},     {10.5 + 3 * 60.0 / 140, 140, 0},       {11.0 + 3 * 60.0 / 140 - 0.5 + 60.0 / 280, 140, 0.5f},
        {19.9, 140, -1},    {20.0, 90, 0},      {20 + 1.0 / 3, 90, 0.5f}, {100.0, 90, 0},
    };
    for (const auto &c : cases) {
        clockAt(c.at);
        EXPECT_NEAR(musicGetTempo(), c.tempo, 1e-3f) << "at " << c.at;
        if (c.phase >= 0) {
            float off = std::fabs(musicGetBeatPhase() - c.phase);
            EXPECT_LT(std::min(off, 1 - off), 2e-3f) << "at " << c.at << ": phase " << musicGetBeatPhase();
        }
        EXPECT_FLOAT_EQ(musicGetRowsPerSecond(4), 4 * musicGetTempo() / 60);
    }
    // A bad map is refused whole and the one in force stays.
    const musicTempoPoint_t falling[] = {{1, 100}, {0.5f, 110}};
    const musicTempoPoint_t slow[] = {{1, 100}, {2, 0}};
    const musicTempoPoint_t endless[] = {{1, 100}, {INFINITY, 110}};
    // Times that fall, a tempo of 0 and an endless time are each refused as a whole; the valid
    // first point of such a map is not taken over either.
    EXPECT_EQ(musicSetTempoMap(falling, 2), 0);
    EXPECT_EQ(musicSetTempoMap(slow, 2), 0);
    EXPECT_EQ(musicSetTempoMap(endless, 2), 0);
    EXPECT_EQ(musicSetTempoMap(map, -1), 0);
    clockAt(15);
    EXPECT_NEAR(musicGetTempo(), 140, 1e-3f);
    // An empty map returns to the music's own tempo.
    EXPECT_EQ(musicSetTempoMap(nullptr, 0), 0);
    EXPECT_NEAR(musicGetTempo(), 128, 0.5f);
    // One point is what musicSetTempo sets.
    musicSetTempo(100, 2.0f);
    clockAt(2.3);
    EXPECT_NEAR(musicGetTempo(), 100, 1e-3f);
    // 0.3 s after the first beat at 100 beats a minute is exactly half a beat.
    EXPECT_NEAR(musicGetBeatPhase(), 0.5f, 2e-3f);
    musicSetTempo(0, 0);
}

// Grooves of known tempo: regular (kick and snare alternating on the beats, hats between),
// half-time (kick on the first of four beats, snare on the third, hats on every beat and
// between), and bare (kick and snare alone).
enum groove { REGULAR, HALF_TIME, BARE };

// Appends the time of each beat to the list, with or without a drum on it, so the caller knows the
// grid that was meant and not just the hits. The last beat keeps 0.6 s to the end for the drums to
// ring out.
static std::vector<float> groovePiece(groove kind, double bpm, double seconds, std::vector<double> *beats)
{
    const double beat = 60 / bpm;
    std::vector<float> piece(static_cast<size_t>(seconds * RATE), 0.0f);
    int k = 0;
    for (double t = 0.3; t < seconds - 0.6; t += beat, k++) {
        beats->push_back(t);
        if (kind == HALF_TIME) {
            if (k % 4 == 0)
                addDrum(piece, KICK, t, dbfs(-6));
            // Kick and snare are two beats apart, so by themselves they suggest half the tempo;
            // the hats on and between the beats are what tells the real one.
            if (k % 4 == 2)
                addDrum(piece, SNARE, t, dbfs(-9));
            addDrum(piece, HAT, t, dbfs(-15));
            addDrum(piece, HAT, t + beat / 2, dbfs(-18));
        } else {
            addDrum(piece, k % 2 == 0 ? KICK : SNARE, t, dbfs(k % 2 == 0 ? -6 : -9));
            if (kind == REGULAR)
                addDrum(piece, HAT, t + beat / 2, dbfs(-15));
        }
    }
    return piece;
}

TEST_F(MusicAnalysis, TheHalfTimeRuleReadsAGrooveAtTheTempoItsDrumsPlayAndThePhaseOnItsBeats)
{
    const struct {
        groove kind;
        double written, expected;
    } cases[] = {
        {HALF_TIME, 130, 130}, {HALF_TIME, 140, 140}, {HALF_TIME, 150, 150}, {HALF_TIME, 160, 160},
        {HALF_TIME, 174, 174}, {HALF_TIME, 185, 185}, {REGULAR, 100, 100},   {REGULAR, 128, 128},
        {REGULAR, 140, 140},   {REGULAR, 174, 174},   {BARE, 72, 72},        {BARE, 85, 85},
        {BARE, 140, 140},
        // Below 95 beats a minute with the hats between the beats: read at the hats' tempo.
        {REGULAR, 72, 144},    {REGULAR, 85, 170},
    };
    const char *const names[] = {"regular", "half-time", "bare"};
    for (const auto &c : cases) {
        std::string name = std::string(names[c.kind]) + " groove at " + std::to_string(static_cast<int>(c.written));
        std::vector<double> written;
        std::vector<float> piece = groovePiece(c.kind, c.written, 20, &written);
        ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size())) << name;
        EXPECT_NEAR(musicAnalysisTempo(nullptr), c.expected, 0.5) << name;
        // The beats of the tempo read: the written ones, and halfway between them when read
        // twice as fast.
        std::vector<double> beats;
        for (double b : written) {
            beats.push_back(b);
            // Read at double tempo, the halfway points are beats too: at 72 beats a minute half a
            // beat is 30 / 72, or 0.417 s.
            if (c.expected > 1.5 * c.written)
                beats.push_back(b + 30 / c.written);
        }
        // The phase passes 0 on each of them and on no other time: never half a beat off.
        int onBeat = 0, counted = 0;
        for (double b : beats) {
            if (b < 1 || b > 18.5)
                continue;
            counted++;
            double before = 0, after = 0;
            // The call returns the tempo and writes the phase; here only the phase matters. At 174
            // beats a minute 20 ms is 0.058 of a beat, so it reads about 0.94 before the beat and
            // 0.06 after it.
            musicAnalysisTempoAt(b - 0.020, &before);
            musicAnalysisTempoAt(b + 0.020, &after);
            onBeat += before > after; // the phase fell back within 20 ms of the beat
        }
        EXPECT_EQ(onBeat, counted) << name;
        // Scans for beats that begin where the groove has none. The test above would miss them: a
        // phase at double tempo also falls back on each real beat.
        for (double t = 1; t < 18.5; t += 0.002) {
            double phase = 0, next = 0;
            musicAnalysisTempoAt(t, &phase);
            musicAnalysisTempoAt(t + 0.002, &next);
            if (next < phase - 0.5) {
                bool near = std::any_of(beats.begin(), beats.end(), [&](double b) { return std::fabs(b - t) <= 0.020; });
                EXPECT_TRUE(near) << name << ": a beat began at " << t << " where the groove has none";
            }
        }
    }
}

// ---- Band beats that tell the drums apart ----

enum hit { KICK_PLAIN, KICK_CLICK, KICK_SLOW, SNARE_BODY, SNARE_HIGH_BODY, CLAP, HAT_CLOSED, HAT_OPEN };
// Indexed by the enum, like the bands below. The enum's order matters beyond that: addHit treats
// all kinds up to KICK_SLOW as kicks, and the test runs from the first kind to the last.
static const char *const HIT_NAMES[] = {"kick",  "kick with a click", "kick with a 10 ms attack", "snare with a 190 Hz body",
                                        "snare with a 240 Hz body", "clap", "closed hi-hat", "open hi-hat"};
// The band each drum belongs to, 0 for low, 1 for middle, 2 for high.
static const int HIT_BAND[] = {0, 0, 0, 1, 1, 1, 2, 2};

// One isolated hit of a kind at amplitude about its peak.
static void addHit(std::vector<float> &piece, hit kind, double at, float amplitude, uint32_t seed)
{
    const double length = kind <= KICK_SLOW ? 0.45 : kind == HAT_OPEN ? 0.4 : kind == HAT_CLOSED ? 0.08 : 0.3;
    size_t first = static_cast<size_t>(at * RATE);
    // The caller gives the seed, so the hits of one piece differ in their noise and a result does
    // not hang on one lucky burst.
    uint32_t noise = seed;
    float previous = 0, phase = 0, band = 0, low = 0;
    for (size_t i = 0; i < static_cast<size_t>(length * RATE) && first + i < piece.size(); i++) {
        double t = static_cast<double>(i) / RATE;
        noise = noise * 1664525u + 1013904223u;
        float white = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
        double value = 0;
        switch (kind) {
        case KICK_PLAIN:
        case KICK_CLICK:
        case KICK_SLOW: {
            // The slow kick takes 10 ms to reach its peak instead of 3, so its onset is softer and
            // has to be recognised later.
            double attack = kind == KICK_SLOW ? 0.010 : 0.003;
            phase += static_cast<float>(2 * PI * (50 + 110 * std::exp(-t / 0.04)) / RATE);
            double envelope = t < attack ? t / attack : std::exp(-(t - attack) / 0.15);
            value = envelope * std::sin(phase);
            // Two milliseconds of fading noise on top: a kick that briefly reaches into the high
            // band and must still count for the low one alone.
            if (kind == KICK_CLICK && t < 0.002)
                value += 0.5 * white * (1 - t / 0.002);
            break;
        }
        case SNARE_BODY:
        case SNARE_HIGH_BODY: {
            double hz = kind == SNARE_BODY ? 190 : 240;
            value = 0.55 * white * std::exp(-t / 0.07) + 0.5 * std::sin(2 * PI * hz * t) * std::exp(-t / 0.06);
            break;
        }
        case CLAP: {
            // Three quick bursts and a tail of noise around 1.2 kHz.
            band += 0.25f * (white - band);           // a gentle low-pass
            low += 0.02f * (band - low);              // and what it leaves below
            double bursts = 0;
            // Bursts start at 0, 11 and 22 ms, each fading within a few milliseconds. The three
            // together are one clap.
            for (int b = 0; b < 3; b++)
                if (t >= b * 0.011)
                    bursts += std::exp(-(t - b * 0.011) / 0.004);
            value = 2.5 * (band - low) * (bursts + 0.6 * std::exp(-t / 0.08));
            break;
        }
        case HAT_CLOSED:
        case HAT_OPEN:
            // The same sound for both hats; only the decay differs, 20 ms for the closed and 150
            // ms for the open one.
            value = 0.5 * (white - previous) * std::exp(-t / (kind == HAT_CLOSED ? 0.02 : 0.15));
            break;
        }
        previous = white;
        piece[first + i] += amplitude * static_cast<float>(value);
    }
}

TEST_F(MusicAnalysis, EachBandBeatsOnItsOwnDrumsAndNotOnTheOthers)
{
    const char *const bandNames[] = {"low", "middle", "high"};
    const int HITS = 20;
    for (int kind = KICK_PLAIN; kind <= HAT_OPEN; kind++)
        for (float level : {-6.0f, -20.0f, -32.0f})
            for (float tone : {0.0f, 0.05f}) {
                std::string name = std::string(HIT_NAMES[kind]) + " at " + std::to_string(static_cast<int>(level)) +
                                   " dBFS" + (tone > 0 ? " on a quiet 330 Hz tone" : "");
                std::vector<float> piece(static_cast<size_t>((0.5 + 0.5 * HITS) * RATE), 0.0f);
                addTone(piece, 0, 0.5 + 0.5 * HITS, 330, tone);
                std::vector<double> hits;
                for (int i = 0; i < HITS; i++) {
                    hits.push_back(0.3 + 0.5 * i + 0.0017 * i); // at different places within the frames
                    addHit(piece, static_cast<hit>(kind), hits.back(), dbfs(level), 99u + static_cast<uint32_t>(i));
                }
                ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
                for (int band = 0; band < MUSIC_ANALYSIS_BANDS; band++) {
                    std::vector<double> onsets = onsetTimes(band);
                    int fired = 0, near = 0;
                    for (double h : hits) {
                        // A band's beat is heard a frame (6 ms) after the hit's beat.
                        fired += std::any_of(onsets.begin(), onsets.end(), [&](double t) { return t >= h && t - h <= 1.0 / 60 + 0.006; });
                        near += std::any_of(onsets.begin(), onsets.end(), [&](double t) { return t > h - 0.01 && t < h + 0.1; });
                    }
                    // 19 of 20 hits must be heard in the drum's own band, and at most 1 of 20 may
                    // set off another.
                    if (band == HIT_BAND[kind])
                        EXPECT_GE(fired, HITS * 95 / 100) << name << ": its own, the " << bandNames[band] << " band";
                    else
                        EXPECT_LE(near, HITS * 5 / 100) << name << ": the " << bandNames[band] << " band";
                }
            }
}

// ---- Tracker modules whose rows give the beat ----

// A four-channel module of drums and a bass at bpm beats a minute, four rows a beat (speed 6):
// kick, snare and hat samples on the rows a groove gives them, the bass on rows of its own.
enum moduleGroove { ROCK, HALF_TIME_GROOVE, FOUR_TO_THE_FLOOR, BROKEN };

// Packs one note into four bytes: the sample number is split between the upper halves of the first
// and third byte, the period's twelve bits fill the rest of the first and the second, then effect
// and parameter. Sample 3 at period 214 with effect 0xc and 48 becomes 00 D6 3C 30.
static void putModuleCell(std::vector<unsigned char> &out, size_t at, int sample, int period, int effect, int param)
{
    out[at] = static_cast<unsigned char>((sample & 0xf0) | ((period >> 8) & 0x0f));
    out[at + 1] = static_cast<unsigned char>(period & 0xff);
    out[at + 2] = static_cast<unsigned char>(((sample & 0x0f) << 4) | (effect & 0x0f));
    out[at + 3] = static_cast<unsigned char>(param & 0xff);
}

static std::vector<unsigned char> drumModule(int bpm, moduleGroove groove)
{
    // About 16574 samples a second, the speed at which period 214 plays a sample. The drums are
    // drawn at this rate and played at that period, so they sound at the pitch and length written
    // here.
    const double sampleRate = 7093789.2 / (2 * 214); // C-3
    std::vector<std::vector<signed char>> samples(4);
    uint32_t noise = 4242;
    auto white = [&noise]() {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<double>(static_cast<int32_t>(noise)) / 2147483648.0;
    };
    double phase = 0, previous = 0;
    for (int i = 0; i < static_cast<int>(0.35 * sampleRate); i++) { // kick
        double t = i / sampleRate;
        phase += 2 * PI * (50 + 110 * std::exp(-t / 0.04)) / sampleRate;
        samples[0].push_back(static_cast<signed char>(120 * std::min(1.0, t / 0.003) * std::exp(-t / 0.12) * std::sin(phase)));
    }
    for (int i = 0; i < static_cast<int>(0.25 * sampleRate); i++) { // snare
        double t = i / sampleRate;
        // Clamped to what a signed byte holds, because noise and body together can pass it and the
        // conversion would be undefined.
        samples[1].push_back(static_cast<signed char>(
            std::max(-127.0, std::min(127.0, 110 * (0.6 * white() * std::exp(-t / 0.06) + 0.4 * std::sin(2 * PI * 200 * t) * std::exp(-t / 0.05))))));
    }
    for (int i = 0; i < static_cast<int>(0.06 * sampleRate); i++) { // hat
        double t = i / sampleRate, w = white();
        samples[2].push_back(static_cast<signed char>(std::max(-127.0, std::min(127.0, 90 * (w - previous) * std::exp(-t / 0.02)))));
        previous = w;
    }
    for (int i = 0; i < 64; i++) // bass: a looped square
        samples[3].push_back(static_cast<signed char>(i < 32 ? 50 : -50));
    // The header counts sample lengths in words of two bytes, so an odd length gets a zero added.
    for (auto &s : samples)
        if (s.size() % 2)
            s.push_back(0);
    // 20 + 930 + 2 + 128 + 4 is 1084 bytes of header; the one pattern of 64 rows, four channels
    // and four bytes a note takes 1024 more.
    const size_t headerSize = 20 + 31 * 30 + 2 + 128 + 4, patternSize = 64 * 4 * 4;
    std::vector<unsigned char> out(headerSize + patternSize, 0);
    for (int s = 0; s < 31; s++) {
        size_t at = 20 + static_cast<size_t>(s) * 30;
        // The format has room for 31 samples; the slots after the fourth are written with length
        // and volume 0. Numbers of two bytes are stored with the high byte first.
        int words = s < 4 ? static_cast<int>(samples[static_cast<size_t>(s)].size() / 2) : 0;
        out[at + 22] = static_cast<unsigned char>(words >> 8);
        out[at + 23] = static_cast<unsigned char>(words & 0xff);
        out[at + 25] = s < 4 ? 64 : 0;
        // Only the bass repeats, over its whole 32 words. A repeat length of one word leaves a
        // drum to play once and stop.
        int loop = s == 3 ? words : 1;
        out[at + 28] = static_cast<unsigned char>(loop >> 8);
        out[at + 29] = static_cast<unsigned char>(loop & 0xff);
    }
    size_t at = 20 + 31 * 30;
    // The order list is left at zero, so all eight entries play pattern 0: 512 rows, or 128 beats
    // at four rows a beat.
    out[at] = 8; // eight orders of the one pattern
    out[at + 1] = 127;
    const char tag[] = "M.K.";
    std::copy(tag, tag + 4, out.begin() + static_cast<long>(at + 2 + 128));
    // The byte offset of a note: 16 bytes a row, four a channel. Row 4 of channel 1 is at 1084 +
    // 64 + 4, or 1152.
    auto cell = [&](int row, int channel) { return headerSize + static_cast<size_t>(row) * 16 + static_cast<size_t>(channel) * 4; };
    static const int BASS[16] = {0, 0, 0, 254, 0, 0, 339, 0, 0, 0, 285, 0, 0, 0, 381, 0};
    for (int row = 0; row < 64; row++) {
        // The grooves repeat every 16 rows, one bar of four beats, so a pattern holds four bars.
        int r = row % 16;
        bool kick = false, snare = false, hat = false;
        switch (groove) {
        case ROCK: kick = r == 0 || r == 8; snare = r == 4 || r == 12; hat = r % 2 == 0; break;
        case HALF_TIME_GROOVE: kick = r == 0; snare = r == 8; hat = r % 2 == 0; break;
        case FOUR_TO_THE_FLOOR: kick = r % 4 == 0; snare = r == 4 || r == 12; hat = r % 4 == 2; break;
        case BROKEN: kick = r == 0 || r == 10; snare = r == 4 || r == 12; hat = r % 2 == 0; break;
        }
        if (kick)
            putModuleCell(out, cell(row, 0), 1, 214, 0, 0);
        if (snare)
            putModuleCell(out, cell(row, 1), 2, 214, 0, 0);
        // The effect sets the hat's volume, 48 on the beat and 28 between, so the beats are
        // accented even where no kick or snare falls.
        if (hat)
            putModuleCell(out, cell(row, 2), 3, 214, 0xc, r % 4 == 0 ? 48 : 28);
        if (BASS[r])
            putModuleCell(out, cell(row, 3), 4, BASS[r] * 2, 0, 0);
    }
    // Written after the grooves because it replaces the note at this place. No groove has a snare
    // on row 0, so the cell carries the speed alone: six ticks a row.
    putModuleCell(out, cell(0, 1), out[cell(0, 1)] ? 2 : 0, out[cell(0, 1) + 1] ? 214 : 0, 0xf, 6);
    // The same effect with a larger parameter sets the tempo instead of the speed. It stands in
    // row 0, so it holds from the first beat; the bass has no note there to lose.
    putModuleCell(out, cell(0, 3), 4, BASS[0] ? BASS[0] * 2 : 0, 0xf, bpm);
    // The sample data follows the pattern in the order of the slots, with just the lengths the
    // header gives; a mismatch would shift all samples after it.
    for (const auto &s : samples)
        for (signed char v : s)
            out.push_back(static_cast<unsigned char>(v));
    return out;
}

TEST_F(MusicAnalysis, TheBeatsOfTrackerModulesFallOnTheirRows)
{
    const moduleGroove grooves[] = {ROCK, HALF_TIME_GROOVE, FOUR_TO_THE_FLOOR, BROKEN};
    const char *const names[] = {"rock", "half-time", "four to the floor", "broken"};
    const int tempi[] = {96, 110, 125, 140, 160, 175};
    int modules = 0, halfOff = 0, offTempo = 0;
    for (moduleGroove groove : grooves)
        for (int bpm : tempi) {
            std::string name = std::string(names[groove]) + " module at " + std::to_string(bpm);
            std::vector<unsigned char> bytes = drumModule(bpm, groove);
            audioDecoder_t *decoder = nullptr;
            ASSERT_EQ(audioDecoderOpen(bytes.data(), bytes.size(), true, &decoder), AUDIO_OK) << name;
            std::vector<int16_t> frames, chunk(2 * 256);
            int got;
            // Reads 256 frames at a time until the decoder has no more; the count is in frames, so
            // twice as many samples are appended.
            while ((got = audioDecoderRead(decoder, chunk.data(), 256)) > 0)
                frames.insert(frames.end(), chunk.begin(), chunk.begin() + 2 * got);
            audioDecoderClose(decoder);
            ASSERT_TRUE(musicAnalysisLoadStereo(frames.data(), frames.size() / 2, RATE)) << name;
            modules++;
            // The player renders whole samples a tick (2.5 / bpm seconds), six ticks a row.
            double beat = 4 * 6 * std::floor(RATE * 2.5 / bpm) / RATE;
            // Compared with the tempo really rendered: at 125 a tick is 0.02 s and a beat of 24
            // ticks 0.48 s. Where a tick is not a whole number of samples, rounding it down makes
            // the module slightly faster than its number.
            double tempo = musicAnalysisTempo(nullptr);
            bool rightTempo = std::fabs(tempo - 60 / beat) < 0.5;
            offTempo += !rightTempo;
            EXPECT_TRUE(rightTempo) << name << ": " << tempo << " beats per minute";
            // Four rows a beat from the song's start: the phase falls back to 0 within 20 ms of
            // each beat of the rows; half a beat off, it reads about 0.5 on them.
            double seconds = static_cast<double>(frames.size() / 2) / RATE;
            int on = 0, half = 0, counted = 0;
            // Starts at the third beat and stops two seconds before the end, so the edges of the
            // piece do not decide the result.
            for (double t = 2 * beat; t < seconds - 2; t += beat) {
                double before = 0, after = 0, at = 0;
                musicAnalysisTempoAt(t - 0.020, &before);
                musicAnalysisTempoAt(t + 0.020, &after);
                musicAnalysisTempoAt(t, &at);
                counted++;
                on += before > after;
                // A phase between 0.35 and 0.65 on a beat of the rows means the grid sits on the
                // off-beats; that error is counted apart from a beat simply missed.
                half += std::fabs(at - 0.5) < 0.15;
            }
            halfOff += half > counted / 2;
            EXPECT_GE(on, counted * 9 / 10) << name << ": the phase passes 0 on the rows' beats";
        }
    // Out of 24 modules, 20 times the count may not exceed 24, so at most one may be half a beat
    // off.
    EXPECT_LE(halfOff * 20, modules) << halfOff << " of " << modules << " modules half a beat off";
    EXPECT_EQ(offTempo, 0);
}
