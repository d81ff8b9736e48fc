// The event pump in a real window: exit requests, debounced flags, key-up counting, the key
// table and the mouse flip. Events are injected through the windowing library's queue.
#include <gtest/gtest.h>

#include <SDL.h>

#include "support/support.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

class Input : public ::testing::Test {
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
    }
    void TearDown() override { SDL_Quit(); }

    static void key(SDLKey sym, Uint8 type)
    {
        SDL_Event e{};
        e.type = type;
        e.key.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }
    static void tap(SDLKey sym)
    {
        key(sym, SDL_KEYDOWN);
        key(sym, SDL_KEYUP);
    }
    static void mouse(Uint8 type)
    {
        SDL_Event e{};
        e.type = type;
        e.button.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&e);
    }
};

TEST_F(Input, QuitIsLoggedOnceAndSticks)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    std::string out = captureStdout([] {
        EXPECT_EQ(isUserExit(), 1);
        EXPECT_EQ(isUserExit(), 1);
        EXPECT_EQ(isUserExit(), 1);
    });
    EXPECT_EQ(messageLines(out), std::vector<std::string>{"User requested exit."});
    EXPECT_EQ(exitPending, 1);
}

TEST_F(Input, EscapeRequestsExitAndLeavesLaterEventsQueued)
{
    tap(SDLK_ESCAPE);
    tap(SDLK_PAGEUP);
    std::string out = captureStdout([] { EXPECT_EQ(isUserExit(), 1); });
    EXPECT_EQ(messageLines(out), std::vector<std::string>{"User requested exit."});
    EXPECT_EQ(lineWidth, 3u);
}

TEST_F(Input, ClickInOneCallEndsReleased)
{
    clockAt(5);
    mouse(SDL_MOUSEBUTTONDOWN);
    mouse(SDL_MOUSEBUTTONUP);
    EXPECT_EQ(isUserExit(), 0);
    EXPECT_EQ(buttonPressed, 0);
    EXPECT_EQ(buttonReleased, 1);
    // One-shot: gone at the next call.
    EXPECT_EQ(isUserExit(), 0);
    EXPECT_EQ(buttonReleased, 0);
}

TEST_F(Input, ButtonDebounce)
{
    clockAt(5);
    mouse(SDL_MOUSEBUTTONDOWN);
    isUserExit();
    EXPECT_EQ(buttonPressed, 1);
    mouse(SDL_MOUSEBUTTONUP);
    isUserExit();
    clockAt(5.05f);
    mouse(SDL_MOUSEBUTTONDOWN);
    isUserExit();
    EXPECT_EQ(buttonPressed, 0) << "a second press 0.05 s later is ignored";
    clockAt(5.2f);
    mouse(SDL_MOUSEBUTTONDOWN);
    isUserExit();
    EXPECT_EQ(buttonPressed, 1);
}

TEST_F(Input, NoDebouncedFlagAtShowTimeZero)
{
    tap(SDLK_RETURN);
    tap(SDLK_F1);
    mouse(SDL_MOUSEBUTTONDOWN);
    tap(SDLK_PAGEUP);
    tap(SDLK_1);
    isUserExit();
    EXPECT_EQ(enterPressed, 0);
    EXPECT_EQ(f1Pressed, 0);
    EXPECT_EQ(buttonPressed, 0);
    EXPECT_EQ(lineWidth, 5u);
    EXPECT_EQ(lineRedraw, 5);
}

TEST_F(Input, KeyTable)
{
    struct Case {
        SDLKey sym;
        int lineRedraw;
    } cases[] = {{SDLK_1, 5},  {SDLK_2, 10}, {SDLK_3, 15}, {SDLK_4, 20}, {SDLK_5, 25},
                 {SDLK_6, 25}, {SDLK_7, 30}, {SDLK_8, 35}, {SDLK_9, 40}};
    for (const Case &c : cases) {
        key(c.sym, SDL_KEYDOWN);
        isUserExit();
        EXPECT_EQ(lineRedraw, c.lineRedraw) << "key " << SDL_GetKeyName(c.sym);
    }
    key(SDLK_0, SDL_KEYDOWN);
    isUserExit();
    EXPECT_EQ(lineRedraw, 40) << "0 has no effect";
}

TEST_F(Input, PageKeysCountDownAndUpAndStopAtZero)
{
    tap(SDLK_PAGEUP);
    isUserExit();
    EXPECT_EQ(lineWidth, 5u);
    for (int i = 0; i < 4; i++)
        tap(SDLK_PAGEDOWN);
    isUserExit();
    EXPECT_EQ(lineWidth, 0u) << "never wraps below zero";
}

TEST_F(Input, OneShotKeysSetAtPressAndAgainAtLateRelease)
{
    clockAt(10);
    key(SDLK_F2, SDL_KEYDOWN);
    isUserExit();
    EXPECT_EQ(f2Pressed, 1);
    isUserExit();
    EXPECT_EQ(f2Pressed, 0);
    clockAt(10.1f);
    key(SDLK_F2, SDL_KEYUP);
    isUserExit();
    EXPECT_EQ(f2Pressed, 0) << "release within the wait";
    clockAt(11);
    key(SDLK_z, SDL_KEYDOWN);
    key(SDLK_DELETE, SDL_KEYDOWN);
    isUserExit();
    EXPECT_EQ(zPressed, 1);
    EXPECT_EQ(deletePressed, 1);
}

TEST_F(Input, CtrlHeldUntilRelease)
{
    clockAt(3);
    key(SDLK_LCTRL, SDL_KEYDOWN);
    isUserExit();
    EXPECT_EQ(ctrlPressed, 1);
    isUserExit();
    EXPECT_EQ(ctrlPressed, 1) << "held flag stays";
    clockAt(4);
    key(SDLK_LCTRL, SDL_KEYUP);
    isUserExit();
    EXPECT_EQ(ctrlPressed, 0);
    // A new press within 0.2 s of that release is ignored while held.
    clockAt(4.1f);
    key(SDLK_RCTRL, SDL_KEYDOWN);
    isUserExit();
    EXPECT_EQ(ctrlPressed, 0);
}

TEST_F(Input, MouseYCountsFromTheBottom)
{
    SDL_WarpMouse(0, 0);
    SDL_PumpEvents();
    isUserExit();
    EXPECT_EQ(mouseX, 0);
    EXPECT_EQ(mouseY, 480);
    SDL_WarpMouse(100, 479);
    SDL_PumpEvents();
    isUserExit();
    EXPECT_EQ(mouseX, 100);
    EXPECT_EQ(mouseY, 1);
}
