// The drawable texture record and view handling: the standard perspective view, the 2D
// projection pair in canvas units, and showImage placement (centring, fractions, scale, angle).
#pragma once

typedef struct {
    const char *name;
    unsigned int w;
    unsigned int h;
    unsigned int x;
    unsigned int y;
    unsigned int center;
    unsigned int id;
    unsigned int hasAlpha;
    unsigned int hasCustomDimensions;
    unsigned int customWidth;
    unsigned int customHeight;
    float percentX;
    float percentY;
    float scaleW;
    float scaleH;
    float angle;
} texture_t;

void viewReset(void);
void perspective2dBegin(int w, int h);
void perspective2dEnd(void);
// A drawing over the finished picture (the overlay, edit mode's notice): the whole window's
// viewport, the canvas in pixels with (0, 0) at the bottom left, and none of the tests, blending
// or texturing a scene may have left on; End puts every state and matrix back as it was.
void drawOnTopBegin(void);
void drawOnTopEnd(void);
// OpenGL back to the state a frame starts from, whatever a scene that failed half-way left: an
// open glBegin closed, the attribute and matrix stacks emptied, no texture, program or buffer
// bound, blending, scissor and the other tests off, the whole window's viewport, the standard
// view. Callers then set their own defaults over it (playerDefaultGlState).
void graphicsRestoreDefaults(void);
void setCustomDimensionToTexture(texture_t *texture, int w, int h);
void setTextureSizeToScreenSize(texture_t *texture);
void alignTextureCenter(texture_t *texture, int center);
void setTexturePositionPercent(texture_t *texture, float x, float y);
void setTexturePositionPixel(texture_t *texture, int x, int y);
void scaleTexture(texture_t *texture, float scaleW, float scaleH);
void setTextureAngle(texture_t *texture, float angle);
void showImage(texture_t texture);

// The frame as the window shows it, for filters that capture it and draw it back: the window's
// screen area (the canvas stretched over the viewport) copied into the bound square texture of
// the given side at (0, 0), clamped to that side, so a capture holds the whole canvas at any
// window size. The extents are the fractions of the texture such a capture fills: texture
// coordinates up to them show the canvas whole.
void captureScreenArea(int textureSide);
void screenAreaExtent(int textureSide, float *extentX, float *extentY);
