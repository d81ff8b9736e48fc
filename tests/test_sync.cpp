// Syncs: window syncs with their 5 ms end margin and last frame, trigger syncs and their
// re-arming, syncs placed after the last one, the one-off window test, and null arguments.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/support.h"
#include "system/player/player.h"
#include "system/timer/timer.h"

namespace {

// Plays one frame in the order these tests rely on: move the clock, let populateSceneTime refresh
// the times of the scene and its syncs, then let updateSceneVariables move the sync states.
// Without the last call the times would advance while the states stayed put.
void frameAt(playerScene *scene, double seconds)
{
    clockAt(seconds);
    populateSceneTime(scene);
    updateSceneVariables(scene);
}

class Sync : public ::testing::Test {
protected:
    void SetUp() override
    {
        useFakeClock();
        timerInit(-1);
        clockAt(0);
    }
    void TearDown() override
    {
        // The scenes are held outside the fixture, so they are cleared after each test, and scene
        // or sync pointers must not be kept from one test to the next. Anything the cleanup prints
        // is captured.
        captureStdout([] { cleanPlayerScene(); });
        timerSetTickSource(nullptr);
    }
    // Most tests pass "#999:00" as duration, an absolute end at 59940 s, so the scene itself never
    // ends within the times tried.
    playerScene *scene(const char *name, const char *start, const char *duration)
    {
        return addPlayerScene(name, start, duration, nullptr, nullptr, nullptr);
    }
};

TEST_F(Sync, WindowPlacement)
{
    // A time without "#" is relative: a start counts from the scene's start, a duration from the
    // sync's start. With "#" it is an absolute time. Fourth row: 30 + 5 = 35, then 35 + 2 = 37.
    // Fifth row: the start is still 35, but "#0:50" puts the end at 50.
    struct {
        const char *sceneStart, *syncStart, *syncDuration;
        float start, end;
    } cases[] = {
        {"0:00", "0:00", "2:00", 0, 120},
        {"0:00", "#0:10", "#0:20", 10, 20},
        {"0:30", "#0:10", "#0:20", 10, 20},
        {"0:30", "0:05", "0:02", 35, 37},
        {"0:30", "0:05", "#0:50", 35, 50},
        {"N/A", "0:05", "0:01", 5, 6},  // a scene start below zero counts from 0
    };
    // One distinct name per row, also used to label failures. A row added to cases needs a name
    // here too, or n runs past the end.
    const char *names[] = {"s0", "s1", "s2", "s3", "s4", "s5"};
    int n = 0;
    for (auto &c : cases) {
        const char *name = names[n++];
        playerScene *s = addPlayerScene(name, c.sceneStart, "#999:00", nullptr, nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        sceneSync_t *sync = addSync(s, c.syncStart, c.syncDuration);
        ASSERT_NE(sync, nullptr);
        EXPECT_FLOAT_EQ(sync->time.start, c.start) << name;
        EXPECT_FLOAT_EQ(sync->time.end, c.end) << name;
        EXPECT_EQ(sync->active, SYNC_WAITING);
        EXPECT_EQ(sync->type, SYNC_TYPE_WINDOW);
        // A window sync carries its own bounds as trigger times until setTriggerSync changes them.
        EXPECT_FLOAT_EQ(sync->time.triggerStart, c.start);
        EXPECT_FLOAT_EQ(sync->time.triggerEnd, c.end);
    }
}

TEST_F(Sync, WindowWalkWithMarginAndLastFrame)
{
    playerScene *s = scene("walk", "0:00", "#999:00");
    sceneSync_t *sync = addSync(s, "#0:10", "#0:20");
    // The rows share one sync, so their order matters. The margin puts the effective end at 20 -
    // 0.005 = 19.995: 19.99 is still on, 19.996 is the first frame past it and becomes the last
    // frame, and 19.997 is over although 20 has not been reached.
    struct {
        double at;
        int state;
        int isOn;
    } steps[] = {
        {9.99, SYNC_WAITING, 0}, {10.0, SYNC_ON, 1}, {15.0, SYNC_ON, 1}, {19.99, SYNC_ON, 1},
        {19.996, SYNC_LAST_FRAME, 1}, {19.997, SYNC_OVER, 0}, {30.0, SYNC_OVER, 0},
    };
    for (auto &step : steps) {
        frameAt(s, step.at);
        EXPECT_EQ(sync->active, step.state) << "at " << step.at;
        // Compared exactly, because the last frame reports a full 1 and not the computed (19.996 -
        // 10) / 10 = 0.9996. Code animating on percent thus gets to its final value.
        if (step.state == SYNC_LAST_FRAME) {
            EXPECT_EQ(sync->time.percent, 1.0f);
        }
        if (step.at == 15.0) {
            EXPECT_FLOAT_EQ(sync->time.percent, 0.5f);
        }
        EXPECT_EQ(isSync(sync), step.isOn) << "at " << step.at;
        EXPECT_EQ(sync->active, step.state) << "isSync leaves a window sync alone, at " << step.at;
    }
}

TEST_F(Sync, WindowBetweenTwoFramesIsNeverOn)
{
    playerScene *s = scene("short", "0:00", "#999:00");
    sceneSync_t *sync = addSync(s, "#0:10.010", "#0:10.020");
    frameAt(s, 10.0);
    EXPECT_EQ(sync->active, SYNC_WAITING);
    // The last frame is given to a sync that was on in the frame before. This one goes straight
    // from waiting to over, so code depending on it never runs.
    frameAt(s, 10.03);
    EXPECT_EQ(sync->active, SYNC_OVER);
    EXPECT_EQ(isSync(sync), 0);
}

TEST_F(Sync, OverSyncsAreNotRefreshedByTheUpdate)
{
    playerScene *s = scene("over", "0:00", "#999:00");
    sceneSync_t *sync = addSync(s, "0:00", "0:01");
    frameAt(s, 0.5);
    // The frame falls exactly on the end, past 0.995, yet still counts as the last frame because
    // the sync was on at 0.5.
    frameAt(s, 1.0);
    EXPECT_EQ(sync->active, SYNC_LAST_FRAME);
    frameAt(s, 1.1);
    EXPECT_EQ(sync->active, SYNC_OVER);
    frameAt(s, 0.2);  // even if the clock went back
    EXPECT_EQ(sync->active, SYNC_OVER);
}

TEST_F(Sync, TriggerReArming)
{
    playerScene *s = scene("trigger", "0:00", "#999:00");
    sceneSync_t *sync = addSync(s, "0:00", "0:10");
    // The first trigger is due at the start of the window, so it fires at once; the interval
    // separates the later ones.
    setTriggerSync(sync, "0:00.9");
    EXPECT_EQ(sync->type, SYNC_TYPE_TRIGGER);
    EXPECT_FLOAT_EQ(sync->time.interval, 0.9f);
    EXPECT_FLOAT_EQ(sync->time.triggerStart, 0.0f);
    EXPECT_FLOAT_EQ(sync->time.triggerEnd, 0.9f);

    frameAt(s, 0.0);
    EXPECT_EQ(sync->active, SYNC_ON);
    // For a trigger sync, isSync also consumes the trigger: it returns 1, puts the state back to
    // waiting and sets the next trigger one interval after the current time. A second reader in
    // the same frame would get 0.
    EXPECT_EQ(isSync(sync), 1);  // taken at 0
    EXPECT_EQ(sync->active, SYNC_WAITING);
    EXPECT_FLOAT_EQ(sync->time.triggerStart, 0.9f);
    EXPECT_FLOAT_EQ(sync->time.triggerEnd, 1.8f);

    frameAt(s, 0.45);
    EXPECT_EQ(sync->active, SYNC_WAITING);
    // While waiting, percent is the progress towards the next trigger: 0.45 of 0.9 s is half.
    EXPECT_NEAR(sync->time.percent, 0.5f, 1e-6);
    EXPECT_EQ(isSync(sync), 0);

    frameAt(s, 0.899);
    EXPECT_EQ(sync->active, SYNC_WAITING);
    frameAt(s, 0.9);
    EXPECT_EQ(sync->active, SYNC_ON);
    EXPECT_NEAR(sync->time.percent, 1.0f, 1e-6);
    // Not taken: stays on.
    frameAt(s, 2.0);
    EXPECT_EQ(sync->active, SYNC_ON);
    EXPECT_EQ(isSync(sync), 1);
    // Re-arming counts from the time of taking, 2.0 + 0.9 = 2.9, and not from the missed due time.
    // Triggers that passed in between are not made up for, so 2.5 is waiting again.
    EXPECT_FLOAT_EQ(sync->time.triggerStart, 2.9f);
    frameAt(s, 2.5);
    EXPECT_EQ(sync->active, SYNC_WAITING);
    // No margin at the end, no last frame.
    frameAt(s, 9.999);
    EXPECT_EQ(sync->active, SYNC_ON);
    // The end of the window wins over a pending trigger: the one on since 9.999 was not taken and
    // is lost.
    frameAt(s, 10.0);
    EXPECT_EQ(sync->active, SYNC_OVER);
    EXPECT_EQ(isSync(sync), 0);
}

TEST_F(Sync, AfterLast)
{
    playerScene *s = scene("after", "0:00", "#999:00");
    sceneSync_t *first = addSyncAfterLast(s, "0:01", "0:02");  // no sync yet: plain addSync
    EXPECT_FLOAT_EQ(first->time.start, 1.0f);
    EXPECT_FLOAT_EQ(first->time.end, 3.0f);
    sceneSync_t *ending = addSync(s, "#0:10", "#0:12.5");
    // The start counts from the end of the sync before it, not from the scene: 12.5 + 1 = 13.5,
    // and the relative duration gives 15.5. The next call starts at 15.5 + 0.5 = 16, while its "#"
    // duration still means an absolute end at 30.
    sceneSync_t *next = addSyncAfterLast(s, "0:01", "0:02");
    EXPECT_FLOAT_EQ(next->time.start, 13.5f);
    EXPECT_FLOAT_EQ(next->time.end, 15.5f);
    sceneSync_t *hashed = addSyncAfterLast(s, "#0:00.5", "#0:30");  // "#" on the start changes nothing
    EXPECT_FLOAT_EQ(hashed->time.start, 16.0f);
    EXPECT_FLOAT_EQ(hashed->time.end, 30.0f);
    EXPECT_EQ(s->syncHead, first);
    EXPECT_EQ(first->next, ending);
    EXPECT_EQ(ending->next, next);
    EXPECT_EQ(next->next, hashed);
    EXPECT_EQ(s->syncTail, hashed);
}

TEST_F(Sync, CheckSync)
{
    playerScene *s = scene("check", "0:00", "#999:00");
    sceneSync_t scratch{};
    scratch.type = SYNC_TYPE_WINDOW;
    // checkSync works the state out afresh on each call: 4.996 is past 5 - 0.005 and over, then
    // 4.994 is on again with the same scratch. There is no last frame here, unlike in syncs driven
    // by the scene update.
    struct {
        double at;
        int result;
        int state;
    } cases[] = {{2.0, 1, SYNC_ON}, {4.996, 0, SYNC_OVER}, {4.994, 1, SYNC_ON}, {6.0, 0, SYNC_OVER}};
    for (auto &c : cases) {
        clockAt(c.at);
        populateSceneTime(s);
        EXPECT_EQ(checkSync(s, &scratch, "0:00", "0:05"), c.result) << c.at;
        EXPECT_EQ(scratch.active, c.state) << c.at;
        EXPECT_EQ(scratch.next, nullptr);
    }
    EXPECT_EQ(s->syncHead, nullptr);  // not linked into the scene

    playerScene *later = scene("checkLater", "0:30", "#999:00");
    clockAt(29.0);
    populateSceneTime(later);
    EXPECT_EQ(checkSync(later, &scratch, "0:01", "0:02"), 0);
    EXPECT_EQ(scratch.active, SYNC_WAITING);
    // Before the window percent stays at 0 and does not go negative.
    EXPECT_EQ(scratch.time.percent, 0.0f);
    clockAt(31.5);
    populateSceneTime(later);
    EXPECT_EQ(checkSync(later, &scratch, "0:01", "0:02"), 1);
    EXPECT_FLOAT_EQ(scratch.time.start, 31.0f);
    EXPECT_FLOAT_EQ(scratch.time.end, 33.0f);
    // The window is 30 + 1 = 31 to 33, so 31.5 is 0.5 s into 2 s.
    EXPECT_FLOAT_EQ(scratch.time.percent, 0.25f);
}

// The window's ends as checkSync reads its strings: a "#" start is absolute, yet a relative
// duration is still counted from the start taken as relative (scene start + s + d); a scene
// that begins before the show keeps its negative start here (syncs made with addSync raise it
// to 0).
TEST_F(Sync, CheckSyncAbsoluteStartAndNegativeSceneStart)
{
    playerScene *at30 = scene("checkHash", "0:30", "#999:00");
    playerScene *early = scene("checkEarly", "0:00", "#999:00");
    // Set directly on the scene, after addPlayerScene has returned. The window becomes -10 + 12 =
    // 2 to 7; with the start raised to 0 it would be 12 to 17, and the row at 13.0 would be on.
    early->start = -10.0f; // placed ten seconds before the show's beginning
    struct {
        const char *name;
        playerScene *scene;
        const char *start, *duration;
        float windowStart, windowEnd;
        double at;
        // For "#0:40" with "0:02" the end is 30 + 40 + 2 = 72, which is why 50.0 is still on and
        // the margin only begins at 71.995.
        int result, state;
    } cases[] = {
        {"# start, before", at30, "#0:40", "0:02", 40, 72, 39.0, 0, SYNC_WAITING},
        {"# start, inside", at30, "#0:40", "0:02", 40, 72, 41.0, 1, SYNC_ON},
        {"# start, past start + duration", at30, "#0:40", "0:02", 40, 72, 50.0, 1, SYNC_ON},
        {"# start, end margin", at30, "#0:40", "0:02", 40, 72, 71.996, 0, SYNC_OVER},
        {"# start and # end", at30, "#0:40", "#0:45", 40, 45, 44.0, 1, SYNC_ON},
        {"# start and # end, after", at30, "#0:40", "#0:45", 40, 45, 46.0, 0, SYNC_OVER},
        {"negative start, before", early, "0:12", "0:05", 2, 7, 1.0, 0, SYNC_WAITING},
        {"negative start, inside", early, "0:12", "0:05", 2, 7, 3.0, 1, SYNC_ON},
        {"negative start, after", early, "0:12", "0:05", 2, 7, 13.0, 0, SYNC_OVER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new scratch per row, so no result can depend on the row before.
        sceneSync_t scratch{};
        scratch.type = SYNC_TYPE_WINDOW;
        clockAt(c.at);
        populateSceneTime(c.scene);
        EXPECT_EQ(checkSync(c.scene, &scratch, c.start, c.duration), c.result);
        EXPECT_EQ(scratch.active, c.state);
        EXPECT_FLOAT_EQ(scratch.time.start, c.windowStart);
        EXPECT_FLOAT_EQ(scratch.time.end, c.windowEnd);
    }
}

TEST_F(Sync, SceneTimeRefreshesEverySync)
{
    playerScene *s = scene("refresh", "0:10", "0:10");
    sceneSync_t *sync = addSync(s, "0:00", "0:04");
    clockAt(12.0);
    populateSceneTime(s);
    // The scene runs from 10 to 20, so at 12 it is 2 / 10 done. The field now holds the time left,
    // not the time elapsed: 20 - 12 = 8 for the scene, and 14 - 12 = 2 for the sync.
    EXPECT_FLOAT_EQ(s->time.percent, 0.2f);
    EXPECT_FLOAT_EQ(s->time.absolute, 12.0f);
    EXPECT_FLOAT_EQ(s->time.now, 8.0f);
    EXPECT_FLOAT_EQ(sync->time.absolute, 12.0f);
    EXPECT_FLOAT_EQ(sync->time.percent, 0.5f);
    EXPECT_FLOAT_EQ(sync->time.now, 2.0f);
    EXPECT_EQ(sync->active, SYNC_WAITING);  // the state moves only with the update
}

TEST_F(Sync, NullArgumentsAreRefusedWithAMessage)
{
    sceneSync_t scratch{};
    // Created before any capture starts, so its own output cannot add to the lines counted below.
    playerScene *s = scene("nulls", "0:00", "#999:00");
    struct {
        const char *message;
        std::function<void()> call;
    } cases[] = {
        {"Could not add sync, playerScene is NULL", [] { EXPECT_EQ(addSync(nullptr, "0:00", "0:01"), nullptr); }},
        {"Could not add sync after last sync, playerScene is NULL",
         [] { EXPECT_EQ(addSyncAfterLast(nullptr, "0:00", "0:01"), nullptr); }},
        {"setTriggerSync error: parameter sync cannot be NULL", [] { setTriggerSync(nullptr, "0:01"); }},
        {"isSync error: parameter sync cannot be NULL", [] { EXPECT_EQ(isSync(nullptr), 0); }},
        {"checkSync error: parameter pScene cannot be NULL",
         [&] { EXPECT_EQ(checkSync(nullptr, &scratch, "0:00", "0:01"), 0); }},
        {"checkSync error: parameter sync cannot be NULL", [&] { EXPECT_EQ(checkSync(s, nullptr, "0:00", "0:01"), 0); }},
        {"populateSyncTime error: parameter sync cannot be NULL", [] { populateSyncTime(nullptr); }},
    };
    for (auto &c : cases) {
        std::string out = captureStdout(c.call);
        std::vector<std::string> lines = messageLines(out);
        // Exactly one message per refused call; the assertion also stops the test before lines[0]
        // is read from an empty vector.
        ASSERT_EQ(lines.size(), 1u) << out;
        EXPECT_EQ(lines[0], c.message);
    }
    EXPECT_EQ(s->syncHead, nullptr);
}

} // namespace
