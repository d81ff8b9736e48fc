// "GLOBALS": registered first and spanning the whole show, so it runs first in every frame.
#include "effects/scene_globals.h"

#include "system/timer/timer.h"

// ---- Module state ----
static playerScene *thisScene = nullptr;
static float time = 0;  // the scene's progress in this frame
static float now = 0;   // the show time of this frame

void sceneGlobalsInit(playerScene *scene) { thisScene = scene; }

void sceneGlobalsRun(playerScene *scene)
{
    thisScene = scene;
    updateSceneVariables(thisScene);
    time = thisScene->time.percent;
    now = timerGetTime();
}

void sceneGlobalsDeinit(playerScene *scene) { (void)scene; }
