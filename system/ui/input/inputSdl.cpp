// The show's event pump: empties the windowing library's event queue between frames, reports
// exit requests, and keeps the mouse position and the editor's key and button flags.
#include "system/ui/input/inputSdl.h"

#include <SDL.h>

#include "system/debug/debugPrint.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

static const float BUTTON_WAIT_TIME = 0.1f;
static const float ENTER_WAIT_TIME = 0.25f;

// ---- Module state ----
int exitPending = 0;
int mouseX = 0, mouseY = 0;
char buttonPressed = 0, buttonReleased = 0;
char ctrlPressed = 0, shiftPressed = 0;
char enterPressed = 0, f1Pressed = 0, f2Pressed = 0, deletePressed = 0, zPressed = 0;
char spacePressed = 0, leftPressed = 0, rightPressed = 0, homePressed = 0;
char tabPressed = 0;
unsigned int lineWidth = 3;
char lineRedraw = 4;
float buttonWait = 0, ctrlWait = 0, shiftWait = 0, enterWait = 0, f1Wait = 0, f2Wait = 0, deleteWait = 0, zWait = 0;
static SDL_Event event;
// The time the debounce is measured in (see pressClock).
static struct {
    bool seen = false;
    float now = 0;        // seconds
    float lastShow = 0;   // show time at the previous call
    uint32_t lastTicks = 0;
} press;
static inputEscapeHook_t escapeHook = nullptr;

// While the show plays this moves with the show time, so the waits are the specified ones in
// show time (and nothing counts while the show time stands at 0 before the start). While the
// clock stands (paused), and across a jump back, it moves with the ticks instead: a pause or a
// backward seek never leaves a press waiting for a show time already passed.
static float pressClock(void)
{
    float show = timerGetTime();
    uint32_t ticks = timerGetTicks();
    if (!press.seen)
        press.now = show;
    else if (timerIsPaused() || show < press.lastShow)
        press.now += (ticks - press.lastTicks) / 1000.0f;
    else
        press.now += show - press.lastShow;
    press.seen = true;
    press.lastShow = show;
    press.lastTicks = ticks;
    return press.now;
}

// A press counts only when the press clock is past the wait since the last accepted press.
// True when the press was taken.
static bool debounce(char *flag, float *wait, float waitTime, float now)
{
    if (!(now > *wait + waitTime))
        return false;
    *flag = 1;
    *wait = now;
    return true;
}

static void countPress(char *count)
{
    if (*count < 127)
        (*count)++;
}

static void handleKey(const SDL_KeyboardEvent &key, float now)
{
    SDLKey sym = key.keysym.sym;
    if (sym == SDLK_RETURN)
        debounce(&enterPressed, &enterWait, ENTER_WAIT_TIME, now);

    if (sym == SDLK_LCTRL || sym == SDLK_RCTRL) {
        debounce(&ctrlPressed, &ctrlWait, WAIT_TIME, now);
        if (key.type == SDL_KEYUP)
            ctrlPressed = 0;
    } else if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT) {
        debounce(&shiftPressed, &shiftWait, WAIT_TIME, now);
        if (key.type == SDL_KEYUP)
            shiftPressed = 0;
    }

    switch (sym) {
    case SDLK_PAGEUP: lineWidth++; break;
    case SDLK_PAGEDOWN:
        // Unsigned: stepping below zero would wrap to four billion pixels.
        if (lineWidth > 0)
            lineWidth--;
        break;
    case SDLK_1: lineRedraw = 5; break;
    case SDLK_2: lineRedraw = 10; break;
    case SDLK_3: lineRedraw = 15; break;
    case SDLK_4: lineRedraw = 20; break;
    case SDLK_5: lineRedraw = 25; break;
    case SDLK_6: lineRedraw = 25; break;
    case SDLK_7: lineRedraw = 30; break;
    case SDLK_8: lineRedraw = 35; break;
    case SDLK_9: lineRedraw = 40; break;
    case SDLK_F1: debounce(&f1Pressed, &f1Wait, WAIT_TIME, now); break;
    case SDLK_F2: debounce(&f2Pressed, &f2Wait, WAIT_TIME, now); break;
    case SDLK_z: debounce(&zPressed, &zWait, WAIT_TIME, now); break;
    case SDLK_DELETE: debounce(&deletePressed, &deleteWait, WAIT_TIME, now); break;
    default: break;
    }

    if (key.type == SDL_KEYDOWN) {
        switch (sym) {
        case SDLK_SPACE: countPress(&spacePressed); break;
        case SDLK_LEFT: countPress(&leftPressed); break;
        case SDLK_RIGHT: countPress(&rightPressed); break;
        case SDLK_HOME: countPress(&homePressed); break;
        case SDLK_TAB: countPress(&tabPressed); break;
        default: break;
        }
    }
}

int isUserExit(void)
{
    if (exitPending == 1)
        return 1;
    float now = pressClock();

    enterPressed = 0;
    buttonReleased = 0;
    deletePressed = 0;
    f2Pressed = 0;
    f1Pressed = 0;
    zPressed = 0;
    spacePressed = 0;
    leftPressed = 0;
    rightPressed = 0;
    homePressed = 0;
    tabPressed = 0;

    // The pointer is read after the events, as they left it: read before, it would be where the
    // previous call left it, and a stroke would start a frame's move away from the press.
    bool pressedHere = false;
    int pressX = 0, pressY = 0;
    while (SDL_PollEvent(&event)) {
        bool escape = (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.keysym.sym == SDLK_ESCAPE;
        // With a hook only the press asks it; the release of a press it kept is no second Escape.
        if (escape && escapeHook && (event.type == SDL_KEYUP || !escapeHook()))
            continue;
        if (event.type == SDL_QUIT || escape) {
            debugNote("User requested exit.");
            exitPending = 1;
            return 1;
        }
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (debounce(&buttonPressed, &buttonWait, BUTTON_WAIT_TIME, now)) {
                pressedHere = true;
                pressX = event.button.x;
                pressY = event.button.y;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            buttonPressed = 0;
            buttonReleased = 1;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: handleKey(event.key, now); break;
        default: break;
        }
    }
    SDL_GetMouseState(&mouseX, &mouseY);
    // A press taken in this call: where the button went down, the stroke's first point.
    if (pressedHere && buttonPressed) {
        mouseX = pressX;
        mouseY = pressY;
    }
    mouseY = getWindowHeight() - mouseY;
    return 0;
}

void inputSetEscapeHook(inputEscapeHook_t hook) { escapeHook = hook; }
