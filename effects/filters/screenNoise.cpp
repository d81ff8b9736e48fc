// An empty screen filter: the calls exist so a scene can be wired for it; each does nothing.
#include "effects/filters/screenNoise.h"

void screenNoiseInit(const char *) {}

void screenNoiseRun(float) {}

void screenNoiseDeinit(void) {}
