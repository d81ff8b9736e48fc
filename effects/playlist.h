// The show's content list: its length, its music file and its scenes with their times.
#pragma once

#include "system/engine.h"
#include "system/player/player.h"

void playlistInit(void);
float getPlaylistLength(void);
const char *getPlaylistMusic(void);

// The shipped show as the engine sees it: the three functions above, no file argument.
extern const engineProgram_t showProgram;
