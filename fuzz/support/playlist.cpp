// The playlist of the fuzz targets: no scenes, no length, no music. The engine's player and
// music modules ask every program for these.
#include "system/player/player.h"

void playlistInit(void) {}
float getPlaylistLength(void) { return 0.0f; }
const char *getPlaylistMusic(void) { return nullptr; }
