// Scene variables: the held value written back at every update, integer truncation, duplicate
// and null refusals, lookups by name, and the order of writing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support/support.h"
#include "system/player/player.h"

namespace {

// Checks how a scene's variables bind a name to the caller's memory and keep a held value for it.
// Adding a variable captures what the memory contains at that moment, setVariable replaces the
// held value and writes it out, and updateSceneVariables copies held values back over whatever the
// owner has put there since. The tests therefore spoil the memory between calls and look at what
// comes back. Records hang in a list on their scene, and the fixture clears the player's scenes
// after each test.
class Variables : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The capture keeps whatever the cleanup prints out of the test output.
        captureStdout([] { cleanPlayerScene(); });
    }
    // The callbacks are null because these tests call the variable functions directly and never
    // run the scene.
    playerScene *scene(const char *name)
    {
        return addPlayerScene(name, "0:00", "#999:00", nullptr, nullptr, nullptr);
    }
};

TEST_F(Variables, HeldValueIsWrittenBackEveryUpdate)
{
    playerScene *s = scene("held");
    int32_t count = 5;
    float level = 0.25f;
    playerSceneVariables *countVar = addVariableInteger(s, "count", &count);
    playerSceneVariables *levelVar = addVariableDecimal(s, "level", &level);
    ASSERT_NE(countVar, nullptr);
    ASSERT_NE(levelVar, nullptr);
    EXPECT_EQ(countVar->type, VARIABLE_INTEGER);
    EXPECT_EQ(levelVar->type, VARIABLE_DECIMAL);
    EXPECT_EQ(countVar->parentScene, s);
    // No value was passed in: the 5 was read from count when the variable was added, so memory
    // must be initialised before registration.
    EXPECT_EQ(countVar->value.integer, 5);
    EXPECT_EQ(levelVar->value.decimal, 0.25f);

    count = 7;
    level = -1.0f;  // the owner changes its memory during a frame
    updateSceneVariables(s);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(level, 0.25f);
}

TEST_F(Variables, SetVariableTruncatesIntegersAndHolds)
{
    playerScene *s = scene("setting");
    int32_t count = 0;
    float level = 0;
    addVariableInteger(s, "count", &count);
    playerSceneVariables *levelVar = addVariableDecimal(s, "level", &level);
    struct {
        const char *name;
        float value;
        // What an integer variable holds after the float is converted: the fraction is dropped
        // toward zero (2.7 gives 2, -2.7 gives -2), values out of range stop at the int32_t
        // limits, and NaN becomes 0.
        int32_t integer;
    } cases[] = {
        {"count", 2.7f, 2}, {"count", -2.7f, -2}, {"count", 0.999f, 0}, {"count", 1e20f, INT32_MAX},
        {"count", -1e20f, INT32_MIN}, {"count", NAN, 0}, {"count", 12.0f, 12},
    };
    for (auto &c : cases) {
        std::string out = captureStdout([&] { setVariable(s, nullptr, c.name, c.value); });
        EXPECT_EQ(out, "");
        // Checked before any update, so setVariable itself must have written the memory.
        EXPECT_EQ(count, c.integer) << c.value;
        // 99 matches none of the expected results, so the next check passes only if the update
        // really writes.
        count = 99;
        updateSceneVariables(s);
        EXPECT_EQ(count, c.integer) << "later updates keep writing " << c.integer;
    }
    // No variable is named "ignored", so a lookup by name would find nothing; the record passed in
    // decides, and 3.5 reaches level.
    setVariable(s, levelVar, "ignored", 3.5f);  // the record itself, belonging to the scene
    EXPECT_EQ(level, 3.5f);
    level = 0;
    updateSceneVariables(s);
    EXPECT_EQ(level, 3.5f);
}

TEST_F(Variables, RecordOfAnotherSceneIsLookedUpByName)
{
    playerScene *a = scene("a");
    playerScene *b = scene("b");
    float inA = 1, inB = 2;
    playerSceneVariables *varA = addVariableDecimal(a, "gain", &inA);
    ASSERT_NE(addVariableDecimal(b, "gain", &inB), nullptr);  // same name in another scene: accepted
    // varA belongs to scene a, so for scene b the record is passed over and "gain" is looked up in
    // b: inB becomes 9 while inA stays 1.
    setVariable(b, varA, "gain", 9.0f);
    EXPECT_EQ(inA, 1.0f);
    EXPECT_EQ(inB, 9.0f);
    EXPECT_EQ(getVariable(b, "gain")->value.decimal, 9.0f);
    EXPECT_EQ(getVariable(a, "gain"), varA);
    EXPECT_EQ(getVariable(a, "Gain"), nullptr);  // exact, case-sensitive
}

TEST_F(Variables, DuplicateIsRefusedWithItsMessage)
{
    playerScene *s = scene("dup");
    float f = 0;
    int32_t i = 0;
    playerSceneVariables *first = addVariableDecimal(s, "x", &f);
    struct {
        // The lambdas capture by reference, so s, f and i must outlive the loop that calls them.
        std::function<playerSceneVariables *()> add;
        const char *function;
        const char *message;
    } cases[] = {
        {[&] { return addVariableDecimal(s, "x", &f); }, ":addVariableDecimal():",
         "Cannot insert decimal variable. \"x\" already exists in \"dup\""},
        {[&] { return addVariableInteger(s, "x", &i); }, ":addVariableInteger():",
         "Cannot insert integer variable. \"x\" already exists in \"dup\""},
    };
    for (auto &c : cases) {
        // Starts as a non-null marker that is never dereferenced, so a null afterwards can only
        // have come from the refused call.
        playerSceneVariables *got = reinterpret_cast<playerSceneVariables *>(1);
        std::string out = captureStdout([&] { got = c.add(); });
        EXPECT_EQ(got, nullptr);
        std::vector<std::string> lines = splitLines(out);
        ASSERT_EQ(lines.size(), 3u) << out;  // header, message, and the empty line of its own line break
        EXPECT_NE(lines[0].find(c.function), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], c.message);
        EXPECT_EQ(lines[2], "");
    }
    // A refused duplicate must leave the list as it was: one record that is both head and tail,
    // with nothing after it.
    EXPECT_EQ(s->variablesHead, first);
    EXPECT_EQ(s->variablesTail, first);
    EXPECT_EQ(first->next, nullptr);
}

TEST_F(Variables, WrittenInRegistrationOrder)
{
    playerScene *s = scene("order");
    float shared = 1.0f;
    float first = 1.0f, second = 2.0f;
    playerSceneVariables *a = addVariableDecimal(s, "first", &first);
    playerSceneVariables *b = addVariableDecimal(s, "second", &second);
    EXPECT_EQ(s->variablesHead, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(s->variablesTail, b);
    // Two variables bound to the same memory: the later one's value is left there.
    a->pointer.decimal = &shared;
    b->pointer.decimal = &shared;
    updateSceneVariables(s);
    // Records are written from head to tail, so 1 goes in first and 2 replaces it; the reverse
    // order would leave 1.
    EXPECT_EQ(shared, 2.0f);
}

TEST_F(Variables, UpdateAdvancesSyncsBeforeWritingValues)
{
    playerScene *s = scene("syncsFirst");
    sceneSync_t *sync = addSync(s, "0:00", "0:01");
    float v = 4;
    addVariableDecimal(s, "v", &v);
    // Half a second lies inside the sync's 0:00 to 0:01 range, so the update has to switch it on;
    // the same call also restores v from 0 to 4.
    s->time.absolute = 0.5f;  // as the scene's refresh leaves it
    v = 0;
    updateSceneVariables(s);
    EXPECT_EQ(sync->active, SYNC_ON);
    EXPECT_EQ(v, 4.0f);
}

TEST_F(Variables, EmptySceneUpdateDoesNothing)
{
    // With neither variables nor syncs, the update has to cope with empty lists and print nothing.
    playerScene *s = scene("empty");
    std::string out = captureStdout([&] { updateSceneVariables(s); });
    EXPECT_EQ(out, "");
}

TEST_F(Variables, UnknownTypeIsReportedAndOthersStillWritten)
{
    playerScene *s = scene("types");
    float a = 1, b = 2;
    playerSceneVariables *odd = addVariableDecimal(s, "odd", &a);
    addVariableDecimal(s, "fine", &b);
    // 7 is neither VARIABLE_INTEGER nor VARIABLE_DECIMAL, so the update cannot tell how to write
    // this record.
    odd->type = 7;
    // The odd record comes first in the list; b returning to 2 shows that the update reports it
    // and carries on instead of stopping there.
    b = 0;
    std::string out = captureStdout([&] { updateSceneVariables(s); });
    EXPECT_EQ(messageLines(out), std::vector<std::string>{"updateSceneVariables(): Variable type does not exist!"});
    EXPECT_EQ(b, 2.0f);
    a = 5;
    out = captureStdout([&] { setVariable(s, nullptr, "odd", 1.0f); });
    EXPECT_EQ(messageLines(out),
              std::vector<std::string>{"setVariable error: variable 'types'.'odd' type has to be decimal or integer"});
    // Setting a variable of unknown type only prints the error: a keeps 5 and does not become 1.
    EXPECT_EQ(a, 5.0f);
}

TEST_F(Variables, RefusalsAndMessages)
{
    playerScene *s = scene("refusals");
    float f = 3;
    int32_t i = 3;
    addVariableDecimal(s, "f", &f);
    struct {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[&] { setVariable(nullptr, nullptr, "f", 1); }, "setVariable error: parameter pScene cannot be NULL"},
        {[&] { setVariable(s, nullptr, "missing", 1); },
         "setVariable error: variable name 'missing' not found in scene 'refusals'"},
        {[&] { EXPECT_EQ(addVariableDecimal(nullptr, "g", &f), nullptr); },
         "Cannot insert decimal variable \"g\": playerScene is NULL"},
        {[&] { EXPECT_EQ(addVariableInteger(nullptr, "h", &i), nullptr); },
         "Cannot insert integer variable \"h\": playerScene is NULL"},
        {[&] { EXPECT_EQ(addVariableInteger(s, "h", nullptr), nullptr); },
         "Cannot insert integer variable in \"refusals\": name and memory are required"},
        {[&] { updateSceneVariables(nullptr); }, "updateSceneVariables error: parameter pScene cannot be NULL"},
    };
    // Each call must print exactly its own message, so both a missing message and an extra one
    // fail.
    for (auto &c : cases) {
        std::string out = captureStdout(c.call);
        EXPECT_EQ(messageLines(out), std::vector<std::string>{c.message});
    }
    // None of the refused calls may touch the one valid variable, which still reads 3.
    EXPECT_EQ(f, 3.0f);
    EXPECT_EQ(getVariable(nullptr, "f"), nullptr);
    // Both attempts to add "h" were refused, so no half-made record may be found under that name.
    EXPECT_EQ(getVariable(s, "h"), nullptr);
}

} // namespace
