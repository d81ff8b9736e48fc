// Shared test helpers (see support.h).
#include "support/support.h"

#include <SDL.h>
#include <GL/gl.h>

#include "system/timer/timer.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

TempDir::TempDir(const char *tag)
{
    std::string pattern = std::string("/tmp/vandrel-") + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable copy that ends in a
    // zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
        path = name.data();
}

TempDir::~TempDir()
{
    // An empty path is a prefix of any folder name, so without this return the test below would
    // change the folder of a program that made no directory.
    if (path.empty())
        return;
    // Never remove the folder we stand in from under the next case.
    char here[4096];
    // Standing in the folder or below it shows as path at the start of the current folder's name.
    // Only then is chdir tried, and if it fails the folder is left in place.
    if (getcwd(here, sizeof here) && std::string(here).rfind(path, 0) == 0 && chdir(VANDREL_BUILD_DIR) != 0)
        return;
    // With an error code, remove_all reports a file system error there instead of throwing out of
    // a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool waitUntil(const std::function<bool()> &done, int limitSeconds, int pollMs)
{
    timespec start;
    // The monotonic clock does not jump when the system time is set, so such a change cannot
    // stretch or cut the wait.
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (done())
            return true;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // One last check, so that a state reached during the final sleep still counts as success.
        if (now.tv_sec - start.tv_sec >= limitSeconds)
            return done();
        usleep(pollMs * 1000);
    }
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string readToEnd(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    // A pipe reaches its end only when all its write ends are closed, so the caller must close its
    // own copy first or this loop waits for ever. A read error ends the loop like the end does.
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, (size_t)got);
    close(fd);
    return bytes;
}

std::string captureStdout(const std::function<void()> &fn)
{
    // Text already buffered belongs to the real output and must leave before the switch. In the
    // same way the second flush has to come before descriptor 1 is put back, or fn's last text
    // would miss the file.
    std::fflush(stdout);
    char path[] = "/tmp/vandrel-capture-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return "";
    int saved = dup(1);
    // Redirecting the descriptor rather than the stream also catches direct writes to 1 and the
    // output of child processes.
    dup2(fd, 1);
    fn();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::string text = readFile(path);
    unlink(path);
    return text;
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

static bool isHeaderLine(const std::string &line)
{
    // "[m:ss.mmm] path:function():line: "
    if (line.empty() || line[0] != '[')
        return false;
    size_t close = line.find("] ");
    // All the marks must be there: "[0:01.250] a.cpp:run():12: " is a header, while a message such
    // as "[ok] done" stays in the output.
    return close != std::string::npos && line.size() >= 2 && line.compare(line.size() - 2, 2, ": ") == 0 &&
           line.find("():") != std::string::npos;
}

std::vector<std::string> messageLines(const std::string &text)
{
    std::vector<std::string> out;
    for (const std::string &line : splitLines(text))
        if (!isHeaderLine(line))
            out.push_back(line);
    return out;
}

RunResult runShow(const std::vector<std::string> &args, const std::vector<std::string> &env, int timeoutSeconds,
                  int *pidOut, const char *workDir)
{
    return runProgram(VANDREL_BIN, args, env, timeoutSeconds, pidOut, workDir);
}

RunResult runProgram(const char *program, const std::vector<std::string> &args, const std::vector<std::string> &env,
                     int timeoutSeconds, int *pidOut, const char *workDir)
{
    RunResult result{-1, "", ""};
    char outPath[] = "/tmp/vandrel-out-XXXXXX";
    char errPath[] = "/tmp/vandrel-err-XXXXXX";
    // Files rather than pipes take the output: the child cannot block on a full pipe while the
    // parent merely polls, and what it wrote before a kill can still be read.
    int outFd = mkstemp(outPath);
    int errFd = mkstemp(errPath);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        // The folder changes before execv, so a relative program path is looked up from there.
        // Exit code 126 means the folder could not be entered, 127 that the program could not be
        // run.
        if (chdir(workDir ? workDir : VANDREL_BUILD_DIR) != 0)
            _exit(126);
        for (const std::string &e : env)
            putenv(strdup(e.c_str()));
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    if (pidOut)
        *pidOut = (int)pid;
    int status = 0;
    bool done = false;
    // Ten polls of 100 ms make a second: the default 180 s are 1800 polls.
    for (int waited = 0; waited < timeoutSeconds * 10; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            done = true;
            break;
        }
        usleep(100000);
    }
    std::string hang;
    if (!done) {
        // A program that had to be killed hangs somewhere: where each of its threads stood goes
        // with its standard error.
        hang = "\n[test] killed after " + std::to_string(timeoutSeconds) + " s; its threads:\n" +
               shell("timeout 60 gdb -p " + std::to_string(pid) +
                     " -batch -ex 'thread apply all bt 25' 2>/dev/null | grep -E '^(Thread|#)'");
        // The kill comes after gdb, which needs the threads alive. The blocking waitpid then reaps
        // the child and fills status, so a killed program reports 128 + 9 = 137.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    close(outFd);
    close(errFd);
    result.out = readFile(outPath);
    result.err = readFile(errPath) + hang;
    unlink(outPath);
    unlink(errPath);
    return result;
}

bool openTestWindow(int width, int height)
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        return false;
    return SDL_SetVideoMode(width, height, 0, SDL_OPENGL) != nullptr;
}

void closeTestWindow(void) { SDL_Quit(); }

std::vector<unsigned char> readPixels(int x, int y, int w, int h)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    // Rows are packed without padding, so the pixel in column c of row r starts at byte 4 * (r * w
    // + c).
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgba pixelAt(int x, int y)
{
    std::vector<unsigned char> p = readPixels(x, y, 1, 1);
    return Rgba{p[0], p[1], p[2], p[3]};
}

uint32_t fakeTicks = 0;

static uint32_t readFakeTicks(void) { return fakeTicks; }

void useFakeClock(uint32_t startTicks)
{
    // The ticks are set before the source is installed, so its first reading already gives
    // startTicks.
    fakeTicks = startTicks;
    timerSetTickSource(readFakeTicks);
}

void clockAt(double seconds)
{
    // Adding 0.5 before the cut rounds to the nearest millisecond, so a product that lands a hair
    // under 4350 does not become 4349.
    fakeTicks = (uint32_t)(seconds * 1000.0 + 0.5);
    timerUpdate();
}

// Runs a command line through popen: its exit code (-1 if it could not run or was killed) and
// standard output.
static Shell readCommand(const std::string &command)
{
    Shell r{-1, ""};
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        r.out.append(buffer, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Shell sh(const std::string &command)
{
    std::string quoted;
    for (char c : command)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return readCommand("bash -c '" + quoted + "' 2>&1");
}

std::vector<std::string> indentedBlockAfter(const std::string &text, const std::string &marker)
{
    std::vector<std::string> block;
    size_t at = text.find(marker);
    if (at == std::string::npos)
        return block;
    std::vector<std::string> lines = splitLines(text.substr(at));
    bool in = false;
    for (const std::string &line : lines) {
        // The text was cut at the marker, so the marker's own line has lost any indent before it.
        // After the first indented line, one without four spaces ends the block, an empty line
        // included.
        if (line.rfind("    ", 0) == 0) {
            in = true;
            block.push_back(line.substr(4));
        } else if (in) {
            break;
        }
    }
    return block;
}

std::string shell(const std::string &command)
{
    // Helper programs (xdotool, import) run without the sanitizer preloads of the tests.
    return readCommand("env -u LD_PRELOAD -u ASAN_OPTIONS -u LSAN_OPTIONS " + command).out;
}

std::vector<unsigned char> grabWindow(const std::string &window, int width, int height)
{
    std::string ppm = shell("import -window " + window + " -depth 8 ppm:- 2>/dev/null");
    int w = 0, h = 0, maxval = 0, consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || w != width ||
        h != height || maxval != 255)
        return {};
    // %n counts up to the end of the third number and one whitespace byte follows it. "P6\n640
    // 480\n255\n" gives consumed = 14 and start = 15. No more may be skipped, since a pixel byte
    // can itself look like whitespace.
    size_t start = (size_t)consumed + 1, size = (size_t)width * height * 3;
    if (ppm.size() < start + size)
        return {};
    return std::vector<unsigned char>(ppm.begin() + start, ppm.begin() + start + size);
}
