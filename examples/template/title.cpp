// "Title": dark text on the engine's white clear colour, sliding in over the first second.
#include "title.h"

#include <GL/gl.h>

#include "system/graphics/font/font.h"

// ---- Module state ----
static playerScene *thisScene = nullptr;

void titleInit(playerScene *scene) { thisScene = scene; }

void titleRun(playerScene *scene)
{
    thisScene = scene;
    updateSceneVariables(thisScene);
    float seconds = thisScene->time.absolute - thisScene->time.start;
    float slide = seconds < 1.0f ? 1.0f - seconds : 0.0f;

    glColor4f(0.1f, 0.1f, 0.3f, 1.0f);
    setTextSize(4.0f, 4.0f);
    // Screen fractions: x from the left, y from the bottom.
    drawText2d(0.2f - slide * 0.5f, 0.8f, (const unsigned char *)"MY FIRST SHOW");
    glColor4f(1, 1, 1, 1);
}

void titleDeinit(playerScene *scene) { thisScene = scene; }
