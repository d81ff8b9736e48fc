// The show program end to end: switches, usage lines, exit codes, the start-up and shut-down
// order in the log, the window caption, and Escape, driven as a user would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "support/menuInputX11.h"
#include "support/ownDisplay.h"
#include "support/support.h"

// Keys, pointer and windows on an X server of this program's own.
static ::testing::Environment *const ownServer = ::testing::AddGlobalTestEnvironment(ownDisplay());

// Whatever the complaint, the usage block is the same. Tests put their own complaint and an empty
// line in front and compare the whole output, so a reworded switch or an extra line has to be
// matched here.
static const std::vector<std::string> USAGE_TAIL = {
    "Available command line switches are:",
    "--muteSound - Mutes audio playing",
    "--changePosition <SECONDS> - Jumps to following position in the demo",
    "--resolution <WIDTH>x<HEIGHT> - Sets width and height of the window",
    "--fullscreen <0|1> - 1=fullscreen, 0=windowed",
};

// Picks out the log's position lines by shape: a leading '[' and "():" somewhere after it. Order
// is kept, so back() is the last note of the run. The size test comes first because line[0] needs
// a character to look at.
static std::vector<std::string> headers(const std::string &out)
{
    std::vector<std::string> h;
    for (const std::string &line : splitLines(out))
        if (line.size() > 2 && line[0] == '[' && line.find("():") != std::string::npos)
            h.push_back(line);
    return h;
}

// Matches whole lines only. A from of npos skips the loop and gives npos again, so a search that
// starts at an earlier, failed search fails too instead of reading out of range.
static size_t indexOf(const std::vector<std::string> &lines, const std::string &line, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i] == line)
            return i;
    return std::string::npos;
}

TEST(Entry, UnknownSwitchPrintsUsageAndExitsWithOne)
{
    RunResult r = runShow({"--noMenu", "--bogus"});
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> expected = {"Unknown command line switch '--bogus'", ""};
    expected.insert(expected.end(), USAGE_TAIL.begin(), USAGE_TAIL.end());
    // Comparing everything, not just the first line, also proves that no start-up message was
    // printed.
    EXPECT_EQ(messageLines(r.out), expected);
    // Every note carries the entry's position.
    for (const std::string &h : headers(r.out))
        EXPECT_EQ(h.rfind("[0:00.000] system/main.cpp:SDL_main():", 0), 0u) << h;
}

TEST(Entry, ValueSwitchGivenLastHasNoValue)
{
    // Each switch stands last on the command line, so there is no following argument it could take
    // as its value.
    for (const char *sw : {"--changePosition", "--resolution", "--fullscreen"}) {
        RunResult r = runShow({"--noMenu", sw});
        EXPECT_EQ(r.exitCode, 1) << sw;
        std::vector<std::string> expected = {std::string("Command line switch '") + sw + "' is missing its value", ""};
        expected.insert(expected.end(), USAGE_TAIL.begin(), USAGE_TAIL.end());
        EXPECT_EQ(messageLines(r.out), expected) << sw;
    }
}

TEST(Entry, StartPositionBeyondTheEndEndsAtOnce)
{
    // 2:00 is 120 s and the show ends at 1:27, which is 87 s, so no frame time lies between the
    // start and the end.
    RunResult r = runShow({"--noMenu", "--muteSound", "--changePosition", "2:00"});
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> m = messageLines(r.out);
    size_t started = indexOf(m, "Demo started.");
    ASSERT_NE(started, std::string::npos) << r.out;
    ASSERT_LT(started + 1, m.size());
    EXPECT_EQ(m[started + 1], "Demo ended, deinitialization started.");
}

// A start at or past the end plays nothing: one note names both times, right before "Demo started.".
TEST(Entry, StartPositionAtOrPastTheEndIsNamedBeforeTheStart)
{
    // A bare number is read as minutes, so "30" is reported as 30:00. 1:27 equals the end and
    // already counts as past it, while 1:26 is one second short and must give no note.
    struct Case {
        const char *position;
        const char *note; // "" for none
    } cases[] = {
        {"30", "Start position 30:00 is at or past the show's end at 1:27: the show ends at once."},
        {"1:27", "Start position 1:27 is at or past the show's end at 1:27: the show ends at once."},
        {"2:00.5", "Start position 2:00.5 is at or past the show's end at 1:27: the show ends at once."},
        {"1:26", ""},
    };
    for (const Case &c : cases) {
        RunResult r = runShow({"--noMenu", "--muteSound", "--changePosition", c.position});
        EXPECT_EQ(r.exitCode, 0) << c.position;
        std::vector<std::string> m = messageLines(r.out);
        size_t started = indexOf(m, "Demo started.");
        ASSERT_NE(started, std::string::npos) << r.out;
        // The line before is read below; with started at 0 the unsigned subtraction would wrap
        // round.
        ASSERT_GT(started, 0u);
        // Counted over the whole output, so a second note elsewhere fails the case as well.
        int notes = 0;
        for (const std::string &line : m)
            notes += line.find("past the show's end") != std::string::npos;
        if (*c.note) {
            EXPECT_EQ(m[started - 1], c.note) << c.position;
            EXPECT_EQ(notes, 1) << r.out;
        } else {
            EXPECT_EQ(notes, 0) << r.out;
        }
    }
}

TEST(Entry, UnreadableValuesKeepTheirFields)
{
    // "800" has no height, so only the width changes and 720 stays; "yes" is no number, so
    // fullscreen stays 0. The late start position ends the run at once.
    RunResult r = runShow({"--noMenu", "--muteSound", "--resolution", "800", "--fullscreen", "yes",
                           "--changePosition", "2:00"});
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> m = messageLines(r.out);
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], "User requested sound muting.");
    EXPECT_EQ(m[1], "User requested resolution: 800x720");
    EXPECT_EQ(m[2], "Fullscreen option: 0");
}

TEST(Entry, NormalRunStartsAndEndsInOrder)
{
    // Starting at 1:25 leaves two seconds of show before the end at 1:27.
    RunResult r = runShow({"--noMenu", "--muteSound", "--changePosition", "1:25"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> m = messageLines(r.out);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0], "User requested sound muting.");
    EXPECT_EQ(m[1], "System initialization started.");
    size_t started = indexOf(m, "Demo started.");
    // Searched from the start message on, so finding it also proves the order of the two.
    size_t ended = indexOf(m, "Demo ended, deinitialization started.", started);
    ASSERT_NE(started, std::string::npos);
    ASSERT_NE(ended, std::string::npos);
    // The loading happened between the two: the extension check is part of it.
    EXPECT_LT(indexOf(m, "Initializing OpenGL extensions"), started);
    // Everything from the end message to the last line is compared, so an extra message during
    // shut-down fails the test.
    std::vector<std::string> tail(m.begin() + ended, m.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Demo ended, deinitialization started.", "Deinitializing window",
                                              "System deinitialized successfully, program exits.", ""}));
    EXPECT_EQ(r.out.find("ERROR:"), std::string::npos) << r.out;
    // The show clock took over at 1:25 and the end came at 1:27.
    std::vector<std::string> h = headers(r.out);
    ASSERT_FALSE(h.empty());
    // rfind with position 0 is a prefix test. The milliseconds are left open because the last note
    // comes some time after 1:27.
    EXPECT_EQ(h.back().rfind("[1:27.", 0), 0u) << h.back();
}

// Runs xdotool with the given arguments and returns what it printed.
static std::string xdotool(const std::string &args)
{
    std::string out;
    // The shell parses this string, so callers must quote their patterns. Error output is dropped
    // to keep it from being taken for a window id.
    FILE *p = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    // A line longer than the buffer arrives in pieces, which appending joins again.
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

// The window of the given process whose caption matches the pattern.
static std::string waitForWindow(const std::atomic<int> &pid, const std::string &namePattern, int seconds)
{
    // Ten tries a second; the time xdotool itself takes comes on top of the given limit.
    for (int i = 0; i < seconds * 10; i++) {
        // Without a process id there is nothing to search for yet. --all demands that both id and
        // caption match, where a match of either would do otherwise. The single quotes keep $ and
        // brackets from the shell, so a pattern must not contain one itself.
        std::string id = pid ? xdotool("search --all --pid " + std::to_string(pid) + " --name '" + namePattern + "'") : "";
        // Several windows may match, one id to a line; the first is taken.
        if (!id.empty())
            return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Starts the show in the background; pid receives its process id once it runs.
static std::future<RunResult> startShow(std::atomic<int> &pid, const std::vector<std::string> &args)
{
    static int startedPid = 0;
    // Cleared so that the wait below cannot end on the id of the previous run.
    startedPid = 0;
    // The async policy starts the run now; a deferred one would wait for get() and no id would
    // ever come. The task outlives this call, hence the copied args and the static id.
    std::future<RunResult> run =
        std::async(std::launch::async, [args] { return runShow(args, {}, 120, &startedPid); });
    for (int i = 0; i < 500 && !startedPid; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Still 0 if no id came within about five seconds; waitForWindow then finds nothing and
    // returns an empty string.
    pid = startedPid;
    return run;
}

TEST(Entry, CaptionShowsTimeAndRateThenEscapeQuits)
{
    std::atomic<int> pid{0};
    std::future<RunResult> run = startShow(pid, {"--noMenu", "--muteSound"});
    std::string window = waitForWindow(pid, "^Vandrel", 60);
    // Leaving the test here still waits for the show, because the destructor of a future from
    // std::async blocks until its task is done.
    ASSERT_FALSE(window.empty()) << "no window captioned Vandrel";
    // The first frame-rate report comes 1.5 s into the show.
    std::string timed = waitForWindow(pid, "^Vandrel - Time: [01]:[0-5][0-9]/1:27 FPS: [0-9]+$", 60);
    ASSERT_FALSE(timed.empty()) << "no frame-rate caption";
    // The same id means the first window changed its caption and no second one was opened.
    EXPECT_EQ(timed, window);
    xdotool("key --window " + window + " Escape");
    RunResult r = run.get();
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> m = messageLines(r.out);
    size_t exitLine = indexOf(m, "User requested exit.");
    ASSERT_NE(exitLine, std::string::npos) << r.out;
    EXPECT_EQ(m[exitLine + 1], "Demo ended, deinitialization started.");
}

TEST(Entry, ClosingTheWindowQuits)
{
    std::atomic<int> pid{0};
    std::future<RunResult> run = startShow(pid, {"--noMenu", "--muteSound"});
    // The longer caption appears only with the show running, so the close request reaches the
    // frame loop and not the loading.
    std::string window = waitForWindow(pid, "^Vandrel - Time", 60);
    ASSERT_FALSE(window.empty()) << "the show never started";
    ASSERT_TRUE(menuInputSendClose(std::stoul(window)));
    RunResult r = run.get();
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> m = messageLines(r.out);
    size_t exitLine = indexOf(m, "User requested exit.");
    ASSERT_NE(exitLine, std::string::npos) << r.out;
    EXPECT_EQ(m[exitLine + 1], "Demo ended, deinitialization started.");
    EXPECT_EQ(m.back(), "");
    // The output ends with an empty entry, which puts the last message second from the end.
    EXPECT_EQ(m[m.size() - 2], "System deinitialized successfully, program exits.");
}

TEST(Entry, NoWindowMeansExitOne)
{
    // A video mode no display can give.
    RunResult r = runShow({"--noMenu", "--muteSound", "--resolution", "100000x100000"});
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> m = messageLines(r.out);
    // One error line with the windowing library's reason, and nothing after it.
    ASSERT_GE(m.size(), 2u) << r.out;
    // Unlike a finished show, this run has no empty entry at the end, so the error is the very
    // last one.
    EXPECT_EQ(m[m.size() - 2], "System initialization started.");
    EXPECT_EQ(m.back(), "ERROR: The window could not be opened: Window is too large.");
}
