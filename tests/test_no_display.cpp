// The programs with no display to reach: DISPLAY unset, or naming a display with no server
// behind it. Without a driver the user chose, they end at once with exit code 1 and one error
// line that says how to play without a display, the menu included (it would wait for a click
// nobody can give). A driver asked for with SDL_VIDEODRIVER is taken as asked.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/ui/window/window.h"

namespace {

// A display number with no server: the lowest one from 99 up whose socket is not there.
std::string absentDisplay(void)
{
    for (int n = 99; n < 200; n++) {
        struct stat st;
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (stat(socket.c_str(), &st) != 0 && stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) != 0)
            return ":" + std::to_string(n);
    }
    return ":199";
}

std::vector<std::string> errorLines(const std::string &out)
{
    std::vector<std::string> errors;
    for (const std::string &line : splitLines(out))
        if (line.rfind("ERROR:", 0) == 0)
            errors.push_back(line);
    return errors;
}

struct Case {
    const char *name;
    const char *program;
    std::vector<std::string> switches;
};

}  // namespace

TEST(NoDisplay, EndsWithOneErrorThatSaysHowToPlayWithoutOne)
{
    const std::string absent = absentDisplay();
    std::vector<Case> cases = {
        {"the show with its menu", VANDREL_BIN, {"--muteSound"}},
        {"the show without its menu", VANDREL_BIN, {"--noMenu", "--muteSound"}},
#ifdef VANDREL_DRAW_BIN
        {"the drawing program", VANDREL_DRAW_BIN, {"--noMenu"}},
#endif
    };
    for (const Case &c : cases) {
        for (bool unset : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (unset ? ", DISPLAY unset" : ", DISPLAY=" + absent));
            std::vector<std::string> args = {"-u", "DISPLAY", "-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY"};
            if (!unset)
                args.push_back("DISPLAY=" + absent);
            args.push_back(c.program);
            args.insert(args.end(), c.switches.begin(), c.switches.end());
            // The limit only turns a menu that waits into a failure.
            RunResult run = runProgram("/usr/bin/env", args, {"SDL_AUDIODRIVER=dummy"}, 60);
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            std::string where = unset ? "DISPLAY is not set" : "DISPLAY is '" + absent + "' but no display answers there";
            EXPECT_EQ(errorLines(run.out),
                      std::vector<std::string>{"ERROR: No display could be reached (" + where +
                                               "): ./run.sh plays without one, on a virtual display "
                                               "(SDL_VIDEODRIVER=offscreen plays unseen)."})
                << run.out;
            std::vector<std::string> lines = messageLines(run.out);
            EXPECT_EQ(std::find(lines.begin(), lines.end(), "Demo started."), lines.end()) << run.out;
        }
    }
}

// Asked for, the off-screen driver plays the show with no display at all.
TEST(NoDisplay, OffscreenDriverAskedForPlaysToTheEnd)
{
    RunResult run = runProgram("/usr/bin/env",
                               {"-u", "DISPLAY", "SDL_VIDEODRIVER=offscreen", VANDREL_BIN, "--noMenu", "--muteSound",
                                "--changePosition", "1:26"},
                               {}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(errorLines(run.out).empty()) << run.out;
    std::vector<std::string> lines = messageLines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "System deinitialized successfully, program exits."), lines.end())
        << run.out;
}

// ./run.sh's last step with a display named that does not answer: the virtual display.
TEST(NoDisplay, PlayScriptUsesAVirtualDisplayWhenTheNamedOneDoesNotAnswer)
{
    RunResult run = runProgram("/usr/bin/env",
                               {"-u", "SDL_VIDEODRIVER", "DISPLAY=" + absentDisplay(),
                                VANDREL_SOURCE_DIR "/scripts/play.sh", VANDREL_BUILD_DIR, "--muteSound",
                                "--changePosition", "1:26"},
                               {}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> lines = splitLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "No display found: playing the show without the start-up menu on a virtual display (Xvfb); "
                        "nothing will be visible.");
    EXPECT_TRUE(errorLines(run.out).empty()) << run.out;
}

// The show's window after the menu's: the video part is started again, which at times (about
// one start in three on the virtual display) found no display and fell back to the driver that
// shows nothing. Twelve rounds of a menu-sized window and then the show's.
TEST(NoDisplay, ShowWindowAfterTheMenusKeepsTheDisplay)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        SDL_Init(SDL_INIT_VIDEO);
        ASSERT_NE(SDL_SetVideoMode(350, 130, 0, SDL_OPENGL), nullptr);
        captureStdout([] { windowInit(320, 200, 0); });
        int shown = 0;
        std::string log = captureStdout([&] { shown = windowShow(); });
        EXPECT_EQ(shown, 1) << log;
        char driver[64] = "";
        SDL_VideoDriverName(driver, sizeof driver);
        EXPECT_STREQ(driver, "x11");
        SDL_Quit();
    }
}
