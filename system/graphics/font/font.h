// The built-in 8 x 13 bitmap font: its glyph table (codes 32 to 132), glyph textures built at
// start-up, and text drawing.
#pragma once

#define FONT_GLYPH_COUNT 101
#define FONT_GLYPH_HEIGHT 13

#define CHAR_PI 127
#define CHAR_DEGREE 128
#define CHAR_ALPHA 129
#define CHAR_BETA 130
#define CHAR_GAMMA 131
#define CHAR_THETA 132

extern const unsigned char font_rasters[FONT_GLYPH_COUNT][FONT_GLYPH_HEIGHT];

void fontInit(void);
void fontDeinit(void);
