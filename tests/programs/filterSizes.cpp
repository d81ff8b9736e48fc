// A test program: one screen filter over a fixed picture, through the standard entry (switches,
// window, full screen, frame loop), with the show clock frozen at one second. On its third frame
// it writes the window's frame as a binary PPM and ends. Window sizes are compared with it.
//
//     vandrel-filter-sizes FILTER OUTPUT.ppm [the standard entry's switches]
//
// FILTER: glow, glowTurned, noise, distortion, copy, blur, text.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "effects/filters/blur.h"
#include "effects/filters/glow.h"
#include "effects/filters/postprocessText.h"
#include "system/engine.h"
#include "system/graphics/graphics.h"
#include "system/main.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

#define GRAB_FRAME 3

// ---- Module state ----
static const char *filterName = "";
static const char *outputPath = "";
static int framesDrawn = 0;

static uint32_t frozenTicks(void) { return 0; }

static void rect(float x, float y, float w, float h, float r, float g, float b)
{
    glColor4f(r, g, b, 1);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
}

// Broad shapes in canvas units: a dark gradient, coloured blocks and a white square to glow.
// Their edges lie half-way between the points at which the blur samples its 32 x 32 image
// (every 40 canvas pixels across, 22.5 up), so no sample falls on an edge, where any window
// size's rounding would decide what it sees.
static void drawPicture(void)
{
    perspective2dBegin(getScreenWidth(), getScreenHeight());
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    glColor4f(0.1f, 0.1f, 0.3f, 1);
    glVertex2f(1280, 720);
    glVertex2f(0, 720);
    glColor4f(0.3f, 0.1f, 0.1f, 1);
    glVertex2f(0, 0);
    glVertex2f(1280, 0);
    rect(80, 67.5f, 280, 180, 0.9f, 0.2f, 0.2f);
    rect(880, 90, 320, 225, 0.2f, 0.8f, 0.3f);
    rect(160, 450, 400, 180, 0.2f, 0.3f, 0.9f);
    rect(880, 472.5f, 320, 180, 0.9f, 0.8f, 0.2f);
    rect(560, 292.5f, 160, 135, 1, 1, 1);
    glEnd();
    glColor4f(1, 1, 1, 1);
    perspective2dEnd();
}

static bool is(const char *name) { return std::strcmp(filterName, name) == 0; }

// ---- Scenes ----

static void nothing(playerScene *) {}

static void pictureRun(playerScene *)
{
    if (!is("text"))
        drawPicture();
}

static void tuneRun(playerScene *)
{
    playerScene *glow = getPlayerScene("Glow");
    setVariable(glow, nullptr, "FILTER_POSITION_X", 240);
    setVariable(glow, nullptr, "FILTER_POSITION_Y", 135);
    setVariable(glow, nullptr, "FILTER_WIDTH", 800);
    setVariable(glow, nullptr, "FILTER_HEIGHT", 450);
    setVariable(glow, nullptr, "ANGLE", 30.0f);
}

static void distortionRun(playerScene *scene)
{
    copyScreenRun(scene);
    drawScreenRun2(scene, 1.5f);
}

static void copyRun(playerScene *scene)
{
    copyScreenRun(scene);
    clearScreenRun(scene);
    drawScreenRun(scene);
}

static void blurSceneInit(playerScene *scene) { blurInit(scene->name); }

static void blurSceneRun(playerScene *)
{
    glClearColor(0, 0, 0, 1);
    blurRun(timerGetTime());
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

static void blurSceneDeinit(playerScene *) { blurDeinit(); }

static void textSceneInit(playerScene *scene) { postprocessTextInit(scene->name); }

static void textSceneRun(playerScene *)
{
    float t = timerGetTime();
    postprocessTextStartRun(t);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawPicture();
    postprocessTextEndRun(t);
    resetViewport();
}

static void textSceneDeinit(playerScene *) { postprocessTextDeinit(); }

// The whole window, top row first, as a binary PPM; then the frame loop ends.
static void grabRun(playerScene *)
{
    if (++framesDrawn < GRAB_FRAME)
        return;
    int w = getWindowWidth(), h = getWindowHeight();
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (FILE *f = std::fopen(outputPath, "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        for (int y = h - 1; y >= 0; y--)
            std::fwrite(&rgb[(size_t)y * w * 3], 1, (size_t)w * 3, f);
        std::fclose(f);
    }
    exitPending = 1;
}

static void playlistInit(void)
{
    timerAddTime(1.0f);
    addPlayerScene("Picture", "0:00", "1:00", nothing, pictureRun, nothing);
    if (is("glow") || is("glowTurned")) {
        if (is("glowTurned"))
            addPlayerScene("Tune", "0:00", "1:00", nothing, tuneRun, nothing);
        addPlayerScene("Glow", "0:00", "1:00", glowInit, glowRun, glowDeinit);
    } else if (is("noise")) {
        addPlayerScene("Noise", "0:00", "1:00", noiseOverlayInit, noiseOverlayRun, nothing);
    } else if (is("distortion")) {
        addPlayerScene("Distortion", "0:00", "1:00", copyScreenInit, distortionRun, nothing);
    } else if (is("copy")) {
        addPlayerScene("Copy", "0:00", "1:00", copyScreenInit, copyRun, nothing);
    } else if (is("blur")) {
        addPlayerScene("Blur", "0:00", "1:00", blurSceneInit, blurSceneRun, blurSceneDeinit);
    } else if (is("text")) {
        addPlayerScene("Text", "0:00", "1:00", textSceneInit, textSceneRun, textSceneDeinit);
    }
    addPlayerScene("Grab", "0:00", "1:00", nothing, grabRun, nothing);
}

static float playlistLength(void) { return 60.0f; }
static const char *playlistMusic(void) { return nullptr; }

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILTER OUTPUT.ppm [switches]\n", argv[0]);
        return 2;
    }
    filterName = argv[1];
    outputPath = argv[2];
    argv[2] = argv[0];
    timerSetTickSource(frozenTicks);
    static const engineProgram_t program = {playlistInit, playlistLength, playlistMusic, 0, "Filter sizes", nullptr, 0};
    engineSetProgram(&program);
    return SDL_main(argc - 2, argv + 2);
}
