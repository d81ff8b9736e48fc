// The program record a program hands to the engine: the playlist's answers passed through,
// the defaults of no program, the window title, and a playlist registered early (before the
// window) that the player's start-up does not register again; the one record of the hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/engine.h"
#include "system/timer/timer.h"

namespace {
int initCalls = 0;
void countingInit(void) { initCalls++; }
float fortyTwo(void) { return 42.0f; }
const char *music(void) { return "data/tune.ogg"; }
} // namespace

TEST(Engine, NoProgramMeansNoScenesNoLengthNoMusicAndTheStandardTitle)
{
    engineSetProgram(nullptr);
    EXPECT_EQ(engineGetProgram(), nullptr);
    enginePlaylistInit(); // nothing to call, and no crash
    EXPECT_EQ(enginePlaylistLength(), 0.0f);
    EXPECT_EQ(enginePlaylistMusic(), nullptr);
    EXPECT_STREQ(engineTitle(), "Vandrel");
}

TEST(Engine, ProgramAnswersArePassedThrough)
{
    static const engineProgram_t program = {countingInit, fortyTwo, music, 1, "My show", nullptr, 0};
    engineSetProgram(&program);
    EXPECT_EQ(engineGetProgram(), &program);
    initCalls = 0;
    enginePlaylistInit();
    EXPECT_EQ(initCalls, 1);
    EXPECT_EQ(enginePlaylistLength(), 42.0f);
    EXPECT_STREQ(enginePlaylistMusic(), "data/tune.ogg");
    EXPECT_STREQ(engineTitle(), "My show");
}

TEST(Engine, MissingFunctionsReadAsNone)
{
    static const engineProgram_t program = {nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0};
    engineSetProgram(&program);
    enginePlaylistInit();
    EXPECT_EQ(enginePlaylistLength(), 0.0f);
    EXPECT_EQ(enginePlaylistMusic(), nullptr);
    EXPECT_STREQ(engineTitle(), "Vandrel");
}

TEST(Engine, EarlyRegistrationIsNotRepeatedByTheNextStartUpOnly)
{
    static const engineProgram_t program = {countingInit, fortyTwo, music, 0, nullptr, nullptr, 0};
    engineSetProgram(&program);
    initCalls = 0;
    engineRegisterPlaylist();
    EXPECT_EQ(initCalls, 1);
    enginePlaylistInit(); // the player's start-up: already registered
    EXPECT_EQ(initCalls, 1);
    enginePlaylistInit(); // a later start-up registers again
    EXPECT_EQ(initCalls, 2);
}

namespace {
std::vector<std::string> heard;
void jumpHeard(float t) { heard.push_back("jump " + std::to_string((int)t)); }
void pauseHeard(int paused) { heard.push_back(paused ? "pause" : "play"); }
void captionHeard(const char *) { heard.push_back("caption"); }
void pictureHeard(const char *, const texture_t *) {}
int pictureKept(const char *, texture_t *) { return 0; }
int escapeHeard(void) { return 1; }
}  // namespace

// One record installs every hook in its module and reads back as installed; what the clock
// calls is what the record holds, and a record saved and installed again (as live code does
// around a swap) puts back exactly what was there.
TEST(EngineHooks, OneRecordInstallsEveryHookAndIsRestoredAsSaved)
{
    useFakeClock(0);
    const engineHooks_t all = {jumpHeard, pauseHeard, captionHeard, pictureHeard, escapeHeard, pictureKept};
    engineSetHooks(&all);
    engineHooks_t back = engineGetHooks();
    EXPECT_EQ(back.clockJump, jumpHeard);
    EXPECT_EQ(back.clockPause, pauseHeard);
    EXPECT_EQ(back.clockCaption, captionHeard);
    EXPECT_EQ(back.imageLoaded, pictureHeard);
    EXPECT_EQ(back.escape, escapeHeard);
    EXPECT_EQ(back.imageReuse, pictureKept);

    timerInit(-1);
    timerUpdate();
    timerAddTime(5);
    timerSetPaused(1);
    timerUpdate();
    EXPECT_EQ(heard, (std::vector<std::string>{"jump 0", "play", "jump 5", "pause", "caption"}));

    engineHooks_t saved = engineGetHooks(), quiet = saved;
    quiet.clockJump = nullptr;
    engineSetHooks(&quiet);
    heard.clear();
    timerAddTime(5);
    EXPECT_TRUE(heard.empty()) << "the jump hook taken out";
    engineSetHooks(&saved);
    timerAddTime(5);
    EXPECT_EQ(heard, (std::vector<std::string>{"jump 15"}));
    EXPECT_EQ(engineGetHooks().escape, escapeHeard) << "the rest kept";

    engineSetHooks(nullptr);
    heard.clear();
    timerAddTime(5);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(engineGetHooks().escape, nullptr);
    timerReset();
}
