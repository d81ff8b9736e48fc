// "Picture": a textured quad that fades in, with its brightness as a scene variable.
#pragma once
#include "system/player/player.h"

void pictureInit(playerScene *scene);
void pictureRun(playerScene *scene);
void pictureDeinit(playerScene *scene);
