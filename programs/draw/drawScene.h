// The drawing program's one scene: a plain canvas, a line of key help and the spline editor.
#pragma once

#include "system/player/player.h"

void drawSceneInit(playerScene *scene);
void drawSceneRun(playerScene *scene);
void drawSceneDeinit(playerScene *scene);
