// "Title": a line of text in the engine's bitmap font that slides in.
#pragma once
#include "system/player/player.h"

void titleInit(playerScene *scene);
void titleRun(playerScene *scene);
void titleDeinit(playerScene *scene);
