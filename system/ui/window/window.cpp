// Screen geometry: the logical 1280 x 720 canvas, the window in pixels and the viewport area
// centred in it. Independent of the windowing library apart from the viewport call.
#include "system/ui/window/window.h"

#include <GL/gl.h>

// ---- Window state shared by the runtime modules ----
char title[256] = "";
char fullscreen = 0;
int windowWidth = 0, windowHeight = 0;
int screenWidth = 0, screenHeight = 0;
int windowScreenAreaWidth = 0, windowScreenAreaHeight = 0;
int screenPositionX = 0, screenPositionY = 0;
float aspectRatio = 0;

// ---- Module state ----
static int screenPowerOfTwoSize = 2048;
// While this is 0 the screen area follows the window's size. Nothing in this file sets it back to
// 0, so an area chosen once keeps its size through later calls of windowSetSize.
static int windowScreenArea_dimensions_set = 0;

// The casts keep the fraction: 1280 by 720 gives about 1.78, where integer division would give 1.
// The height must not be 0.
void setScreenDimensions(int width, int height)
{
    screenWidth = width;
    screenHeight = height;
    aspectRatio = (float)width / (float)height;
}

// Stores the size only. The centring offsets keep their old values until the next windowSetSize,
// and GL sees neither before resetViewport.
void setWindowScreenAreaDimensions(int width, int height)
{
    windowScreenAreaWidth = width;
    windowScreenAreaHeight = height;
    windowScreenArea_dimensions_set = 1;
}

void windowSetSize(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    if (!windowScreenArea_dimensions_set) {
        windowScreenAreaWidth = width;
        windowScreenAreaHeight = height;
    }
    // Half of the spare room goes on each side: a 1280 x 720 area in a 1920 x 1080 window starts
    // at x 320, y 180. An area larger than the window gets a negative offset.
    screenPositionY = windowHeight == windowScreenAreaHeight ? 0 : (int)((windowHeight - windowScreenAreaHeight) * 0.5);
    screenPositionX = windowWidth == windowScreenAreaWidth ? 0 : (int)((windowWidth - windowScreenAreaWidth) * 0.5);
}

void windowInit(unsigned int width, unsigned int height, char _fullscreen)
{
    setScreenDimensions(1280, 720);
    if (screenWidth <= 1024)
        screenPowerOfTwoSize = 1024;
    windowSetSize((int)width, (int)height);
    // Must come before windowInitSdl, which reads it to choose the full-screen option.
    fullscreen = _fullscreen;
    windowInitSdl();
}

// Needs a current GL context, so windowShow has to succeed first.
void resetViewport(void) { glViewport(screenPositionX, screenPositionY, windowScreenAreaWidth, windowScreenAreaHeight); }

int getScreenWidth(void) { return screenWidth; }
int getScreenHeight(void) { return screenHeight; }
int getWindowWidth(void) { return windowWidth; }
int getWindowHeight(void) { return windowHeight; }
int getWindowScreenAreaWidth(void) { return windowScreenAreaWidth; }
int getWindowScreenAreaHeight(void) { return windowScreenAreaHeight; }
int getScreenPositionX(void) { return screenPositionX; }
int getScreenPositionY(void) { return screenPositionY; }
float getAspectRatio(void) { return aspectRatio; }
char windowIsFullscreen(void) { return fullscreen; }
int getScreenPowerOfTwoSize(void) { return screenPowerOfTwoSize; }
