// "GLOBALS": the always-on bookkeeping scene. It draws nothing; it keeps its variables written
// and remembers the frame's progress and show time.
#pragma once

#include "system/player/player.h"

void sceneGlobalsInit(playerScene *scene);
void sceneGlobalsRun(playerScene *scene);
void sceneGlobalsDeinit(playerScene *scene);
