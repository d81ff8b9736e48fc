// An empty screen filter of the same shape as the text post-process: a placeholder a scene can
// call around its drawing; it draws nothing and keeps no state.
#pragma once

void screenNoiseInit(const char *name);
void screenNoiseRun(float time);
void screenNoiseDeinit(void);
