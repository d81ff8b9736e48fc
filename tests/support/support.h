// Shared test helpers: capture what the program writes to standard output, run the real
// show program, and open a real OpenGL window to read pixels back from.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

// A fresh folder /tmp/vandrel-<tag>-XXXXXX, removed with all it holds when the object goes (also
// when a case fails and returns early). A test that works in it changes back to the build folder
// before it is removed.
struct TempDir {
    explicit TempDir(const char *tag = "test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &relative) const { return path + "/" + relative; }
    std::string path;  // empty if the folder could not be made
};

// Checks done() every pollMs until it holds (true) or the limit in wall-clock seconds has passed
// (false). The limit only turns a hang into a failure: a test waits for the state it checks,
// never for a time.
const int WAIT_LIMIT_SECONDS = 30;
bool waitUntil(const std::function<bool()> &done, int limitSeconds = WAIT_LIMIT_SECONDS, int pollMs = 50);

// Runs fn with standard output redirected to a file; returns everything written.
std::string captureStdout(const std::function<void()> &fn);

// A whole file's bytes; empty when it cannot be read.
std::string readFile(const std::string &path);

// Everything that can be read from fd until its end (a child's pipe), then closes it.
std::string readToEnd(int fd);

// Runs a shell command (a helper program such as xdotool or import) without the tests'
// sanitizer settings in its environment; returns its standard output.
std::string shell(const std::string &command);
// Runs a command line with bash, standard error joined to standard output: its exit code and
// output (the end-to-end tests run the README's and the guide's lines this way).
struct Shell {
    int exitCode;
    std::string out;
};
Shell sh(const std::string &command);

// An X window's pixels read back with ImageMagick's import: RGB, top row first; empty when the
// window cannot be read or is not width x height.
std::vector<unsigned char> grabWindow(const std::string &window, int width, int height);

// Splits captured output into lines (without the line feeds).
std::vector<std::string> splitLines(const std::string &text);

// The lines, without their four-space indent, of the first indented block (a Markdown command
// block) after the marker in text; empty when there is none.
std::vector<std::string> indentedBlockAfter(const std::string &text, const std::string &marker);

// Drops the position header lines ("[0:00.000] file:function():line: ") so the messages remain.
std::vector<std::string> messageLines(const std::string &text);

struct RunResult {
    int exitCode;         // the program's exit code; 128 + signal if it died of one; -1 if it could not start
    std::string out;      // standard output
    std::string err;      // standard error
};

// Runs the show program (the build's vandrel) in the build folder, which holds data/.
// env entries are "NAME=value" added to the environment. The program is killed after
// timeoutSeconds.
// pidOut, if given, receives the program's process id as soon as it is started; workDir, if
// given, replaces the build folder as the program's working folder.
RunResult runShow(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                  int timeoutSeconds = 180, int *pidOut = nullptr, const char *workDir = nullptr);

// Opens a real SDL window with an OpenGL context (needs a display, e.g. Xvfb). Returns false
// when no window can be had.
// The same for any program of the build (VANDREL_DRAW_BIN, VANDREL_FILTERS_BIN, ...).
RunResult runProgram(const char *program, const std::vector<std::string> &args,
                     const std::vector<std::string> &env = {}, int timeoutSeconds = 180, int *pidOut = nullptr,
                     const char *workDir = nullptr);

bool openTestWindow(int width, int height);
void closeTestWindow(void);

// Reads an RGBA block of the current frame (before the swap); row 0 is the bottom row.
std::vector<unsigned char> readPixels(int x, int y, int w, int h);

struct Rgba {
    int r, g, b, a;
};
Rgba pixelAt(int x, int y);

// A hand-driven show clock: once installed, the timer reads its tick count from fakeTicks
// (milliseconds) instead of the windowing library.
extern uint32_t fakeTicks;
void useFakeClock(uint32_t startTicks = 0);
// Puts the ticks at the given show-clock second (rounded to whole milliseconds, counted from
// tick 0) and reads the clock, as a frame's timerUpdate does.
void clockAt(double seconds);
