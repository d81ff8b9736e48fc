// The event pump in a real window: exit requests, debounced flags, key-up counting, the key
// table and the mouse flip. Events are injected through the windowing library's queue.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "support/ownDisplay.h"
#include "support/support.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

// The pointer is the X server's: the cases that warp it do so on a server of their own, where no
// other test moves it meanwhile.
static ::testing::Environment *const ownServer = ::testing::AddGlobalTestEnvironment(ownDisplay());

// Feeds synthetic SDL events to the pump, isUserExit, and checks the global flags it leaves
// behind. A case starts with a shown window, a fake clock at 0 and an empty queue; key, tap and
// mouse only queue events, so nothing changes before the next isUserExit call. One-shot flags last
// for a single call, which means a check has to follow directly on the call that handled the
// event. Cases that expect a debounced flag first move the clock off 0, since a press at show time
// 0 sets none.
class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowInit(640, 480, 0);
        ASSERT_EQ(windowShow(), 1);
        useFakeClock();
        timerInit(-1);
        clockAt(0);
        // Showing the window can queue events of its own. Draining them here means that the first
        // isUserExit of a case handles just what the case pushed.
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    void TearDown() override { SDL_Quit(); }

    static void key(SDLKey sym, Uint8 type)
    {
        // Zero-filled, so fields not set here, such as the modifiers, are 0. SDL_Event is a union
        // whose members all begin with the type byte, so both type assignments write the same
        // byte.
        SDL_Event e{};
        e.type = type;
        e.key.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        // The queue takes a copy, so the local event may go out of scope before the pump reads it.
        SDL_PushEvent(&e);
    }
    // Both events carry the same clock time. Where the pump counts down and up alike, as for Page
    // Up, one tap moves the value by two.
    static void tap(SDLKey sym)
    {
        key(sym, SDL_KEYDOWN);
        key(sym, SDL_KEYUP);
    }
    static void mouse(Uint8 type)
    {
        // The button's state field stays 0 for presses too, so the cases rely on the event type
        // alone to tell a press from a release.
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
        // The first call consumes the one SDL_QUIT in the queue. The other two find nothing new
        // and must answer 1 from what was kept, without logging again.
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
    // The width starts at 3. Had the Page Up tap behind the Escape been handled as well, its down
    // and up would have made it 5.
    EXPECT_EQ(lineWidth, 3u);
}

TEST_F(Input, ClickInOneCallEndsReleased)
{
    clockAt(5);
    mouse(SDL_MOUSEBUTTONDOWN);
    mouse(SDL_MOUSEBUTTONUP);
    // One call handles both events in order: the release takes back the pressed flag that the
    // press had set and raises buttonReleased instead.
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
    // 5.2 is 0.2 s after the accepted press and 0.15 s after the ignored one, so an ignored press
    // does not start the wait anew.
    clockAt(5.2f);
    mouse(SDL_MOUSEBUTTONDOWN);
    isUserExit();
    EXPECT_EQ(buttonPressed, 1);
}

TEST_F(Input, NoDebouncedFlagAtShowTimeZero)
{
    // The clock still stands at 0 from SetUp. Return, F1 and the button go through the debounce
    // and stay unset, while the line keys do not and take effect at once.
    tap(SDLK_RETURN);
    tap(SDLK_F1);
    mouse(SDL_MOUSEBUTTONDOWN);
    tap(SDLK_PAGEUP);
    tap(SDLK_1);
    isUserExit();
    EXPECT_EQ(enterPressed, 0);
    EXPECT_EQ(f1Pressed, 0);
    EXPECT_EQ(buttonPressed, 0);
    // 3 at the start, plus one for the key down and one for the key up.
    EXPECT_EQ(lineWidth, 5u);
    EXPECT_EQ(lineRedraw, 5);
}

TEST_F(Input, KeyTable)
{
    // Up to 5 the result is five times the digit. 6 repeats the 25 of key 5, and from there it is
    // five times one less than the digit, so 9 gives 40.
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
    // 40 is what key 9 left behind.
    EXPECT_EQ(lineRedraw, 40) << "0 has no effect";
}

TEST_F(Input, PageKeysCountDownAndUpAndStopAtZero)
{
    tap(SDLK_PAGEUP);
    isUserExit();
    EXPECT_EQ(lineWidth, 5u);
    // Four taps are eight steps down from 5. The value is unsigned, so without a stop at 0 it
    // would wrap to a huge number.
    for (int i = 0; i < 4; i++)
        tap(SDLK_PAGEDOWN);
    isUserExit();
    EXPECT_EQ(lineWidth, 0u) << "never wraps below zero";
}

// Key down and key up count alike: each one-shot key is set at the press, not by a release
// within its wait, and again by a release later than its wait.
TEST_F(Input, OneShotKeysSetAtPressAndAgainAtLateRelease)
{
    // The flag points at the engine's own global, so one loop can test every key. Return has a
    // longer wait than the others.
    struct Case {
        SDLKey sym;
        char *flag;
        float wait;
    } cases[] = {{SDLK_F1, &f1Pressed, 0.2f},      {SDLK_F2, &f2Pressed, 0.2f},
                 {SDLK_z, &zPressed, 0.2f},        {SDLK_DELETE, &deletePressed, 0.2f},
                 {SDLK_RETURN, &enterPressed, 0.25f}};
    // For F1 the events fall at 10, 10.15, 11 and 11.3. Return runs at 50, 50.2, 51 and 51.35; its
    // release at 50.2 would set the flag if its wait were only 0.2.
    float t = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        clockAt(t);
        key(c.sym, SDL_KEYDOWN);
        isUserExit();
        EXPECT_EQ(*c.flag, 1) << "press";
        isUserExit();
        EXPECT_EQ(*c.flag, 0) << "one-shot: gone at the next call";
        clockAt(t + c.wait - 0.05f);
        key(c.sym, SDL_KEYUP);
        isUserExit();
        EXPECT_EQ(*c.flag, 0) << "release within the wait";
        clockAt(t + 1);
        key(c.sym, SDL_KEYDOWN);
        isUserExit();
        EXPECT_EQ(*c.flag, 1) << "second press";
        clockAt(t + 1 + c.wait + 0.1f);
        key(c.sym, SDL_KEYUP);
        isUserExit();
        EXPECT_EQ(*c.flag, 1) << "release held longer than the wait";
        t += 10;
    }
}

// Held flags: set at the press, kept while held, cleared by the release; a new press within the
// wait of a late release moves nothing. Left and right keys share one flag.
TEST_F(Input, CtrlAndShiftHeldUntilRelease)
{
    // The other flag is checked as well, so that Ctrl cannot set Shift or the reverse.
    struct Case {
        SDLKey left, right;
        char *flag, *other;
    } cases[] = {{SDLK_LCTRL, SDLK_RCTRL, &ctrlPressed, &shiftPressed},
                 {SDLK_LSHIFT, SDLK_RSHIFT, &shiftPressed, &ctrlPressed}};
    float t = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.left));
        clockAt(t);
        key(c.left, SDL_KEYDOWN);
        isUserExit();
        EXPECT_EQ(*c.flag, 1);
        EXPECT_EQ(*c.other, 0);
        isUserExit();
        EXPECT_EQ(*c.flag, 1) << "held flag stays";
        clockAt(t + 1);
        key(c.left, SDL_KEYUP);
        isUserExit();
        EXPECT_EQ(*c.flag, 0);
        // A new press within 0.2 s of that release is ignored while held.
        clockAt(t + 1.1f);
        key(c.right, SDL_KEYDOWN);
        isUserExit();
        EXPECT_EQ(*c.flag, 0);
        key(c.right, SDL_KEYUP);
        isUserExit();
        clockAt(t + 2);
        key(c.right, SDL_KEYDOWN);
        isUserExit();
        EXPECT_EQ(*c.flag, 1) << "the other side's key";
        // Queued before the clock moves but handled after it, so the pump meets this release 0.1 s
        // after the press.
        key(c.right, SDL_KEYUP);
        clockAt(t + 2.1f);
        isUserExit();
        EXPECT_EQ(*c.flag, 0) << "a release within the wait still clears the flag";
        t += 10;
    }
}

TEST_F(Input, MouseYCountsFromTheBottom)
{
    SDL_WarpMouse(0, 0);
    SDL_PumpEvents();
    isUserExit();
    EXPECT_EQ(mouseX, 0);
    // The flip is 480 minus SDL's y: the top row 0 gives 480 and the bottom row 479 gives 1, so 0
    // does not occur inside the window.
    EXPECT_EQ(mouseY, 480);
    SDL_WarpMouse(100, 479);
    SDL_PumpEvents();
    isUserExit();
    EXPECT_EQ(mouseX, 100);
    EXPECT_EQ(mouseY, 1);
}

// The pointer as the call's events left it, not as the call before left it: a press that comes
// with a move starts where the button went down.
TEST_F(Input, PressTakesThePointerWhereTheButtonWentDown)
{
    SDL_WarpMouse(10, 10);
    SDL_PumpEvents();
    clockAt(1);
    isUserExit();
    ASSERT_EQ(mouseX, 10);
    ASSERT_EQ(mouseY, 470);
    // The move and the press in one call.
    SDL_WarpMouse(300, 200);
    SDL_Event e{};
    e.type = e.button.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = 300;
    e.button.y = 200;
    SDL_PushEvent(&e);
    isUserExit();
    EXPECT_EQ(buttonPressed, 1);
    EXPECT_EQ(mouseX, 300) << "the press's point, not the pointer of the call before";
    EXPECT_EQ(mouseY, 280);
    // A move alone, after the press: read after the events as well.
    SDL_WarpMouse(320, 210);
    SDL_PumpEvents();
    isUserExit();
    EXPECT_EQ(mouseX, 320);
    EXPECT_EQ(mouseY, 270);
}

TEST_F(Input, TransportKeysCountPressesOnlyAndClearEachCall)
{
    clockAt(5);
    tap(SDLK_RIGHT);
    tap(SDLK_RIGHT);
    tap(SDLK_SPACE);
    key(SDLK_LEFT, SDL_KEYUP);  // a release alone is no press
    tap(SDLK_HOME);
    EXPECT_EQ(isUserExit(), 0);
    // Two taps are four events, but only the two key downs count.
    EXPECT_EQ(rightPressed, 2);
    EXPECT_EQ(spacePressed, 1);
    EXPECT_EQ(leftPressed, 0);
    EXPECT_EQ(homePressed, 1);
    EXPECT_EQ(lineWidth, 3u) << "the keys with meanings of their own are untouched";
    EXPECT_EQ(isUserExit(), 0);
    EXPECT_EQ(rightPressed, 0);
    EXPECT_EQ(spacePressed, 0);
    EXPECT_EQ(homePressed, 0);
}

// While the clock stands (paused) every press still registers, measured in the ticks that go
// on, and the debounce keeps its waits; after a backward seek presses register at once.
TEST_F(Input, PressesRegisterWhilePausedAndAfterABackwardSeek)
{
    struct Case {
        SDLKey sym;
        char *flag;
    } cases[] = {{SDLK_F1, &f1Pressed}, {SDLK_F2, &f2Pressed}, {SDLK_z, &zPressed}, {SDLK_DELETE, &deletePressed},
                 {SDLK_RETURN, &enterPressed}, {SDLK_LCTRL, &ctrlPressed}, {SDLK_LSHIFT, &shiftPressed}};
    clockAt(10);
    isUserExit();
    timerSetPaused(1);
    // The test keeps its own tick count in milliseconds, so that the short 50 ms step below does
    // not add up over the rounds.
    uint32_t ticks = fakeTicks;
    for (int round = 0; round < 3; round++) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(SDL_GetKeyName(c.sym)) + " round " + std::to_string(round));
            ticks += 1000;
            fakeTicks = ticks;
            timerUpdate();
            key(c.sym, SDL_KEYDOWN);
            isUserExit();
            EXPECT_EQ(*c.flag, 1) << "press while paused";
            key(c.sym, SDL_KEYUP);
            isUserExit();
            // Only the held flags need a release to clear them; a one-shot flag is gone at the
            // next call anyway.
            if (c.flag == &ctrlPressed || c.flag == &shiftPressed) {
                EXPECT_EQ(*c.flag, 0) << "released";
            }
            fakeTicks = ticks + 50;
            timerUpdate();
            key(c.sym, SDL_KEYDOWN);
            isUserExit();
            EXPECT_EQ(*c.flag, 0) << "a second press 0.05 s later is still debounced";
            key(c.sym, SDL_KEYUP);
            isUserExit();
        }
        ticks += 1000;
        fakeTicks = ticks;
        timerUpdate();
        mouse(SDL_MOUSEBUTTONDOWN);
        isUserExit();
        EXPECT_EQ(buttonPressed, 1) << "click while paused, round " << round;
        mouse(SDL_MOUSEBUTTONUP);
        isUserExit();
    }
    // Seven keys and one click a round, a second each, make 24 seconds of ticks over three rounds,
    // none of which reach the show time.
    EXPECT_EQ(timerGetTime(), 10.0f) << "the clock stood all along";

    timerSetPaused(0);
    // Playing for 20 s takes the clock from 10 to 30, where F1 is pressed. Going back 25 s and on
    // 10 ms leaves it at about 5.01, well before that press. Waits compared in show time alone
    // would ignore F1 until the clock had passed 30 again.
    fakeTicks += 20000;
    timerUpdate();
    tap(SDLK_F1);
    isUserExit();
    EXPECT_EQ(f1Pressed, 1);
    timerAddTime(-25); // back to a show time long before the last press
    fakeTicks += 10;
    timerUpdate();
    ASSERT_LT(timerGetTime(), 10.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        fakeTicks += 1000;
        timerUpdate();
        key(c.sym, SDL_KEYDOWN);
        isUserExit();
        EXPECT_EQ(*c.flag, 1) << "press after the backward seek";
        key(c.sym, SDL_KEYUP);
        isUserExit();
    }
    fakeTicks += 1000;
    timerUpdate();
    mouse(SDL_MOUSEBUTTONDOWN);
    isUserExit();
    EXPECT_EQ(buttonPressed, 1) << "click after the backward seek";
}
