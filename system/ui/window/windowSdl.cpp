// The show's window through the windowing library: video mode, captions and shut-down.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/debug/debugPrint.h"
#include "system/ui/window/window.h"

// ---- Module state ----
static SDL_Surface *screen = nullptr;
static Uint32 options = 0;
static char caption[288] = "";

void windowInitSdl(void)
{
    options = SDL_OPENGL;
    SDL_Init(SDL_INIT_VIDEO);
    if (fullscreen)
        options |= SDL_FULLSCREEN;
}

int windowShow(void)
{
    // The start-up menu's window would be reused and keep its corner: close it, so the show's
    // window opens afresh in the middle of the screen.
    if (SDL_GetVideoSurface()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    setenv("SDL_VIDEO_CENTERED", "1", 1);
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
