// The music as scenes hear it: level, spectrum and beat onsets of generated music with known
// content (tones, silence, clicks at known times), the calls scenes make with no music, and the
// same values at the same show times whether the music plays live or is decoded for an export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "exportMusic.h"
#include "support/support.h"
#include "support/showProgram.h"
#include "system/audio/fmod.h"
#include "system/audio/musicAnalysis.h"
#include "system/audio/musicFeatures.h"
#include "system/audio/sound.h"
#include "system/timer/timer.h"
#include "test_audio_standin.h"

static const int RATE = AUDIO_MIX_RATE;
static const double PI = 3.14159265358979323846;
static const std::string MUSIC = std::string(VANDREL_BUILD_DIR) + "/data/biisi.ogg";
static const std::string MODULE = std::string(VANDREL_BUILD_DIR) + "/data/test.mod";
// Written by makeMusic: 0-2 s a half-scale 1 kHz tone, 2-3 s silence, from 3 s a steady 220 Hz
// tone under clicks at these times.
static const std::string KNOWN = std::string(VANDREL_BUILD_DIR) + "/data/known.ogg";
static const double KNOWN_CLICKS[] = {4.0, 4.5, 5.2, 6.0, 6.7, 7.3};

static void addTone(std::vector<float> &piece, double from, double to, double hz, float amplitude)
{
    size_t first = static_cast<size_t>(from * RATE), last = std::min(piece.size(), static_cast<size_t>(to * RATE));
    for (size_t i = first; i < last; i++)
        piece[i] += amplitude * static_cast<float>(std::sin(2 * PI * hz * static_cast<double>(i) / RATE));
}

// A click: a short burst of a few milliseconds, dying away.
static void addClick(std::vector<float> &piece, double at)
{
    size_t first = static_cast<size_t>(at * RATE);
    uint32_t noise = 12345;
    for (size_t i = 0; i < 200 && first + i < piece.size(); i++) {
        noise = noise * 1664525u + 1013904223u;
        float value = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
        piece[first + i] += 0.6f * value * std::exp(-static_cast<float>(i) / 40.0f);
    }
}

static int expectedBand(double hz, int count)
{
    return static_cast<int>(std::floor(count * std::log(hz / MUSIC_ANALYSIS_LOW_HZ) /
                                       std::log(MUSIC_ANALYSIS_HIGH_HZ / MUSIC_ANALYSIS_LOW_HZ)));
}

struct MusicAnalysis : ::testing::Test {
    void TearDown() override { musicAnalysisUnload(); }
};

// ---- Level and spectrum ----

TEST_F(MusicAnalysis, ATonesBandIsTheLoudestWithinOneBand)
{
    const double tones[] = {50, 90, 220, 440, 1000, 2500, 6000, 12000};
    const int counts[] = {8, 16, 32, 64};
    for (double hz : tones) {
        std::vector<float> piece(static_cast<size_t>(RATE), 0.0f);
        addTone(piece, 0, 1, hz, 0.5f);
        ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
        for (int count : counts) {
            std::vector<float> db(static_cast<size_t>(count)), level(static_cast<size_t>(count));
            ASSERT_EQ(musicAnalysisSpectrum(0.5, db.data(), level.data(), count), count);
            int loudest = static_cast<int>(std::max_element(db.begin(), db.end()) - db.begin());
            EXPECT_LE(std::abs(loudest - expectedBand(hz, count)), 1)
                << hz << " Hz in " << count << " bands: expected band " << expectedBand(hz, count) << ", got "
                << loudest;
            // A half-scale sine is about 6 dB below full scale in its band.
            EXPECT_NEAR(db[static_cast<size_t>(expectedBand(hz, count))], -6.0f, 3.5f) << hz << " Hz";
            EXPECT_GT(level[static_cast<size_t>(loudest)], 0.8f) << hz << " Hz";
        }
    }
}

TEST_F(MusicAnalysis, SilenceGivesLevelZeroAndASineItsRmsAndPeak)
{
    // A second of half-scale 440 Hz, then a second of silence.
    std::vector<float> piece(static_cast<size_t>(2 * RATE), 0.0f);
    addTone(piece, 0, 1, 440, 0.5f);
    ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
    float rms = -1, peak = -1;
    musicAnalysisLevel(0.5, &rms, &peak);
    EXPECT_NEAR(rms, 0.5f / std::sqrt(2.0f), 0.005f);
    EXPECT_NEAR(peak, 0.5f, 0.005f);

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
    EXPECT_GT(rms, 0.0f);
}

TEST_F(MusicAnalysis, BadBandCountsWriteNothing)
{
    std::vector<float> piece(4096, 0.25f);
    ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
    float db[2] = {7, 7};
    EXPECT_EQ(musicAnalysisSpectrum(0.05, db, nullptr, 0), 0);
    EXPECT_EQ(musicAnalysisSpectrum(0.05, db, nullptr, -3), 0);
    EXPECT_EQ(musicAnalysisSpectrum(0.05, db, nullptr, MUSIC_ANALYSIS_MAX_BANDS + 1), 0);
    EXPECT_EQ(db[0], 7.0f);
}

// ---- Beats ----

TEST_F(MusicAnalysis, EveryClickIsABeatWithinOneFrameAndTheSteadyToneHasNone)
{
    // A steady 330 Hz tone under clicks at known times, some close together.
    const double clicks[] = {1.0, 1.5, 1.62, 2.25, 3.0, 3.4, 4.1, 5.0, 5.75};
    std::vector<float> piece(static_cast<size_t>(6.5 * RATE), 0.0f);
    addTone(piece, 0, 6.5, 330, 0.3f);
    for (double c : clicks)
        addClick(piece, c);
    ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));

    // Frames at 60 per second: each click is reported in the frame that holds it or the next.
    const double frame = 1.0 / 60;
    std::vector<double> reported;
    for (int f = 1; f * frame < 6.5; f++) {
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
        auto hit = std::find_if(reported.begin(), reported.end(), [&](double t) { return t >= c && t <= c + 2 * frame; });
        EXPECT_NE(hit, reported.end()) << "no beat for the click at " << c;
    }
    // Nothing else once the tone has started: every reported frame belongs to a click.
    for (double t : reported) {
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
    EXPECT_EQ(musicAnalysisOnsetCount() - (musicAnalysisOnsetTime(0) < 0.2 ? 1 : 0), std::size(clicks));
}

TEST_F(MusicAnalysis, ABeatIsReportedInTheIntervalThatHoldsItOnly)
{
    std::vector<float> piece(static_cast<size_t>(2 * RATE), 0.0f);
    addClick(piece, 1.0);
    ASSERT_TRUE(musicAnalysisLoad(piece.data(), piece.size()));
    ASSERT_EQ(musicAnalysisOnsetCount(), 1u);
    double at = musicAnalysisOnsetTime(0);
    float strength = 0;
    EXPECT_EQ(musicAnalysisBeat(at - 0.01, at, &strength), 1);
    EXPECT_GT(strength, 0.5f); // out of silence the flux stands far above its threshold
    EXPECT_EQ(musicAnalysisBeat(at, at + 0.5, &strength), 0);
    EXPECT_EQ(musicAnalysisBeat(0, at - 1.0 / RATE, &strength), 0);
}

// ---- Scenes' calls ----

struct MusicFeatures : ::testing::Test {
    void SetUp() override
    {
        useFakeClock();
        timerInit(-1);
        clockAt(0);
    }
    void TearDown() override
    {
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
    float bands[32], db[32], strength = -1;
    EXPECT_EQ(musicGetLevel(), 0.0f) << when;
    EXPECT_EQ(musicGetPeak(), 0.0f) << when;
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
        musicFeaturesUse(); // asked, but the music is muted: never loaded
        clockAt(11);
        expectAllZero("muted");
        // Asked, but no device: the music module never hands the music over.
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        soundInit();
        clockAt(12);
        expectAllZero("no device");
        soundDeinit();
    });
    for (const std::string &line : messageLines(out))
        EXPECT_EQ(line.find("Music"), std::string::npos) << line;
}

TEST_F(MusicFeatures, AShowThatDoesNotAskDecodesNothingAndLogsTheSpecifiedStartOnly)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> lines = messageLines(captureStdout(soundInit));
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_FALSE(musicAnalysisIsLoaded());
    soundDeinit();
}

TEST_F(MusicFeatures, AShowThatAsksHasTheMusicAnalysedBeforeItStarts)
{
    // The analysis takes a while: done after the start it would put the music ahead of the
    // clock, which starts right after soundInit.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    musicFeaturesUse();
    std::vector<std::string> lines = messageLines(captureStdout(soundInit));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3], "FMOD System Create Sound: 'No errors.'");
    EXPECT_EQ(lines[4].rfind("Music analysed: 87.0 s, ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "FMOD System Play Sound: 'No errors.'");
    EXPECT_TRUE(musicAnalysisIsLoaded());
    captureStdout(soundDeinit);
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
    ASSERT_TRUE(musicFeaturesLoadFrames(frames.data(), click.size()));
    int beats = 0;
    for (int ms = 0; ms <= 2000; ms += 16) {
        clockAt(ms / 1000.0);
        float first = 0, second = 0;
        int a = musicGetBeat(&first), b = musicGetBeat(&second);
        EXPECT_EQ(a, b);
        EXPECT_EQ(first, second);
        EXPECT_EQ(musicGetSource(MUSIC_SOURCE_BEAT), a ? first : 0.0f);
        if (a) {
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
    ASSERT_TRUE(musicFeaturesLoadFrames(frames.data(), mono.size()));
}

// Whether any beat call reports a beat in this frame; all of them must agree.
static int anyBeat(void)
{
    float strength = -1;
    int beat = musicGetBeat(&strength);
    EXPECT_EQ(strength > 0, beat == 1);
    EXPECT_EQ(musicGetSource(MUSIC_SOURCE_BEAT), beat ? strength : 0.0f);
    return beat;
}

TEST_F(MusicFeatures, APausedOrJumpingClockGivesNoBeat)
{
    loadHalfSecondClicks();
    // Frames 16 ms apart on the clock's ticks; each returns whether a beat was reported.
    uint32_t ticks = 0;
    auto frame = [&ticks](uint32_t step = 16) {
        ticks += step;
        fakeTicks = ticks;
        timerUpdate();
        return anyBeat();
    };
    int beats = 0;
    while (timerGetTime() < 0.9f)
        beats += frame();
    ASSERT_EQ(beats, 1) << "the click at 0.5 s";
    while (!frame())
        ASSERT_LT(timerGetTime(), 1.04f) << "the click at 1.0 s is heard";

    // The clock stands: the frame that heard the beat is not repeated, nor anything after it.
    timerSetPaused(1);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(frame(), 0) << "paused frame " << i;
    timerSetPaused(0);
    // Playing again: nothing until the next click, which is heard once.
    beats = 0;
    while (timerGetTime() < 1.45f)
        beats += frame();
    EXPECT_EQ(beats, 0) << "between the clicks after the pause";
    while (timerGetTime() < 1.6f)
        beats += frame();
    EXPECT_EQ(beats, 1) << "the click at 1.5 s after the pause";

    // Jumps, forward over five clicks and back to just after a click, report nothing; the
    // first click played through after each is heard again.
    const struct {
        const char *name;
        float jump;
    } jumps[] = {{"forward over 2.0 to 3.5 s", 2.2f}, {"back to just after 1.5 s", -2.4f}, {"forward by one second", 1.0f}};
    for (const auto &j : jumps) {
        float before = timerGetTime();
        timerAddTime(j.jump);
        EXPECT_EQ(frame(), 0) << j.name;
        EXPECT_NEAR(timerGetTime(), before + j.jump + 0.016f, 0.002f) << j.name;
        float from = timerGetTime();
        beats = 0;
        while (timerGetTime() < from + 0.5f)
            beats += frame();
        EXPECT_EQ(beats, 1) << "half a second played after the jump " << j.name;
    }

    // Paused and moved (an editor's cursor), then played: nothing from the move either.
    timerSetPaused(1);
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
    for (int f = 0; f <= 6 * 60; f++) {
        timerSetTime(f / 60.0f);
        timerUpdate();
        if (anyBeat())
            beats.push_back(f / 60.0);
    }
    ASSERT_EQ(beats.size(), 10u);
    for (size_t i = 0; i < beats.size(); i++) {
        EXPECT_GE(beats[i], 0.5 * static_cast<double>(i + 1));
        EXPECT_LE(beats[i], 0.5 * static_cast<double>(i + 1) + 2.0 / 60);
    }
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
        EXPECT_LT(beats[i] - KNOWN_CLICKS[i], 0.032 + 0.0005) << "the click at " << KNOWN_CLICKS[i];
    }
}

TEST_F(MusicFeatures, ATrackerModuleGivesTheValuesOfWhatTheLayerPlays)
{
    // What the layer hands its device for the module's first four seconds.
    const int frames = 4 * RATE;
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
    auto listen = [&](heard &h, double t) {
        clockAt(t);
        h.rms = musicGetLevel();
        h.peak = musicGetPeak();
        musicGetSpectrumDb(h.db, 32);
    };
    auto onsetsBefore = [](double end) {
        std::vector<double> onsets;
        for (size_t i = 0; i < musicAnalysisOnsetCount() && musicAnalysisOnsetTime(i) < end; i++)
            onsets.push_back(musicAnalysisOnsetTime(i));
        return onsets;
    };
    ASSERT_TRUE(musicFeaturesLoadFrames(played.data(), frames));
    std::vector<heard> fromLayer(std::size(times));
    for (size_t i = 0; i < std::size(times); i++)
        listen(fromLayer[i], times[i]);
    std::vector<double> layerOnsets = onsetsBefore(3.9);

    // The module as scenes hear it: decoded on its own, the same values up to those times.
    musicFeaturesUse();
    captureStdout([] { musicFeaturesLoad(MODULE.c_str()); });
    for (size_t i = 0; i < std::size(times); i++) {
        heard own;
        listen(own, times[i]);
        EXPECT_GT(fromLayer[i].rms, 0.0f) << "at " << times[i];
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
    float rms, peak, db[32];
    int beat;
    float strength;
};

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
    captureStdout(soundDeinit);
    EXPECT_FALSE(musicAnalysisIsLoaded());

    // The exporter's decoding of the same file, from its beginning.
    std::vector<int16_t> decoded;
    std::string message;
    ASSERT_TRUE(exportMusicDecode(MUSIC.c_str(), 0, static_cast<size_t>(87 * RATE), &decoded, &message)) << message;
    ASSERT_TRUE(musicFeaturesLoadFrames(decoded.data(), decoded.size() / 2));
    for (size_t i = 0; i < std::size(times); i++) {
        sample exported = valuesAt(times[i]);
        EXPECT_EQ(exported.rms, live[i].rms) << "at " << times[i];
        EXPECT_EQ(exported.peak, live[i].peak) << "at " << times[i];
        for (int b = 0; b < 32; b++)
            EXPECT_EQ(exported.db[b], live[i].db[b]) << "band " << b << " at " << times[i];
        EXPECT_EQ(exported.beat, live[i].beat) << "at " << times[i];
        EXPECT_EQ(exported.strength, live[i].strength) << "at " << times[i];
        EXPECT_GT(live[i].rms, 0.0f) << "the music is heard at " << times[i];
    }
    // The music's snare lands on 0.9 s: heard within the frame that ends at 0.91 s.
    EXPECT_EQ(live[0].beat, 1);
}
