// The glow filter and its companions. Glow: the frame is captured, a rectangle of it shrunk into
// a small pass, smeared twice by rings of offset copies added together, and laid back over the
// same rectangle at 90 % opacity, optionally turned. The screen-copy callbacks, the noise
// overlay and the distortion share this module's state and its screen copy maintex.
#include "effects/filters/glow.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "system/datatypes/datatypes.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/image/image.h"
#include "system/math/general/general.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

#define GLOW_PI 3.141592f
#define NOISE_TEXTURES 16
#define NOISE_WIDTH 1024
#define NOISE_HEIGHT 768
#define NOISE_TEXTURE_SIZE 512

// ---- Module state ----
static playerScene *thisScene = nullptr;
texture_t maintex;
static texture_t rendertex;
static texture_t glowtex;
static texture_t glowFilter; // loaded and kept; the filter does not draw it
static int glowStaticInitialized = 0;

// Tunables, registered as variables of the filter's scene in this order.
static int32_t GLOW_PASS_ROUND_1 = 10;
static int32_t GLOW_PASS_ROUND_2 = 10;
static int32_t RENDER_MAIN_SCREEN = 1;
static int32_t CLEAR_FILTER_BACKGROUND = 0;
static int32_t FILTER_POSITION_X = 0;
static int32_t FILTER_POSITION_Y = 0;
static int32_t FILTER_WIDTH = -1;
static int32_t FILTER_HEIGHT = -1;
static int32_t RENDERTEX_TYPE = 0;
static int32_t GLOWTEX_TYPE = 0;
static int32_t RENDERTEX_SIZE = 512;
static int32_t GLOWTEX_SIZE = 350;
static float PASS_1_COLOR_RED = 0.7f;
static float PASS_1_COLOR_GREEN = 0.7f;
static float PASS_1_COLOR_BLUE = 0.7f;
static float PASS_1_COLOR_ALPHA = 1.0f;
static float PASS_2_COLOR_RED = 0.5f;
static float PASS_2_COLOR_GREEN = 0.5f;
static float PASS_2_COLOR_BLUE = 0.5f;
static float PASS_2_COLOR_ALPHA = 1.0f;
static float PASS_1_WIDTH = 10.0f;
static float PASS_1_HEIGHT = 10.0f;
static float PASS_2_WIDTH = 10.0f;
static float PASS_2_HEIGHT = 10.0f;
static float ANGLE = 0.0f;

// Noise overlay.
static unsigned char noisetexture[NOISE_WIDTH * NOISE_HEIGHT * 3];
static uint32_t noise[NOISE_TEXTURES];
static int noiseOverlayStaticInitialized = 0;
static uint32_t noiseInc = 0;

// Distortion grid.
static item items[DISTORTION_GRID_SIZE * DISTORTION_GRID_SIZE];

// ---- Internal helpers ----

static void selectTextureUnit(GLenum unit)
{
    if (glActiveTextureARB_ptr)
        glActiveTextureARB_ptr(unit);
}

// Unit 0 is the default unit, so plain coordinates draw the same where multitexture is missing.
static inline void texCoordUnit0(float u, float v)
{
    if (glMultiTexCoord2fARB_ptr)
        glMultiTexCoord2fARB_ptr(GL_TEXTURE0_ARB, u, v);
    else
        glTexCoord2f(u, v);
}

// ---- Screen copy ----

void glowStaticInit(void)
{
    glowStaticInitialized = 1;
    int p = getScreenPowerOfTwoSize();
    maintex = imageCreateTexture(1, p, "");
    rendertex = imageCreateTexture(RENDERTEX_TYPE, RENDERTEX_MAX_SIZE, "");
    glowtex = imageCreateTexture(GLOWTEX_TYPE, GLOWTEX_MAX_SIZE, "");
    glowFilter = imageLoadImage("data/glow_filter.png");
}

void drawScreenTexture(void)
{
    int w = getScreenWidth();
    int h = getScreenHeight();
    float tw, th;
    screenAreaExtent(getScreenPowerOfTwoSize(), &tw, &th);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, maintex.id);
    perspective2dBegin(w, h);
    glBegin(GL_QUADS);
    glTexCoord2f(tw, th);
    glVertex2f((float)w, (float)h);
    glTexCoord2f(0, th);
    glVertex2f(0, (float)h);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(tw, 0);
    glVertex2f((float)w, 0);
    glEnd();
    perspective2dEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void copyScreenInit(playerScene *)
{
    if (!glowStaticInitialized)
        glowStaticInit();
}

void copyScreenRun(playerScene *)
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, maintex.id);
    captureScreenArea(getScreenPowerOfTwoSize());
    glDisable(GL_TEXTURE_2D);
}

void drawScreenRun(playerScene *) { drawScreenTexture(); }

void clearScreenRun(playerScene *) { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }

// ---- Glow filter ----

void glowInit(playerScene *scene)
{
    thisScene = scene;
    initDistortion();
    addVariableInteger(scene, "GLOW_PASS_ROUND_1", &GLOW_PASS_ROUND_1);
    addVariableInteger(scene, "GLOW_PASS_ROUND_2", &GLOW_PASS_ROUND_2);
    addVariableInteger(scene, "RENDER_MAIN_SCREEN", &RENDER_MAIN_SCREEN);
    addVariableInteger(scene, "CLEAR_FILTER_BACKGROUND", &CLEAR_FILTER_BACKGROUND);
    addVariableInteger(scene, "FILTER_POSITION_X", &FILTER_POSITION_X);
    addVariableInteger(scene, "FILTER_POSITION_Y", &FILTER_POSITION_Y);
    addVariableInteger(scene, "FILTER_WIDTH", &FILTER_WIDTH);
    addVariableInteger(scene, "FILTER_HEIGHT", &FILTER_HEIGHT);
    addVariableInteger(scene, "RENDERTEX_TYPE", &RENDERTEX_TYPE);
    addVariableInteger(scene, "GLOWTEX_TYPE", &GLOWTEX_TYPE);
    addVariableInteger(scene, "RENDERTEX_SIZE", &RENDERTEX_SIZE);
    addVariableInteger(scene, "GLOWTEX_SIZE", &GLOWTEX_SIZE);
    addVariableDecimal(scene, "PASS_1_COLOR_RED", &PASS_1_COLOR_RED);
    addVariableDecimal(scene, "PASS_1_COLOR_GREEN", &PASS_1_COLOR_GREEN);
    addVariableDecimal(scene, "PASS_1_COLOR_BLUE", &PASS_1_COLOR_BLUE);
    addVariableDecimal(scene, "PASS_1_COLOR_ALPHA", &PASS_1_COLOR_ALPHA);
    addVariableDecimal(scene, "PASS_2_COLOR_RED", &PASS_2_COLOR_RED);
    addVariableDecimal(scene, "PASS_2_COLOR_GREEN", &PASS_2_COLOR_GREEN);
    addVariableDecimal(scene, "PASS_2_COLOR_BLUE", &PASS_2_COLOR_BLUE);
    addVariableDecimal(scene, "PASS_2_COLOR_ALPHA", &PASS_2_COLOR_ALPHA);
    addVariableDecimal(scene, "PASS_1_WIDTH", &PASS_1_WIDTH);
    addVariableDecimal(scene, "PASS_1_HEIGHT", &PASS_1_HEIGHT);
    addVariableDecimal(scene, "PASS_2_WIDTH", &PASS_2_WIDTH);
    addVariableDecimal(scene, "PASS_2_HEIGHT", &PASS_2_HEIGHT);
    addVariableDecimal(scene, "ANGLE", &ANGLE);
    if (!glowStaticInitialized)
        glowStaticInit();
}

void glowDeinit(playerScene *) {}

// The filter rectangle of the screen copy drawn over the whole 2D area (which the caller's
// viewport may shrink).
static void drawCustomSizeScreenTexture(float x, float y, float width, float height)
{
    int w = getScreenWidth();
    int h = getScreenHeight();
    float tw, th;
    screenAreaExtent(getScreenPowerOfTwoSize(), &tw, &th);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, maintex.id);
    perspective2dBegin(w, h);
    float dtx = x / w * tw;
    float dty = y / h * th;
    float dtw = width / w * tw;
    float dth = height / h * th;
    glBegin(GL_QUADS);
    glTexCoord2f(dtx + dtw, dty + dth);
    glVertex2f((float)w, (float)h);
    glTexCoord2f(dtx, dty + dth);
    glVertex2f(0, (float)h);
    glTexCoord2f(dtx, dty);
    glVertex2f(0, 0);
    glTexCoord2f(dtx + dtw, dty);
    glVertex2f((float)w, 0);
    glEnd();
    perspective2dEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

// A ring of copies of the bound texture, each shifted by (c, s) screen pixels; extent is the
// used fraction of the texture.
static void drawGlowRing(int rounds, float radiusX, float radiusY, float red, float green, float blue, float alpha,
                         float extent)
{
    int w = getScreenWidth();
    int h = getScreenHeight();
    glBegin(GL_QUADS);
    for (int j = 0; j < rounds; j++) {
        float an = (float)j / (float)rounds * 2.0f * GLOW_PI;
        float c = std::cos(an) * radiusX;
        float s = std::sin(an) * radiusY;
        glColor4f(red, green, blue, alpha);
        glTexCoord2f(extent, extent);
        glVertex2f(w + c, h + s);
        glTexCoord2f(0, extent);
        glVertex2f(c, h + s);
        glTexCoord2f(0, 0);
        glVertex2f(c, s);
        glTexCoord2f(extent, 0);
        glVertex2f(w + c, s);
    }
    glEnd();
}

void glowRun(playerScene *scene)
{
    glColor4f(1, 1, 1, 1);
    thisScene = scene;
    updateSceneVariables(scene);

    int w = getScreenWidth();
    int h = getScreenHeight();
    if (FILTER_WIDTH == -1)
        FILTER_WIDTH = w;
    if (FILTER_HEIGHT == -1)
        FILTER_HEIGHT = h;
    int layerX = FILTER_POSITION_X;
    int layerY = FILTER_POSITION_Y;
    int layerWidth = FILTER_WIDTH;
    int layerHeight = FILTER_HEIGHT;

    // The passes are drawn in the frame buffer's lower-left corner: a window smaller than a pass
    // gets a smaller pass, the same picture at a lower resolution, rather than a cut one.
    int corner = std::min(getWindowWidth(), getWindowHeight());
    int renderSize = std::min((int)RENDERTEX_SIZE, corner);
    int glowSize = std::min((int)GLOWTEX_SIZE, corner);

    // Capture.
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, maintex.id);
    captureScreenArea(getScreenPowerOfTwoSize());

    // Down-sample the filter rectangle into the RENDERTEX_SIZE square. The passes draw with the
    // depth test off and the restore below clears depth for the whole screen, so their clears
    // leave depth alone: with the software renderer each depth clear costs a full-screen fill.
    glViewport(0, 0, renderSize, renderSize);
    glClear(GL_COLOR_BUFFER_BIT);
    drawCustomSizeScreenTexture((float)FILTER_POSITION_X, (float)FILTER_POSITION_Y, (float)FILTER_WIDTH,
                                (float)FILTER_HEIGHT);
    glBindTexture(GL_TEXTURE_2D, rendertex.id);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, renderSize, renderSize);

    // Pass 1: the down-sample smeared by a ring of additive copies.
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, glowSize, glowSize);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    glEnable(GL_BLEND);
    perspective2dBegin(w, h);
    float r = (float)renderSize / (float)RENDERTEX_MAX_SIZE;
    drawGlowRing(GLOW_PASS_ROUND_1, PASS_1_WIDTH, PASS_1_HEIGHT, PASS_1_COLOR_RED, PASS_1_COLOR_GREEN,
                 PASS_1_COLOR_BLUE, PASS_1_COLOR_ALPHA, r);
    perspective2dEnd();
    glBindTexture(GL_TEXTURE_2D, glowtex.id);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, glowSize, glowSize);

    // Pass 2: the same ring over pass 1's result.
    float g = (float)glowSize / (float)GLOWTEX_MAX_SIZE;
    glClear(GL_COLOR_BUFFER_BIT);
    perspective2dBegin(w, h);
    drawGlowRing(GLOW_PASS_ROUND_2, PASS_2_WIDTH, PASS_2_HEIGHT, PASS_2_COLOR_RED, PASS_2_COLOR_GREEN,
                 PASS_2_COLOR_BLUE, PASS_2_COLOR_ALPHA, g);
    perspective2dEnd();
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, glowSize, glowSize);

    // Restore the screen; from here on frames clear to opaque black.
    glColor4f(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    resetViewport();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glEnable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);

    if (RENDER_MAIN_SCREEN)
        drawScreenTexture();

    // The glow layer over the filter rectangle, turned about its centre.
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    selectTextureUnit(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, glowtex.id);
    perspective2dBegin(w, h);
    float cx = layerX + 0.5f * layerWidth;
    float cy = layerY + 0.5f * layerHeight;
    glTranslatef(cx, cy, 0);
    glRotatef(ANGLE, 0, 0, 1);
    glTranslatef(-cx, -cy, 0);
    point3d_t p[4];
    setPoint3d(&p[0], 0.5f * g, 0.5f * g, 0);
    setPoint3d(&p[1], -0.5f * g, 0.5f * g, 0);
    setPoint3d(&p[2], -0.5f * g, -0.5f * g, 0);
    setPoint3d(&p[3], 0.5f * g, -0.5f * g, 0);
    for (point3d_t &corner : p) {
        setRotatef(&corner, ANGLE - 45, 0, 0, 1);
        corner.x += 0.5f * g;
        corner.y += 0.5f * g;
    }
    glBegin(GL_QUADS);
    glColor4f(1, 1, 1, 0.9f);
    texCoordUnit0(p[0].x, p[0].y);
    glVertex2f((float)(layerX + layerWidth), (float)(layerY + layerHeight));
    texCoordUnit0(p[1].x, p[1].y);
    glVertex2f((float)layerX, (float)(layerY + layerHeight));
    texCoordUnit0(p[2].x, p[2].y);
    glVertex2f((float)layerX, (float)layerY);
    texCoordUnit0(p[3].x, p[3].y);
    glVertex2f((float)(layerX + layerWidth), (float)layerY);
    glEnd();
    perspective2dEnd();

    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    selectTextureUnit(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
}

// ---- Noise overlay ----

void noiseOverlayInit(playerScene *scene)
{
    thisScene = scene;
    if (noiseOverlayStaticInitialized)
        return;
    noiseOverlayStaticInitialized = 1;
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < NOISE_TEXTURES; i++) {
        for (int k = 0; k < NOISE_WIDTH * NOISE_HEIGHT; k++) {
            unsigned char grey = (unsigned char)(std::rand() % 128);
            noisetexture[3 * k] = grey;
            noisetexture[3 * k + 1] = grey;
            noisetexture[3 * k + 2] = grey;
        }
        GLuint name;
        glGenTextures(1, &name);
        noise[i] = name;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, NOISE_TEXTURE_SIZE, NOISE_TEXTURE_SIZE, GL_RGB, GL_UNSIGNED_BYTE,
                          noisetexture);
    }
    glDisable(GL_TEXTURE_2D);
}

void noiseOverlayRun(playerScene *scene)
{
    thisScene = scene;
    updateSceneVariables(scene);
    int w = getScreenWidth();
    int h = getScreenHeight();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, noise[noiseInc % NOISE_TEXTURES]);
    noiseInc++;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3f(0.56f, 0.56f, 0.56f);
    perspective2dBegin(w, h);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1);
    glVertex2f((float)w, (float)h);
    glTexCoord2f(0, 1);
    glVertex2f(0, (float)h);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f((float)w, 0);
    glEnd();
    glColor3f(1, 1, 1);
    glDisable(GL_BLEND);
    perspective2dEnd();
    glDisable(GL_TEXTURE_2D);
}

// ---- Screen distortion ----

void initDistortion(void)
{
    // Each point starts where it lies undistorted; the distortion rewrites u, v and alpha anyway.
    for (int y = 0; y < DISTORTION_GRID_SIZE; y++) {
        for (int x = 0; x < DISTORTION_GRID_SIZE; x++) {
            item &it = items[y * DISTORTION_GRID_SIZE + x];
            it.pos = {(float)x, (float)y, 0};
            it.u = x / 99.0f;
            it.v = 1 - y / 99.0f;
            it.phase = 0;
            it.speed = 0;
            it.alpha = 1;
        }
    }
}

const item *getDistortionGrid(void) { return items; }

void computeDistortionGrid(float showTime, float mag)
{
    const int n = DISTORTION_GRID_SIZE;
    float framePosition = showTime / 100.0f * 10.0f;
    for (int y = 0; y < n; y++) {
        float ykohta = y / 99.0f;
        float ymul = ykohta < 0.5f ? 2 * ykohta : 2 * (1 - ykohta);
        for (int x = 0; x < n; x++) {
            float xkohta = x / 99.0f;
            float xmul = xkohta < 0.5f ? 2 * xkohta : 2 * (1 - xkohta);
            item &it = items[y * n + x];
            it.alpha = 1;
            float dist = 0.3f * std::cos(15 * framePosition + 13 * ykohta) +
                         0.7f * std::sin(21 * framePosition + 17 * xkohta) + 1.1f;
            float fx = (float)x, fy = (float)y;
            float dx = mag * std::sin(std::sqrt((fx * dist) * (fx * dist) + fy * fy) * 0.03125f) * (xkohta - 0.5f);
            float dy = mag * std::cos(std::sqrt(fx * fx + (dist * fy) * (dist * fy)) * 0.03125f) * (ykohta - 0.5f);
            it.u = xkohta + dx * xmul * ymul;
            it.v = (1 - ykohta) + dy * xmul * ymul;
        }
    }
}

void drawScreenRun2(playerScene *, float mag)
{
    const int n = DISTORTION_GRID_SIZE;
    computeDistortionGrid(timerGetTime(), mag);

    float tw, th;
    screenAreaExtent(getScreenPowerOfTwoSize(), &tw, &th);
    // The grid is opaque: the screen copy has no alpha and the colour is white, so every
    // fragment's alpha is 1 and an alpha blend would put the source back unchanged. Blending
    // stays off (the blend function is still set for whoever draws next): the software renderer
    // then draws the 19 602 triangles without reading the frame back, about 3 ms less per
    // frame, with the same bytes.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(1, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, maintex.id);
    perspective2dBegin(n - 1, n - 1);
    glBegin(GL_QUADS);
    for (int y = 0; y < n - 1; y++) {
        const item *row = &items[y * n];
        const item *next = &items[(y + 1) * n];
        for (int x = 0; x < n - 1; x++) {
            glTexCoord2f(tw * row[x].u, th * row[x].v);
            glVertex3f((float)x, (float)(99 - y), 0);
            glTexCoord2f(tw * row[x + 1].u, th * row[x + 1].v);
            glVertex3f((float)(x + 1), (float)(99 - y), 0);
            glTexCoord2f(tw * next[x + 1].u, th * next[x + 1].v);
            glVertex3f((float)(x + 1), (float)(98 - y), 0);
            glTexCoord2f(tw * next[x].u, th * next[x].v);
            glVertex3f((float)x, (float)(98 - y), 0);
        }
    }
    glEnd();
    perspective2dEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
