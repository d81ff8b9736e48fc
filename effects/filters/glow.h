// Screen filters that work on the frame drawn so far: the glow filter (a scene whose tunables
// are scene variables), the screen-copy callbacks that capture the frame into maintex and draw
// it back, the flickering noise overlay, and the rippling screen distortion of maintex.
#pragma once

#include "system/graphics/graphics.h"
#include "system/player/player.h"

#define RENDERTEX_MAX_SIZE 512
#define GLOWTEX_MAX_SIZE 512

#define DISTORTION_GRID_SIZE 100

// The screen copy shared by the glow filter, the screen-copy callbacks and the distortion:
// RGB, square, side getScreenPowerOfTwoSize(), nearest-neighbour filtering.
extern texture_t maintex;

// ---- Glow filter ----
void glowStaticInit(void);
void glowInit(playerScene *scene);
void glowRun(playerScene *scene);
void glowDeinit(playerScene *scene);

// ---- Screen-copy callbacks ----
// Draws the screen part of maintex over the whole screen.
void drawScreenTexture(void);
void copyScreenInit(playerScene *scene);
void copyScreenRun(playerScene *scene);
void drawScreenRun(playerScene *scene);
void clearScreenRun(playerScene *scene);

// ---- Noise overlay ----
void noiseOverlayInit(playerScene *scene);
void noiseOverlayRun(playerScene *scene);

// ---- Screen distortion ----
typedef struct {
    float x;
    float y;
    float z;
} XYZ;

// One point of the distortion grid; u and v are fractions of the screen part of maintex.
typedef struct {
    XYZ pos;
    float u;
    float v;
    float phase;
    float speed;
    float alpha;
} item;

void initDistortion(void);
// Fills the grid's texture coordinates for a show time and magnitude; no OpenGL. drawScreenRun2
// draws with what this computes for the current show time.
void computeDistortionGrid(float showTime, float mag);
// Redraws maintex through the 100 x 100 grid rippled by the show time; mag 0 gives the copy back
// unchanged. scene is not used.
void drawScreenRun2(playerScene *scene, float mag);
// The grid as the last drawScreenRun2 left it, row-major (point (x, y) at y * 100 + x).
const item *getDistortionGrid(void);
