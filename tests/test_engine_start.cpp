// The engine's real start, frames and stop in-process, with the music going to the windowing
// library's disk audio driver: the picture and the music keep one show time whatever moved the
// clock (a playlist's offset, a start position, a start before the show), nothing of the song
// is heard before it is placed, and a second start after a stop starts like the first.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/engine.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"
#include "test_audio_standin.h"

namespace {

const std::string MUSIC = std::string(VANDREL_BUILD_DIR) + "/data/biisi.ogg";
const int RATE = 44100;

float playlistOffset = 0;
void offsetPlaylist(void) { timerAddTime(playlistOffset); }
float sixtySeconds(void) { return 60.0f; }
const char *music(void) { return "data/biisi.ogg"; }
const engineProgram_t program = {offsetPlaylist, sixtySeconds, music, 0, "Clock and music", nullptr, 0};

// The device's output file, removed when the case ends.
struct diskAudio {
    std::string path = "/tmp/vandrel-engine-audio-" + std::to_string(getpid()) + ".raw";
    diskAudio()
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    }
    ~diskAudio() { std::remove(path.c_str()); }
    std::vector<int16_t> frames() const
    {
        std::string bytes = readFile(path);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
};

// Starts the engine in a small window and plays frames until the show time reaches until.
void playUntil(int muteSound, int changePosition, float startPosition, float until)
{
    windowInit(320, 180, 0);
    ASSERT_EQ(windowShow(), 1);
    captureStdout([&] { engineStart(muteSound, changePosition, startPosition); });
    // One generous limit that only turns a hang into a failure.
    for (int frame = 0; timerGetTime() < until && frame < 3000; frame++) {
        engineFrame();
        SDL_GL_SwapBuffers();
        timerAdjustFramerate();
    }
    ASSERT_GE(timerGetTime(), until);
}

void stop(void) { captureStdout(engineStop); }

// The first frame of the device's output at which the music from frame `from` on begins, found
// as the best match of a stretch of the music against every place in the output; -1 if none.
long findMusic(const std::vector<int16_t> &heard, long from)
{
    const int window = 2048;
    std::vector<int16_t> music = standin::referenceDecode(MUSIC, from, window);
    long frames = static_cast<long>(heard.size() / 2);
    for (long at = 0; at + window <= frames; at++)
        if (std::equal(music.begin(), music.end(), heard.begin() + 2 * at))
            return at;
    return -1;
}

bool silentBefore(const std::vector<int16_t> &heard, long frame)
{
    for (long i = 0; i < 2 * frame; i++)
        if (heard[static_cast<size_t>(i)] != 0)
            return false;
    return true;
}

class EngineStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(VANDREL_BUILD_DIR), 0);
        engineSetProgram(&program);
        playlistOffset = 0;
    }
};

} // namespace

// A playlist that moves its clock by 10 s and a start position of 30 s: the picture is at 40 s,
// and so is the music, which was held silent until the clock let it go.
TEST_F(EngineStart, PlaylistOffsetAndStartPositionKeepPictureAndMusicTogether)
{
    diskAudio disk;
    playlistOffset = 10;
    playUntil(0, 1, 30, 41.5f);
    stop();
    std::vector<int16_t> heard = disk.frames();
    // The music placed at the first frame's time, to the millisecond (a little after 40 s).
    long found = -1;
    long wanted = 0;
    for (long ms = 0; ms <= 100 && found < 0; ms++) {
        wanted = (40000 + ms) * RATE / 1000;
        found = findMusic(heard, wanted);
    }
    long firstSound = 0;
    while (firstSound < static_cast<long>(heard.size()) && heard[firstSound] == 0)
        firstSound++;
    ASSERT_GE(found, 0) << "the music from 40 s on is not in the device's output (" << heard.size() / 2
                        << " frames, the first sound at frame " << firstSound / 2 << ", the 30 s music at "
                        << findMusic(heard, 30L * RATE) << ")";
    EXPECT_TRUE(silentBefore(heard, found)) << "something was heard before the music was placed";
    // From there on the device plays the music untouched (what was decoded at the placing).
    long compared = std::min<long>(static_cast<long>(heard.size() / 2) - found, 4096);
    std::vector<int16_t> music = standin::referenceDecode(MUSIC, wanted, static_cast<int>(compared));
    EXPECT_TRUE(std::equal(music.begin(), music.end(), heard.begin() + 2 * found));
}

// A start a second before the show: the clock starts there, the music stays silent for that
// second and then plays from its beginning; half a second of show after 0:00 is half a second of music.
TEST_F(EngineStart, StartBeforeTheShowKeepsTheMusicSilentUntilZero)
{
    diskAudio disk;
    windowInit(320, 180, 0);
    ASSERT_EQ(windowShow(), 1);
    std::string out = captureStdout([] { engineStart(0, 1, -1.0f); });
    EXPECT_LT(timerGetTime(), -0.9f);
    for (int frame = 0; timerGetTime() < 0.5f && frame < 3000; frame++) {
        engineFrame();
        SDL_GL_SwapBuffers();
        timerAdjustFramerate();
    }
    float reached = timerGetTime();
    stop();
    std::vector<int16_t> heard = disk.frames();
    long found = findMusic(heard, 0);
    ASSERT_GE(found, 0) << "the music's beginning is not in the device's output";
    EXPECT_TRUE(silentBefore(heard, found));
    long playedFrames = static_cast<long>(heard.size() / 2) - found;
    // The show ran from 0:00 to `reached`; the music must not have run a second longer (it did
    // when a start before the show began the music at once). Device buffers make up the margin;
    // a busy machine's device may lag behind, never run ahead.
    EXPECT_LT(playedFrames, static_cast<long>((reached + 0.4) * RATE)) << "music ran ahead of the clock";
}

// Stopped while paused with a playlist offset: the next start begins at the offset again,
// running, and the clock goes on as at the first start.
TEST_F(EngineStart, SecondStartAfterAStopStartsLikeTheFirst)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    playlistOffset = 10;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        playUntil(1, 0, 0, 10.3f);
        EXPECT_LT(timerGetTime(), 12.0f);
        EXPECT_EQ(timerIsPaused(), 0);
        timerAddTime(5);
        timerSetPaused(1);
        timerUpdate();
        stop();
    }
}
