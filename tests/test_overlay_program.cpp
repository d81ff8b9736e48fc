// The edit-mode overlay in the real show program, keys pressed as a user would with xdotool and
// the window read back with ImageMagick's import: with --sync, Tab draws the overlay over the
// paused show and Tab again gives the paused picture back exactly; without --sync, Tab does
// nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "support/ownDisplay.h"
#include "support/support.h"

// Keys, pointer and windows on an X server of this program's own.
static ::testing::Environment *const ownServer = ::testing::AddGlobalTestEnvironment(ownDisplay());

namespace {

const int W = 1280, H = 720;
// The backdrop of the timeline's two scene rows: 44 pixel rows above a margin of 10 (counted from the top).
const int TIMELINE_TOP = H - 54, TIMELINE_ROWS = 44;

std::string windowOf(int pid, int seconds)
{
    for (int i = 0; i < seconds * 10; i++) {
        std::string id = pid ? shell("xdotool search --all --pid " + std::to_string(pid) +
                                     " --name '^Vandrel - Time' 2>/dev/null")
                             : "";
        if (!id.empty())
            return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Polls until check holds (one overall limit that only turns a hang into a failure).
bool waitFor(const std::function<bool()> &check, int seconds = 30)
{
    for (int i = 0; i < seconds * 10; i++) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string caption(const std::string &window)
{
    std::string name = shell("xdotool getwindowname " + window + " 2>/dev/null");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

int captionSeconds(const std::string &window)
{
    std::string name = caption(window);
    size_t at = name.find("Time: ");
    int minutes = 0, seconds = 0;
    if (at == std::string::npos || std::sscanf(name.c_str() + at, "Time: %d:%d", &minutes, &seconds) != 2)
        return -1;
    return minutes * 60 + seconds;
}

// The window's pixels, RGB, top row first; empty when the window cannot be read.
std::vector<unsigned char> grabWindow(const std::string &window) { return ::grabWindow(window, W, H); }

// Share of the timeline panel's pixels that differ between two grabs.
double timelineChanged(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    int count = 0;
    for (int y = TIMELINE_TOP; y < TIMELINE_TOP + TIMELINE_ROWS; y++)
        for (int x = 10; x < W - 10; x++)
            count += std::memcmp(&a[((size_t)y * W + x) * 3], &b[((size_t)y * W + x) * 3], 3) != 0;
    return (double)count / (TIMELINE_ROWS * (W - 20));
}

std::string unusedLoopbackAddress(void)
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, (sockaddr *)&address, sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, (sockaddr *)&address, &length);
    close(probe);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

struct Started {
    std::future<RunResult> run;
    std::string window;
};

Started start(const std::vector<std::string> &args)
{
    static int pid = 0;
    pid = 0;
    Started s;
    s.run = std::async(std::launch::async, [args] { return runShow(args, {}, 120, &pid); });
    for (int i = 0; i < 500 && !pid; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    s.window = windowOf(pid, 60);
    return s;
}

}  // namespace

TEST(OverlayProgram, TabShowsAndHidesItInEditMode)
{
    Started show = start({"--noMenu", "--muteSound", "--changePosition", "0:30", "--sync", unusedLoopbackAddress()});
    ASSERT_FALSE(show.window.empty()) << "the show never started";
    ASSERT_TRUE(waitFor([&] { return caption(show.window).find("FPS") != std::string::npos; }));

    // Paused, every frame is the same picture: the one the overlay must give back.
    shell("xdotool key --window " + show.window + " space");
    ASSERT_TRUE(waitFor([&] { return caption(show.window).find("paused") != std::string::npos; }));
    std::vector<unsigned char> paused, previous;
    ASSERT_TRUE(waitFor([&] {
        previous = paused;
        paused = grabWindow(show.window);
        return !paused.empty() && paused == previous;
    })) << "the paused picture holds still";

    shell("xdotool key --window " + show.window + " Tab");
    std::vector<unsigned char> shown;
    EXPECT_TRUE(waitFor([&] {
        shown = grabWindow(show.window);
        return timelineChanged(paused, shown) > 0.9;
    })) << "Tab: the timeline's panel covers the bottom of the picture";

    shell("xdotool key --window " + show.window + " Tab");
    EXPECT_TRUE(waitFor([&] { return grabWindow(show.window) == paused; })) << "Tab again: the paused picture";

    shell("xdotool key --window " + show.window + " Escape");
    RunResult r = show.run.get();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> lines = messageLines(r.out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Overlay shown."), 1) << r.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Overlay hidden."), 1) << r.out;
}

TEST(OverlayProgram, TabDoesNothingWithoutEditMode)
{
    Started show = start({"--noMenu", "--muteSound", "--changePosition", "1:00"});
    ASSERT_FALSE(show.window.empty()) << "the show never started";
    int at = -1;
    ASSERT_TRUE(waitFor([&] { return (at = captionSeconds(show.window)) >= 60; }));
    shell("xdotool key --window " + show.window + " Tab");
    // Two seconds of frames later the press has long been taken from the queue.
    ASSERT_TRUE(waitFor([&] { return captionSeconds(show.window) >= at + 2; }));
    shell("xdotool key --window " + show.window + " Escape");
    RunResult r = show.run.get();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("Overlay"), std::string::npos) << r.out;
}
