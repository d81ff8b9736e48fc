// The exporter: its fixed-step clock and switches in-process, and the programs end to end
// (vandrel-export, and the show's own --export on the standard entry), their MP4 files opened
// again with FFmpeg's libraries, their PNG frames and WAV music compared byte for byte, a range
// beside the whole export, and a frame set beside the live engine's picture at the same show time.
#include <gtest/gtest.h>

#include <regex>

#include <SDL.h>
#include <GL/gl.h>
#include <vorbis/vorbisfile.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>

#include "system/export/exportClock.h"
#include "system/export/exportOptions.h"
#include "system/export/exportProgress.h"
#include "support/showProgram.h"
#include "video/decodedVideo.h"
#include "support/support.h"
#include "system/engine.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/window.h"

static const int AUDIO_RATE = 44100;
static const int AAC_FRAME = 1024;

// ==== [SECTION] Helpers ====

static bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static std::vector<std::string> listDir(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *e = readdir(dir))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

static RunResult runExport(const std::vector<std::string> &args, const char *workDir = nullptr, int *pidOut = nullptr)
{
    return runProgram(VANDREL_EXPORT_BIN, args, {"LP_NUM_THREADS=2"}, 240, pidOut, workDir);
}

// Two seconds from 0:40 at 30 fps, into file: the clip most cases look at.
static RunResult exportTwoSeconds(const std::string &file)
{
    return runExport({"--from", "0:40", "--to", "0:42", "--fps", "30", "--output", file});
}

// The show's music as libvorbisfile decodes it: count frames from fromSeconds, 16-bit stereo.
static std::vector<int16_t> oggFrom(double fromSeconds, size_t count)
{
    std::vector<int16_t> samples;
    OggVorbis_File vf;
    if (ov_fopen(VANDREL_BUILD_DIR "/data/biisi.ogg", &vf) != 0)
        return samples;
    if (ov_pcm_seek(&vf, (ogg_int64_t)std::llround(fromSeconds * AUDIO_RATE)) == 0) {
        samples.resize(count * 2);
        size_t bytes = 0, want = samples.size() * 2;
        int link = 0;
        while (bytes < want) {
            long got = ov_read(&vf, reinterpret_cast<char *>(samples.data()) + bytes, (int)(want - bytes), 0, 2, 1,
                               &link);
            if (got <= 0)
                break;
            bytes += (size_t)got;
        }
        samples.resize(bytes / 2);
    }
    ov_clear(&vf);
    return samples;
}

// The best normalised cross-correlation of a against b over lags of at most maxLag samples;
// *bestLag receives where it is found (positive: a is late).
static double bestCorrelation(const std::vector<float> &a, const std::vector<float> &b, int maxLag, int *bestLag)
{
    double best = -2;
    for (int lag = -maxLag; lag <= maxLag; lag++) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = (size_t)maxLag; i + (size_t)maxLag < b.size(); i++) {
            long j = (long)i + lag;
            if (j < 0 || (size_t)j >= a.size())
                continue;
            ab += (double)a[(size_t)j] * b[i];
            aa += (double)a[(size_t)j] * a[(size_t)j];
            bb += (double)b[i] * b[i];
        }
        double c = (aa > 0 && bb > 0) ? ab / std::sqrt(aa * bb) : 0;
        if (c > best) {
            best = c;
            *bestLag = lag;
        }
    }
    return best;
}

// PSNR over the colour channels of two RGBA pictures of the same size.
static double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        if (i % 4 == 3)
            continue;
        double d = (double)a[i] - b[i];
        sum += d * d;
        count++;
    }
    if (count == 0)
        return 0;
    double mse = sum / count;
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// ==== [SECTION] The fixed-step clock ====

// Every frame of a long export reads exactly the float of its time: no millisecond rounding,
// no drift, whatever the frame before.
TEST(ExportClock, EveryFrameReadsItsExactShowTime)
{
    struct Case {
        const char *from;
        int fps;
        int frames;
    } cases[] = {{"0:00", 60, 87 * 60}, {"0:40", 30, 47 * 30}, {"0:12.345", 24, 75 * 24}, {"1:00", 1000, 27000}};
    for (const Case &c : cases) {
        exportClockStart();
        timerInit(87);
        timerUpdate();
        float from = convertTimeToSeconds(c.from);
        int wrong = 0, firstWrong = -1;
        for (int n = 0; n < c.frames; n++) {
            float want = (float)((double)from + (double)n / c.fps);
            exportClockPlace(want);
            timerUpdate();
            if (timerGetTime() != want && wrong++ == 0)
                firstWrong = n;
        }
        EXPECT_EQ(wrong, 0) << "from " << c.from << " at " << c.fps << " fps: first wrong frame " << firstWrong;
        exportClockStop();
    }
}

// The frame times themselves: from + n / fps, and the frame count of a range.
TEST(ExportClock, FrameTimesAndCounts)
{
    exportOptions_t o;
    o.from = 40;
    o.to = 42;
    o.fps = 30;
    EXPECT_EQ(exportFrameCount(o), 60);
    EXPECT_DOUBLE_EQ(exportFrameTime(o, 30), 41.0);
    o.from = 0;
    o.to = 87;
    o.fps = 60;
    EXPECT_EQ(exportFrameCount(o), 5220);
    EXPECT_DOUBLE_EQ(exportFrameTime(o, 1), 1.0 / 60);
    o.to = 0.01f; // less than a frame still gives the frame at its start
    EXPECT_EQ(exportFrameCount(o), 1);
}

// A range whose ends are written with a fraction: the times are floats a little off what was
// written, which must neither gain nor lose the range a frame.
TEST(ExportClock, RangesWrittenWithAFractionHaveTheirFrames)
{
    struct {
        const char *from, *to, *fps;
        int frames;
    } cases[] = {
        {"0:10", "0:10.1", "10", 1}, {"0:10", "0:10.1", "30", 3},   {"0:00", "0:00.1", "30", 3},
        {"0:40", "0:40.1", "30", 3}, {"1:00", "1:00.1", "30", 3},   {"0:10", "0:10.2", "10", 2},
        {"0:10", "0:10.7", "10", 7}, {"0:10.1", "0:10.3", "10", 2}, {"0:00", "1:27", "60", 5220},
    };
    for (const auto &c : cases) {
        const char *argv[] = {"vandrel-export", "--from", c.from, "--to", c.to, "--fps", c.fps};
        exportOptions_t o;
        std::string message;
        ASSERT_TRUE(exportParseOptions(7, const_cast<char **>(argv), &o, &message)) << message;
        EXPECT_EQ(exportFrameCount(o), c.frames) << c.from << " to " << c.to << " at " << c.fps << " fps";
    }
}

// ==== [SECTION] Switches ====

TEST(ExportOptions, GoodCommandLinesGiveTheirSettings)
{
    const char *argv[] = {"vandrel-export", "--output", "out.mp4", "--fps", "30", "--resolution", "640x360",
                          "--from", "0:40", "--to", "1:02.5", "--crf", "23"};
    exportOptions_t o;
    std::string message;
    ASSERT_TRUE(exportParseOptions(13, const_cast<char **>(argv), &o, &message)) << message;
    EXPECT_EQ(o.output, "out.mp4");
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 360);
    EXPECT_FLOAT_EQ(o.from, 40);
    EXPECT_FLOAT_EQ(o.to, 62.5f);
    EXPECT_EQ(o.crf, 23);
    EXPECT_TRUE(o.framesDir.empty());

    const char *defaults[] = {"vandrel-export"};
    exportOptions_t d;
    ASSERT_TRUE(exportParseOptions(1, const_cast<char **>(defaults), &d, &message));
    EXPECT_EQ(d.output, "vandrel.mp4");
    EXPECT_EQ(d.fps, 60);
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 720);
    EXPECT_EQ(d.crf, 18);
    EXPECT_FLOAT_EQ(d.from, 0);
    // The end is the show's, known once the playlist is in.
    ASSERT_TRUE(exportResolveRange(&d, 87, &message));
    EXPECT_FLOAT_EQ(d.to, 87);
    EXPECT_EQ(exportFrameCount(d), 5220);

    const char *frames[] = {"vandrel-export", "--frames", "dir", "--resolution", "641x361"};
    exportOptions_t f;
    ASSERT_TRUE(exportParseOptions(5, const_cast<char **>(frames), &f, &message)) << message;
    EXPECT_EQ(f.framesDir, "dir");
    EXPECT_EQ(f.width, 641); // odd sizes are fine for PNG frames
}

TEST(ExportOptions, BadCommandLinesAreRefusedWithTheirMessage)
{
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--bogus"}, "unknown switch '--bogus' (see --help)"},
        {{"--fps"}, "--fps needs a value (see --help)"},
        {{"--fps", "0"}, "--fps '0' is not a whole number of frames per second from 1 to 1000"},
        {{"--fps", "30.5"}, "--fps '30.5' is not a whole number of frames per second from 1 to 1000"},
        {{"--crf", "52"}, "--crf '52' is not a quality from 0 (lossless) to 51"},
        {{"--resolution", "1280"}, "--resolution '1280' is not a size WIDTHxHEIGHT from 16x16 to 8192x8192"},
        {{"--resolution", "1280x-720"}, "--resolution '1280x-720' is not a size WIDTHxHEIGHT from 16x16 to 8192x8192"},
        {{"--resolution", "641x360"}, "--resolution 641x360: H.264 video needs an even width and height (or use --frames)"},
        {{"--from", "40"}, "--from '40' is not a show time like 0:40 or 1:02.5"},
        {{"--to", "0:4x"}, "--to '0:4x' is not a show time like 0:40 or 1:02.5"},
        {{"--from", "0:50", "--to", "0:40"}, "--to 0:40 is not after --from 0:50"},
        {{"--from", "0:40", "--to", "0:40"}, "--to 0:40 is not after --from 0:40"},
        {{"--output", ""}, "--output needs a file name"},
    };
    for (const Case &c : cases) {
        std::vector<char *> argv{const_cast<char *>("vandrel-export")};
        for (const std::string &a : c.args)
            argv.push_back(const_cast<char *>(a.c_str()));
        exportOptions_t o;
        std::string message;
        EXPECT_FALSE(exportParseOptions((int)argv.size(), argv.data(), &o, &message)) << c.args[0];
        EXPECT_EQ(message, c.message);
    }
    // A start at or past the show's end, known only once the playlist is in.
    exportOptions_t late;
    late.from = 90;
    std::string message;
    EXPECT_FALSE(exportResolveRange(&late, 87, &message));
    EXPECT_EQ(message, "--from 1:30.000 is not before the show's end at 1:27.000");
}

TEST(ExportOptions, EndPastTheShowsEndStaysWithANote)
{
    struct Case {
        float to;
        const char *note; // "" for none
    } cases[] = {
        {87.0f, ""},
        {86.5f, ""},
        {88.0f, "--to 1:28.000 lies past the show's end at 1:27.000: the frames after it are blank"},
        {1800.0f, "--to 30:00.000 lies past the show's end at 1:27.000: the frames after it are blank"},
    };
    for (const Case &c : cases) {
        exportOptions_t o;
        o.from = 80;
        o.to = c.to;
        std::string message, note;
        EXPECT_TRUE(exportResolveRange(&o, 87, &message, &note)) << c.to;
        EXPECT_FLOAT_EQ(o.to, c.to) << "the end given stays";
        EXPECT_EQ(note, c.note) << c.to;
    }
}

TEST(ExportProgress, BarTextShowsFramesTimeSpeedAndTimeLeft)
{
    char text[256];
    exportProgressFormat(text, sizeof text, 1300, 5220, 21.75f, 20.0, 20);
    EXPECT_STREQ(text, "[####................] 1300/5220 frames  show 0:21.750  65.0 fps  left 1:00");
    exportProgressFormat(text, sizeof text, 0, 60, 40.0f, 0.0, 10);
    EXPECT_STREQ(text, "[..........] 0/60 frames  show 0:40.000  0.0 fps  left ?");
}

// ==== [SECTION] The program's command line ====

// Refused before any work: exit 1, one line on standard error, and nothing written.
TEST(ExportProgram, BadSwitchesEndWithExitOneAndWriteNothing)
{
    TempDir dir;
    std::string out = dir.path + "/out.mp4";
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--bogus"}, "vandrel-export: unknown switch '--bogus' (see --help)\n"},
        {{"--from", "0:42", "--to", "0:40"}, "vandrel-export: --to 0:40 is not after --from 0:42\n"},
        {{"--fps", "sixty"}, "vandrel-export: --fps 'sixty' is not a whole number of frames per second from 1 to 1000\n"},
        // Known against the show's length, and still refused before the canvas opens.
        {{"--from", "1:30"}, "vandrel-export: --from 1:30.000 is not before the show's end at 1:27.000\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", out});
        RunResult r = runExport(args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0];
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "") << "no window, no log: nothing started";
        EXPECT_EQ(listDir(dir.path), std::vector<std::string>{});
    }
}

// A folder that cannot be written: exit 2 with the reason, before drawing, nothing left behind.
TEST(ExportProgram, UnwritableOutputEndsWithExitTwoAndWritesNothing)
{
    TempDir dir;
    std::string notAFolder = dir.path + "/plain-file";
    std::ofstream(notAFolder) << "x";
    RunResult r = runExport({"--from", "0:40", "--to", "0:41", "--output", notAFolder + "/out.mp4"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "vandrel-export: cannot write '" + notAFolder + "/out.mp4.part' beside the output: Not a directory\n");
    EXPECT_EQ(r.out, "");

    RunResult frames = runExport({"--from", "0:40", "--to", "0:41", "--frames", notAFolder + "/frames"});
    EXPECT_EQ(frames.exitCode, 2);
    EXPECT_EQ(frames.err, "vandrel-export: cannot make the folder '" + notAFolder + "/frames': Not a directory\n");
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"plain-file"});
}

// The disk fills up half-way (a file-size limit of 200 KB stands in for it; the clip needs about
// 500 KB): exit 2 with the reason, and neither the output nor its part file is left.
TEST(ExportProgram, WriteFailureHalfWayLeavesNoFile)
{
    TempDir dir;
    std::string out = dir.path + "/show.mp4";
    std::string command = std::string("ulimit -f 400 && exec ") + VANDREL_EXPORT_BIN +
                          " --from 0:40 --to 0:42 --fps 30 --output " + out;
    RunResult r = runProgram("/bin/sh", {"-c", command}, {"LP_NUM_THREADS=2"}, 240);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("vandrel-export: writing the video file failed: File too large\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Exported"), std::string::npos) << "no success reported";
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{});

    // And an output that names a folder is refused before any work.
    RunResult folder = runExport({"--from", "0:40", "--to", "0:41", "--output", dir.path});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_EQ(folder.err, "vandrel-export: '" + dir.path + "' is a folder: --output names the file to write\n");
}

// Stopped half-way: exit 130, and neither the output nor its part file is left.
TEST(ExportProgram, InterruptedExportLeavesNoFile)
{
    TempDir dir;
    std::string out = dir.path + "/show.mp4";
    int pid = 0; // written by runProgram on the runner thread as soon as it has started the program
    RunResult r;
    std::thread runner([&] { r = runProgram(VANDREL_EXPORT_BIN, {"--output", out}, {"LP_NUM_THREADS=2"}, 240, &pid); });
    // Wait for frames to be going into the part file, then interrupt.
    struct stat st;
    for (int i = 0; i < 2400 && !(stat((out + ".part").c_str(), &st) == 0 && st.st_size > 100000); i++)
        usleep(50000);
    EXPECT_TRUE(exists(out + ".part")) << "the export writes beside its output while it works";
    int started = __atomic_load_n(&pid, __ATOMIC_SEQ_CST);
    EXPECT_GT(started, 0);
    if (started > 0)
        kill(started, SIGINT);
    runner.join();
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("vandrel-export: interrupted: nothing written under the output's name\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{});
}

// ==== [SECTION] MP4 files ====

TEST(ExportMp4, TwoSecondsFrom40HaveTheAskedStreams)
{
    TempDir dir;
    std::string file = dir.path + "/clip.mp4";
    RunResult r = exportTwoSeconds(file);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Exported " + file + ": 2.000 s of the show (0:40.000 to 0:42.000), 60 frames at 30 fps "
                         "with music, in "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"clip.mp4"}) << "the part file was renamed";
    // Progress, as plain lines when standard error is no terminal, ends with the last frame.
    EXPECT_NE(r.err.find("] 60/60 frames  show 0:41.966  "), std::string::npos) << r.err;

    Decoded d = decodeFile(file);
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.videoCodec, "h264");
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 720);
    EXPECT_EQ(d.pixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(av_cmp_q(d.frameRate, AVRational{30, 1}), 0) << d.frameRate.num << "/" << d.frameRate.den;
    EXPECT_EQ(d.frameHashes.size(), 60u);
    EXPECT_NEAR(d.fileSeconds, 2.0, 1.0 / 30);

    ASSERT_TRUE(d.hasAudio);
    EXPECT_EQ(d.audioCodec, "aac");
    EXPECT_EQ(d.audioRate, AUDIO_RATE);
    EXPECT_EQ(d.audioChannels, 2);
    EXPECT_NEAR(d.audioLeft.size() / (double)AUDIO_RATE, 2.0, (double)AAC_FRAME / AUDIO_RATE);
    // The sound's bit rate the file states is the one the README gives, within 5 %.
    std::smatch m;
    std::string readme = readFile(VANDREL_SOURCE_DIR "/README.md");
    ASSERT_TRUE(std::regex_search(readme, m, std::regex("AAC audio \\(about ([0-9]+) kbit/s")));
    double stated = std::stod(m[1]);
    EXPECT_NEAR(d.audioBitRate / 1000.0, stated, stated * 0.05);
}

TEST(ExportMp4, MusicCorrelatesWithTheOggFrom40)
{
    TempDir dir;
    std::string file = dir.path + "/clip.mp4";
    RunResult r = exportTwoSeconds(file);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Decoded d = decodeFile(file);
    ASSERT_TRUE(d.hasAudio);
    std::vector<int16_t> ogg = oggFrom(40.0, 2 * AUDIO_RATE);
    ASSERT_EQ(ogg.size(), 4u * AUDIO_RATE);
    std::vector<float> reference;
    for (size_t i = 0; i < ogg.size(); i += 2)
        reference.push_back(ogg[i] / 32768.0f);
    const int maxLag = AUDIO_RATE * 5 / 1000; // 5 ms
    int lag = 0;
    double c = bestCorrelation(d.audioLeft, reference, maxLag, &lag);
    EXPECT_GE(c, 0.9) << "at lag " << lag;
    EXPECT_LT(std::abs(lag), maxLag);
}

// The exported frame at 0:43 of a range from 0:42 against the picture the live engine draws
// there in its own window after playing the show from its start, frame by frame at the same
// frame times (40 ms apart: whole milliseconds, as the live clock counts): the entry's start-up,
// then its frames up to 0:43 (at 0:41 the slideshow is between two pictures: all white).
TEST(ExportMp4, FrameAt43MatchesTheLiveEngine)
{
    TempDir dir;
    std::string file = dir.path + "/clip.mp4";
    RunResult r = runExport({"--from", "0:42", "--to", "0:44", "--fps", "25", "--output", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Decoded d = decodeFile(file, 25); // frame 25 at 42 + 25 / 25 s
    ASSERT_EQ(d.keptRgba.size(), 1280u * 720 * 4);

    windowInit(1280, 720, 0);
    ASSERT_EQ(windowShow(), 1) << SDL_GetError();
    captureStdout([] { playerInit(); });
    useFakeClock(0);
    timerInit(getPlaylistLength());
    timerUpdate();
    glClearColor(1, 1, 1, 1);
    for (uint32_t ticks = 0; ticks < 43000; ticks += 40) {
        fakeTicks = ticks;
        engineFrame();
        SDL_GL_SwapBuffers();
    }
    fakeTicks = 43000;
    engineFrame();
    ASSERT_FLOAT_EQ(timerGetTime(), 43.0f);
    std::vector<unsigned char> live = readPixels(0, 0, 1280, 720);
    // Bottom row first from the canvas, top row first from the decoder.
    std::vector<uint8_t> liveTopFirst(live.size());
    for (int y = 0; y < 720; y++)
        std::memcpy(&liveTopFirst[(size_t)y * 1280 * 4], &live[(size_t)(719 - y) * 1280 * 4], 1280 * 4);
    double p = psnr(d.keptRgba, liveTopFirst);
    EXPECT_GE(p, 35.0);
    // And the picture is not blank: the comparison means something.
    std::vector<uint8_t> white(liveTopFirst.size(), 255);
    EXPECT_LT(psnr(white, liveTopFirst), 25.0);
    playerDeinit();
    SDL_Quit();
}

TEST(ExportMp4, TwoExportsDecodeToIdenticalFrames)
{
    TempDir dir;
    RunResult a = exportTwoSeconds(dir.path + "/a.mp4");
    RunResult b = exportTwoSeconds(dir.path + "/b.mp4");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    Decoded da = decodeFile(dir.path + "/a.mp4");
    Decoded db = decodeFile(dir.path + "/b.mp4");
    ASSERT_EQ(da.frameHashes.size(), 60u);
    EXPECT_EQ(da.frameHashes, db.frameHashes);
    // Not one picture repeated: the slideshow's logo turns from frame to frame.
    EXPECT_NE(da.frameHashes[0], da.frameHashes[1]);
    EXPECT_EQ(da.audioLeft, db.audioLeft);
}

// Without its music file the export still runs, says so, and has no audio stream.
TEST(ExportMp4, MissingMusicGivesASilentVideoAndSaysSo)
{
    TempDir work;
    // A data folder with every picture of the show but not the music.
    ASSERT_EQ(mkdir((work.path + "/data").c_str(), 0777), 0);
    for (const std::string &name : listDir(VANDREL_BUILD_DIR "/data")) {
        if (name != "biisi.ogg") {
            std::string from = VANDREL_BUILD_DIR "/data/" + name;
            ASSERT_EQ(symlink(from.c_str(), (work.path + "/data/" + name).c_str()), 0);
        }
    }
    // A copy of the exporter beside that folder: the build's own data/, beside the real program,
    // would give the music file (each file is looked for in the working folder, then beside it).
    std::string copy = work.path + "/vandrel-export";
    {
        std::ifstream from(VANDREL_EXPORT_BIN, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    RunResult r = runProgram(copy.c_str(), {"--from", "0:40", "--to", "0:41", "--fps", "30", "--output", "clip.mp4"},
                             {"LP_NUM_THREADS=2"}, 240, nullptr, work.path.c_str());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("vandrel-export: no music (cannot open 'data/biisi.ogg': No such file or directory): the "
                         "export is silent\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("30 frames at 30 fps, silent, in "), std::string::npos) << r.out;
    Decoded d = decodeFile(work.path + "/clip.mp4");
    EXPECT_EQ(d.frameHashes.size(), 30u);
    EXPECT_FALSE(d.hasAudio);
}

// Past the show's end the export goes on, with one line naming where the show ends.
TEST(ExportProgram, EndPastTheShowsEndIsNamedOnce)
{
    TempDir dir;
    std::string folder = dir.path + "/frames";
    RunResult r = runExport({"--from", "1:26", "--to", "1:28", "--fps", "2", "--resolution", "64x64", "--frames",
                             folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string note =
        "vandrel-export: --to 1:28.000 lies past the show's end at 1:27.000: the frames after it are blank\n";
    size_t at = r.err.find(note);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(note, at + 1), std::string::npos) << "once: " << r.err;
    EXPECT_EQ(listDir(folder).size(), 5u) << "four frames and the music";

    RunResult inside = runExport({"--from", "1:26", "--to", "1:27", "--fps", "2", "--resolution", "64x64",
                                  "--frames", dir.path + "/inside"});
    ASSERT_EQ(inside.exitCode, 0) << inside.err;
    EXPECT_EQ(inside.err.find("past the show's end"), std::string::npos) << inside.err;
}

// ==== [SECTION] PNG frames and WAV music ====

TEST(ExportFrames, TwiceGiveIdenticalFilesAndTheMusicAsDecoded)
{
    TempDir dir;
    std::string first = dir.path + "/first", second = dir.path + "/second";
    for (const std::string &folder : {first, second}) {
        RunResult r = runExport({"--from", "0:40", "--to", "0:41", "--fps", "30", "--frames", folder});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("Exported " + folder + ": 1.000 s of the show (0:40.000 to 0:41.000), 30 frames"),
                  std::string::npos)
            << r.out;
    }
    std::vector<std::string> names = listDir(first);
    std::vector<std::string> expected;
    for (int n = 0; n < 30; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06d.png", n);
        expected.push_back(name);
    }
    expected.push_back("music.wav");
    EXPECT_EQ(names, expected) << "numbered frames and the music, no part files";
    EXPECT_EQ(listDir(second), expected);
    for (const std::string &name : names)
        EXPECT_EQ(fileBytes(first + "/" + name), fileBytes(second + "/" + name)) << name;

    // Each frame is a 1280 x 720 picture, and they differ.
    Decoded png = decodeFile(first + "/frame000000.png");
    EXPECT_EQ(png.width, 1280);
    EXPECT_EQ(png.height, 720);
    EXPECT_NE(fileBytes(first + "/frame000000.png"), fileBytes(first + "/frame000001.png"));

    // The WAV holds exactly the Ogg file's own decoding from 0:40 for one second.
    std::string wav = fileBytes(first + "/music.wav");
    ASSERT_EQ(wav.size(), 44u + AUDIO_RATE * 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    std::vector<int16_t> ogg = oggFrom(40.0, AUDIO_RATE);
    ASSERT_EQ(ogg.size(), 2u * AUDIO_RATE);
    EXPECT_EQ(std::memcmp(wav.data() + 44, ogg.data(), ogg.size() * 2), 0);
}

// The edit-mode overlay's code is in every program, the exporter's too, but only a program that
// makes it available can draw it: a short export's frames are exactly the engine's frames drawn
// in-process on the same kind of canvas (after the same frames from 0:00 that the export plays
// first) with Tab pressed before each of them, while the same frame with the overlay made
// available and shown differs.
TEST(ExportFrames, TheOverlayNeverReachesAnExport)
{
    TempDir dir;
    std::string folder = dir.path + "/frames";
    RunResult r = runExport({"--from", "0:40", "--to", "0:40.1", "--fps", "30", "--frames", folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("Overlay"), std::string::npos);

    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    exportClockStart();
    captureStdout([] {
        windowInit(1280, 720, 0);
        ASSERT_EQ(windowShow(), 1) << SDL_GetError();
        engineStart(1, 0, 0);
    });
    captureStdout([] {
        for (int k = 0; k < 40 * 30; k++) {
            isUserExit();
            exportClockPlace((float)(k / 30.0));
            engineFrame();
            SDL_GL_SwapBuffers();
        }
    });
    // RGB, top row first, from RGBA (the canvas's rows come bottom first).
    auto rgbTopFirst = [](const std::vector<uint8_t> &rgba, bool bottomFirst) {
        std::vector<uint8_t> rgb((size_t)1280 * 720 * 3);
        for (int y = 0; y < 720; y++)
            for (int x = 0; x < 1280; x++)
                for (int c = 0; c < 3; c++)
                    rgb[((size_t)y * 1280 + x) * 3 + c] = rgba[((size_t)(bottomFirst ? 719 - y : y) * 1280 + x) * 4 + c];
        return rgb;
    };
    auto frameWithTab = [&rgbTopFirst](double seconds) {
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.type = SDL_KEYDOWN;
        press.key.state = SDL_PRESSED;
        press.key.keysym.sym = SDLK_TAB;
        SDL_PushEvent(&press);
        captureStdout([seconds] {
            isUserExit();
            exportClockPlace((float)seconds);
            engineFrame();
        });
        glFinish();
        std::vector<unsigned char> live = readPixels(0, 0, 1280, 720);
        SDL_GL_SwapBuffers();
        return rgbTopFirst(live, true);
    };
    std::vector<uint8_t> last;
    for (int n = 0; n < 3; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%06d.png", n);
        Decoded png = decodeFile(folder + name, 0);
        ASSERT_EQ(png.keptRgba.size(), 1280u * 720 * 4) << name;
        last = frameWithTab(40 + n / 30.0);
        EXPECT_EQ(overlayIsShown(), 0);
        EXPECT_TRUE(rgbTopFirst(png.keptRgba, false) == last) << name << " differs from the engine's own frame";
    }
    overlaySetAvailable(1);
    std::vector<uint8_t> withOverlay = frameWithTab(40 + 2 / 30.0);
    EXPECT_EQ(overlayIsShown(), 1);
    EXPECT_FALSE(withOverlay == last) << "the overlay, were it there, would show in the frame";
    captureStdout([] { engineStop(); });
    exportClockStop();
}

// ==== [SECTION] --export on the standard entry ====

// The show program itself, on the standard entry, with the exporter handed over.
static RunResult runShowExport(const std::vector<std::string> &args, const char *workDir = nullptr)
{
    return runProgram(VANDREL_BIN, args, {"LP_NUM_THREADS=2"}, 240, nullptr, workDir);
}

// The slideshow steps one picture at a time, from the frame its period ends on: a range that
// jumped straight to its start would show other pictures than the whole export (every frame of
// this range would differ). The range's frames and music are the whole export's, byte for byte,
// and one line says the show was played up to the start first.
TEST(ExportEntry, ARangeHasTheWholeExportsFramesAtTheSameTimes)
{
    TempDir dir;
    std::string whole = dir.path + "/whole", range = dir.path + "/range";
    RunResult w = runShowExport({"--frames", whole, "--to", "0:42", "--fps", "10", "--resolution", "320x180"});
    ASSERT_EQ(w.exitCode, 0) << w.err;
    EXPECT_EQ(w.err.find("played the show"), std::string::npos) << "a whole export plays nothing first: " << w.err;
    RunResult r = runShowExport({"--noMenu", "--frames", range, "--from", "0:40", "--to", "0:42", "--fps", "10",
                                 "--resolution", "320x180"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::regex note("vandrel: played the show from 0:00 up to 0:40\\.000 without encoding it, so that the range "
                    "starts as a whole export has it: 400 frames in [0-9]+\\.[0-9] s");
    int notes = 0;
    for (const std::string &line : splitLines(r.err))
        notes += std::regex_match(line, note);
    EXPECT_EQ(notes, 1) << r.err;

    ASSERT_EQ(listDir(range).size(), 21u) << "20 frames and the music";
    for (int n = 0; n < 20; n++) {
        char mine[32], theirs[32];
        std::snprintf(mine, sizeof mine, "/frame%06d.png", n);
        std::snprintf(theirs, sizeof theirs, "/frame%06d.png", 400 + n);
        EXPECT_EQ(fileBytes(range + mine), fileBytes(whole + theirs)) << mine << " is not the whole export's" << theirs;
    }
    EXPECT_NE(fileBytes(whole + "/frame000400.png"), fileBytes(whole + "/frame000401.png")) << "the logo turns";
    // The music of the range is the whole export's from 0:40 on.
    std::string wholeWav = fileBytes(whole + "/music.wav"), rangeWav = fileBytes(range + "/music.wav");
    ASSERT_EQ(rangeWav.size(), 44u + 2u * AUDIO_RATE * 4);
    ASSERT_EQ(wholeWav.size(), 44u + 42u * AUDIO_RATE * 4);
    EXPECT_TRUE(rangeWav.compare(44, std::string::npos, wholeWav, 44 + 40u * AUDIO_RATE * 4, std::string::npos) == 0);
}

// --help lists --export and every switch that goes with it, after the standard lines; a
// program that did not take the exporter lists none of them.
TEST(ExportEntry, HelpListsTheExportSwitches)
{
    RunResult help = runShowExport({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    std::vector<std::string> lines = messageLines(help.out);
    size_t at = 0;
    for (const char *const *line = exportHelpLines; *line; ++line) {
        auto found = std::find(lines.begin(), lines.end(), *line);
        EXPECT_NE(found, lines.end()) << *line;
        if (found != lines.end())
            at = (size_t)(found - lines.begin());
    }
    EXPECT_EQ(at + 1, lines.size()) << "the export lines come last (the shipped show has none of its own)";
    for (const char *s : {"--export FILE - ", "  --fps N - ", "  --resolution WxH - ", "  --from TIME, --to TIME - ",
                          "  --crf N - ", "--frames DIR - "}) {
        bool listed = std::any_of(lines.begin(), lines.end(), [s](const std::string &l) { return l.rfind(s, 0) == 0; });
        EXPECT_TRUE(listed) << s;
    }

    // The exporter's own usage, asked for beside --export.
    RunResult usage = runShowExport({"--export", "clip.mp4", "--help"});
    EXPECT_EQ(usage.exitCode, 0);
    EXPECT_EQ(usage.out.rfind("Usage: vandrel --export FILE [switches]\n", 0), 0u) << usage.out;
    for (const char *s : {"\n  --export FILE ", "\n  --fps N ", "\n  --resolution WxH ", "\n  --from TIME ",
                          "\n  --to TIME ", "\n  --crf N ", "\n  --frames DIR "})
        EXPECT_NE(usage.out.find(s), std::string::npos) << s;

    RunResult draw = runProgram(VANDREL_DRAW_BIN, {"--help"});
    EXPECT_EQ(draw.exitCode, 0);
    EXPECT_EQ(draw.out.find("--export"), std::string::npos) << draw.out;
    // The filter showcase took the exporter too.
    RunResult filters = runProgram(VANDREL_FILTERS_BIN, {"--help"});
    EXPECT_EQ(filters.exitCode, 0);
    std::vector<std::string> filterLines = messageLines(filters.out);
    EXPECT_NE(std::find(filterLines.begin(), filterLines.end(), exportHelpLines[0]), filterLines.end()) << filters.out;
}

// Refused before any work: exit 1, one line on standard error and no log; a folder that cannot
// be written, exit 2; a program built without the exporter refuses --export as a switch it
// does not have; an export switch without --export is no switch of a live run.
TEST(ExportEntry, BadCommandLinesEndWithExitOneAndWriteNothing)
{
    TempDir dir;
    std::string out = dir.path + "/out.mp4";
    std::string notAFolder = dir.path + "/plain-file";
    std::ofstream(notAFolder) << "x";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--export"}, 1, "vandrel: --export needs a value (see --help)\n"},
        {{"--export", ""}, 1, "vandrel: --export needs a file name\n"},
        {{"--export", out, "--fps", "0"}, 1,
         "vandrel: --fps '0' is not a whole number of frames per second from 1 to 1000\n"},
        {{"--export", out, "--muteSound"}, 1, "vandrel: unknown switch '--muteSound' (see --help)\n"},
        {{"--noMenu", "--export", out, "--from", "1:30"}, 1,
         "vandrel: --from 1:30.000 is not before the show's end at 1:27.000\n"},
        {{"--export", out, "--frames", dir.path + "/frames"}, 1,
         "vandrel: --export FILE and --frames DIR name two outputs: give one\n"},
        {{"--export", notAFolder + "/out.mp4", "--to", "0:01"}, 2,
         "vandrel: cannot write '" + notAFolder + "/out.mp4.part' beside the output: Not a directory\n"},
        {{"--export", dir.path, "--to", "0:01"}, 2,
         "vandrel: '" + dir.path + "' is a folder: --export names the file to write\n"},
    };
    for (const Case &c : cases) {
        RunResult r = runShowExport(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "") << "no window, no log: nothing started";
        EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"plain-file"});
    }

    RunResult draw = runProgram(VANDREL_DRAW_BIN, {"--noMenu", "--export", out});
    EXPECT_EQ(draw.exitCode, 1);
    std::vector<std::string> lines = messageLines(draw.out);
    ASSERT_GE(lines.size(), 2u) << draw.out;
    EXPECT_EQ(lines[0], "Command line switch '--export' is not in this program: it was built without the exporter");
    EXPECT_EQ(lines[2], "Available command line switches are:");
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"plain-file"});

    RunResult live = runShowExport({"--noMenu", "--fps", "30"});
    EXPECT_EQ(live.exitCode, 1);
    EXPECT_NE(live.out.find("Unknown command line switch '--fps'"), std::string::npos) << live.out;
}

// The README's quick start export line, run as written from a folder whose build/ is this build.
TEST(ExportEntry, ReadmeQuickStartExportRunsAsWritten)
{
    std::string readme = readFile(VANDREL_SOURCE_DIR "/README.md");
    size_t start = readme.find("## Quick start");
    ASSERT_NE(start, std::string::npos);
    size_t block = readme.find("```sh\n", start), end = readme.find("```\n", block + 6);
    ASSERT_NE(block, std::string::npos);
    std::string line;
    for (const std::string &l : splitLines(readme.substr(block, end - block)))
        if (l.rfind("./build/vandrel --export ", 0) == 0)
            line = l.substr(0, l.find(" #"));
    ASSERT_FALSE(line.empty()) << "the quick start shows no export";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("--export ([^ ]+)")));
    std::string file = m[1];

    TempDir dir;
    ASSERT_EQ(symlink(VANDREL_BUILD_DIR, (dir.path + "/build").c_str()), 0);
    RunResult r = runProgram("/bin/sh", {"-c", line}, {"LP_NUM_THREADS=2"}, 280, nullptr, dir.path.c_str());
    ASSERT_EQ(r.exitCode, 0) << line << "\n" << r.err;
    EXPECT_NE(r.out.find("Exported " + file + ": 5.000 s of the show (0:40.000 to 0:45.000), 150 frames at 30 fps with music"),
              std::string::npos)
        << r.out;
    Decoded d = decodeFile(dir.path + "/" + file);
    ASSERT_TRUE(d.opened) << line;
    EXPECT_EQ(d.videoCodec, "h264");
    EXPECT_EQ(d.frameHashes.size(), 150u);
    EXPECT_TRUE(d.hasAudio);
}

// A live run's start position keeps its own reading: the slideshow does not play what lies
// before it and moves on by one picture only, which gets a full period from the start. Started
// at 0:40, the live show at 0:43 has in the middle of the canvas the picture the whole export
// has at 0:06 (3 s into the second picture's period there too), not the export's own 0:43.
TEST(ExportEntry, ALiveStartPositionKeepsItsReadingThePicturesDoNotCatchUp)
{
    TempDir dir;
    for (const char *from : {"0:06", "0:43"}) {
        RunResult r = runShowExport({"--frames", dir.path + "/at" + from, "--from", from, "--to",
                                     std::string(from) + ".1", "--fps", "10"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    Decoded at6 = decodeFile(dir.path + "/at0:06/frame000000.png", 0);
    Decoded at43 = decodeFile(dir.path + "/at0:43/frame000000.png", 0);
    ASSERT_EQ(at6.keptRgba.size(), 1280u * 720 * 4);
    ASSERT_EQ(at43.keptRgba.size(), 1280u * 720 * 4);

    windowInit(1280, 720, 0);
    ASSERT_EQ(windowShow(), 1) << SDL_GetError();
    useFakeClock(0);
    captureStdout([] { engineStart(1, 1, 40.0f); });
    std::vector<unsigned char> live;
    captureStdout([&live] {
        for (uint32_t ticks = 0; ticks <= 3000; ticks += 100) {
            fakeTicks = ticks;
            engineFrame();
            if (ticks == 3000)
                live = readPixels(0, 0, 1280, 720);
            SDL_GL_SwapBuffers();
        }
    });
    ASSERT_FLOAT_EQ(timerGetTime(), 43.0f);
    // The middle of the canvas, where the picture is (the logo turns in the upper right),
    // top row first.
    auto middle = [](const std::vector<uint8_t> &rgba, bool bottomFirst) {
        std::vector<uint8_t> crop;
        for (int y = 200; y < 520; y++)
            for (int x = 400; x < 880; x++)
                for (int c = 0; c < 4; c++)
                    crop.push_back(rgba[((size_t)(bottomFirst ? 719 - y : y) * 1280 + x) * 4 + c]);
        return crop;
    };
    std::vector<uint8_t> liveMiddle = middle(live, true);
    double same = psnr(middle(at6.keptRgba, false), liveMiddle);
    double caughtUp = psnr(middle(at43.keptRgba, false), liveMiddle);
    EXPECT_GE(same, 35.0);
    EXPECT_LT(caughtUp, 25.0) << "the live picture caught up with the export's at 0:43";
    captureStdout([] { engineStop(); });
}

// Ctrl-C while the show plays up to the range's start: exit 130 at once, without the lead-in's
// line, and nothing is left under the output's name.
TEST(ExportEntry, InterruptedWhileItPlaysUpToTheRangeLeavesNoFile)
{
    TempDir dir, logDir;
    std::string out = dir.path + "/clip.mp4", log = logDir.path + "/log";
    std::string command = "exec '" VANDREL_BIN "' --export '" + out + "' --from 1:20 > '" + log + "'";
    int pid = 0; // written by runProgram on the runner thread as soon as it has started the program
    RunResult r;
    std::thread runner([&] { r = runProgram("/bin/sh", {"-c", command}, {"LP_NUM_THREADS=2"}, 240, &pid); });
    // "Export started." comes just before the show plays up to 1:20 (4,800 frames).
    bool started = waitUntil([&] { return readFile(log).find("\nExport started.\n") != std::string::npos; }, 120);
    EXPECT_TRUE(started) << readFile(log);
    int running = __atomic_load_n(&pid, __ATOMIC_SEQ_CST);
    EXPECT_GT(running, 0);
    if (running > 0)
        kill(running, SIGINT);
    runner.join();
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("vandrel: interrupted: nothing written under the output's name\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("played the show"), std::string::npos) << "stopped before the range's start: " << r.err;
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{});
}
