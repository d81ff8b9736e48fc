// The keyboard transport of edit mode in the real show program, pressed as a user would with
// xdotool: Space pauses (the caption says "paused" and keeps the time), Right and Left step a
// second while paused and the caption follows at once, Home goes to the start, Space plays on.
// Beside a stand-in sync editor on the loopback: the keys move the editor's cursor, and the show
// waits at its end while the editor is connected.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "support/ownDisplay.h"
#include "support/support.h"
#include "support/syncWire.h"

// Keys, pointer and windows on an X server of this program's own.
static ::testing::Environment *const ownServer = ::testing::AddGlobalTestEnvironment(ownDisplay());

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

// Stops a show that did not get as far as the test needs and gives what it wrote.
std::string stopped(int pid, std::future<RunResult> &run)
{
    if (pid > 0)
        kill(pid, SIGKILL);
    RunResult r = run.get();
    return r.out + r.err;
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
    std::string window = windowOf(pid, "^Vandrel - Time", WAIT_LIMIT_SECONDS * 4);
    ASSERT_FALSE(window.empty()) << "the show never started:\n" << stopped(pid, run);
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

namespace {

// A stand-in sync editor for the show program: one connection on the loopback, read and written
// with one generous limit each.
struct ProgramEditor {
    int listener = -1;
    int show = -1;
    int port = 0;
    std::string pending;  // bytes from the show not yet taken as rows
    ProgramEditor() { listener = listenOnLoopback(&port); }
    ~ProgramEditor()
    {
        if (show >= 0)
            close(show);
        if (listener >= 0)
            close(listener);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
    // Takes the show's connection and answers its greeting; then sends first.
    bool greet(const std::string &first = "")
    {
        if (!readable(listener, 60000))
            return false;
        show = accept(listener, nullptr, nullptr);
        int one = 1;
        setsockopt(show, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string greeting;
        char buffer[64];
        while (greeting.size() < 19 && readable(show, 30000)) {
            ssize_t got = recv(show, buffer, 19 - greeting.size(), 0);
            if (got <= 0)
                return false;
            greeting.append(buffer, (size_t)got);
        }
        return greeting == "hello, synctracker!" && send("hello, demo!" + first);
    }
    bool send(const std::string &bytes)
    {
        return ::send(show, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
    }
    // The next SET_ROW from the show that satisfies wanted; false if none came in 30 s.
    bool rowWhere(const std::function<bool(int32_t)> &wanted, int32_t *row)
    {
        for (;;) {
            while (pending.size() >= 5) {
                if (pending[0] != 3)
                    return false;
                uint32_t value = 0;
                for (int k = 1; k <= 4; k++)
                    value = value << 8 | (unsigned char)pending[k];
                pending.erase(0, 5);
                *row = (int32_t)value;
                if (wanted(*row))
                    return true;
            }
            if (!readable(show, 30000))
                return false;
            char buffer[4096];
            ssize_t got = recv(show, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            pending.append(buffer, (size_t)got);
        }
    }
};

std::string setRow(int32_t row) { return std::string(1, '\3') + be32((uint32_t)row); }

}  // namespace

// The show's own keys move the editor's cursor, paused or not: Right, Left and Home each send
// the new row, and Space plays on with the rows following.
TEST(LiveSyncKeys, TransportKeysMoveTheEditorsCursor)
{
    ProgramEditor editor;
    ASSERT_GE(editor.listener, 0);
    static int pid = 0;
    pid = 0;
    std::string where = editor.address();
    std::future<RunResult> run = std::async(std::launch::async, [where] {
        return runShow({"--noMenu", "--muteSound", "--changePosition", "1:00", "--sync", where}, {}, 120, &pid);
    });
    // Paused at row 1000 (62.5 s) by the editor.
    ASSERT_TRUE(editor.greet(std::string("\4\1", 2) + setRow(1000)));
    std::string window = windowOf(pid, "^Vandrel - Time", WAIT_LIMIT_SECONDS * 4);
    ASSERT_FALSE(window.empty()) << "the show never started:\n" << stopped(pid, run);
    ASSERT_FALSE(captionMatching(window, "Vandrel - Time: 1:02/1:27 paused").empty());
    editor.pending.clear();

    int32_t row = -1;
    auto any = [](int32_t) { return true; };
    shell("xdotool key --window " + window + " Right");
    ASSERT_TRUE(editor.rowWhere(any, &row)) << "Right while paused sends the row";
    EXPECT_EQ(row, 1016);
    shell("xdotool key --window " + window + " Left");
    ASSERT_TRUE(editor.rowWhere(any, &row));
    EXPECT_EQ(row, 1000);
    shell("xdotool key --window " + window + " Home");
    ASSERT_TRUE(editor.rowWhere(any, &row));
    EXPECT_EQ(row, 0);
    shell("xdotool key --window " + window + " space");
    EXPECT_TRUE(editor.rowWhere([](int32_t r) { return r >= 2; }, &row)) << "playing: the rows follow";
    shell("xdotool key --window " + window + " Escape");
    RunResult r = run.get();
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

// While an editor is connected the show does not end at its end: a cursor past the end right
// after the greeting, or playing into the end, leaves the clock standing at the end, paused,
// with frames going on; a seek back plays on. Once the editor leaves, the show ends there.
TEST(LiveSyncKeys, TheShowWaitsAtItsEndWhileAnEditorIsConnected)
{
    ProgramEditor editor;
    ASSERT_GE(editor.listener, 0);
    static int pid = 0;
    pid = 0;
    std::string where = editor.address();
    std::future<RunResult> run = std::async(std::launch::async, [where] {
        return runShow({"--noMenu", "--muteSound", "--changePosition", "1:25", "--sync", where}, {}, 120, &pid);
    });
    // The editor's cursor stands on row 2000 (125 s, past the end at 87 s) as it greets.
    ASSERT_TRUE(editor.greet(setRow(2000)));
    std::string window = windowOf(pid, "^Vandrel - Time", WAIT_LIMIT_SECONDS * 4);
    ASSERT_FALSE(window.empty()) << "the show never started:\n" << stopped(pid, run);
    EXPECT_FALSE(captionMatching(window, "Vandrel - Time: 1:27/1:27 paused").empty())
        << "standing at the end, paused";

    // Back to row 1376 (86 s): the show plays on and into its end, where it stands again.
    editor.pending.clear();
    ASSERT_TRUE(editor.send(setRow(1376)));
    // (A slow frame may step over rows: any row after the one set shows the show playing.)
    int32_t row = -1;
    ASSERT_TRUE(editor.rowWhere([](int32_t r) { return r > 1376; }, &row)) << "playing on from the row set";
    EXPECT_FALSE(captionMatching(window, "Vandrel - Time: 1:27/1:27 paused").empty())
        << "played into the end: standing there, paused";
    editor.pending.clear();
    ASSERT_TRUE(editor.send(setRow(1360)));
    ASSERT_TRUE(editor.rowWhere([](int32_t r) { return r > 1360; }, &row)) << "frames go on; a seek back plays";
    EXPECT_LT(row, 1392);

    // The editor leaves: nobody holds the end, so the show ends there.
    close(editor.show);
    editor.show = -1;
    RunResult r = run.get();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> lines = messageLines(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Demo ended, deinitialization started."), lines.end()) << r.out;
}
