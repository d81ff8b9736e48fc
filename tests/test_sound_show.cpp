// The music in the real show program: what the windowing library's disk audio driver writes
// is silence until the clock starts, then the music file's own decoding from the start position on, and a show without its music
// file logs the errors and still runs to its end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/support.h"
#include "test_audio_standin.h"

static const std::string MUSIC = std::string(VANDREL_BUILD_DIR) + "/data/biisi.ogg";
static const int RATE = 44100;

static std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of the log that hold the text, header lines included.
static std::vector<std::string> linesAround(const std::string &log, const std::string &text)
{
    std::vector<std::string> lines = splitLines(log), found;
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i] == text && i > 0) {
            found.push_back(lines[i - 1]);
            found.push_back(lines[i]);
        }
    return found;
}

static double correlation(const int16_t *a, const int16_t *b, int count)
{
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < count; i++) {
        // Left channel only: every second sample.
        double x = a[2 * i], y = b[2 * i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

TEST(SoundShow, DiskDriverGetsTheMusicFromTheStartPosition)
{
    std::string raw = "/tmp/vandrel-show-audio-" + std::to_string(getpid()) + ".raw";
    RunResult run = runShow({"--noMenu", "--changePosition", "1:00"},
                            {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw}, 120);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> messages = messageLines(run.out);
    for (const char *note : {"FMOD System Init: 'No errors.'", "FMOD System Create Sound: 'No errors.'",
                             "FMOD System Play Sound: 'No errors.'", "FMOD Channel Set Position: 'No errors.'",
                             "FMOD Sound Release: 'No errors.'", "FMOD System Release: 'No errors.'"})
        EXPECT_EQ(std::count(messages.begin(), messages.end(), note), 1) << note;

    std::string bytes = readText(raw);
    std::remove(raw.c_str());
    // Signed 16-bit stereo; the show ran 27 seconds, and the device takes no more than real time
    // (a busy machine may leave it behind, so it may hold less).
    size_t frames = bytes.size() / 4;
    const int at = 2 * RATE;
    ASSERT_GT(frames, static_cast<size_t>(at + 6 * RATE)) << "too little sound to compare";
    ASSERT_LT(frames, static_cast<size_t>(30 * RATE));
    const int16_t *heard = reinterpret_cast<const int16_t *>(bytes.data());
    std::vector<int16_t> music = standin::referenceDecode(MUSIC, 60L * RATE, 27 * RATE);
    ASSERT_EQ(music.size(), static_cast<size_t>(2 * 27 * RATE));

    // Where does the music from 60 s on begin in what the device took? The frames are the file's
    // own, untouched: the stretch 2 s into the music is found sample for sample, however long
    // the start took.
    const int window = 1024;
    size_t begin = 0;
    while (begin + at + 6 * RATE <= frames &&
           std::memcmp(heard + 2 * (begin + at), music.data() + 2 * at, 4 * window) != 0)
        begin++;
    ASSERT_LE(begin + at + 6 * RATE, frames) << "the music from 60 s is not in the device's output";
    const int16_t *from60 = heard + 2 * begin;
    double longCorrelation = correlation(from60 + 2 * at, music.data() + 2 * at, 5 * RATE);
    EXPECT_GT(longCorrelation, 0.999) << "from frame " << begin;
    // The device's frames are the file's frames, untouched, all the way to the show's end (but
    // for the last two device buffers, which may be the silence after the music's release).
    size_t compared = std::min(frames - begin - at - 2048, static_cast<size_t>(27 * RATE - at - 1));
    size_t mismatches = 0;
    for (size_t i = 0; i < 2 * compared; i++)
        mismatches += from60[2 * at + i] != music[2 * at + i];
    EXPECT_EQ(mismatches, 0u) << "over " << compared << " frames";

    // The music starts held and placed and goes with the clock's first frame: what the device
    // played before it is silence, never the song's opening. How soon it comes is a matter of
    // speed, not of behaviour: its figure is in BENCHMARKS.md.
    std::printf("music from 60 s begins %.1f ms into the device's output\n", begin * 1000.0 / RATE);
    size_t sounding = 0;
    for (size_t i = 0; i < 2 * begin; i++)
        sounding += heard[i] != 0;
    EXPECT_EQ(sounding, 0u) << "heard before the music was placed, over " << begin << " frames";
}

TEST(SoundShow, WithoutItsMusicFileTheShowLogsTheErrorAndRunsToItsEnd)
{
    // A copy of the show beside an empty data folder: each file is looked for in the working
    // folder's data/ and then beside the program, and neither has the music.
    TempDir folder("show-nomusic");
    ASSERT_EQ(mkdir(folder.file("data").c_str(), 0700), 0);
    std::string copy = folder.file("vandrel");
    {
        std::ifstream from(VANDREL_BIN, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    RunResult run = runProgram(copy.c_str(), {"--noMenu", "--changePosition", "1:20"}, {"SDL_AUDIODRIVER=dummy"}, 120,
                               nullptr, folder.path.c_str());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> messages = messageLines(run.out);
    const std::string noHandle = "'The handle does not name a live object of the audio layer.'";
    for (std::string note : {std::string("FMOD System Init: 'No errors.'"),
                             std::string("FMOD System Create Sound: 'The file was not found.'"),
                             "FMOD System Play Sound: " + noHandle, "FMOD Channel Set Position: " + noHandle,
                             "FMOD Sound Release: " + noHandle, std::string("FMOD System Release: 'No errors.'")})
        EXPECT_EQ(std::count(messages.begin(), messages.end(), note), 1) << note;
    // The clock is the music's master, not its servant: the show ends at 87 s all the same.
    std::vector<std::string> ended = linesAround(run.out, "Demo ended, deinitialization started.");
    ASSERT_EQ(ended.size(), 2u) << run.out;
    EXPECT_EQ(ended[0].rfind("[1:27.", 0), 0u) << ended[0];
}

TEST(SoundShow, MutedShowNeverTouchesTheMusic)
{
    RunResult run = runShow({"--noMenu", "--muteSound", "--changePosition", "1:24"}, {"SDL_AUDIODRIVER=dummy"}, 120);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("FMOD"), std::string::npos) << run.out;
    std::vector<std::string> ended = linesAround(run.out, "Demo ended, deinitialization started.");
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].rfind("[1:27.", 0), 0u) << ended[0];
}
