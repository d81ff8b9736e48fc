// The keyboard transport of edit mode in the real show program, pressed as a user would with
// xdotool: Space pauses (the caption says "paused" and keeps the time), Right and Left step a
// second while paused and the caption follows at once, Home goes to the start, Space plays on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "support/support.h"

namespace {

std::string windowOf(int pid, const std::string &namePattern, int seconds)
{
    for (int i = 0; i < seconds * 10; i++) {
        std::string id = pid ? shell("xdotool search --all --pid " + std::to_string(pid) + " --name '" + namePattern +
                                     "' 2>/dev/null")
                             : "";
        if (!id.empty())
            return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Waits for the window's caption to match; returns it (empty if it never did).
std::string captionMatching(const std::string &window, const std::string &pattern)
{
    std::regex re(pattern);
    std::string name;
    bool matched = waitUntil([&] {
        name = shell("xdotool getwindowname " + window + " 2>/dev/null");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        return std::regex_match(name, re);
    }, WAIT_LIMIT_SECONDS, 100);
    return matched ? name : "";
}

int captionSeconds(const std::string &caption)
{
    std::smatch m;
    std::regex re("Time: ([0-9]+):([0-9]{2})/");
    return std::regex_search(caption, m, re) ? std::stoi(m[1]) * 60 + std::stoi(m[2]) : -1;
}

std::string timeText(int seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

TEST(LiveSyncKeys, SpaceArrowsAndHomeInEditMode)
{
    // Edit mode with no editor to reach: the keyboard has the transport alone.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, (sockaddr *)&address, sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(probe, (sockaddr *)&address, &length);
    close(probe);
    std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    static int pid = 0;
    pid = 0;
    std::future<RunResult> run = std::async(std::launch::async, [where] {
        return runShow({"--noMenu", "--muteSound", "--changePosition", "1:00", "--sync", where}, {}, 120, &pid);
    });
    for (int i = 0; i < 500 && !pid; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string window = windowOf(pid, "^Vandrel - Time", 60);
    ASSERT_FALSE(window.empty()) << "the show never started";
    ASSERT_FALSE(captionMatching(window, "Vandrel - Time: 1:[0-2][0-9]/1:27 FPS: [0-9]+").empty());

    shell("xdotool key --window " + window + " space");
    std::string paused = captionMatching(window, "Vandrel - Time: 1:[0-9]{2}/1:27 paused");
    ASSERT_FALSE(paused.empty()) << "Space pauses";
    int at = captionSeconds(paused);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(captionSeconds(captionMatching(window, ".*paused")), at) << "the time stands";

    // Two presses in quick succession step twice.
    shell("xdotool key --window " + window + " Right Right");
    EXPECT_FALSE(captionMatching(window, "Vandrel - Time: " + timeText(at + 2) + "/1:27 paused").empty())
        << "Right twice: two seconds forward, shown while paused";
    shell("xdotool key --window " + window + " Left");
    EXPECT_FALSE(captionMatching(window, "Vandrel - Time: " + timeText(at + 1) + "/1:27 paused").empty())
        << "Left: one second back";
    shell("xdotool key --window " + window + " Home");
    EXPECT_FALSE(captionMatching(window, "Vandrel - Time: 0:00/1:27 paused").empty()) << "Home: the start";
    shell("xdotool key --window " + window + " space");
    // However slow the machine, the clock runs on from the start: a later second, still in the
    // first minute.
    std::string playing = captionMatching(window, "Vandrel - Time: 0:[0-5][0-9]/1:27( FPS: [0-9]+)?");
    EXPECT_FALSE(playing.empty()) << "Space plays on from the start";
    int from = captionSeconds(playing);
    std::string later;
    EXPECT_TRUE(waitUntil([&] {
        later = captionMatching(window, "Vandrel - Time: 0:[0-5][0-9]/1:27 FPS: [0-9]+");
        return captionSeconds(later) > from;
    })) << "the clock runs from " << from << ": " << later;
    shell("xdotool key --window " + window + " Escape");
    RunResult r = run.get();
    EXPECT_EQ(r.exitCode, 0) << r.out;
}
