// The show's window through the windowing library: video mode, captions and shut-down.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/debug/debugPrint.h"
#include "system/ui/window/window.h"

static const int VIDEO_RESTARTS = 5;

// ---- Module state ----
static SDL_Surface *screen = nullptr;
static Uint32 options = 0;
static char caption[288] = "";

// The display keeps its own mode: the window library answers a full-screen request of another
// size with a window at the desktop's size and scales its own picture of the requested size
// into it. Without a window manager to grow it, that window stays at the requested size and
// shows only the lower-left part of the scaled picture: a black band on the left and a canvas
// cut off at the top and right. Asking for the desktop's own size leaves nothing to scale or
// grow, and the viewport covers the whole screen as it covers a window. A desktop wider or
// taller than the screen-copy textures keeps the requested size, so the filters' copies fit.
static void takeDisplaySize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    if (width == windowWidth && height == windowHeight)
        return;
    if (width > getScreenPowerOfTwoSize() || height > getScreenPowerOfTwoSize())
        return;
    debugNote("Full screen at the display's own size, %dx%d, rather than %dx%d", width, height, windowWidth,
              windowHeight);
    windowSetSize(width, height);
}

static int driverShows(void)
{
    const char *chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen && chosen[0])
        return 1;
    char driver[64] = "";
    if (!SDL_VideoDriverName(driver, sizeof driver))
        return 1;
    // The drivers the library falls back to when no display answers: they show nothing.
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

int windowDisplayReached(void)
{
    // An X server whose last client has just gone (another program's, or the menu's) starts
    // afresh and answers nobody for a moment, unless it runs with -noreset: a named display gets
    // a few more tries, a little apart, before the fallback is taken as the answer.
    const char *display = std::getenv("DISPLAY");
    for (int attempt = 0; attempt < VIDEO_RESTARTS && display && display[0] && !driverShows(); attempt++) {
        SDL_Delay(100);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    return driverShows();
}

void windowNoDisplayError(void)
{
    const char *display = std::getenv("DISPLAY");
    char where[200];
    if (display && display[0])
        std::snprintf(where, sizeof where, "DISPLAY is '%.128s' but no display answers there", display);
    else
        std::snprintf(where, sizeof where, "DISPLAY is not set");
    debugError("No display could be reached (%s): ./run.sh plays without one, on a virtual display "
               "(SDL_VIDEODRIVER=offscreen plays unseen).",
               where);
}

void windowInitSdl(void)
{
    options = SDL_OPENGL;
    SDL_Init(SDL_INIT_VIDEO);
    if (fullscreen)
        options |= SDL_FULLSCREEN;
}

int windowShow(void)
{
    // Read before the video part is started again below: right after that restart the library
    // at times reports another size than the desktop's.
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    int displayWidth = info ? info->current_w : 0, displayHeight = info ? info->current_h : 0;
    // The start-up menu's window would be reused and keep its corner: close it, so the show's
    // window opens afresh in the middle of the screen.
    // Started again, the library at times finds no X display and falls back to a driver that
    // shows nothing: an X server whose last client has just gone (the menu's connection) starts
    // afresh and answers nobody for a moment, unless it runs with -noreset. A later start finds
    // it again: try a few times before taking the fallback as the answer.
    if (SDL_GetVideoSurface()) {
        char before[64] = "";
        SDL_VideoDriverName(before, sizeof before);
        for (int attempt = 0; attempt < VIDEO_RESTARTS; attempt++) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_InitSubSystem(SDL_INIT_VIDEO);
            char now[64] = "";
            if (!SDL_VideoDriverName(now, sizeof now) || std::strcmp(now, before) == 0)
                break;
        }
    }
    setenv("SDL_VIDEO_CENTERED", "1", 1);
    // The library's fallback would play where nobody sees it, and a menu there would wait for a
    // click that never comes.
    if (!windowDisplayReached()) {
        windowNoDisplayError();
        return -1;
    }
    if (fullscreen)
        takeDisplaySize(displayWidth, displayHeight);
    screen = SDL_SetVideoMode(windowWidth, windowHeight, 0, options);
    if (!screen) {
        debugError("The window could not be opened: %s", SDL_GetError());
        return -1;
    }
    return 1;
}

void windowSetTitle(const char *newTitle)
{
    std::snprintf(title, sizeof title, "%s", newTitle ? newTitle : "");
    std::snprintf(caption, sizeof caption, "%s", title);
    SDL_WM_SetCaption(caption, nullptr);
}

void windowSetTitleTimer(const char *titleTimer)
{
    std::snprintf(caption, sizeof caption, "%s %.31s", title, titleTimer ? titleTimer : "");
    SDL_WM_SetCaption(caption, nullptr);
}

const char *windowGetCaption(void) { return caption; }

void windowDeinit(void)
{
    debugNote("Deinitializing window");
    SDL_Quit();
}
