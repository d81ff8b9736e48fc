// The built-in 8 x 13 bitmap font: its glyph table (codes 32 to 132), glyph textures built at
// start-up, and text drawn as rows of textured quads.
#pragma once

#include "system/graphics/graphics.h"

#define FONT_GLYPH_COUNT 101
#define FONT_GLYPH_HEIGHT 13
#define FONT_GLYPH_WIDTH 9 // eight pixels of the glyph and one transparent column of gap
#define FONT_FIRST_CHAR 32

#define CHAR_PI 127
#define CHAR_DEGREE 128
#define CHAR_ALPHA 129
#define CHAR_BETA 130
#define CHAR_GAMMA 131
#define CHAR_THETA 132

// Glyph g is character g + 32; byte r is pixel row r from the bottom; bit 7 is the leftmost pixel.
extern const unsigned char font_rasters[FONT_GLYPH_COUNT][FONT_GLYPH_HEIGHT];

// Glyph textures (9 x 13, white ink, transparent elsewhere), entry g for character g + 32.
extern texture_t font[FONT_GLYPH_COUNT];

// Builds the glyph textures and writes each glyph as a block of '0'/'1' lines to standard output.
// Needs an OpenGL context; called once at start-up.
void fontInit(void);
// Releases nothing: the glyph textures live until the program ends.
void fontDeinit(void);

// Drawing settings, used by every following draw call.
void setTextSize(float w, float h);      // units per font pixel, horizontal and vertical
void setTextPivot(float x, float y);     // first rotation centre
void setTextAngle(float angle);          // first rotation, degrees counter-clockwise
void setTextPivot2(float x, float y);    // second rotation centre, relative to the text's origin
void setTextAngle2(float angle);         // second rotation, degrees counter-clockwise

// Text is a zero-terminated byte string of codes 32 to 132 and line feeds; lines go downwards,
// 13 font pixels apart, the first standing on y = 0. Bytes without a glyph draw nothing.
// In the caller's coordinates at (ox, oy), with both pivots, angles and the size.
void drawTextIn2d(float ox, float oy, const unsigned char *txt);
// In its own 2D projection over the screen; ox, oy and the first pivot are screen fractions.
void drawText2d(float ox, float oy, const unsigned char *txt);
// In the current coordinates at the origin, one unit per font pixel, no pivots, angles or size.
void drawText3d(const unsigned char *txt);
