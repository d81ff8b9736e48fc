// The Escape hook of the event pump: a program that has something to lose is asked on the press
// and may keep running; the release of a kept press is no second Escape, and closing the window
// quits whatever the hook says.
#include <gtest/gtest.h>

#include <SDL.h>

#include "support/support.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

namespace {

// Stands in for a program that may refuse to exit: hook counts each question in asked and replies
// with answer, where 0 keeps the show running and 1 lets it quit. The fixture resets both,
// installs the hook once the queue is empty and removes it before SDL shuts down. Cases push
// events, run isUserExit and read the outcome from its result, the log, asked and exitPending.
int asked = 0;
int answer = 0;

int hook(void)
{
    asked++;
    return answer;
}

// The symbol matters for key events only; for a type such as SDL_QUIT it is ignored and the rest
// of the event stays zero.
void push(Uint8 type, SDLKey sym)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
        e.key.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
    }
    SDL_PushEvent(&e);
}

class InputEscape : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowInit(640, 480, 0);
        ASSERT_EQ(windowShow(), 1);
        useFakeClock();
        timerInit(-1);
        clockAt(0);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        asked = 0;
        answer = 0;
        inputSetEscapeHook(hook);
    }
    void TearDown() override
    {
        inputSetEscapeHook(nullptr);
        SDL_Quit();
    }
};

}  // namespace

TEST_F(InputEscape, HookKeepsTheProgramRunningUntilItAgrees)
{
    push(SDL_KEYDOWN, SDLK_ESCAPE);
    push(SDL_KEYUP, SDLK_ESCAPE);
    push(SDL_KEYDOWN, SDLK_PAGEUP);
    std::string out = captureStdout([] { EXPECT_EQ(isUserExit(), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(asked, 1) << "the release asked again";
    // Only the key down of Page Up was pushed, so the width goes from 3 to 4.
    EXPECT_EQ(lineWidth, 4u) << "the events behind a kept Escape are handled";
    EXPECT_EQ(exitPending, 0);

    answer = 1;
    push(SDL_KEYDOWN, SDLK_ESCAPE);
    out = captureStdout([] { EXPECT_EQ(isUserExit(), 1); });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(messageLines(out), std::vector<std::string>{"User requested exit."});
    EXPECT_EQ(exitPending, 1);
}

TEST_F(InputEscape, ClosingTheWindowQuitsWithoutAsking)
{
    push(SDL_QUIT, SDLK_UNKNOWN);
    std::string out = captureStdout([] { EXPECT_EQ(isUserExit(), 1); });
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(messageLines(out), std::vector<std::string>{"User requested exit."});
}

TEST_F(InputEscape, WithoutAHookEscapeQuits)
{
    inputSetEscapeHook(nullptr);
    // A lone release is enough to quit here, whereas with a hook the release after a kept press
    // does not ask again.
    push(SDL_KEYUP, SDLK_ESCAPE);
    std::string out = captureStdout([] { EXPECT_EQ(isUserExit(), 1); });
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(messageLines(out), std::vector<std::string>{"User requested exit."});
}
