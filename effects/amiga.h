// The slideshow scene "Auric1": ten pictures fading over a background, and a spinning logo.
#pragma once

#include "system/player/player.h"

void amigaInit(playerScene *scene);
void amigaRun(playerScene *scene);
void amigaDeinit(playerScene *scene);
