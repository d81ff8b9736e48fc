// The template scene: the three callbacks every scene has, each announcing itself.
#include "effects/game.h"

#include <GL/gl.h>

#include "system/debug/debugPrint.h"

// ---- Module state ----
static playerScene *thisScene = nullptr;

void gameInit(playerScene *scene)
{
    thisScene = scene;
    glEnable(GL_TEXTURE_2D);
    debugNote("gameInit!!!");
}

void gameRun(playerScene *scene)
{
    thisScene = scene;
    updateSceneVariables(thisScene);
    debugNote("gameRun!!!");
}

void gameDeinit(playerScene *scene)
{
    thisScene = scene;
    debugNote("gameDeinit!!!");
}
