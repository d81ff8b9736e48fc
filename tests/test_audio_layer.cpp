// The audio layer on its own: decoding exactness through the device callback, positions,
// tracker order and row, bad files, stale handles, and a missing output device.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "system/audio/audioOutput.h"
#include "system/audio/audioDecoder.h"
#include "system/audio/fmod.h"
#include "support/musicFiles.h"
#include "test_audio_standin.h"

static const std::string MUSIC = std::string(VANDREL_BUILD_DIR) + "/data/biisi.ogg";
static const std::string MODULE = std::string(VANDREL_BUILD_DIR) + "/data/test.mod";
// Frames per second at the layer's output. Pulls and reference decodes are counted in frames,
// while their buffers hold two samples a frame, left then right.
static const int RATE = AUDIO_MIX_RATE;

static std::vector<unsigned char> readBytes(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, so a test that cuts pieces out of the
    // bytes has to check the size first.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

static std::string tempPath(const std::string &name)
{
    // The process id keeps test programs that run at the same time from overwriting each other's
    // files.
    return "/tmp/vandrel-audio-" + std::to_string(getpid()) + "-" + name;
}

static std::string writeTemp(const std::string &name, const std::vector<unsigned char> &bytes)
{
    std::string path = tempPath(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream closes as the function returns, so the file is complete by the time the caller
    // opens it. Removing it is the caller's task.
    return path;
}

// A system on the stand-in device, released at the end of the test.
struct layer {
    audioSystem_t *system = nullptr;
    layer()
    {
        // The device is put in place before FMOD_System_Init, which is the call that opens the
        // output.
        standin::install();
        EXPECT_EQ(FMOD_System_Create(&system), AUDIO_OK);
        EXPECT_EQ(FMOD_System_Init(system, 512, 0, nullptr), AUDIO_OK);
    }
    ~layer()
    {
        // The system goes first, while the output it was opened on is still set; only then is the
        // output reset for the next test.
        EXPECT_EQ(FMOD_System_Release(system), AUDIO_OK);
        audioOutputSet(nullptr);
    }
    audioChannel_t *play(const std::string &path, audioSound_t **soundOut = nullptr)
    {
        // The checks here are EXPECT, so a failed load does not stop the test and the result can
        // be null. Callers that go on to depend on the channel assert that it is not.
        audioSound_t *sound = nullptr;
        EXPECT_EQ(FMOD_System_CreateSound(system, path.c_str(), 0, nullptr, &sound), AUDIO_OK) << path;
        audioChannel_t *channel = nullptr;
        EXPECT_EQ(FMOD_System_PlaySound(system, -1, sound, 0, &channel), AUDIO_OK);
        if (soundOut)
            *soundOut = sound;
        return channel;
    }
};

static unsigned int position(audioChannel_t *channel, unsigned int unit)
{
    // A start value that no test expects: a call that reports success without writing a position
    // shows up as a wrong number.
    unsigned int value = 0xdeadbeef;
    EXPECT_EQ(FMOD_Channel_GetPosition(channel, &value, unit), AUDIO_OK);
    return value;
}

static bool allZero(const std::vector<int16_t> &samples)
{
    // Both sides of the interleaved frames are covered by the one loop. An empty vector counts as
    // silent too.
    for (int16_t s : samples)
        if (s != 0)
            return false;
    return true;
}

TEST(AudioLayer, ResultTextsAreDistinctAndOwn)
{
    EXPECT_STREQ(FMOD_ErrorString(AUDIO_OK), "No errors.");
    std::set<std::string> texts;
    for (int code = 0; code < AUDIO_RESULT_COUNT; code++) {
        ASSERT_NE(FMOD_ErrorString(code), nullptr);
        EXPECT_GT(std::string(FMOD_ErrorString(code)).size(), 5u);
        // The set drops repeated texts, so its size matches the number of codes only if no two
        // codes share one. The two codes checked after it, -1 and AUDIO_RESULT_COUNT, lie directly
        // outside the valid range.
        texts.insert(FMOD_ErrorString(code));
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(AUDIO_RESULT_COUNT));
    EXPECT_STREQ(FMOD_ErrorString(-1), "Unknown result code.");
    EXPECT_STREQ(FMOD_ErrorString(AUDIO_RESULT_COUNT), "Unknown result code.");
    EXPECT_STREQ(FMOD_ErrorString(AUDIO_ERR_FILE_NOT_FOUND), "The file was not found.");
}

TEST(AudioLayer, ReportsItsVersion)
{
    audioSystem_t *system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), AUDIO_OK);
    unsigned int version = 0;
    // Asked before FMOD_System_Init: the version needs no open device.
    EXPECT_EQ(FMOD_System_GetVersion(system, &version), AUDIO_OK);
    EXPECT_EQ(version, 271873u);
    EXPECT_EQ(FMOD_System_GetVersion(system, nullptr), AUDIO_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(FMOD_System_Release(system), AUDIO_OK);
}

TEST(AudioLayer, DeviceGetsTheFilesSamplesExactlyFromStartAndAfterSeek)
{
    layer audio;
    audioChannel_t *channel = audio.play(MUSIC);
    std::vector<int16_t> start = standin::pullChannel(channel, 2 * RATE);
    EXPECT_EQ(start, standin::referenceDecode(MUSIC, 0, 2 * RATE));
    // Two silent buffers would compare equal as well, so the music itself must be shown to be
    // audible here.
    EXPECT_FALSE(allZero(start));
    EXPECT_EQ(position(channel, AUDIO_UNIT_MS), 2000u);

    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 60000, AUDIO_UNIT_MS), AUDIO_OK);
    EXPECT_EQ(position(channel, AUDIO_UNIT_MS), 60000u);
    std::vector<int16_t> later = standin::pullChannel(channel, RATE);
    EXPECT_EQ(later, standin::referenceDecode(MUSIC, 60L * RATE, RATE));
    // 60 s of seek and one second of pulled frames make exactly 61 * RATE. Counted in frames, the
    // position has no rounding to hide an error.
    EXPECT_EQ(position(channel, AUDIO_UNIT_PCM), 61u * RATE);

    // Frames, too, and backwards.
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 12345, AUDIO_UNIT_PCM), AUDIO_OK);
    EXPECT_EQ(standin::pullChannel(channel, 4096), standin::referenceDecode(MUSIC, 12345, 4096));
}

TEST(AudioLayer, PausedChannelHoldsItsPlaceAndGoesOnFromIt)
{
    layer audio;
    audioChannel_t *channel = audio.play(MUSIC);
    standin::pullChannel(channel, RATE);
    // Starting from -1, neither the 0 nor the 1 expected below can be a leftover of the variable.
    int paused = -1;
    EXPECT_EQ(FMOD_Channel_GetPaused(channel, &paused), AUDIO_OK);
    EXPECT_EQ(paused, 0);
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 1), AUDIO_OK);
    EXPECT_EQ(FMOD_Channel_GetPaused(channel, &paused), AUDIO_OK);
    EXPECT_EQ(paused, 1);
    // The device gets silence and the position stands.
    EXPECT_TRUE(allZero(standin::pull(4096)));
    // The 4096 frames pulled during the pause must not count: the position is still the one second
    // played before it.
    EXPECT_EQ(position(channel, AUDIO_UNIT_PCM), static_cast<unsigned int>(RATE));
    // A seek while paused moves the place it will go on from.
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 30000, AUDIO_UNIT_MS), AUDIO_OK);
    EXPECT_TRUE(allZero(standin::pull(1024)));
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), AUDIO_OK);
    // Playing resumes at the first frame of the new place, so neither music buffered before the
    // seek nor the 1024 silent frames may show up here.
    EXPECT_EQ(standin::pullChannel(channel, 4096), standin::referenceDecode(MUSIC, 30L * RATE, 4096));

    EXPECT_EQ(FMOD_Channel_SetPaused(nullptr, 1), AUDIO_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Channel_GetPaused(channel, nullptr), AUDIO_ERR_INVALID_ARGUMENT);
}

TEST(AudioLayer, PositionsAtAndBeyondTheEndAreSilentAndClamped)
{
    layer audio;
    audioChannel_t *channel = audio.play(MUSIC);
    // The length of the test music. Every case below must be pulled back to it, and 87 * RATE is
    // the same point in frames.
    unsigned int lengthMs = 87000;

    struct {
        const char *name;
        unsigned int position;
        unsigned int unit;
    } cases[] = {
        {"just past the end", 87001, AUDIO_UNIT_MS},
        {"far past the end", 200000, AUDIO_UNIT_MS},
        {"largest position", 0xffffffffu, AUDIO_UNIT_MS},
        {"largest frame", 0xffffffffu, AUDIO_UNIT_PCM},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(FMOD_Channel_SetPosition(channel, c.position, c.unit), AUDIO_OK) << c.name;
        EXPECT_TRUE(allZero(standin::pull(4096))) << c.name;
        EXPECT_EQ(position(channel, AUDIO_UNIT_MS), lengthMs) << c.name;
    }

    // Playing into the end: the last tenth of a second, then silence; the position stops there.
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 86900, AUDIO_UNIT_MS), AUDIO_OK);
    std::vector<int16_t> tail = standin::pullChannel(channel, RATE / 10);
    // The constant is long because 86900 times the rate passes the range of a 32-bit int from
    // about 24,700 Hz up.
    EXPECT_EQ(tail, standin::referenceDecode(MUSIC, 86900L * RATE / 1000, RATE / 10));
    // Another 20480 frames are asked for after the last real one, so anything still buffered has
    // drained before silence is checked and the position is read.
    for (int i = 0; i < 20; i++)
        standin::pull(1024);
    EXPECT_TRUE(allZero(standin::pull(1024)));
    EXPECT_EQ(position(channel, AUDIO_UNIT_PCM), 87u * RATE);

    // And back to the beginning: playing again.
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 0, AUDIO_UNIT_MS), AUDIO_OK);
    // Running into the end does not use the channel up: a seek to 0 makes the same handle play
    // again.
    EXPECT_EQ(standin::pullChannel(channel, 1000), standin::referenceDecode(MUSIC, 0, 1000));
}

TEST(AudioLayer, TrackerOrderAndRowFollowWhatTheDeviceHasPlayed)
{
    // The test module: speed 3 at 125 beats per minute, a row lasts 60 ms, an order 64 rows.
    layer audio;
    audioChannel_t *channel = audio.play(MODULE);
    EXPECT_EQ(position(channel, AUDIO_UNIT_ORDER), 0u);
    EXPECT_EQ(position(channel, AUDIO_UNIT_ROW), 0u);
    // Sample the middle of rows so the position's grain (a few ms) cannot matter.
    double playedMs = 0;
    // Each time is the middle of a row: 510 / 60 = 8.5 is row 8. 3810 and 3870 ms stand on both
    // sides of the first change of order, at row 63 of order 0 and row 0 of order 1, and 7710 ms
    // is row 0 of order 2.
    const double checks[] = {30, 510, 1950, 3810, 3870, 4590, 7710};
    for (double atMs : checks) {
        int frames = static_cast<int>((atMs - playedMs) * RATE / 1000);
        standin::pullChannel(channel, frames);
        // The time is added up from the whole frames really pulled, so the cut in the line above
        // does not pile up from check to check.
        playedMs += frames * 1000.0 / RATE;
        int wholeRow = static_cast<int>(playedMs / 60);
        EXPECT_EQ(position(channel, AUDIO_UNIT_ORDER), static_cast<unsigned>(wholeRow / 64)) << atMs;
        EXPECT_EQ(position(channel, AUDIO_UNIT_ROW), static_cast<unsigned>(wholeRow % 64)) << atMs;
    }
    // A jump into order 19, row 10: a module can only start at a row, and the position says
    // where it really went.
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 19 * 3840 + 10 * 60 + 30, AUDIO_UNIT_MS), AUDIO_OK);
    unsigned int reachedMs = position(channel, AUDIO_UNIT_MS);
    EXPECT_NEAR(reachedMs, 19 * 3840 + 10 * 60 + 30, 31);
    // Adding 1 allows for a start rounded to the millisecond on either side: 73559, 73560 and
    // 73561 leave 0, 1 and 2. The same 1 in the row check below makes 73559 count as row 10 and
    // not row 9.
    EXPECT_LE((reachedMs + 1) % 60, 2u) << "not at a row's start: " << reachedMs;
    standin::pullChannel(channel, 100);
    EXPECT_EQ(position(channel, AUDIO_UNIT_ORDER), 19u);
    EXPECT_EQ(position(channel, AUDIO_UNIT_ROW), (reachedMs + 1 - 19 * 3840) / 60);
}

TEST(AudioLayer, OrderAndRowOfAStreamWithoutThemAreAnError)
{
    layer audio;
    audioChannel_t *channel = audio.play(MUSIC);
    // None of the refused calls may write to its output, so this value has to survive all of them.
    unsigned int value = 77;
    EXPECT_EQ(FMOD_Channel_GetPosition(channel, &value, AUDIO_UNIT_ORDER), AUDIO_ERR_UNIT);
    EXPECT_EQ(FMOD_Channel_GetPosition(channel, &value, AUDIO_UNIT_ROW), AUDIO_ERR_UNIT);
    EXPECT_EQ(FMOD_Channel_GetPosition(channel, &value, 0x4000), AUDIO_ERR_UNIT);
    EXPECT_EQ(FMOD_Channel_SetPosition(channel, 3, AUDIO_UNIT_ORDER), AUDIO_ERR_UNIT);
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(FMOD_Channel_GetPosition(channel, nullptr, AUDIO_UNIT_MS), AUDIO_ERR_INVALID_ARGUMENT);
}

TEST(AudioLayer, BadFilesGiveAnErrorAndNothingPlays)
{
    std::vector<unsigned char> ogg = readBytes(MUSIC);
    std::vector<unsigned char> mod = readBytes(MODULE);
    // The cuts below take iterators up to 2000 bytes into the vector, which would be undefined on
    // a file that was missing or short.
    ASSERT_GT(ogg.size(), 100000u);
    std::vector<unsigned char> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    std::vector<unsigned char> headerOnly(ogg.begin(), ogg.begin() + 58);
    std::vector<unsigned char> noCodebooks(ogg.begin(), ogg.begin() + 2000);
    std::vector<unsigned char> garbledHeader = ogg;
    for (size_t i = 30; i < 200; i++)
        garbledHeader[i] ^= 0x5a;
    std::vector<unsigned char> shortModule(mod.begin(), mod.begin() + 100);
    std::string directory = tempPath("folder.ogg");
    // A folder with a music file's name: the path exists, so the expected result is a read error
    // and not a missing file.
    mkdir(directory.c_str(), 0700);

    struct {
        const char *name;
        std::string path;
        int expected;
    } cases[] = {
        {"missing file", tempPath("nothing-here.ogg"), AUDIO_ERR_FILE_NOT_FOUND},
        {"missing folder", "/nonexistent-folder/biisi.ogg", AUDIO_ERR_FILE_NOT_FOUND},
        {"a folder", directory, AUDIO_ERR_FILE_READ},
        {"empty file", writeTemp("empty.ogg", {}), AUDIO_ERR_FILE_EMPTY},
        {"text file", writeTemp("text.ogg", text), AUDIO_ERR_FORMAT},
        {"picture", writeTemp("picture.ogg", png), AUDIO_ERR_FORMAT},
        {"first page only", writeTemp("header.ogg", headerOnly), AUDIO_ERR_FORMAT},
        {"cut before the codebooks", writeTemp("cut.ogg", noCodebooks), AUDIO_ERR_FORMAT},
        {"garbled header", writeTemp("garbled.ogg", garbledHeader), AUDIO_ERR_FORMAT},
        {"text as a module", writeTemp("text.xm", text), AUDIO_ERR_FORMAT},
        {"music as a module", writeTemp("music.it", ogg), AUDIO_ERR_FORMAT},
        {"cut module", writeTemp("cut.mod", shortModule), AUDIO_ERR_FORMAT},
        {"empty module", writeTemp("empty.s3m", {}), AUDIO_ERR_FILE_EMPTY},
    };
    layer audio;
    for (const auto &c : cases) {
        // Starting from a pointer that is not null shows that the failed call itself clears its
        // output. The value is compared, never followed. The channel below starts the same way.
        audioSound_t *sound = reinterpret_cast<audioSound_t *>(0x1);
        EXPECT_EQ(FMOD_System_CreateSound(audio.system, c.path.c_str(), 0, nullptr, &sound), c.expected)
            << c.name << ": " << FMOD_ErrorString(c.expected);
        EXPECT_EQ(sound, nullptr) << c.name;
        audioChannel_t *channel = reinterpret_cast<audioChannel_t *>(0x1);
        // The sound is null after the failed load, so this also checks that a caller who ignores
        // the load's error gets a second error and no channel.
        EXPECT_EQ(FMOD_System_PlaySound(audio.system, -1, sound, 0, &channel), AUDIO_ERR_INVALID_HANDLE) << c.name;
        EXPECT_EQ(channel, nullptr) << c.name;
        if (c.path.rfind("/tmp/", 0) == 0)
            std::remove(c.path.c_str());
    }
    rmdir(directory.c_str());
    EXPECT_TRUE(allZero(standin::pull(1024)));
}

TEST(AudioLayer, TruncatedMusicPlaysUpToTheCutThenSilence)
{
    std::vector<unsigned char> ogg = readBytes(MUSIC);
    ogg.resize(ogg.size() / 10);
    std::string path = writeTemp("tenth.ogg", ogg);
    layer audio;
    audioChannel_t *channel = audio.play(path);
    // The file is gone before a frame is pulled, so the sound has to play from bytes it already
    // holds.
    std::remove(path.c_str());
    ASSERT_NE(channel, nullptr);
    std::vector<int16_t> heard = standin::pullChannel(channel, RATE);
    // The first tenth of the file covers the first second, and that second must equal the whole
    // file's decode.
    EXPECT_EQ(heard, standin::referenceDecode(MUSIC, 0, RATE));
    // Far past the cut: silence, the position held at what the file holds.
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 60000, AUDIO_UNIT_MS), AUDIO_OK);
    EXPECT_TRUE(allZero(standin::pull(2048)));
    EXPECT_LT(position(channel, AUDIO_UNIT_MS), 60000u);
}

// Deterministic damage to real files: flipped bytes and cuts. Whatever comes of it is an error
// code or playable sound; never a crash, a hang or a leak.
TEST(AudioLayer, DamagedFilesNeverCrash)
{
    std::vector<unsigned char> ogg = readBytes(MUSIC);
    std::vector<unsigned char> mod = readBytes(MODULE);
    ogg.resize(48000);
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // A generator with a fixed seed damages the files the same way in every run, so a failure
        // can be repeated. Unsigned overflow wraps by definition, and the shift drops the low
        // bits, which repeat soonest.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    layer audio;
    int opened = 0, refused = 0;
    for (int round = 0; round < 120; round++) {
        // Rounds 2, 5, 8 and so on take the module, which makes 40 of the 120, and the others take
        // the start of the music file.
        bool module = round % 3 == 2;
        std::vector<unsigned char> bytes = module ? mod : ogg;
        int flips = 1 + static_cast<int>(next() % 40);
        for (int f = 0; f < flips; f++)
            bytes[next() % bytes.size()] ^= static_cast<unsigned char>(1u << (next() % 8));
        if (next() % 4 == 0)
            bytes.resize(1 + next() % bytes.size());
        std::string path = writeTemp(module ? "fuzz.mod" : "fuzz.ogg", bytes);
        audioSound_t *sound = nullptr;
        int result = FMOD_System_CreateSound(audio.system, path.c_str(), 0, nullptr, &sound);
        std::remove(path.c_str());
        if (result != AUDIO_OK) {
            EXPECT_EQ(sound, nullptr);
            refused++;
            continue;
        }
        opened++;
        audioChannel_t *channel = nullptr;
        ASSERT_EQ(FMOD_System_PlaySound(audio.system, -1, sound, 0, &channel), AUDIO_OK);
        for (int i = 0; i < 8; i++)
            standin::pull(1024);
        // The results of this seek and of the position read below are not checked: damaged sound
        // may have ended early or lack the unit. What matters is that both calls return.
        FMOD_Channel_SetPosition(channel, next() % 90000, AUDIO_UNIT_MS);
        standin::pull(1024);
        unsigned int value = 0;
        FMOD_Channel_GetPosition(channel, &value, module ? AUDIO_UNIT_ROW : AUDIO_UNIT_MS);
        EXPECT_EQ(FMOD_Sound_Release(sound), AUDIO_OK);
    }
    // Keeps the test from passing without testing: if nearly all files were refused at loading,
    // the decoders would hardly have run.
    EXPECT_GT(opened, 10);
    EXPECT_GT(refused, 0);
}

TEST(AudioLayer, StaleAndWrongHandlesAreRefused)
{
    standin::install();
    EXPECT_EQ(FMOD_System_Create(nullptr), AUDIO_ERR_INVALID_ARGUMENT);
    audioSystem_t *system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), AUDIO_OK);
    audioSound_t *sound = nullptr;
    // Loading needs no device; playing does.
    ASSERT_EQ(FMOD_System_CreateSound(system, MUSIC.c_str(), 0, nullptr, &sound), AUDIO_OK);
    audioChannel_t *channel = nullptr;
    EXPECT_EQ(FMOD_System_PlaySound(system, -1, sound, 0, &channel), AUDIO_ERR_NOT_INITIALIZED);
    EXPECT_EQ(FMOD_System_Init(system, 0, 0, nullptr), AUDIO_ERR_INVALID_ARGUMENT);
    // One channel is all this system gets. The second play below therefore finds none free, and
    // index 1 is already out of range, while -1 asks for any free channel.
    ASSERT_EQ(FMOD_System_Init(system, 1, 0, nullptr), AUDIO_OK);
    EXPECT_EQ(FMOD_System_Init(system, 1, 0, nullptr), AUDIO_ERR_ALREADY_INITIALIZED);
    EXPECT_EQ(FMOD_System_CreateSound(system, nullptr, 0, nullptr, &sound), AUDIO_ERR_INVALID_ARGUMENT);
    // Loaded again because a refused load clears its output, as the bad file test shows. The first
    // sound stays with the system and is freed when that is released.
    ASSERT_EQ(FMOD_System_CreateSound(system, MUSIC.c_str(), 0, nullptr, &sound), AUDIO_OK);
    EXPECT_EQ(FMOD_System_PlaySound(system, 1, sound, 0, &channel), AUDIO_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(FMOD_System_PlaySound(system, -2, sound, 0, &channel), AUDIO_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(FMOD_System_PlaySound(system, -1, sound, 0, &channel), AUDIO_OK);
    audioChannel_t *second = nullptr;
    EXPECT_EQ(FMOD_System_PlaySound(system, -1, sound, 0, &second), AUDIO_ERR_NO_FREE_CHANNEL);
    EXPECT_EQ(second, nullptr);

    // A sound of another system cannot be played here.
    audioSystem_t *other = nullptr;
    ASSERT_EQ(FMOD_System_Create(&other), AUDIO_OK);
    audioSound_t *foreign = nullptr;
    ASSERT_EQ(FMOD_System_CreateSound(other, MUSIC.c_str(), 0, nullptr, &foreign), AUDIO_OK);
    EXPECT_EQ(FMOD_System_PlaySound(system, -1, foreign, 0, &second), AUDIO_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_Release(other), AUDIO_OK); // frees the foreign sound with it
    EXPECT_EQ(FMOD_Sound_Release(foreign), AUDIO_ERR_INVALID_HANDLE);

    EXPECT_EQ(FMOD_Sound_Release(sound), AUDIO_OK);
    // A released handle must be recognised without reading what it once pointed to, which
    // AddressSanitizer would report as use of freed memory.
    EXPECT_EQ(FMOD_Sound_Release(sound), AUDIO_ERR_INVALID_HANDLE);
    unsigned int value = 0;
    // With its sound released the channel is still known to the system but stopped. Once the
    // system itself is released, the same handle is invalid, so the two error codes tell the cases
    // apart.
    EXPECT_EQ(FMOD_Channel_SetPosition(channel, 1000, AUDIO_UNIT_MS), AUDIO_ERR_CHANNEL_STOPPED);
    EXPECT_EQ(FMOD_Channel_GetPosition(channel, &value, AUDIO_UNIT_MS), AUDIO_ERR_CHANNEL_STOPPED);
    EXPECT_TRUE(allZero(standin::pull(1024)));
    EXPECT_EQ(FMOD_System_Close(system), AUDIO_OK);
    // Closing twice is allowed and succeeds both times; releasing twice is not.
    EXPECT_EQ(FMOD_System_Close(system), AUDIO_OK);
    EXPECT_EQ(FMOD_System_Release(system), AUDIO_OK);
    EXPECT_EQ(FMOD_System_Release(system), AUDIO_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Channel_SetPosition(channel, 1000, AUDIO_UNIT_MS), AUDIO_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Channel_GetPosition(nullptr, &value, AUDIO_UNIT_MS), AUDIO_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_GetVersion(system, &value), AUDIO_ERR_INVALID_HANDLE);
    audioOutputSet(nullptr);
}

TEST(AudioLayer, FinishedChannelIsReusedAndReleasedSoundsStopPlaying)
{
    layer audio;
    audioSound_t *sound = nullptr;
    audioChannel_t *first = audio.play(MUSIC, &sound);
    // 90000 ms lies beyond the 87000 ms of the music. The pull after it lets the mixer reach the
    // end, and only then is the channel free for the next play.
    ASSERT_EQ(FMOD_Channel_SetPosition(first, 90000, AUDIO_UNIT_MS), AUDIO_OK);
    standin::pull(1024);
    audioChannel_t *again = nullptr;
    ASSERT_EQ(FMOD_System_PlaySound(audio.system, -1, sound, 0, &again), AUDIO_OK);
    // The same handle comes back although the system has hundreds of unused channels, and it must
    // start at frame 0 with nothing left of the old position.
    EXPECT_EQ(again, first);
    EXPECT_EQ(standin::pullChannel(again, 2000), standin::referenceDecode(MUSIC, 0, 2000));
    EXPECT_EQ(FMOD_Sound_Release(sound), AUDIO_OK);
    EXPECT_TRUE(allZero(standin::pull(2048)));
}

TEST(AudioLayer, TwoChannelsAreMixedWithSaturation)
{
    layer audio;
    audioChannel_t *a = audio.play(MUSIC);
    audioChannel_t *b = audio.play(MUSIC);
    ASSERT_NE(a, b);
    // Let both decoders get ahead, then take one callback's worth from both.
    standin::pullChannel(a, 10);
    // Both channels are moved to the same place, undoing the uneven start, so each output sample
    // is twice the one from a single decode.
    FMOD_Channel_SetPosition(a, 20000, AUDIO_UNIT_MS);
    FMOD_Channel_SetPosition(b, 20000, AUDIO_UNIT_MS);
    std::vector<int16_t> both = standin::pull(1024);
    std::vector<int16_t> one = standin::referenceDecode(MUSIC, 20L * RATE, 1024);
    ASSERT_EQ(both.size(), one.size());
    for (size_t i = 0; i < both.size(); i++)
        ASSERT_EQ(both[i], static_cast<int16_t>(std::max(-32768, std::min(32767, 2 * one[i])))) << i;
}

// A real device calls back from its own thread at any moment. Here the stand-in does so back to
// back while channels are started (the list of channels grows two hundred times over), moved,
// restarted in place, reused once finished and stopped by releasing their sound: whatever the
// callback reads must never change under it. Under AddressSanitizer a callback that walks a
// list being reallocated reads freed memory; under ThreadSanitizer any unguarded change shows.
TEST(AudioLayer, DeviceThreadMixesWhilePlayMoveAndStopChangeTheChannels)
{
    // Set before the layer is built, because its constructor opens the device. The inner block
    // ends the layer before the callback total is read and the flag goes back for the tests that
    // follow.
    standin::threaded = true;
    standin::callbacks = 0;
    standin::audibleCallbacks = 0;
    {
        layer audio;
        audioSound_t *music = nullptr;
        ASSERT_EQ(FMOD_System_CreateSound(audio.system, MUSIC.c_str(), 0, nullptr, &music), AUDIO_OK);
        audioSound_t *passing = nullptr; // played on a few channels, then released: they stop
        std::vector<audioChannel_t *> playing;
        for (int i = 0; i < 200; i++) {
            audioChannel_t *channel = nullptr;
            ASSERT_EQ(FMOD_System_PlaySound(audio.system, -1, music, 0, &channel), AUDIO_OK) << i;
            playing.push_back(channel);
            // Some positions lie past the end: those channels finish and are reused by later plays.
            // A channel moved past the end earlier may have finished by now, depending on how far
            // the device thread got: moving it then is refused as stopped, never anything else.
            audioChannel_t *moved = playing[static_cast<size_t>(i * 7) % playing.size()];
            int movedResult =
                FMOD_Channel_SetPosition(moved, static_cast<unsigned int>(i * 1231 % 95000), AUDIO_UNIT_MS);
            ASSERT_TRUE(movedResult == AUDIO_OK || movedResult == AUDIO_ERR_CHANNEL_STOPPED) << i << ": " << movedResult;
            // True in rounds 9, 19 and so on up to 199. These 20 turns alternately load the module
            // and release it, starting with a load, so the last turn releases it and none is left
            // playing.
            if (i % 10 == 9) {
                // Restart a channel in place by its index.
                audioChannel_t *restarted = nullptr;
                // The index is below the number of channels started by then: round 9 restarts
                // index 4 after ten plays.
                ASSERT_EQ(FMOD_System_PlaySound(audio.system, i / 2, music, 0, &restarted), AUDIO_OK) << i;
                playing.push_back(restarted);
                if (passing) {
                    ASSERT_EQ(FMOD_Sound_Release(passing), AUDIO_OK) << i;
                    passing = nullptr;
                } else {
                    ASSERT_EQ(FMOD_System_CreateSound(audio.system, MODULE.c_str(), 0, nullptr, &passing), AUDIO_OK);
                    for (int k = 0; k < 3; k++) {
                        audioChannel_t *extra = nullptr;
                        ASSERT_EQ(FMOD_System_PlaySound(audio.system, -1, passing, 0, &extra), AUDIO_OK) << i;
                    }
                }
            }
            // The device really runs between the operations, not only beside them.
            standin::awaitCallbacks(1);
        }
        unsigned int ms = 0;
        // The last entry is the channel restarted in round 199, so it has just begun to play and
        // its position must be readable.
        EXPECT_EQ(FMOD_Channel_GetPosition(playing.back(), &ms, AUDIO_UNIT_MS), AUDIO_OK);
        standin::awaitCallbacks(2);
        EXPECT_GT(standin::audibleCallbacks.load(), 0);
    }
    // Each of the 200 rounds waits for at least one callback, so a smaller total would mean that
    // the device thread had not run between the operations.
    EXPECT_GE(standin::callbacks.load(), 200);
    standin::threaded = false;
}

TEST(AudioLayer, NoOutputDeviceIsAnErrorAndNothingElseBreaks)
{
    standin::install();
    standin::failOpen = true;
    audioSystem_t *system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), AUDIO_OK);
    EXPECT_EQ(FMOD_System_Init(system, 512, 0, nullptr), AUDIO_ERR_OUTPUT);
    audioSound_t *sound = nullptr;
    EXPECT_EQ(FMOD_System_CreateSound(system, MUSIC.c_str(), 0, nullptr, &sound), AUDIO_OK);
    audioChannel_t *channel = nullptr;
    EXPECT_EQ(FMOD_System_PlaySound(system, -1, sound, 0, &channel), AUDIO_ERR_NOT_INITIALIZED);
    // The refused play left channel null, so the seek fails on its handle and not on its position.
    EXPECT_EQ(FMOD_Channel_SetPosition(channel, 60000, AUDIO_UNIT_MS), AUDIO_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Sound_Release(sound), AUDIO_OK);
    EXPECT_EQ(FMOD_System_Close(system), AUDIO_OK);
    EXPECT_EQ(FMOD_System_Release(system), AUDIO_OK);
    // The device can be had again once it opens.
    standin::failOpen = false;
    ASSERT_EQ(FMOD_System_Create(&system), AUDIO_OK);
    EXPECT_EQ(FMOD_System_Init(system, 512, 0, nullptr), AUDIO_OK);
    EXPECT_EQ(FMOD_System_Release(system), AUDIO_OK);
    audioOutputSet(nullptr);
}

TEST(AudioLayer, WindowingLibraryWithoutAnAudioDriverIsAnOutputError)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    audioSystem_t *system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), AUDIO_OK);
    EXPECT_EQ(FMOD_System_Init(system, 512, 0, nullptr), AUDIO_ERR_OUTPUT);
    EXPECT_EQ(FMOD_System_Release(system), AUDIO_OK);
}

TEST(AudioLayer, WindowingLibraryDummyDriverConsumesTheMusic)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audioSystem_t *system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), AUDIO_OK);
    ASSERT_EQ(FMOD_System_Init(system, 512, 0, nullptr), AUDIO_OK);
    audioSound_t *sound = nullptr;
    ASSERT_EQ(FMOD_System_CreateSound(system, MUSIC.c_str(), 0, nullptr, &sound), AUDIO_OK);
    audioChannel_t *channel = nullptr;
    ASSERT_EQ(FMOD_System_PlaySound(system, -1, sound, 0, &channel), AUDIO_OK);
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 30000, AUDIO_UNIT_MS), AUDIO_OK);
    // The device takes the music at its own pace: wait (bounded) until it has taken some.
    unsigned int ms = 0;
    // At most 6000 waits of 10 ms, a minute in all. The loop ends as soon as 200 ms of music past
    // the seek target have been taken.
    for (int i = 0; i < 6000 && ms < 30200; i++) {
        usleep(10000);
        ASSERT_EQ(FMOD_Channel_GetPosition(channel, &ms, AUDIO_UNIT_MS), AUDIO_OK);
    }
    EXPECT_GE(ms, 30200u);
    // The device keeps its own pace: a position already at the end would mean the music had been
    // swallowed at once.
    EXPECT_LT(ms, 87000u);
    EXPECT_EQ(FMOD_System_Release(system), AUDIO_OK);
}

// ---- Rates, formats and channel layouts ----

// Every frame a decoder renders at the layer's rate, to its end.
static std::vector<int16_t> decodeAll(const std::vector<unsigned char> &bytes, int *result)
{
    std::vector<int16_t> out;
    audioDecoder_t *decoder = nullptr;
    *result = audioDecoderOpen(bytes.data(), bytes.size(), false, &decoder);
    // A refused file returns no samples and leaves the reason in *result, so callers check that
    // before the vector.
    if (*result != AUDIO_OK)
        return out;
    std::vector<int16_t> chunk(2 * 4096);
    int got;
    // The decoder counts in frames and the vector in samples, so a last read of 1000 frames
    // appends 2000 values and not the whole chunk. Zero or a negative count ends the loop.
    while ((got = audioDecoderRead(decoder, chunk.data(), 4096)) > 0)
        out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * got);
    audioDecoderClose(decoder);
    return out;
}

TEST(AudioLayer, EveryRateAndFormatPlaysAtItsPitchAndLength)
{
    using namespace musicFiles;
    struct {
        format kind;
        int rate;
    } cases[] = {
        {WAV16, 8000},      {WAV16, 11025},     {WAV16, 22050},  {WAV16, 32000},  {WAV16, 44100},
        {WAV16, 48000},     {WAV16, 88200},     {WAV16, 96000},  {WAV16, 176400}, {WAV16, 192000},
        {WAV24, 48000},     {WAV24, 96000},     {WAV_FLOAT, 44100}, {WAV_FLOAT, 48000}, {WAV_FLOAT, 192000},
        {FLAC, 22050},      {FLAC, 48000},      {FLAC, 96000},   {FLAC, 192000},
        {OGG_VORBIS, 22050}, {OGG_VORBIS, 32000}, {OGG_VORBIS, 48000}, {OGG_VORBIS, 96000},
        {MP3, 22050},       {MP3, 32000},       {MP3, 44100},    {MP3, 48000},
    };
    // The two sides carry different tones, so swapped or merged channels fail the pitch checks as
    // surely as a wrong rate does.
    const double seconds = 1.5, leftHz = 440, rightHz = 1000;
    layer audio;
    for (const auto &c : cases) {
        std::string name = std::string(formatName(c.kind)) + " at " + std::to_string(c.rate) + " Hz";
        // Named for what it is not: the content decides.
        std::string path = tempPath("rate-" + std::to_string(c.rate) + (c.kind == MP3 ? ".ogg" : ".bin"));
        ASSERT_TRUE(write(path, c.kind, c.rate, 2, tones(c.rate, seconds, {leftHz, rightHz}))) << name;
        int result = -1;
        std::vector<int16_t> all = decodeAll(readBytes(path), &result);
        ASSERT_EQ(result, AUDIO_OK) << name << ": " << FMOD_ErrorString(result);
        // Its length at the layer's rate: within a millisecond, and for MP3 within its frames'
        // padding, which the encoder may add at the end.
        double heard = static_cast<double>(all.size() / 2) / RATE;
        double slack = c.kind == MP3 ? 0.06 : 0.001;
        EXPECT_NEAR(heard, seconds, slack) << name;
        // The wider slack for MP3 is meant for extra length only. This check still refuses a file
        // that comes back more than a millisecond short.
        EXPECT_GE(heard, seconds - 0.001) << name;

        audioSound_t *sound = nullptr;
        audioChannel_t *channel = audio.play(path, &sound);
        std::remove(path.c_str());
        ASSERT_NE(channel, nullptr) << name;
        std::vector<int16_t> played = standin::pullChannel(channel, RATE);
        ASSERT_EQ(played.size(), 2u * RATE) << name;
        // At its pitch: each channel's tone within 0.2 %, measured over the middle of the second.
        EXPECT_NEAR(frequencyOf(played, 0, RATE, RATE / 10, RATE - RATE / 10), leftHz, leftHz * 0.002) << name;
        EXPECT_NEAR(frequencyOf(played, 1, RATE, RATE / 10, RATE - RATE / 10), rightHz, rightHz * 0.002) << name;
        // At its level: a sine of amplitude 0.5 has the power 0.125.
        EXPECT_NEAR(powerOf(played, 0), 0.125, 0.01) << name;
        // The layer's position counts at its own rate.
        unsigned int ms = position(channel, AUDIO_UNIT_MS);
        // One second was pulled, so about 1000 ms are due whatever the file's own rate. A position
        // counted in an 8000 Hz file's frames would be far off.
        EXPECT_GE(ms, 990u) << name;
        EXPECT_LE(ms, 1100u) << name;
        EXPECT_EQ(FMOD_Sound_Release(sound), AUDIO_OK);
    }
}

TEST(AudioLayer, RatesBeyondEightTo192KilohertzAreRefusedByName)
{
    using namespace musicFiles;
    layer audio;
    // 7999 and 192001 miss the accepted range by a single hertz, so they check the limits
    // themselves; 8000 and 192000 play in the test above.
    for (int rate : {4000, 7999, 192001, 384000}) {
        std::string path = tempPath("far-" + std::to_string(rate) + ".wav");
        ASSERT_TRUE(write(path, WAV16, rate, 2, tones(rate, 0.1, {440, 440}))) << rate;
        audioSound_t *sound = nullptr;
        EXPECT_EQ(FMOD_System_CreateSound(audio.system, path.c_str(), 0, nullptr, &sound), AUDIO_ERR_FORMAT_UNSUPPORTED)
            << rate;
        EXPECT_EQ(sound, nullptr);
        std::remove(path.c_str());
    }
    EXPECT_STREQ(FMOD_ErrorString(AUDIO_ERR_FORMAT_UNSUPPORTED), "The sound's sample rate is not supported.");
}

TEST(AudioLayer, MoreThanTwoChannelsAreMixedByTheirPositions)
{
    using namespace musicFiles;
    enum side { LEFT, RIGHT, BOTH };
    struct {
        format kind;
        int channels;
        int sounding; // the one channel with a tone
        side heard;
    } cases[] = {
        // Vorbis: L C R; FL FR RL RR; FL C FR RL RR LFE; FL C FR SL SR RL RR LFE.
        {OGG_VORBIS, 3, 0, LEFT},  {OGG_VORBIS, 3, 1, BOTH},  {OGG_VORBIS, 3, 2, RIGHT},
        {OGG_VORBIS, 4, 2, LEFT},  {OGG_VORBIS, 4, 3, RIGHT},
        {OGG_VORBIS, 6, 1, BOTH},  {OGG_VORBIS, 6, 2, RIGHT}, {OGG_VORBIS, 6, 4, RIGHT}, {OGG_VORBIS, 6, 5, BOTH},
        {OGG_VORBIS, 8, 3, LEFT},  {OGG_VORBIS, 8, 6, RIGHT},
        // WAV and FLAC: FL FR FC LFE BL BR (SL SR).
        {WAV16, 3, 2, BOTH},       {WAV16, 6, 1, RIGHT},      {WAV16, 6, 2, BOTH},     {WAV16, 6, 4, LEFT},
        {WAV16, 6, 5, RIGHT},      {FLAC, 6, 2, BOTH},        {FLAC, 6, 5, RIGHT},     {FLAC, 8, 6, LEFT},
        {FLAC, 8, 7, RIGHT},
    };
    layer audio;
    for (const auto &c : cases) {
        std::string name = std::string(formatName(c.kind)) + ", " + std::to_string(c.channels) + " channels, channel " +
                           std::to_string(c.sounding);
        std::vector<double> hz(static_cast<size_t>(c.channels), 0.0);
        // The other entries stay 0, for which tones() writes silence. Whatever is heard on a side
        // must then have come from this one channel.
        hz[static_cast<size_t>(c.sounding)] = 110; // low enough for a low-frequency channel too
        std::string path = tempPath("channels" + std::string(formatExtension(c.kind)));
        ASSERT_TRUE(write(path, c.kind, 48000, c.channels, tones(48000, 0.5, hz))) << name;
        audioSound_t *sound = nullptr;
        audioChannel_t *channel = audio.play(path, &sound);
        std::remove(path.c_str());
        ASSERT_NE(channel, nullptr) << name;
        // A quarter of a second out of the half written, so the end of the file does not enter the
        // measured power.
        std::vector<int16_t> played = standin::pullChannel(channel, RATE / 4);
        EXPECT_EQ(FMOD_Sound_Release(sound), AUDIO_OK);
        double left = powerOf(played, 0), right = powerOf(played, 1);
        // The second limit is not zero because lossy coding and rounding leave traces: a power of
        // 1e-7 is an RMS of about 10 steps of a 16-bit sample.
        const double heard = 1e-4, silent = 1e-7; // a tone at -12 dBFS shared out reads far above the first
        switch (c.heard) {
        case LEFT:
            EXPECT_GT(left, heard) << name;
            EXPECT_LT(right, silent) << name;
            break;
        case RIGHT:
            EXPECT_LT(left, silent) << name;
            EXPECT_GT(right, heard) << name;
            break;
        case BOTH:
            EXPECT_GT(left, heard) << name;
            // A channel meant for both sides must reach them equally, so the two powers may differ
            // by one percent of the left at most.
            EXPECT_NEAR(left, right, left * 0.01) << name;
            break;
        }
    }
}

// ---- Seeking beside a playing device ----

// A device whose hold makes the sound's file unreadable: a layer that decoded while holding
// the device off would fault on the spot.
namespace guarded {
// Kept by open() so that the test can call the mixer itself, on its own thread and at chosen
// moments. No device thread runs here.
static audioMixCallback_t mix = nullptr;
static void *mixUser = nullptr;
static unsigned char *first = nullptr; // whole pages of the sound's bytes
static size_t length = 0;
static int holds = 0;
static int open(int, int, audioMixCallback_t callback, void *user, char *, size_t)
{
    mix = callback;
    mixUser = user;
    return 0;
}
static void close(void) { mix = nullptr; }
static void lock(void)
{
    holds++;
    // A length of 0 switches the protection off. The test relies on that while it loads, starts
    // and releases sounds, when no valid range is known.
    if (length) {
        // With all access removed, a read of these pages before unlock() ends the program, so
        // decoding during a hold cannot go unnoticed.
        ASSERT_EQ(mprotect(first, length, PROT_NONE), 0);
    }
}
static void unlock(void)
{
    if (length) {
        ASSERT_EQ(mprotect(first, length, PROT_READ | PROT_WRITE), 0);
    }
}
static const audioOutput_t device = {open, close, lock, unlock};
static void guard(const unsigned char *bytes, size_t size)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // The range is rounded inwards to whole pages, because the pages at its edges may hold other
    // data that the layer needs during a hold. With 4096-byte pages, 10000 bytes at address 5000
    // leave 8192 to 12288.
    uintptr_t start = (reinterpret_cast<uintptr_t>(bytes) + page - 1) / page * page;
    uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) / page * page;
    first = reinterpret_cast<unsigned char *>(start);
    length = end > start ? end - start : 0;
}
} // namespace guarded

TEST(AudioLayer, ASeekDecodesNothingWhileTheDeviceIsHeldOff)
{
    using namespace musicFiles;
    std::string wav = tempPath("guarded.wav");
    // 20 s of tone outlast the last seek below, at 17500 ms, so sound is due after every one.
    ASSERT_TRUE(write(wav, WAV16, 48000, 2, tones(48000, 20, {440, 660})));
    for (const std::string &path : {MUSIC, wav}) {
        audioOutputSet(&guarded::device);
        audioSystem_t *system = nullptr;
        ASSERT_EQ(FMOD_System_Create(&system), AUDIO_OK);
        ASSERT_EQ(FMOD_System_Init(system, 8, 0, nullptr), AUDIO_OK);
        audioSound_t *sound = nullptr;
        ASSERT_EQ(FMOD_System_CreateSound(system, path.c_str(), 0, nullptr, &sound), AUDIO_OK) << path;
        audioChannel_t *channel = nullptr;
        ASSERT_EQ(FMOD_System_PlaySound(system, -1, sound, 0, &channel), AUDIO_OK);
        const unsigned char *bytes = nullptr;
        size_t size = 0;
        ASSERT_EQ(audioSoundGetBytes(sound, &bytes, &size), AUDIO_OK);
        // Enough bytes for many whole pages. With a tiny sound, guard() could find no full page
        // and the test would protect nothing.
        ASSERT_GT(size, 100000u);
        guarded::guard(bytes, size);
        // Holds made while the system was set up and the channel started do not count towards the
        // seeks.
        guarded::holds = 0;
        std::vector<int16_t> out(2 * 1024);
        // Seeks as an editor's scrubbing makes them, each followed by what the device plays.
        int seeks = 0;
        // From 500 ms in steps of 1700: eleven seeks.
        for (unsigned int ms = 500; ms < 19000; ms += 1700, seeks++) {
            ASSERT_EQ(FMOD_Channel_SetPosition(channel, ms, AUDIO_UNIT_MS), AUDIO_OK);
            // Called straight after the seek, with no pause in between, so the first callback must
            // already find music from the new place.
            guarded::mix(guarded::mixUser, out.data(), 1024);
            EXPECT_FALSE(allZero(out)) << path << " at " << ms << " ms";
            // The position is the seek target plus the 1024 frames just taken, in whole
            // milliseconds, so music from before the seek cannot have been counted.
            EXPECT_EQ(position(channel, AUDIO_UNIT_MS), ms + 1024 * 1000 / RATE) << path;
        }
        EXPECT_EQ(guarded::holds, seeks) << path << ": one hold a seek, to swap the rings";
        // Protection ends before the release, which frees the sound's bytes: from then on the
        // pages may belong to something else and must not be locked.
        guarded::length = 0;
        EXPECT_EQ(FMOD_System_Release(system), AUDIO_OK);
        audioOutputSet(nullptr);
    }
    std::remove(wav.c_str());
}
