// Screen geometry and the show's window: the fixed 1280 x 720 canvas scenes draw for, the
// real window in pixels, and the viewport area inside it. windowSdl opens the window.
#pragma once

// Window state shared by the runtime modules.
extern char title[256];
extern char fullscreen;
extern int windowWidth, windowHeight;
extern int screenWidth, screenHeight;
extern int windowScreenAreaWidth, windowScreenAreaHeight;
extern int screenPositionX, screenPositionY;
extern float aspectRatio;

void windowInit(unsigned int width, unsigned int height, char _fullscreen);
void setScreenDimensions(int width, int height);
void setWindowScreenAreaDimensions(int width, int height);
void resetViewport(void);
// The window's size in pixels once more, with the screen area (the whole window unless one was
// set) centred again; windowInit sets it first, windowShow when full screen takes the display's size.
void windowSetSize(int width, int height);

int getScreenWidth(void);
int getScreenHeight(void);
int getWindowWidth(void);
int getWindowHeight(void);
int getWindowScreenAreaWidth(void);
int getWindowScreenAreaHeight(void);
int getScreenPositionX(void);
int getScreenPositionY(void);
float getAspectRatio(void);
char windowIsFullscreen(void);
int getScreenPowerOfTwoSize(void);

// windowSdl
void windowInitSdl(void);
int windowShow(void);
// 0 when the windowing library, started without a driver chosen by the user (SDL_VIDEODRIVER),
// reached no display and fell back to one that shows nothing; 1 otherwise. Asked after the
// video part is started.
int windowDisplayReached(void);
// The one error line for a program that found no display (see windowDisplayReached).
void windowNoDisplayError(void);
void windowSetTitle(const char *newTitle);
void windowSetTitleTimer(const char *titleTimer);
void windowDeinit(void);
// The caption last set, as the window shows it (for tests and the frame-rate text).
const char *windowGetCaption(void);
