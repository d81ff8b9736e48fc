// Placeholder until the music module lands: keeps the clock's calls linkable.
#include "system/audio/sound.h"

static float timePosition = 0;

void soundInit(void) {}
void soundDeinit(void) {}
void soundSetPosition(float position) { timePosition = position; }
int sound_getOrder(void) { return 0; }
int sound_getRow(void) { return 0; }
int sound_isSync(int) { return 0; }
