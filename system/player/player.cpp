// Placeholder timeline until the player lands: an empty show of 87 seconds.
#include "system/player/player.h"

#include <cstdio>

float convertTimeToSeconds(const char *time)
{
    int m = 0, s = 0;
    if (!time) return -1;
    std::sscanf(time[0] == '#' ? time + 1 : time, "%d:%d", &m, &s);
    return 60.0f * m + s;
}
void playerInit(void) {}
void playerRun(void) {}
void playerDeinit(void) {}
float getPlaylistLength(void) { return 87.0f; }
const char *getPlaylistMusic(void) { return "data/biisi.ogg"; }
