// Text post-process: the capture is drawn through two texture units, the capture on unit 0 and
// the mask on unit 1, as 200 small quads over a fixed 1024 x 768 area.
#include "effects/filters/postprocessText.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "system/datatypes/datatypes.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

#define TEXT_FRAGMENTS 200
#define TEXT_AREA_WIDTH 1024
#define TEXT_AREA_HEIGHT 768
#define TEXT_CAPTURE_SIZE 256
#define TEXT_HOLD_SECONDS 0.045f

// ---- Module state ----
static texture_t screenTex; // the capture of the 256 x 256 corner
static texture_t textTex;   // the mask; its pixel size is the fragment size
static point3d_t inanimateCoord[TEXT_FRAGMENTS];
static float inanimateSleep = 0;

void postprocessTextInit(const char *)
{
    screenTex = imageCreateTexture(0, TEXT_CAPTURE_SIZE, "");
    textTex = imageLoadImage("data/transparencya.png");
}

// What postprocessTextInit made goes, so a scene loaded again (live code) does not pile it up.
void postprocessTextDeinit(void)
{
    glDeleteTextures(1, &screenTex.id);
    glDeleteTextures(1, &textTex.id);
    screenTex.id = textTex.id = 0;
}

void postprocessTextStartRun(float) { glViewport(0, 0, (GLsizei)screenTex.w, (GLsizei)screenTex.h); }

// Texture coordinates of one corner: both units when the driver offers multitexture, otherwise
// the capture alone on the default unit (the fragments then show unmasked).
static inline void fragmentCorner(float u0, float v0, float u1, float v1)
{
    if (glMultiTexCoord2fARB_ptr) {
        glMultiTexCoord2fARB_ptr(GL_TEXTURE0_ARB, u0, v0);
        glMultiTexCoord2fARB_ptr(GL_TEXTURE1_ARB, u1, v1);
    } else {
        glTexCoord2f(u0, v0);
    }
}

void postprocessTextEndRun(float)
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, screenTex.id);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, (GLsizei)screenTex.w, (GLsizei)screenTex.h);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);

    viewReset();
    // The area is 1024 x 768 pixels of the 1280 x 720 canvas's own window, scaled with the
    // canvas to the window's screen area.
    glViewport(getScreenPositionX(), getScreenPositionY(),
               (GLsizei)std::lround((double)TEXT_AREA_WIDTH * getWindowScreenAreaWidth() / getScreenWidth()),
               (GLsizei)std::lround((double)TEXT_AREA_HEIGHT * getWindowScreenAreaHeight() / getScreenHeight()));
    perspective2dBegin(TEXT_AREA_WIDTH, TEXT_AREA_HEIGHT);

    const bool multitexture = glActiveTextureARB_ptr && glMultiTexCoord2fARB_ptr;
    if (multitexture)
        glActiveTextureARB_ptr(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, screenTex.id);
    if (multitexture) {
        glActiveTextureARB_ptr(GL_TEXTURE1_ARB);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textTex.id);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (multitexture) {
        // Colour: capture x current colour x mask; alpha keeps the standard modulation.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    }

    const float w = (float)textTex.w;
    const float h = (float)textTex.h;
    float now = timerGetTime();
    if (now > inanimateSleep + TEXT_HOLD_SECONDS) {
        for (int i = 0; i < TEXT_FRAGMENTS; i++) {
            inanimateCoord[i].x = (float)(std::rand() % 1024);
            inanimateCoord[i].y = (float)(std::rand() % 1024);
        }
        inanimateSleep = now;
    }

    glBegin(GL_QUADS);
    for (int i = 0; i < TEXT_FRAGMENTS; i++) {
        const float x = inanimateCoord[i].x;
        const float y = inanimateCoord[i].y;
        const float clipX = x / TEXT_AREA_WIDTH;
        const float clipY = y / TEXT_AREA_HEIGHT;
        const float clipXW = w / TEXT_AREA_WIDTH + clipX;
        const float clipYH = h / TEXT_AREA_HEIGHT + clipY;
        fragmentCorner(clipXW, clipYH, 1, 1);
        glVertex2f(x + w, y + h);
        fragmentCorner(clipX, clipYH, 0, 1);
        glVertex2f(x, y + h);
        fragmentCorner(clipX, clipY, 0, 0);
        glVertex2f(x, y);
        fragmentCorner(clipXW, clipY, 1, 0);
        glVertex2f(x + w, y);
    }
    glEnd();

    perspective2dEnd();
    glDisable(GL_BLEND);
    if (multitexture) {
        glActiveTextureARB_ptr(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        glActiveTextureARB_ptr(GL_TEXTURE0_ARB);
    }
    glDisable(GL_TEXTURE_2D);
}
