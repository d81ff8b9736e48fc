// The scene timeline: registration with its times, lookups and refusals, the per-frame walk
// ([start, end), registration order, matrix push and pop, OpenGL error check), playScene,
// clean-up, and the border drawn when the window is wider than the screen.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/game.h"
#include "effects/scene_globals.h"
#include "support/support.h"
#include "system/player/player.h"
#include "system/graphics/graphics.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

namespace {

// What the callbacks saw: "<callback>:<scene>" in call order.
std::vector<std::string> calls;
// The value of playerSceneCurrent inside each run or deinit callback, in call order. Inits add no
// entry. The tests only compare these pointers and never follow them, so they may still be checked
// after clean-up.
std::vector<playerScene *> currentDuringCall;
// A copy of the times the latest recordRun was given. SetUp does not reset it, so read it only
// after a frame in which a recordRun scene ran.
sceneTime_t lastTime;

void recordInit(playerScene *s) { calls.push_back(std::string("init:") + s->name); }
void recordRun(playerScene *s)
{
    calls.push_back(std::string("run:") + s->name);
    currentDuringCall.push_back(playerSceneCurrent);
    lastTime = s->time;
}
void recordDeinit(playerScene *s)
{
    calls.push_back(std::string("deinit:") + s->name);
    currentDuringCall.push_back(playerSceneCurrent);
}

// Runs the player on a fake clock, so a frame can be placed exactly on either side of a boundary.
// The timeline is global state, so each test has to start and end with it empty.
class Timeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        currentDuringCall.clear();
        useFakeClock();
        timerInit(-1);
        clockAt(0);
    }
    void TearDown() override
    {
        // A scene left behind would be walked by the next test, and its name would be refused
        // there as a duplicate. Capturing the output keeps messages printed by deinit callbacks
        // out of the test log.
        captureStdout([] { cleanPlayerScene(); });
        timerSetTickSource(nullptr);
    }
    // Plays one frame and returns only that frame's callbacks, as calls is emptied first.
    // currentDuringCall is not emptied and keeps growing over several frames.
    std::vector<std::string> runAt(double seconds)
    {
        calls.clear();
        clockAt(seconds);
        playerRun();
        return calls;
    }
};

TEST_F(Timeline, RegisteredTimes)
{
    // A duration counts from the start, so 0:10 with 1:27 ends at 10 + 87 = 97, while '#' makes it
    // an absolute end, 87. On a start '#' changes nothing. N/A counts as -1: no duration gives 10
    // - 1 = 9, an end before the start, and no start gives -1 + 2 = 1. #999:00 is 999 * 60 =
    // 59940.
    struct {
        const char *name, *start, *duration;
        float expectStart, expectEnd;
    } cases[] = {
        {"whole", "0:00", "#999:00", 0, 59940},
        {"relative", "0:10", "1:27", 10, 97},
        {"absoluteEnd", "0:10", "#1:27", 10, 87},
        {"hashStart", "#0:10", "0:05", 10, 15},
        {"noDuration", "0:10", "N/A", 10, 9},
        {"noStart", "N/A", "0:02", -1, 1},
    };
    for (auto &c : cases) {
        playerScene *s = addPlayerScene(c.name, c.start, c.duration, recordInit, recordRun, recordDeinit);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->start, c.expectStart) << c.name;
        EXPECT_EQ(s->end, c.expectEnd) << c.name;
        EXPECT_EQ(s->time.start, c.expectStart);
        EXPECT_EQ(s->time.end, c.expectEnd);
        // Each new scene goes to the end of the list, so it is the tail and has no successor yet.
        EXPECT_EQ(s->next, nullptr);
        EXPECT_EQ(playerSceneTail, s);
        EXPECT_EQ(getPlayerScene(c.name), s);
    }
    EXPECT_EQ(playerSceneSize, 6u);
    EXPECT_EQ(playerSceneHead, getPlayerScene("whole"));
    EXPECT_EQ(playerScenePlayerHead, playerSceneHead);
    // Names are matched with their case, and a null name finds nothing instead of crashing.
    EXPECT_EQ(getPlayerScene("Whole"), nullptr);
    EXPECT_EQ(getPlayerScene(nullptr), nullptr);
}

TEST_F(Timeline, StartInclusiveEndExclusive)
{
    addPlayerScene("middle", "0:10", "0:05", recordInit, recordRun, recordDeinit);
    struct {
        double at;
        bool runs;
    } frames[] = {{9.999, false}, {10.0, true}, {12.5, true}, {14.999, true}, {15.0, false}, {20.0, false}};
    for (auto &f : frames) {
        std::vector<std::string> ran = runAt(f.at);
        EXPECT_EQ(ran.size(), f.runs ? 1u : 0u) << "at " << f.at;
    }
    // The loop ended on frames that ran nothing, so lastTime still holds 14.999. This frame gives
    // now = 12.5 - 10 = 2.5 and percent = 2.5 / (15 - 10) = 0.5.
    runAt(12.5);
    EXPECT_FLOAT_EQ(lastTime.percent, 0.5f);
    EXPECT_FLOAT_EQ(lastTime.absolute, 12.5f);
    EXPECT_FLOAT_EQ(lastTime.now, 2.5f);
    EXPECT_EQ(lastTime.start, 10.0f);
    EXPECT_EQ(lastTime.end, 15.0f);
    // The scene has no sync, and these three fields stay at zero.
    EXPECT_EQ(lastTime.interval, 0.0f);
    EXPECT_EQ(lastTime.triggerStart, 0.0f);
    EXPECT_EQ(lastTime.triggerEnd, 0.0f);
    // The current scene is set only around a callback and is null again once the frame is over.
    EXPECT_EQ(playerSceneCurrent, nullptr);
}

TEST_F(Timeline, OverlappingScenesRunInRegistrationOrderAndNoRunCallbackIsSkipped)
{
    playerScene *a = addPlayerScene("first", "0:00", "0:20", recordInit, recordRun, recordDeinit);
    // Placed between the other two, so that a walk which stopped at a missing run callback would
    // never reach "third".
    addPlayerScene("silent", "0:00", "0:20", recordInit, nullptr, recordDeinit);
    playerScene *c = addPlayerScene("third", "0:05", "0:20", recordInit, recordRun, recordDeinit);
    currentDuringCall.clear();
    EXPECT_EQ(runAt(1.0), (std::vector<std::string>{"run:first"}));
    EXPECT_EQ(runAt(6.0), (std::vector<std::string>{"run:first", "run:third"}));
    // Both frames together: "first" ran at 1.0 and again at 6.0, followed by "third", whose
    // interval begins at 5.
    EXPECT_EQ(currentDuringCall, (std::vector<playerScene *>{a, a, c}));
}

TEST_F(Timeline, DuplicateNameIsRefused)
{
    playerScene *first = addPlayerScene("twin", "0:00", "0:10", recordInit, recordRun, recordDeinit);
    // Starts out non-null, so the null checked below must have come from the refused call.
    playerScene *second = first;
    std::string out = captureStdout([&] { second = addPlayerScene("twin", "0:05", "0:10", nullptr, nullptr, nullptr); });
    EXPECT_EQ(second, nullptr);
    std::vector<std::string> lines = splitLines(out);
    // One note is two lines: the header with file and function, then the message.
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_NE(lines[0].find("system/player/player.cpp:addPlayerScene():"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Cannot insert scene \"twin\" because it already exists!");
    // The refusal leaves the first scene, the count and the tail as they were.
    EXPECT_EQ(getPlayerScene("twin"), first);
    EXPECT_EQ(playerSceneSize, 1u);
    EXPECT_EQ(playerSceneTail, first);
}

TEST_F(Timeline, PlaySceneRunsRegardlessOfItsInterval)
{
    playerScene *later = addPlayerScene("later", "1:00", "0:10", recordInit, recordRun, recordDeinit);
    addPlayerScene("mute", "1:00", "0:10", recordInit, nullptr, recordDeinit);
    clockAt(2.0);
    playScene("later", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"run:later"}));
    // The percentage is not clamped: (2 - 60) / (70 - 60) = -5.8.
    EXPECT_FLOAT_EQ(lastTime.percent, -5.8f);
    calls.clear();
    // A scene passed as pointer wins and the name is not looked up. An unknown name and a scene
    // without a run callback do nothing, so the list gains just one entry.
    playScene("ignored", later);
    playScene("nobody", nullptr);
    playScene("mute", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"run:later"}));
}

TEST_F(Timeline, CleanUpCallsEveryDeinitAndEmptiesTheTimeline)
{
    playerScene *a = addPlayerScene("a", "0:00", "0:10", recordInit, recordRun, recordDeinit);
    addPlayerScene("noDeinit", "0:00", "0:10", recordInit, recordRun, nullptr);
    // Its interval begins at 300 seconds and it never ran, yet its deinit is still due at
    // clean-up.
    playerScene *c = addPlayerScene("c", "5:00", "0:10", nullptr, nullptr, recordDeinit);
    float value = 1;
    addVariableDecimal(a, "v", &value);
    addSync(a, "0:00", "0:01");
    addSync(c, "0:00", "0:01");
    calls.clear();
    currentDuringCall.clear();
    std::string out = captureStdout([] { playerDeinit(); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(calls, (std::vector<std::string>{"deinit:a", "deinit:c"}));
    EXPECT_EQ(currentDuringCall, (std::vector<playerScene *>{a, c}));
    EXPECT_EQ(playerSceneHead, nullptr);
    EXPECT_EQ(playerSceneTail, nullptr);
    EXPECT_EQ(playerScenePlayerHead, nullptr);
    EXPECT_EQ(playerSceneCurrent, nullptr);
    EXPECT_EQ(playerSceneSize, 0u);
    EXPECT_EQ(value, 1.0f);  // the bound memory is the caller's
    // A frame after clean-up runs nothing, and a new timeline can be built.
    EXPECT_TRUE(runAt(1.0).empty());
    // The name "a" is free again, which shows that the old scene is really gone from the lookup.
    EXPECT_NE(addPlayerScene("a", "0:00", "0:10", recordInit, recordRun, recordDeinit), nullptr);
    EXPECT_EQ(runAt(1.0), (std::vector<std::string>{"run:a"}));
}

TEST_F(Timeline, TemplateSceneAnnouncesEachCall)
{
    playerScene *s = addPlayerScene("game", "0:00", "0:10", gameInit, gameRun, gameDeinit);
    float gain = 2;
    addVariableDecimal(s, "gain", &gain);
    std::string out = captureStdout([&] {
        s->init(s);
        clockAt(1.0);
        // Overwritten after init, so the 2 found at the end must have been written back during a
        // frame.
        gain = 0;
        playerRun();
        playerRun();
        cleanPlayerScene();
    });
    EXPECT_EQ(messageLines(out), (std::vector<std::string>{"gameInit!!!", "gameRun!!!", "gameRun!!!", "gameDeinit!!!"}));
    EXPECT_NE(out.find("effects/game.cpp:gameRun():"), std::string::npos) << out;
    EXPECT_EQ(gain, 2.0f);  // its run updated the scene's variables
}

TEST_F(Timeline, GlobalsSceneKeepsItsVariablesWritten)
{
    playerScene *s = addPlayerScene("GLOBALS", "0:00", "#999:00", sceneGlobalsInit, sceneGlobalsRun, sceneGlobalsDeinit);
    int32_t flag = 3;
    addVariableInteger(s, "flag", &flag);
    sceneSync_t *sync = addSync(s, "0:01", "0:01");
    std::string out = captureStdout([&] {
        s->init(s);
        flag = 0;
        // Half a second past the sync's start, so the run has to switch it on.
        clockAt(1.5);
        playerRun();
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(flag, 3);
    EXPECT_EQ(sync->active, SYNC_ON);
}

// ---- With a real window ----

class TimelineGl : public Timeline {
protected:
    // Returns void because ASSERT_EQ needs that. The viewport is set last, as it needs the context
    // of the shown window.
    void openWindow(int w, int h)
    {
        windowInit(w, h, 0);
        ASSERT_EQ(windowShow(), 1) << "no window (is a display available?)";
        resetViewport();
    }
    void TearDown() override
    {
        // Scenes go first, while the GL context still exists: deinit callbacks may call OpenGL,
        // and the player checks for errors after them.
        Timeline::TearDown();
        closeTestWindow();
    }
};

void leaveGlError(playerScene *) { glEnable(0x7fff); }  // not a capability: GL_INVALID_ENUM
void markRun(playerScene *s) { calls.push_back(std::string("run:") + s->name); }

TEST_F(TimelineGl, SceneLeavingAGlErrorIsNamedAndTheFrameGoesOn)
{
    openWindow(640, 360);
    // Registered first, so that "after" shows the walk going on past the error. The same callback
    // serves as deinit for the second half of the test.
    addPlayerScene("broken", "0:00", "0:10", nullptr, leaveGlError, leaveGlError);
    addPlayerScene("after", "0:00", "0:10", nullptr, markRun, nullptr);
    calls.clear();
    std::string out = captureStdout([] { playerRun(); });
    EXPECT_EQ(splitLines(out),
              (std::vector<std::string>{"ERROR: OpenGL problems in scene 'broken'", "ERROR: OpenGL Error: invalid enumerant"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"run:after"}));
    // The player has already fetched the error. Were it still pending, it would be blamed on the
    // next scene checked.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    out = captureStdout([] { cleanPlayerScene(); });
    EXPECT_EQ(splitLines(out), (std::vector<std::string>{"ERROR: OpenGL deinitialization problems in broken",
                                                         "ERROR: OpenGL Error: invalid enumerant"}));
}

// Slot 0 is for scene "a", slot 1 for any other name.
GLint depthInScene[2];
GLfloat translationSeen[2];
void moveAndLook(playerScene *s)
{
    int k = s->name[0] == 'a' ? 0 : 1;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthInScene[k]);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // OpenGL stores matrices by column, so element 12 is the x translation.
    translationSeen[k] = m[12];
    glTranslatef(5, 0, 0);  // left behind for the next scene, if the player did not pop
}

TEST_F(TimelineGl, EachSceneRunsInsideItsOwnMatrixPushAndPop)
{
    openWindow(640, 360);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    addPlayerScene("a", "0:00", "0:10", nullptr, moveAndLook, nullptr);
    addPlayerScene("b", "0:00", "0:10", nullptr, moveAndLook, nullptr);
    playerRun();
    // The stack depth counts the base matrix, so 2 means exactly one push. Without the pop, "b"
    // would see a translation of 5 and a greater depth.
    EXPECT_EQ(depthInScene[0], 2);
    EXPECT_EQ(depthInScene[1], 2);
    EXPECT_EQ(translationSeen[0], 0.0f);
    EXPECT_EQ(translationSeen[1], 0.0f);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

// Darkest pixel of the leftmost columns on the middle row: the border's left side lies there.
int darkestAtLeftEdge(int windowHeight)
{
    // Four bytes per pixel. Only the first, red, is compared, which is enough for a black border
    // on white.
    std::vector<unsigned char> px = readPixels(0, windowHeight / 2, 4, 1);
    int darkest = 255;
    for (int i = 0; i < 4; ++i)
        darkest = std::min(darkest, (int)px[i * 4]);
    return darkest;
}

TEST_F(TimelineGl, BorderOnlyWhenTheWindowIsWiderThanTheScreen)
{
    struct {
        int w, h;
        bool border;
    } cases[] = {{1400, 800, true}, {1280, 720, false}, {800, 600, false}};
    for (auto &c : cases) {
        openWindow(c.w, c.h);
        // On white, anything drawn shows up as a darker pixel. No scene is registered, so in this
        // frame only the border can do that.
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
        glColor3f(0, 0, 0);
        playerRun();
        int darkest = darkestAtLeftEdge(c.h);
        if (c.border)
            EXPECT_LT(darkest, 64) << c.w << "x" << c.h;
        else
            EXPECT_EQ(darkest, 255) << c.w << "x" << c.h;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        // Each size needs a window of its own. TearDown calls this once more after the last case,
        // so it must cope with no window being open.
        closeTestWindow();
    }
}

} // namespace
