// The music module: the notes of start and stop, the music's position, and the tracker syncs
// against scripted positions and against a real module played through the audio layer.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/showProgram.h"
#include "support/support.h"
#include "system/audio/fmod.h"
#include "system/audio/sound.h"
#include "test_audio_standin.h"

static const std::string MUSIC = std::string(VANDREL_BUILD_DIR) + "/data/biisi.ogg";
static const std::string MODULE = std::string(VANDREL_BUILD_DIR) + "/data/test.mod";
static const int RATE = AUDIO_MIX_RATE;
static const std::string NO_HANDLE = "The handle does not name a live object of the audio layer.";

static const std::vector<std::string> CLEAN_START = {
    "FMOD System Create: 'No errors.'",
    "FMOD System Get Version: 'No errors.' '271873' <-> '271873'",
    "FMOD System Init: 'No errors.'",
    "FMOD System Create Sound: 'No errors.'",
    "FMOD System Play Sound: 'No errors.'",
    "FMOD Channel Set Position: 'No errors.'",
};
static const std::vector<std::string> CLEAN_STOP = {
    "FMOD Sound Release: 'No errors.'",
    "FMOD System Close: 'No errors.'",
    "FMOD System Release: 'No errors.'",
};

// Runs the test in an empty scratch folder, optionally with data/biisi.ogg holding bytes.
struct scratchFolder {
    std::string path;
    explicit scratchFolder(const std::string *music = nullptr)
    {
        char templ[] = "/tmp/vandrel-sound-XXXXXX";
        path = mkdtemp(templ);
        // Always a data folder of its own, so the music is never found beside the test program.
        std::string data = path + "/data";
        mkdir(data.c_str(), 0700);
        if (music) {
            FILE *f = std::fopen((data + "/biisi.ogg").c_str(), "wb");
            std::fwrite(music->data(), 1, music->size(), f);
            std::fclose(f);
        }
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~scratchFolder()
    {
        std::remove((path + "/data/biisi.ogg").c_str());
        rmdir((path + "/data").c_str());
        rmdir(path.c_str());
        EXPECT_EQ(chdir(VANDREL_BUILD_DIR), 0);
    }
};

TEST(Sound, CleanStartAndStopLogTheirNotesOnTheWindowingLibrarysDevice)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(chdir(VANDREL_BUILD_DIR), 0);
    std::string started = captureStdout(soundInit);
    EXPECT_EQ(messageLines(started), CLEAN_START);
    // Each note has its position header: show time, the module's path, the function.
    std::vector<std::string> lines = splitLines(started);
    ASSERT_EQ(lines.size(), 12u);
    for (size_t i = 0; i < lines.size(); i += 2)
        EXPECT_EQ(lines[i].rfind("[0:00.000] system/audio/sound.cpp:soundInit():", 0), 0u) << lines[i];
    std::string stopped = captureStdout(soundDeinit);
    EXPECT_EQ(messageLines(stopped), CLEAN_STOP);
    EXPECT_EQ(splitLines(stopped)[0].rfind("[0:00.000] system/audio/sound.cpp:soundDeinit():", 0), 0u);
    SDL_Quit();
}

TEST(Sound, MissingMusicFileIsLoggedAndEverythingElseGoesOn)
{
    standin::install();
    scratchFolder folder;
    std::vector<std::string> expected = {
        "FMOD System Create: 'No errors.'",
        "FMOD System Get Version: 'No errors.' '271873' <-> '271873'",
        "FMOD System Init: 'No errors.'",
        "FMOD System Create Sound: 'The file was not found.'",
        "FMOD System Play Sound: '" + NO_HANDLE + "'",
        "FMOD Channel Set Position: '" + NO_HANDLE + "'",
    };
    EXPECT_EQ(messageLines(captureStdout(soundInit)), expected);
    // The clock's jumps and the sync queries find no music and do nothing.
    EXPECT_EQ(captureStdout([] { soundSetPosition(30); }), "");
    EXPECT_EQ(sound_getOrder(), -1);
    EXPECT_EQ(sound_getRow(), -1);
    EXPECT_EQ(sound_isSync(0), 0);
    std::vector<std::string> stop = {
        "FMOD Sound Release: '" + NO_HANDLE + "'",
        "FMOD System Close: 'No errors.'",
        "FMOD System Release: 'No errors.'",
    };
    EXPECT_EQ(messageLines(captureStdout(soundDeinit)), stop);
    audioOutputSet(nullptr);
}

TEST(Sound, UnreadableMusicFilesAreLoggedWithTheirReason)
{
    standin::install();
    struct {
        const char *name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"empty", "", "The file is empty."},
        {"text", "not music at all\n", "The file is not in a format the audio layer can decode, or it is damaged."},
        {"cut Ogg page", std::string("OggS\0\2\0\0", 8), "The file is not in a format the audio layer can decode, or it is damaged."},
    };
    for (const auto &c : cases) {
        scratchFolder folder(&c.bytes);
        std::vector<std::string> lines = messageLines(captureStdout(soundInit));
        ASSERT_EQ(lines.size(), 6u) << c.name;
        EXPECT_EQ(lines[3], "FMOD System Create Sound: '" + c.text + "'") << c.name;
        EXPECT_EQ(lines[4], "FMOD System Play Sound: '" + NO_HANDLE + "'") << c.name;
        EXPECT_EQ(messageLines(captureStdout(soundDeinit)).size(), 3u) << c.name;
    }
    audioOutputSet(nullptr);
}

TEST(Sound, NoAudioDeviceIsLoggedAndTheShowGoesOnSilent)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_EQ(chdir(VANDREL_BUILD_DIR), 0);
    std::vector<std::string> expected = {
        "FMOD System Create: 'No errors.'",
        "FMOD System Get Version: 'No errors.' '271873' <-> '271873'",
        "FMOD System Init: 'No audio output device could be opened.'",
        "FMOD System Create Sound: 'No errors.'",
        "FMOD System Play Sound: 'The audio system has not been initialised.'",
        "FMOD Channel Set Position: '" + NO_HANDLE + "'",
    };
    EXPECT_EQ(messageLines(captureStdout(soundInit)), expected);
    soundSetPosition(60);
    EXPECT_EQ(messageLines(captureStdout(soundDeinit)), CLEAN_STOP);
    SDL_Quit();
}

// The music starts held and already placed: nothing of its opening is heard before the clock
// lets it go, and then it plays from the position the clock gave.
TEST(Sound, StartsHeldAndPlacedAndGoesWithTheClock)
{
    standin::install();
    ASSERT_EQ(chdir(VANDREL_BUILD_DIR), 0);
    soundSetPosition(60);
    EXPECT_EQ(messageLines(captureStdout(soundInit)), CLEAN_START);
    std::vector<int16_t> silence(2 * 2048, 0);
    EXPECT_EQ(standin::pull(2048), silence) << "held until the clock's first reading";
    soundSetPosition(60);
    soundSetPaused(0);
    // What the device plays first is the music from 60 s on (decoded ahead at the jump).
    EXPECT_EQ(standin::pull(2048), standin::referenceDecode(MUSIC, 60L * RATE, 2048));

    struct {
        float position;
        long silent; // frames of silence before the music, for a show time before its beginning
        long frame;  // where the music goes on; the device hears silence past the end
    } jumps[] = {
        {30.0f, 0, 30L * RATE},
        {0.9f, 0, 900L * RATE / 1000}, // 0.9 s is 900 ms, not 899
        {-0.01f, RATE / 100, 0},       // before the beginning: silent until 0:00, then from the start
        {-0.04f, RATE / 25, 0},
        {86.999f, 0, 86999L * RATE / 1000},
        {100.0f, 0, 100L * RATE},
        {1e12f, 0, 0x7fffffffL},
    };
    for (const auto &jump : jumps) {
        soundSetPosition(jump.position);
        std::vector<int16_t> expected(2 * static_cast<size_t>(jump.silent), 0);
        std::vector<int16_t> music = standin::referenceDecode(MUSIC, jump.frame, 2048);
        expected.insert(expected.end(), music.begin(), music.end());
        expected.resize(2 * (static_cast<size_t>(jump.silent) + 2048), 0);
        EXPECT_EQ(standin::pull(static_cast<int>(jump.silent) + 2048), expected) << jump.position;
    }
    EXPECT_EQ(messageLines(captureStdout(soundDeinit)), CLEAN_STOP);
    // After the release a jump is only remembered.
    soundSetPosition(10);
    audioOutputSet(nullptr);
}

// The music holds and goes with the clock's pause hook, and a seek while held is where it goes on.
TEST(Sound, HoldsAndGoesWithThePauseHook)
{
    standin::install();
    ASSERT_EQ(chdir(VANDREL_BUILD_DIR), 0);
    soundSetPaused(1); // before the start: no music yet, nothing to hold
    soundSetPosition(30);
    EXPECT_EQ(messageLines(captureStdout(soundInit)), CLEAN_START) << "holding adds nothing to the start's notes";
    std::vector<int16_t> silence(2 * 2048, 0);
    EXPECT_EQ(standin::pull(2048), silence) << "held from the start";
    soundSetPosition(40); // a seek while held
    EXPECT_EQ(standin::pull(2048), silence);
    soundSetPaused(0);
    EXPECT_EQ(standin::pull(2048), standin::referenceDecode(MUSIC, 40L * RATE, 2048)) << "on from the seek";
    soundSetPaused(1);
    EXPECT_EQ(standin::pull(1024), std::vector<int16_t>(2 * 1024, 0));
    soundSetPaused(0);
    EXPECT_EQ(standin::pull(2048), standin::referenceDecode(MUSIC, 40L * RATE + 2048, 2048))
        << "on from where it was held";
    EXPECT_EQ(messageLines(captureStdout(soundDeinit)), CLEAN_STOP);
    soundSetPaused(1); // after the release: nothing
    audioOutputSet(nullptr);
}

// ---- Syncs against scripted positions ----

static int scriptOrder = 0, scriptRow = 0, scriptResult = AUDIO_OK;
static int scriptCalls = 0;

static int scriptedSource(unsigned int *position, unsigned int unit)
{
    scriptCalls++;
    if (scriptResult != AUDIO_OK)
        return scriptResult;
    *position = static_cast<unsigned int>(unit == AUDIO_UNIT_ORDER ? scriptOrder : scriptRow);
    return AUDIO_OK;
}

// Plays orders through rows 0..63, framesPerRow frames each, and lists the (order, row) at
// which the instrument fired.
static std::vector<std::pair<int, int>> firesOver(int instrument, int firstOrder, int lastOrder, int framesPerRow)
{
    std::vector<std::pair<int, int>> fires;
    for (scriptOrder = firstOrder; scriptOrder <= lastOrder; scriptOrder++)
        for (scriptRow = 0; scriptRow < 64; scriptRow++)
            for (int frame = 0; frame < framesPerRow; frame++)
                if (sound_isSync(instrument))
                    fires.push_back({scriptOrder, scriptRow});
    return fires;
}

TEST(SoundSync, RowFiresOnceThenNotOnTheFollowingFramesThenTheNextRowFires)
{
    soundSetPositionSource(scriptedSource);
    scriptOrder = 4;
    scriptRow = 7;
    EXPECT_EQ(sound_isSync(0), 0);
    scriptRow = 8;
    EXPECT_EQ(sound_isSync(0), 1);
    EXPECT_EQ(sound_isSync(0), 0);
    EXPECT_EQ(sound_isSync(0), 0);
    scriptRow = 9;
    EXPECT_EQ(sound_isSync(0), 0);
    scriptRow = 20;
    EXPECT_EQ(sound_isSync(0), 1);
    EXPECT_EQ(sound_isSync(0), 0);
    soundSetPositionSource(nullptr);
}

TEST(SoundSync, EachChannelFiresOnItsRowsInEachOrder)
{
    soundSetPositionSource(scriptedSource);
    std::vector<std::pair<int, int>> expected;
    for (int order = 0; order < 20; order++)
        for (int row : {8, 20, 40, 52})
            expected.push_back({order, row});
    EXPECT_EQ(firesOver(0, 0, 19, 3), expected);

    EXPECT_TRUE(firesOver(1, 0, 5, 3).empty());
    expected.clear();
    for (int order = 6; order < 19; order++)
        for (int row : {8, 24, 40, 56})
            expected.push_back({order, row});
    expected.push_back({19, 12});
    expected.push_back({19, 24});
    expected.push_back({19, 44});
    EXPECT_EQ(firesOver(1, 6, 19, 2), expected);
    soundSetPositionSource(nullptr);
}

TEST(SoundSync, NoSectionNoOrderNoPositionNoSync)
{
    soundSetPositionSource(scriptedSource);
    struct {
        const char *name;
        int instrument, order, result;
    } cases[] = {
        {"channel 2 does not exist", 2, 0, AUDIO_OK},
        {"channel 100", 100, 0, AUDIO_OK},
        {"negative channel", -1, 0, AUDIO_OK},
        {"order past the section", 0, 20, AUDIO_OK},
        {"order far past the section", 1, 1000, AUDIO_OK},
        {"no tracker position", 0, 0, AUDIO_ERR_UNIT},
    };
    for (const auto &c : cases) {
        scriptOrder = c.order;
        scriptResult = c.result;
        for (scriptRow = 0; scriptRow < 64; scriptRow++)
            EXPECT_EQ(sound_isSync(c.instrument), 0) << c.name << " row " << scriptRow;
    }
    scriptResult = AUDIO_OK;
    // A missing channel is found out without asking for the position at all.
    scriptCalls = 0;
    sound_isSync(2);
    EXPECT_EQ(scriptCalls, 0);
    soundSetPositionSource(nullptr);
}

// ---- Syncs on a real module ----

static audioChannel_t *moduleChannel = nullptr;

static int moduleSource(unsigned int *position, unsigned int unit)
{
    return FMOD_Channel_GetPosition(moduleChannel, position, unit);
}

TEST(SoundSync, RealModuleFiresOnTheRowsThePlayerReaches)
{
    standin::install();
    audioSystem_t *system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), AUDIO_OK);
    ASSERT_EQ(FMOD_System_Init(system, 512, 0, nullptr), AUDIO_OK);
    audioSound_t *sound = nullptr;
    ASSERT_EQ(FMOD_System_CreateSound(system, MODULE.c_str(), 0, nullptr, &sound), AUDIO_OK);
    ASSERT_EQ(FMOD_System_PlaySound(system, -1, sound, 0, &moduleChannel), AUDIO_OK);
    soundSetPositionSource(moduleSource);

    // Frames of 12.5 ms; a row of the test module lasts 60 ms.
    const int frameFrames = RATE / 80;
    auto play = [&](int instrument, double seconds) {
        std::vector<std::pair<int, int>> fires;
        for (int frame = 0; frame < static_cast<int>(seconds * 80); frame++) {
            standin::pullChannel(moduleChannel, frameFrames);
            if (sound_isSync(instrument))
                fires.push_back({sound_getOrder(), sound_getRow()});
        }
        return fires;
    };

    std::vector<std::pair<int, int>> expected = {{0, 8}, {0, 20}, {0, 40}, {0, 52},
                                                 {1, 8}, {1, 20}, {1, 40}, {1, 52}};
    EXPECT_EQ(play(0, 2 * 3.84), expected);
    // Orders 2 to 5 (channel 1 has no syncs in orders 0 to 5).
    EXPECT_TRUE(play(1, 4 * 3.84 - 0.2).empty());
    EXPECT_EQ(sound_getOrder(), 5);

    ASSERT_EQ(FMOD_Channel_SetPosition(moduleChannel, 19 * 3840, AUDIO_UNIT_MS), AUDIO_OK);
    expected = {{19, 12}, {19, 24}, {19, 44}};
    EXPECT_EQ(play(1, 3.84 - 0.05), expected);
    // Past the song's end the position stays on the last row: nothing more fires.
    for (int frame = 0; frame < 80; frame++) {
        standin::pull(frameFrames);
        EXPECT_EQ(sound_isSync(1), 0);
        EXPECT_EQ(sound_isSync(2), 0);
    }
    EXPECT_EQ(sound_getOrder(), 19);
    EXPECT_EQ(sound_getRow(), 63);

    soundSetPositionSource(nullptr);
    EXPECT_EQ(FMOD_System_Release(system), AUDIO_OK);
    audioOutputSet(nullptr);
}
