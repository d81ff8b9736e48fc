// The scene player: the timeline of scenes, time strings, syncs, scene variables, and the
// start-up with its loading screen. (Minimal until the player lands.)
#pragma once

float convertTimeToSeconds(const char *time);
void playerInit(void);
void playerRun(void);
void playerDeinit(void);
float getPlaylistLength(void);
const char *getPlaylistMusic(void);
