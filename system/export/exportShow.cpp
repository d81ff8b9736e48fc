// The export of the program's show (see exportShow.h): its playlist against a fixed-step show
// clock, every frame with the music written to an MP4 file or to PNG frames and a WAV file.
// Frame n is drawn at its show time however long it takes to draw, so two exports are the same.
// A loop of its own around the engine's start, frame and stop; a range that starts after 0:00
// first plays the frames before it, so that scenes that keep state from frame to frame stand
// where a whole export has them.
#include <SDL.h>
#include <GL/gl.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libgen.h>
#include <string>
#include <vector>

#include "exportShow.h"

#include "exportClock.h"
#include "exportFrames.h"
#include "exportMusic.h"
#include "exportOptions.h"
#include "exportPipeline.h"
#include "exportProgress.h"
#include "exportVideo.h"

#include "system/audio/fmod.h"
#include "system/audio/musicFeatures.h"
#include "system/debug/debugPrint.h"
#include "system/engine.h"
#include "system/io/dataPath.h"
#include "system/player/player.h"
#include "system/timer/timeText.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

enum { EXIT_DONE = 0, EXIT_BAD_COMMAND_LINE = 1, EXIT_FAILED = 2, EXIT_INTERRUPTED = 130 };

// Buffers between drawing and writing: enough to ride out an encoder's uneven frame times.
static const int PIPELINE_SLOTS = 4;

// Processor seconds: the whole process (threads that have ended included), this thread, and
// the OpenGL rasterizer's threads.
struct cpuTimes_t {
    double process = 0, mainThread = 0, rasterizer = 0;
};

// ---- Module state ----
static struct {
    std::string program;            // the program's name, before its messages on standard error
    const char *outputSwitch = "--output";
    exportOptions_t options;
    int frameCount = 0;
    std::string partPath;           // the MP4 file while it is written, beside the output
    exportVideo_t *video = nullptr;
    std::vector<int16_t> music;     // the range's music, 2 samples a frame; empty: silent
    size_t musicSent = 0;           // stereo frames already handed to the encoder
    std::vector<uint8_t> pngRow;    // scratch row for the PNG writer
    double renderSeconds = 0, readSeconds = 0, swapSeconds = 0;
    cpuTimes_t cpuAtFirstFrame;
} run;

static volatile std::sig_atomic_t interrupted = 0;

static void onSignal(int) { interrupted = 1; }

static void say(const std::string &text) { std::fprintf(stderr, "%s: %s\n", run.program.c_str(), text.c_str()); }

// Processor time of the software rasterizer's threads (named "llvmpipe-N"), from /proc.
static double rasterizerCpuSeconds(void)
{
    double total = 0;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    long ticksPerSecond = sysconf(_SC_CLK_TCK);
    while (dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        char path[300], line[512];
        std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", task->d_name);
        FILE *f = std::fopen(path, "r");
        if (!f)
            continue;
        size_t got = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[got] = '\0';
        // "tid (name) state ..." with utime and stime the 14th and 15th fields.
        char *open = std::strchr(line, '('), *close = std::strrchr(line, ')');
        if (!open || !close || std::strncmp(open + 1, "llvmpipe", 8) != 0)
            continue;
        unsigned long utime = 0, stime = 0;
        if (std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2 &&
            ticksPerSecond > 0)
            total += (double)(utime + stime) / ticksPerSecond;
    }
    closedir(tasks);
    return total;
}

static cpuTimes_t cpuTimesNow(void)
{
    cpuTimes_t t;
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        t.process = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    timespec thread;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread) == 0)
        t.mainThread = thread.tv_sec + thread.tv_nsec / 1e9;
    t.rasterizer = rasterizerCpuSeconds();
    return t;
}

static double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- Writers, on the writer thread ----

static bool writeVideoFrame(void *, const uint8_t *pixels, int frameNumber, std::string *message)
{
    if (!exportVideoWriteFrame(run.video, pixels, message))
        return false;
    // The music up to the end of this frame, so the file's streams stay interleaved.
    if (run.music.empty())
        return true;
    size_t until = exportMusicFrameCount(frameNumber + 1, run.options.fps);
    size_t available = run.music.size() / 2;
    if (until > available)
        until = available;
    if (until <= run.musicSent)
        return true;
    bool ok = exportVideoWriteAudio(run.video, run.music.data() + run.musicSent * 2, until - run.musicSent, message);
    run.musicSent = until;
    return ok;
}

static bool writePngFrame(void *, const uint8_t *pixels, int frameNumber, std::string *message)
{
    return exportFramesWritePng(exportFramesName(run.options.framesDir, frameNumber), pixels, run.options.width,
                                run.options.height, &run.pngRow, message);
}

// ---- Preparing the output ----

// Checks before any drawing that the output can be written: the MP4's part file is created
// (and removed again) beside the output; the frames folder is made if missing and probed.
static bool prepareOutput(std::string *message)
{
    const exportOptions_t &o = run.options;
    if (!o.framesDir.empty()) {
        if (mkdir(o.framesDir.c_str(), 0777) != 0 && errno != EEXIST) {
            *message = "cannot make the folder '" + o.framesDir + "': " + std::strerror(errno);
            return false;
        }
        struct stat st;
        if (stat(o.framesDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *message = "'" + o.framesDir + "' is not a folder";
            return false;
        }
        std::string probe = o.framesDir + "/.vandrel-export-probe";
        FILE *f = std::fopen(probe.c_str(), "wb");
        if (!f) {
            *message = "cannot write into '" + o.framesDir + "': " + std::strerror(errno);
            return false;
        }
        std::fclose(f);
        std::remove(probe.c_str());
        return true;
    }
    struct stat st;
    if (stat(o.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *message = "'" + o.output + "' is a folder: " + run.outputSwitch + " names the file to write";
        return false;
    }
    run.partPath = o.output + ".part";
    FILE *f = std::fopen(run.partPath.c_str(), "wb");
    if (!f) {
        *message = "cannot write '" + run.partPath + "' beside the output: " + std::strerror(errno);
        run.partPath.clear();
        return false;
    }
    std::fclose(f);
    return true;
}

static void removePartFile(void)
{
    if (!run.partPath.empty())
        std::remove(run.partPath.c_str());
}

// ---- Window ----

// The canvas in a window of the asked size. Without a driver chosen by the user, SDL's
// offscreen driver gives an OpenGL context with no window on any screen and no X server.
static bool openCanvas(void)
{
    // Drawn straight into the window's own buffer rather than into the SDL 1.2 layer's scaling
    // frame buffer: the canvas is the asked size anyway, and the extra copy at every swap costs
    // a few milliseconds a frame.
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
    bool ownDriver = !std::getenv("SDL_VIDEODRIVER");
    if (ownDriver)
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    windowInit((unsigned int)run.options.width, (unsigned int)run.options.height, 0);
    if (windowShow() == 1)
        return true;
    if (!ownDriver)
        return false;
    // No offscreen driver in this SDL: a window on the display is the next best.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
    windowInit((unsigned int)run.options.width, (unsigned int)run.options.height, 0);
    return windowShow() == 1;
}

// ---- The export ----

static void loadMusic(void)
{
    const char *name = enginePlaylistMusic();
    if (!name) {
        say("the show has no music: the export is silent");
        return;
    }
    char resolved[4096];
    const char *path = dataPathResolve(name, resolved, sizeof resolved);
    std::string message;
    size_t frames = exportMusicFrameCount(run.frameCount, run.options.fps);
    if (!exportMusicDecode(path, exportFrameTime(run.options, 0), frames, &run.music, &message)) {
        run.music.clear();
        say("no music (" + message + "): the export is silent");
        return;
    }
    // Scenes that follow the music hear the same piece as they do live.
    musicFeaturesLoad(path);
}

static bool openWriter(std::string *message)
{
    const exportOptions_t &o = run.options;
    if (!o.framesDir.empty())
        return true;
    run.video = exportVideoOpen(run.partPath.c_str(), o.width, o.height, o.fps, o.crf, !run.music.empty(), message);
    return run.video != nullptr;
}

// The frames of a whole export before the range, drawn as that export draws them (its clock,
// its frame and swap) but neither read back nor written: a scene that steps from frame to frame
// (the slideshow moves on one picture at a time) then stands at the range's start where a whole
// export has it. One line says what it took. Returns EXIT_DONE or EXIT_INTERRUPTED.
static int playLeadIn(void)
{
    const exportOptions_t &o = run.options;
    int frames = exportLeadInFrames(o);
    if (frames < 1)
        return EXIT_DONE;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < frames; k++) {
        if (interrupted || isUserExit())
            return EXIT_INTERRUPTED;
        exportClockPlace((float)((double)k / o.fps));
        engineFrame();
        SDL_GL_SwapBuffers();
    }
    glFinish();
    char from[16];
    convertSecondsToTime((float)exportFrameTime(o, 0), from);
    char text[256];
    std::snprintf(text, sizeof text,
                  "played the show from 0:00 up to %s without encoding it, so that the range starts as a whole "
                  "export has it: %d frames in %.1f s",
                  from, frames, secondsSince(start));
    say(text);
    return EXIT_DONE;
}

// Draws every frame and hands it to the writer. Returns EXIT_DONE, or why it stopped.
static int renderFrames(std::string *message)
{
    const exportOptions_t &o = run.options;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (playLeadIn() == EXIT_INTERRUPTED)
        return EXIT_INTERRUPTED;
    exportFrameWriter_t writer = o.framesDir.empty() ? writeVideoFrame : writePngFrame;
    if (!exportPipelineStart((size_t)o.width * (size_t)o.height * 4, PIPELINE_SLOTS, writer, nullptr)) {
        *message = "not enough memory for the frame buffers";
        return EXIT_FAILED;
    }
    run.cpuAtFirstFrame = cpuTimesNow();
    exportProgressStart(run.frameCount);
    int status = EXIT_DONE;
    int n = 0;
    for (; n < run.frameCount; n++) {
        if (interrupted || isUserExit()) {
            status = EXIT_INTERRUPTED;
            break;
        }
        auto start = std::chrono::steady_clock::now();
        exportClockPlace((float)exportFrameTime(o, n));
        engineFrame();
        glFinish();
        run.renderSeconds += secondsSince(start);

        uint8_t *buffer = exportPipelineAcquire();
        if (!buffer)
            break; // the writer failed; its reason comes from exportPipelineFinish
        start = std::chrono::steady_clock::now();
        // Read before the swap: the frame as drawn, whatever the swap does with the buffers.
        glReadPixels(0, 0, o.width, o.height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
        run.readSeconds += secondsSince(start);
        exportPipelineSubmit(buffer, n);
        start = std::chrono::steady_clock::now();
        SDL_GL_SwapBuffers();
        run.swapSeconds += secondsSince(start);
        exportProgressUpdate(n + 1, timerGetTime());
    }
    if (!exportPipelineFinish(message))
        status = EXIT_FAILED;
    exportProgressEnd(n, timerGetTime());
    return status;
}

static bool finishOutput(std::string *message)
{
    const exportOptions_t &o = run.options;
    if (!o.framesDir.empty()) {
        if (run.music.empty())
            return true;
        return exportFramesWriteWav(exportFramesMusicName(o.framesDir), run.music.data(), run.music.size() / 2,
                                    AUDIO_MIX_RATE, message);
    }
    bool ok = exportVideoFinish(run.video, message);
    exportVideoClose(run.video);
    run.video = nullptr;
    if (ok && std::rename(run.partPath.c_str(), o.output.c_str()) != 0) {
        *message = "cannot rename '" + run.partPath + "' to '" + o.output + "': " + std::strerror(errno);
        ok = false;
    }
    if (ok)
        run.partPath.clear();
    return ok;
}

static void printSummary(double elapsed)
{
    const exportOptions_t &o = run.options;
    double length = (double)run.frameCount / o.fps;
    // Rounded, not cut: the range's end as a float (10.2 s) lies a little below the millisecond.
    char from[16], to[16];
    timeTextFormat(from, sizeof from, exportFrameTime(o, 0), TIME_TEXT_MILLIS | TIME_TEXT_ROUND);
    timeTextFormat(to, sizeof to, exportFrameTime(o, 0) + length, TIME_TEXT_MILLIS | TIME_TEXT_ROUND);
    std::printf("Exported %s: %.3f s of the show (%s to %s), %d frames at %d fps%s, in %.1f s: %.2f x real time\n",
                o.framesDir.empty() ? o.output.c_str() : o.framesDir.c_str(), length, from, to, run.frameCount,
                o.fps, run.music.empty() ? ", silent" : " with music", elapsed, elapsed > 0 ? length / elapsed : 0);
    std::printf("Time spent: drawing %.1f s, reading back %.1f s, swapping %.1f s, waiting for the writer %.1f s; "
                "writing %.1f s on its own thread\n",
                run.renderSeconds, run.readSeconds, run.swapSeconds, exportPipelineWaitSeconds(),
                exportPipelineWriterSeconds());
    // Processor time from the first frame on, by who spent it: drawing is this thread and the
    // rasterizer's; encoding is the writer thread and the encoders' own threads (the rest).
    cpuTimes_t now = cpuTimesNow();
    double mainThread = now.mainThread - run.cpuAtFirstFrame.mainThread;
    double rasterizer = now.rasterizer - run.cpuAtFirstFrame.rasterizer;
    double all = now.process - run.cpuAtFirstFrame.process;
    double writer = exportPipelineWriterCpuSeconds();
    double encoders = all - mainThread - rasterizer - writer;
    std::printf("Processor time: %.1f s in all; drawing and reading back %.1f s (this thread %.1f s, rasterizer "
                "threads %.1f s); writing %.1f s (writer thread %.1f s, encoder threads %.1f s)\n",
                all, mainThread + rasterizer, mainThread, rasterizer, writer + encoders, writer,
                encoders > 0 ? encoders : 0);
    std::fflush(stdout);
}

// The program's name as it was started, without its folder.
static std::string programName(const char *argv0)
{
    if (!argv0 || !*argv0)
        return "vandrel-export";
    std::string path = argv0;
    return basename(&path[0]);
}

// The export; entryForm: the standard entry's command line, where --export FILE names the file.
static int exportRun(int argc, char *argv[], bool entryForm)
{
    run.program = programName(argc > 0 ? argv[0] : nullptr);
    run.outputSwitch = entryForm ? "--export" : "--output";
    std::string message;
    if (!exportParseOptions(argc, argv, &run.options, &message)) {
        say(message);
        return EXIT_BAD_COMMAND_LINE;
    }
    if (run.options.help) {
        std::fputs(exportUsage(run.program.c_str(), entryForm).c_str(), stdout);
        return EXIT_DONE;
    }
    // The range is checked against the show's length before anything is opened: the playlist
    // registers its scenes now (it knows its length from then on), the player's start-up later.
    engineRegisterPlaylist();
    std::string note;
    if (!exportResolveRange(&run.options, enginePlaylistLength(), &message, &note)) {
        say(message);
        return EXIT_BAD_COMMAND_LINE;
    }
    if (!note.empty())
        say(note);
    run.frameCount = exportFrameCount(run.options);
    if (!prepareOutput(&message)) {
        say(message);
        return EXIT_FAILED;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // A file-size limit then fails the write (and the export, cleanly) instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);

    exportClockStart();
    debugNote("System initialization started.");
    if (!openCanvas()) {
        say(std::string("cannot open an OpenGL canvas of ") + std::to_string(run.options.width) + "x" +
            std::to_string(run.options.height) + ": " + SDL_GetError());
        removePartFile();
        return EXIT_FAILED;
    }
    // The exporter plays no music live: it decodes the range's music itself.
    engineStart(1, 0, 0);

    int status = EXIT_DONE;
    loadMusic();
    if (!openWriter(&message)) {
        status = EXIT_FAILED;
    } else {
        debugNote("Export started.");
        status = renderFrames(&message);
        if (status == EXIT_DONE && !finishOutput(&message))
            status = EXIT_FAILED;
    }
    if (status == EXIT_DONE)
        printSummary(exportProgressElapsed());
    else if (status == EXIT_INTERRUPTED && run.options.framesDir.empty())
        say("interrupted: nothing written under the output's name");
    else if (status == EXIT_INTERRUPTED)
        say("interrupted: the frames written so far are in '" + run.options.framesDir + "', without the music");
    else
        say(message);
    exportVideoClose(run.video);
    run.video = nullptr;
    removePartFile();

    debugNote("Export ended, deinitialization started.");
    engineStop();
    debugNote("System deinitialized successfully, program exits.\n");
    return status;
}

int exportShowRun(int argc, char *argv[]) { return exportRun(argc, argv, false); }

static int exportFromEntry(int argc, char *argv[]) { return exportRun(argc, argv, true); }

const mainExport_t exportShowEntry = {exportFromEntry, exportHelpLines};
