// The filter showcase as a person runs it: vandrel-filters in a real window under the X server,
// paused and stepped through every stretch with the transport keys of edit mode (no editor there),
// read back once in each stretch's plain lead-in and once with the filter on, then played to its
// end, where it ends by itself.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ownDisplay.h"
#include "support/support.h"

// Keys, pointer and windows on an X server of this program's own.
static ::testing::Environment *const ownServer = ::testing::AddGlobalTestEnvironment(ownDisplay());

#ifdef VANDREL_FILTERS_BIN

namespace {

const int W = 1280, H = 720;
// The label band at the top names the filter; comparisons look below it.
const int LABEL_ROWS = 70;

// The window's pixels, RGB, top row first; empty when the window cannot be read.
std::vector<unsigned char> grabWindow(const std::string &window) { return ::grabWindow(window, W, H); }

// Whole show seconds as the caption shows them while paused ("Vandrel - Time: 0:07/0:48
// paused"); -1 if it shows none or is not paused.
int pausedSeconds(const std::string &window)
{
    std::string name = shell("xdotool getwindowname " + window + " 2>/dev/null");
    size_t at = name.find("Time: ");
    int minutes = 0, seconds = 0;
    if (at == std::string::npos || name.find(" paused") == std::string::npos ||
        std::sscanf(name.c_str() + at, "Time: %d:%d", &minutes, &seconds) != 2)
        return -1;
    return minutes * 60 + seconds;
}

// A loopback address where no sync editor listens: edit mode's keys without an editor.
std::string noEditorAddress(void)
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || bind(probe, (sockaddr *)&address, sizeof address) != 0 ||
        getsockname(probe, (sockaddr *)&address, &length) != 0)
        address.sin_port = htons(1);
    if (probe >= 0)
        close(probe);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// Mean absolute difference per channel below the label band.
double meanDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    double sum = 0;
    size_t from = (size_t)LABEL_ROWS * W * 3;
    for (size_t i = from; i < a.size(); i++)
        sum += std::abs(a[i] - b[i]);
    return sum / (double)(a.size() - from);
}

struct Stretch {
    const char *filter;
    int start;  // the stretch's first second; the filter comes on 2.5 s later
};
const Stretch stretches[] = {{"glow", 6},  {"glow, ANGLE turning", 12},  {"noise overlay", 18},
                             {"screen distortion", 24}, {"blur", 30}, {"text fragments", 36},
                             {"glow following the bass and beats", 42}};

} // namespace

TEST(FiltersProgram, PlaysEveryFilterToItsEndAndEachChangesThePicture)
{
    int pid = 0;
    RunResult result;
    std::string where = noEditorAddress();
    std::thread program([&] {
        result = runProgram(VANDREL_FILTERS_BIN, {"--noMenu", "--muteSound", "--sync", where},
                            {"SDL_AUDIODRIVER=dummy"}, 280, &pid);
    });
    // A failed step stops the program; its thread is joined either way.
    struct Finish {
        std::thread &program;
        int &pid;
        bool stop = true;
        ~Finish()
        {
            if (stop && __atomic_load_n(&pid, __ATOMIC_SEQ_CST) > 0)
                kill(pid, SIGKILL);
            if (program.joinable())
                program.join();
        }
    } finish{program, pid};
    std::string window;
    waitUntil([&] {
        int p = __atomic_load_n(&pid, __ATOMIC_SEQ_CST);
        if (p <= 0)
            return false;
        std::istringstream ids(shell("xdotool search --all --onlyvisible --pid " + std::to_string(p) +
                                     " --name 'Vandrel - Time' 2>/dev/null"));
        ids >> window;
        return !window.empty();
    }, WAIT_LIMIT_SECONDS * 4, 100);
    ASSERT_FALSE(window.empty()) << "no window";

    // Paused and sent to 0:00, the show is stepped a second at a time with Right to the second
    // each picture is read at, whatever the machine's speed: a stretch's plain picture 1 s into
    // it, the filtered one 4 s in (the filter is on from 2.5 s). Each step waits for the caption
    // to show its second before the next key.
    struct Shot {
        std::vector<unsigned char> plain, filtered;
    };
    std::vector<Shot> shots(sizeof stretches / sizeof stretches[0]);
    shell("xdotool key --window " + window + " space");
    ASSERT_TRUE(waitUntil([&] { return pausedSeconds(window) >= 0; })) << "Space pauses";
    shell("xdotool key --window " + window + " Home");
    ASSERT_TRUE(waitUntil([&] { return pausedSeconds(window) == 0; })) << "Home: 0:00";
    int at = 0;
    auto stepTo = [&](int second) {
        while (at < second) {
            shell("xdotool key --window " + window + " Right");
            if (!waitUntil([&] { return pausedSeconds(window) == at + 1; }))
                return false;
            at++;
        }
        return true;
    };
    for (size_t k = 0; k < shots.size(); k++) {
        SCOPED_TRACE(stretches[k].filter);
        ASSERT_TRUE(stepTo(stretches[k].start + 1));
        shots[k].plain = grabWindow(window);
        ASSERT_TRUE(stepTo(stretches[k].start + 4));
        // On a busy machine the window was seen to hold an earlier picture for a moment after
        // the caption moved on: read until the filter shows (one that changes nothing fails at
        // the limit).
        waitUntil([&] {
            shots[k].filtered = grabWindow(window);
            return shots[k].filtered.size() == shots[k].plain.size() && !shots[k].plain.empty() &&
                   meanDifference(shots[k].plain, shots[k].filtered) > 8.0;
        }, WAIT_LIMIT_SECONDS, 200);
    }
    // Played on, the showcase runs to its end and ends by itself.
    shell("xdotool key --window " + window + " space");
    finish.stop = false;
    program.join();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find("ERROR:"), std::string::npos) << result.out.substr(0, 4000);
    EXPECT_EQ(result.out.find("OpenGL Error"), std::string::npos);
    EXPECT_EQ(result.out.find("Couldn't load image"), std::string::npos);
    // It ended by itself at 0:48, not by a request.
    EXPECT_EQ(result.out.find("User requested exit."), std::string::npos);
    std::string lastHeader;
    for (const std::string &line : splitLines(result.out))
        if (!line.empty() && line[0] == '[')
            lastHeader = line;
    EXPECT_EQ(lastHeader.rfind("[0:48.", 0), 0u) << lastHeader;
    // The turning glow, frame after frame, wrote nothing to the log.
    EXPECT_EQ(result.out.find("effects/filters/glow.cpp:glowRun"), std::string::npos);

    for (size_t k = 0; k < shots.size(); k++) {
        SCOPED_TRACE(stretches[k].filter);
        ASSERT_EQ(shots[k].plain.size(), (size_t)W * H * 3) << "plain lead-in not read";
        ASSERT_EQ(shots[k].filtered.size(), (size_t)W * H * 3) << "filtered picture not read";
        EXPECT_GT(meanDifference(shots[k].plain, shots[k].filtered), 8.0);
    }
}

TEST(FiltersProgram, TakesTheShowsSwitchesAndEndsByItselfFromAStartPosition)
{
    RunResult r = runProgram(VANDREL_FILTERS_BIN, {"--noMenu", "--muteSound", "--changePosition", "0:46"},
                             {"SDL_AUDIODRIVER=dummy"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("ERROR:"), std::string::npos) << r.out.substr(0, 4000);
    EXPECT_NE(r.out.find("User requested sound muting."), std::string::npos);
    std::string lastHeader;
    for (const std::string &line : splitLines(r.out))
        if (!line.empty() && line[0] == '[')
            lastHeader = line;
    EXPECT_EQ(lastHeader.rfind("[0:48.", 0), 0u) << lastHeader;

    RunResult sized = runProgram(VANDREL_FILTERS_BIN,
                                 {"--noMenu", "--muteSound", "--resolution", "640x360", "--fullscreen", "0",
                                  "--changePosition", "0:47"},
                                 {"SDL_AUDIODRIVER=dummy"}, 120);
    EXPECT_EQ(sized.exitCode, 0) << sized.err;
    EXPECT_NE(sized.out.find("User requested resolution: 640x360"), std::string::npos);
    EXPECT_NE(sized.out.find("Fullscreen option: 0"), std::string::npos);

    RunResult bad = runProgram(VANDREL_FILTERS_BIN, {"--noMenu", "--bogus"}, {"SDL_AUDIODRIVER=dummy"}, 60);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.out.find("Unknown command line switch '--bogus'"), std::string::npos);
}

TEST(FiltersProgram, TheMusicGlowHearsTheMusicWhenItPlaysAndNothingWhenMuted)
{
    RunResult playing = runProgram(VANDREL_FILTERS_BIN, {"--noMenu", "--changePosition", "0:46"},
                                   {"SDL_AUDIODRIVER=dummy"}, 120);
    EXPECT_EQ(playing.exitCode, 0) << playing.err;
    std::vector<std::string> analysed;
    for (const std::string &line : messageLines(playing.out))
        if (line.rfind("Music analysed: ", 0) == 0)
            analysed.push_back(line);
    ASSERT_EQ(analysed.size(), 1u) << playing.out.substr(0, 4000);
    int onsets = 0;
    EXPECT_EQ(std::sscanf(analysed[0].c_str(), "Music analysed: 87.0 s, %d beat onsets", &onsets), 1) << analysed[0];
    EXPECT_GT(onsets, 87) << "the show's music has more than a beat a second";

    RunResult muted = runProgram(VANDREL_FILTERS_BIN, {"--noMenu", "--muteSound", "--changePosition", "0:46"},
                                 {"SDL_AUDIODRIVER=dummy"}, 120);
    EXPECT_EQ(muted.exitCode, 0) << muted.err;
    EXPECT_EQ(muted.out.find("Music"), std::string::npos) << muted.out.substr(0, 4000);
}

#endif
