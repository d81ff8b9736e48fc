// The show's content list: its length, its music file and its scenes with their times.
#pragma once

#include "system/player/player.h"

void playlistInit(void);
float getPlaylistLength(void);
const char *getPlaylistMusic(void);
