// The program record a program hands to the engine: the playlist's answers passed through,
// the defaults of no program, the window title, and a playlist registered early (before the
// window) that the player's start-up does not register again.
#include <gtest/gtest.h>

#include <cstring>

#include "system/engine.h"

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
