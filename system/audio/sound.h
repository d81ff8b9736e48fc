// The show's music: loads the playlist's music file through the audio layer, starts it,
// follows the clock's jumps, releases it at the end, and answers tracker-row syncs.
#pragma once

void soundInit(void);
void soundDeinit(void);
void soundSetPosition(float position);
int sound_getOrder(void);
int sound_getRow(void);
int sound_isSync(int instrument);
