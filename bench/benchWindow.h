// For benchmarks that draw: the show's 1280 x 720 window with the extension entry points fetched
// and the OpenGL state the player leaves before the scenes run.
#pragma once

#include <GL/gl.h>

#include "system/extensions/gl/gl.h"
#include "system/ui/window/window.h"

// False when no window can be had (no display).
static inline bool benchWindowOpen(void)
{
    windowInit(1280, 720, 0);
    if (windowShow() != 1)
        return false;
    resetViewport();
    openGlExtensionsInit();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    glClearColor(1, 1, 1, 1);
    return true;
}
