// Full-screen blur. The smoothing comes from the linear magnification of a 32 x 32 down-sample,
// not from many samples: one capture, one tiny copy and 21 textured quads per call.
#include "effects/filters/blur.h"

#include <GL/gl.h>

#include <cmath>

#include "system/graphics/image/image.h"
#include "system/ui/window/window.h"

#define BLUR_CAPTURE_SIZE 2048
#define BLUR_SAMPLE_SIZE 32
#define BLUR_PASSES 20
#define BLUR_RADIUS 25.0f
#define BLUR_PI 3.141592f
#define BLUR_COLOR 0.7f

// ---- Module state ----
static texture_t maintex;   // the captured frame
static texture_t rendertex; // the 32 x 32 down-sample
static texture_t glowtex;   // made with the others; nothing draws it

void blurInit(const char *)
{
    maintex = imageCreateTexture(0, BLUR_CAPTURE_SIZE, "");
    rendertex = imageCreateTexture(0, BLUR_CAPTURE_SIZE, "");
    glowtex = imageCreateTexture(1, 128, "");
}

// What blurInit made goes, so a scene loaded again (live code) does not pile textures up.
void blurDeinit(void)
{
    glDeleteTextures(1, &maintex.id);
    glDeleteTextures(1, &rendertex.id);
    glDeleteTextures(1, &glowtex.id);
    maintex.id = rendertex.id = glowtex.id = 0;
}

void drawScreenTexture(texture_t *tex)
{
    int w = getScreenWidth();
    int h = getScreenHeight();
    // The position fields hold the signed pixel offsets bit for bit.
    float x = (float)(int)tex->x;
    float y = (float)(int)tex->y;
    float tw = 1, th = 1;
    if (!tex->hasCustomDimensions)
        screenAreaExtent((int)tex->w, &tw, &th);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex->id);
    perspective2dBegin(w, h);
    glBegin(GL_QUADS);
    glTexCoord2f(tw, th);
    glVertex2f(w + x, h + y);
    glTexCoord2f(0, th);
    glVertex2f(x, h + y);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(tw, 0);
    glVertex2f(w + x, y);
    glEnd();
    perspective2dEnd();
    glDisable(GL_TEXTURE_2D);
}

void blurPassOffset(int j, int *x, int *y)
{
    // Single precision throughout: with this value of pi, cos of the half turn rounds to
    // exactly -1, so the ring is symmetric in whole pixels.
    float an = (float)j / (float)BLUR_PASSES * 2.0f * BLUR_PI;
    *x = (int)(std::cos(an) * BLUR_RADIUS);
    *y = (int)(std::sin(an) * BLUR_RADIUS);
}

static void renderScreenToTexture(void)
{
    glBindTexture(GL_TEXTURE_2D, maintex.id);
    captureScreenArea(BLUR_CAPTURE_SIZE);
}

// The down-sample draws with the depth test off and depth is cleared right after the copy, so the
// first clear leaves depth alone: with the software renderer a depth clear is a full-screen fill.
static void renderCustomScreenToTexture(texture_t *source, texture_t *target)
{
    glViewport(0, 0, BLUR_SAMPLE_SIZE, BLUR_SAMPLE_SIZE);
    glClear(GL_COLOR_BUFFER_BIT);
    drawScreenTexture(source);
    glBindTexture(GL_TEXTURE_2D, target->id);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, BLUR_SAMPLE_SIZE, BLUR_SAMPLE_SIZE, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    resetViewport();
}

void blurRun(float)
{
    glColor4f(BLUR_COLOR, BLUR_COLOR, BLUR_COLOR, 1);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    renderScreenToTexture();
    setCustomDimensionToTexture(&rendertex, BLUR_SAMPLE_SIZE, BLUR_SAMPLE_SIZE);
    renderCustomScreenToTexture(&maintex, &rendertex);

    // Each copy adds the square of its colour: source colour times itself, plus what is there.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    for (int j = 0; j < BLUR_PASSES; j++) {
        int x, y;
        blurPassOffset(j, &x, &y);
        glColor4f(BLUR_COLOR, BLUR_COLOR, BLUR_COLOR, 1);
        setTexturePositionPixel(&rendertex, x, y);
        drawScreenTexture(&rendertex);
    }
}
