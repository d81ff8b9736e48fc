// Full-screen blur: the frame is captured, shrunk to 32 x 32, cleared, and twenty stretched
// copies of the tiny image, shifted around a 25-pixel circle, are added back on top. A scene's
// own callbacks call these after drawing the picture to soften.
#pragma once

#include "system/graphics/graphics.h"

void blurInit(const char *name);
void blurRun(float time);
void blurDeinit(void);

// Draws tex over the whole screen, shifted by its (signed) pixel position; a texture with custom
// dimensions is drawn whole, any other only the lower-left part a capture of the window's screen
// area fills (captureScreenArea).
void drawScreenTexture(texture_t *tex);

// The whole-pixel shift of copy j (0 to 19) of the blur ring.
void blurPassOffset(int j, int *x, int *y);
