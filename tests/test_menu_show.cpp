// The start-up menu driven as a viewer drives it: the real show program runs in the
// background while xdotool moves the pointer, clicks and presses keys in the "QOR" window,
// or the window is asked to close. The outcome is read from the program's log, its exit
// code and the video modes it asked for.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/menuInputX11.h"
#include "support/ownDisplay.h"
#include "support/support.h"

// Keys, pointer and windows on an X server of this program's own.
static ::testing::Environment *const ownServer = ::testing::AddGlobalTestEnvironment(ownDisplay());

namespace {

// The show program started by runShow on another thread: our child process.
int findChildPid(void)
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return -1;
    int found = -1;
    while (dirent *entry = readdir(proc)) {
        int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::string stat = readFile("/proc/" + std::string(entry->d_name) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() &&
            stat.find("(vandrel)") != std::string::npos)
            found = pid;
    }
    closedir(proc);
    return found;
}

// Polls (bounded) for a visible window of the process whose name matches the pattern.
std::string waitForWindow(int pid, const std::string &namePattern)
{
    std::string id;
    waitUntil([&] {
        std::istringstream in(shell("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '" +
                                    namePattern + "' 2>/dev/null"));
        return (bool)(in >> id);
    }, WAIT_LIMIT_SECONDS, 100);
    return id;
}

int waitForChild(void)
{
    int pid = -1;
    waitUntil([&] { return (pid = findChildPid()) > 0; }, WAIT_LIMIT_SECONDS, 100);
    return pid;
}

// Moves the pointer to the menu's coordinates (window pixels, y up; the window counts y down),
// then runs the xdotool command `then`. The move is repeated (bounded) until the pointer is
// really over that window: a window that has just appeared may still be placed by the server.
void at(const std::string &window, int x, int y, const std::string &then)
{
    // The pointer arrives from a neighbouring pixel, as a viewer's does: the menu reads the
    // pointer position the windowing library has tracked from motion, and a pointer that was
    // already resting where a new window appeared has not moved.
    std::string move = "xdotool mousemove --window " + window + " " + std::to_string(x + 1) + " " +
                       std::to_string(130 - y) + " mousemove --window " + window + " " + std::to_string(x) + " " +
                       std::to_string(130 - y);
    std::string where;
    waitUntil([&] {
        shell(move);
        where = shell("xdotool getmouselocation --shell");
        return where.find("WINDOW=" + window + "\n") != std::string::npos;
    }, WAIT_LIMIT_SECONDS, 100);
    EXPECT_NE(where.find("WINDOW=" + window + "\n"), std::string::npos) << "pointer not over the menu: " << where;
    if (!then.empty())
        shell("xdotool " + then);
}

// Waits (bounded) until the menu window shows the colour at the menu's (x, y), y up.
bool waitForPixel(const std::string &window, int x, int y, long rgb)
{
    return waitUntil([&] { return menuInputWindowPixel(std::stoul(window), x, 130 - y) == rgb; });
}

struct Session {
    RunResult result;
    std::vector<std::string> videoModes; // every SDL_SetVideoMode request, in order
    std::string menuWindow;              // the menu window's id, empty if none appeared
    std::string menuGeometry;            // xdotool's --shell geometry of the menu window
};

// Runs the show with args; once the menu window is up, drive(pid, window) acts on it.
Session runWithMenu(const std::vector<std::string> &args,
                    const std::function<void(int pid, const std::string &window)> &drive)
{
    Session s;
    char logPath[] = "/tmp/vandrel-video-XXXXXX";
    int fd = mkstemp(logPath);
    if (fd >= 0)
        close(fd);
    std::string preload = VANDREL_VIDEO_LOG_PRELOAD;
    EXPECT_TRUE(access(preload.c_str(), R_OK) == 0) << preload;

    std::string ldPreload;
    if (const char *old = getenv("LD_PRELOAD"))
        ldPreload = old;
    ldPreload += (ldPreload.empty() ? "" : ":") + preload;
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    std::vector<std::string> env = {
        "VANDREL_VIDEO_LOG=" + std::string(logPath),
        "LD_PRELOAD=" + ldPreload,
        // The helper may stand before the sanitizer runtime in the preload list.
        "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0",
        "SDL_AUDIODRIVER=dummy",
        // The windowing library drops a click that comes within 10 ms of the window taking the
        // focus (the pointer entering it, with no window manager); a viewer is never that fast.
        "SDL_MOUSE_FOCUS_CLICKTHROUGH=1",
    };

    std::thread show([&] { s.result = runShow(args, env, 240); });
    int pid = waitForChild();
    if (pid > 0) {
        s.menuWindow = waitForWindow(pid, "^QOR$");
        if (!s.menuWindow.empty()) {
            s.menuGeometry = shell("xdotool getwindowgeometry --shell " + s.menuWindow);
            drive(pid, s.menuWindow);
        }
    }
    show.join();
    std::istringstream modes(readFile(logPath));
    std::string line;
    while (std::getline(modes, line))
        s.videoModes.push_back(line);
    unlink(logPath);
    return s;
}

int countPrefix(const std::vector<std::string> &lines, const std::string &prefix)
{
    return (int)std::count_if(lines.begin(), lines.end(),
                              [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
}

// The show's own lines that a start must produce, in order.
void expectShowRan(const std::vector<std::string> &lines)
{
    std::vector<std::string> wanted = {"SDL menu initialization...", "System initialization started.",
                                       "Demo started.", "Demo ended, deinitialization started.",
                                       "System deinitialized successfully, program exits."};
    size_t from = 0;
    for (const std::string &w : wanted) {
        auto it = std::find(lines.begin() + from, lines.end(), w);
        ASSERT_NE(it, lines.end()) << "missing or out of order: " << w;
        from = it - lines.begin() + 1;
    }
}

void expectQuitFromMenu(const Session &s)
{
    ASSERT_FALSE(s.menuWindow.empty()) << "no menu window";
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    // Nothing after the menu's own line: no start-up, no music, no show.
    EXPECT_EQ(messageLines(s.result.out), std::vector<std::string>{"SDL menu initialization..."}) << s.result.out;
    EXPECT_EQ(s.videoModes, std::vector<std::string>{"350x130 fullscreen=0"});
}

// Points inside the components, menu coordinates.
const int DEMO_X = 40, DEMO_Y = 20;
const int MUSIC_BOX_X = 167, MUSIC_BOX_Y = 87;
const int MUSIC_WORD_X = 200, MUSIC_WORD_Y = 87;

// Full screen on a display that keeps its mode (the test display is 1920 x 1080): the show asks
// for the display's own size, whatever the menu's 1024 x 768 says.
TEST(MenuShow, DemoWithTheDefaultsStartsAFullScreenShowWithMusic)
{
    Session s = runWithMenu({"--changePosition", "1:25"},
                            [](int, const std::string &w) { at(w, DEMO_X, DEMO_Y, "click 1"); });
    ASSERT_FALSE(s.menuWindow.empty());
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    std::vector<std::string> lines = messageLines(s.result.out);
    expectShowRan(lines);
    EXPECT_EQ(s.videoModes, (std::vector<std::string>{"350x130 fullscreen=0", "1920x1080 fullscreen=1"}));
    EXPECT_GT(countPrefix(lines, "FMOD System Play Sound:"), 0) << s.result.out;
    EXPECT_GT(countPrefix(lines, "FMOD System Release:"), 0) << s.result.out;
}

// The whole screen as the viewer sees it, 1920 x 1080 RGB bytes, top row first; empty if none.
std::string screenshot(void)
{
    char path[] = "/tmp/vandrel-screen-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return "";
    close(fd);
    shell(std::string("import -window root -depth 8 rgb:") + path + " 2>/dev/null");
    std::string bytes = readFile(path);
    unlink(path);
    return bytes.size() == 1920u * 1080u * 3u ? bytes : "";
}

struct ScreenCheck {
    bool cornersShowTheCanvas = false; // the show's dark blue background in all four corners
    int logoPixels = 0;                // the logo's gold in the canvas's top-right corner
};

ScreenCheck checkScreen(const std::string &rgb)
{
    ScreenCheck c;
    if (rgb.empty())
        return c;
    auto at = [&](int x, int y, int channel) { return (unsigned char)rgb[((size_t)y * 1920 + x) * 3 + channel]; };
    c.cornersShowTheCanvas = true;
    // A few pixels in: the background picture's outermost pixels blend with the texture's edge.
    for (auto corner : {std::make_pair(8, 8), std::make_pair(1911, 8), std::make_pair(8, 1071),
                        std::make_pair(1911, 1071)}) {
        // The background's corners are dark blue; the screen outside the show stays black.
        int r = at(corner.first, corner.second, 0), g = at(corner.first, corner.second, 1),
            b = at(corner.first, corner.second, 2);
        if (!(b >= 20 && b > r && b > g && r < 80))
            c.cornersShowTheCanvas = false;
    }
    for (int y = 0; y < 300; y++)
        for (int x = 1600; x < 1920; x++)
            if (at(x, y, 0) > 180 && at(x, y, 1) > 110 && at(x, y, 2) < 100)
                c.logoPixels++;
    return c;
}

// "Demo" with the menu's defaults: full screen. The whole canvas fills the screen, its corners
// in the screen's corners and the logo in the top-right, not shifted off it.
TEST(MenuShow, DemoWithTheDefaultsShowsTheWholeCanvasOnTheWholeScreen)
{
    ScreenCheck seen;
    Session s = runWithMenu({"--changePosition", "1:12", "--muteSound"}, [&](int pid, const std::string &w) {
        at(w, DEMO_X, DEMO_Y, "click 1");
        ASSERT_FALSE(waitForWindow(pid, "^Vandrel").empty());
        // Bounded: until the show's frames are on the screen (loading comes first), or the show
        // has ended.
        waitUntil([&] {
            seen = checkScreen(screenshot());
            return (seen.cornersShowTheCanvas && seen.logoPixels > 500) || kill(pid, 0) != 0;
        }, WAIT_LIMIT_SECONDS, 200);
    });
    ASSERT_FALSE(s.menuWindow.empty());
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    expectShowRan(messageLines(s.result.out));
    EXPECT_EQ(s.videoModes, (std::vector<std::string>{"350x130 fullscreen=0", "1920x1080 fullscreen=1"}));
    EXPECT_TRUE(seen.cornersShowTheCanvas) << "a corner of the screen does not show the canvas";
    EXPECT_GT(seen.logoPixels, 500) << "the logo is not in the screen's top-right corner";
}

TEST(MenuShow, MusicTickedOffThenReturnStartsMuted)
{
    Session s = runWithMenu({"--changePosition", "1:25"}, [](int, const std::string &w) {
        at(w, MUSIC_BOX_X, MUSIC_BOX_Y, "click 1");
        EXPECT_TRUE(waitForPixel(w, MUSIC_BOX_X, MUSIC_BOX_Y, 0xffffff)) << "the music box still shows its cross";
        shell("xdotool key Return");
    });
    ASSERT_FALSE(s.menuWindow.empty());
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    std::vector<std::string> lines = messageLines(s.result.out);
    expectShowRan(lines);
    EXPECT_EQ(countPrefix(lines, "FMOD"), 0) << s.result.out;
    EXPECT_EQ(s.videoModes, (std::vector<std::string>{"350x130 fullscreen=0", "1920x1080 fullscreen=1"}));
}

TEST(MenuShow, FullscreenTickedOffStartsInAWindow)
{
    bool crossGone = false;
    Session s = runWithMenu({"--changePosition", "1:25", "--fullscreen", "1"}, [&](int, const std::string &w) {
        at(w, 167, 107, "click 1");
        // A viewer sees the cross go before moving on to "Demo": the menu reads the pointer
        // position when it handles the press, so the pointer must stay until then.
        crossGone = waitForPixel(w, 167, 107, 0xffffff);
        at(w, DEMO_X, DEMO_Y, "click 1");
    });
    EXPECT_TRUE(crossGone) << "the full-screen box still shows its cross";
    ASSERT_FALSE(s.menuWindow.empty());
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    expectShowRan(messageLines(s.result.out));
    EXPECT_EQ(s.videoModes, (std::vector<std::string>{"350x130 fullscreen=0", "1024x768 fullscreen=0"}));
}

TEST(MenuShow, EscapeQuitsWithNothingAfterTheMenu)
{
    Session s = runWithMenu({"--changePosition", "1:25"}, [](int, const std::string &w) {
        // What the viewer sees first: the resolution's radio square.
        EXPECT_TRUE(waitForPixel(w, 17, 107, 0x000000)) << "no radio square";
        at(w, DEMO_X, DEMO_Y, "key Escape"); // the pointer over the window, as a viewer's would be
    });
    expectQuitFromMenu(s);
    // The menu window opened centred on the 1920 x 1080 screen.
    EXPECT_NE(s.menuGeometry.find("X=785\n"), std::string::npos) << s.menuGeometry;
    EXPECT_NE(s.menuGeometry.find("Y=475\n"), std::string::npos) << s.menuGeometry;
    EXPECT_NE(s.menuGeometry.find("WIDTH=350\n"), std::string::npos) << s.menuGeometry;
    EXPECT_NE(s.menuGeometry.find("HEIGHT=130\n"), std::string::npos) << s.menuGeometry;
}

TEST(MenuShow, ClosingTheWindowQuitsWithNothingAfterTheMenu)
{
    Session s = runWithMenu({"--changePosition", "1:25"}, [](int, const std::string &w) {
        EXPECT_TRUE(menuInputSendClose(std::stoul(w)));
    });
    expectQuitFromMenu(s);
}

TEST(MenuShow, DieButtonQuits)
{
    Session s = runWithMenu({"--changePosition", "1:25"},
                            [](int, const std::string &w) { at(w, 110, 20, "click 1"); });
    expectQuitFromMenu(s);
}

TEST(MenuShow, RightClickOnDemoChangesNothing)
{
    // Had the right click acted, the show would have started; Escape afterwards must quit.
    Session s = runWithMenu({"--changePosition", "1:25"}, [](int, const std::string &w) {
        at(w, DEMO_X, DEMO_Y, "click 3 key Escape");
    });
    expectQuitFromMenu(s);
}

TEST(MenuShow, ClickOnTheWordMusicChangesNothing)
{
    // Only the 15 x 15 box reacts: the show started with Return still has its music.
    Session s = runWithMenu({"--changePosition", "1:25"}, [](int, const std::string &w) {
        at(w, MUSIC_WORD_X, MUSIC_WORD_Y, "click 1 key Return");
    });
    ASSERT_FALSE(s.menuWindow.empty());
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    std::vector<std::string> lines = messageLines(s.result.out);
    expectShowRan(lines);
    EXPECT_GT(countPrefix(lines, "FMOD System Play Sound:"), 0) << s.result.out;
}

TEST(MenuShow, ResolutionTakesNoMenuAsItsValueAndTheMenuIsShown)
{
    Session s = runWithMenu({"--resolution", "--noMenu", "--changePosition", "1:25"},
                            [](int, const std::string &w) { at(w, 300, 60, "key Escape"); });
    ASSERT_FALSE(s.menuWindow.empty()) << "the menu was not shown";
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    EXPECT_EQ(messageLines(s.result.out),
              (std::vector<std::string>{"User requested resolution: 1280x720", "SDL menu initialization..."}))
        << s.result.out;
}

TEST(MenuShow, HoldingTheLeftButtonOnDemoEndsTheMenuOnThePress)
{
    std::atomic<bool> showSeen{false};
    Session s = runWithMenu({"--changePosition", "1:25"}, [&](int pid, const std::string &w) {
        at(w, DEMO_X, DEMO_Y, "mousedown 1");
        // With the button still down, the show's own window comes up.
        showSeen = !waitForWindow(pid, "^Vandrel").empty();
        shell("xdotool mouseup 1");
    });
    ASSERT_FALSE(s.menuWindow.empty());
    EXPECT_TRUE(showSeen) << "the menu did not end on the press";
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    expectShowRan(messageLines(s.result.out));
    EXPECT_EQ(s.videoModes, (std::vector<std::string>{"350x130 fullscreen=0", "1920x1080 fullscreen=1"}));
}

TEST(MenuShow, StartPositionFromTheSwitchesHoldsAfterTheMenu)
{
    // A start at 2:00 lies beyond the 87-second show: started from the menu, it ends at once.
    Session s = runWithMenu({"--changePosition", "2:00"},
                            [](int, const std::string &w) { at(w, DEMO_X, DEMO_Y, "click 1"); });
    ASSERT_FALSE(s.menuWindow.empty());
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    std::vector<std::string> lines = messageLines(s.result.out);
    auto started = std::find(lines.begin(), lines.end(), "Demo started.");
    ASSERT_NE(started, lines.end()) << s.result.out;
    ASSERT_NE(started + 1, lines.end());
    EXPECT_EQ(*(started + 1), "Demo ended, deinitialization started.");
}

// The show's window opens in the middle of the screen after the menu, not at the menu's corner
// (the test display is 1920 x 1080; a 1024 x 768 window belongs at 448, 156).
TEST(MenuShow, ShowWindowAfterDemoIsCentredOnTheScreen)
{
    std::string geometry;
    Session s = runWithMenu({"--changePosition", "1:22"}, [&](int pid, const std::string &w) {
        at(w, 167, 107, "click 1");  // full screen off: a window that can be placed
        EXPECT_TRUE(waitForPixel(w, 167, 107, 0xffffff));
        at(w, DEMO_X, DEMO_Y, "click 1");
        std::string show = waitForWindow(pid, "^Vandrel");
        if (!show.empty())
            geometry = shell("xdotool getwindowgeometry --shell " + show);
    });
    ASSERT_FALSE(s.menuWindow.empty());
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err << s.result.out;
    EXPECT_NE(geometry.find("X=448\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Y=156\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("WIDTH=1024\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=768\n"), std::string::npos) << geometry;
}

} // namespace
