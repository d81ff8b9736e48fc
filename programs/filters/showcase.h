// The filter showcase's scenes: a picture per stretch, each filter in its own stretch after a
// plain lead-in (the last one's glow following the music), and a label naming the filter on screen.
#pragma once

#include "system/player/player.h"

// Seconds per stretch, and seconds of the plain picture at the start of a filter's stretch.
#define SHOWCASE_STRETCH_SECONDS 6.0f
#define SHOWCASE_LEAD_IN_SECONDS 2.5f
#define SHOWCASE_STRETCHES 8

// The stretch a show time falls into (0 plain, 1 glow, 2 glow turning, 3 noise, 4 distortion,
// 5 blur, 6 text fragments, 7 glow following the music), clamped to the first and last.
int showcaseStretch(float seconds);
// The name shown on screen for a stretch.
const char *showcaseStretchName(int stretch);

void showcasePicturesInit(playerScene *scene);
void showcasePicturesDeinit(playerScene *scene);
void showcasePicturesRun(playerScene *scene);
void showcaseLabelRun(playerScene *scene);
void showcaseGlowTurnRun(playerScene *scene);
void showcaseGlowMusicInit(playerScene *scene);
void showcaseGlowMusicRun(playerScene *scene);
void showcaseNoiseDeinit(playerScene *scene);
void showcaseDistortionRun(playerScene *scene);
void showcaseBlurInit(playerScene *scene);
void showcaseBlurRun(playerScene *scene);
void showcaseBlurDeinit(playerScene *scene);
void showcaseTextInit(playerScene *scene);
void showcaseTextRun(playerScene *scene);
void showcaseTextDeinit(playerScene *scene);
void showcaseNothing(playerScene *scene);
