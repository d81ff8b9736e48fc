// A template scene: it only logs its calls. Copy it to start a new scene; the shipped playlist
// does not register it.
#pragma once

#include "system/player/player.h"

void gameInit(playerScene *scene);
void gameRun(playerScene *scene);
void gameDeinit(playerScene *scene);
