// The filter showcase's scenes. Every stretch shows one of the show's pictures; the filter
// scenes of the playlist work on it during the second part of their stretch, and the label
// names the filter last, so it stays readable.
#include "programs/filters/showcase.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "effects/filters/blur.h"
#include "effects/filters/glow.h"
#include "effects/filters/postprocessText.h"
#include "system/audio/musicFeatures.h"
#include "system/graphics/font/font.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

// What each stretch shows: its name, its picture, and whether the background lies under it.
static const struct {
    const char *name;
    const char *picture;
    int background;
} stretches[SHOWCASE_STRETCHES] = {
    {"plain", "data/01_plasma.png", 1},
    {"glow", "data/10_stars.png", 0},
    {"glow, ANGLE turning", "data/09_aurora.png", 0},
    {"noise overlay", "data/05_tunnel.png", 1},
    {"screen distortion, growing mag", "data/04_rings.png", 1},
    {"blur", "data/07_cells.png", 1},
    {"text fragments", "data/02_julia.png", 1},
    {"glow following the bass and beats", "data/06_copper.png", 0},
};

// ---- Module state ----
static texture_t background;
static texture_t pictures[SHOWCASE_STRETCHES];
static texture_t glowSpot;   // the soft white spot the glow stretch lights up
static texture_t caption;    // what the text fragments are cut from
static texture_t captionBackground;
static float beatHeardAt = -100; // the show time of the last beat the music glow flashed on
static float beatFlash = 0;      // that beat's strength

int showcaseStretch(float seconds)
{
    int stretch = (int)(seconds / SHOWCASE_STRETCH_SECONDS);
    if (!(seconds >= 0) || stretch < 0)
        return 0;
    return stretch < SHOWCASE_STRETCHES ? stretch : SHOWCASE_STRETCHES - 1;
}

const char *showcaseStretchName(int stretch)
{
    if (stretch < 0 || stretch >= SHOWCASE_STRETCHES)
        return "";
    return stretches[stretch].name;
}

void showcaseNothing(playerScene *) {}

// ---- Pictures ----

void showcasePicturesInit(playerScene *)
{
    background = imageLoadImage("data/bg.PNG");
    for (int i = 0; i < SHOWCASE_STRETCHES; i++)
        pictures[i] = imageLoadImage(stretches[i].picture);
    glowSpot = imageLoadImage("data/glow_filter.png");
}

// The pictures go with the scene, so a showcase loaded again (live code) does not pile them up.
void showcasePicturesDeinit(playerScene *)
{
    glDeleteTextures(1, &background.id);
    for (int i = 0; i < SHOWCASE_STRETCHES; i++)
        glDeleteTextures(1, &pictures[i].id);
    glDeleteTextures(1, &glowSpot.id);
}

static void blackScreen(void)
{
    int w = getScreenWidth(), h = getScreenHeight();
    perspective2dBegin(w, h);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2i(w, h);
    glVertex2i(0, h);
    glVertex2i(0, 0);
    glVertex2i(w, 0);
    glEnd();
    glColor4f(1, 1, 1, 1);
    perspective2dEnd();
}

void showcasePicturesRun(playerScene *)
{
    int stretch = showcaseStretch(timerGetTime());
    glColor4f(1, 1, 1, 1);
    if (stretches[stretch].background)
        showImage(background);
    else
        blackScreen();
    texture_t picture = pictures[stretch];
    alignTextureCenter(&picture, 1);
    showImage(picture);
    if (stretch == 1) {
        texture_t spot = glowSpot;
        alignTextureCenter(&spot, 1);
        setTexturePositionPercent(&spot, -0.2f, 0.1f);
        showImage(spot);
    }
}

// ---- Label ----

void showcaseLabelRun(playerScene *)
{
    int stretch = showcaseStretch(timerGetTime());
    // A dark band keeps the name readable over bright filter output.
    int w = getScreenWidth(), h = getScreenHeight();
    perspective2dBegin(w, h);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.6f);
    glBegin(GL_QUADS);
    glVertex2i(w, h);
    glVertex2i(0, h);
    glVertex2i(0, h - 64);
    glVertex2i(w, h - 64);
    glEnd();
    glDisable(GL_BLEND);
    perspective2dEnd();

    glColor4f(1, 1, 1, 1);
    setTextSize(3, 3);
    drawText2d(0.02f, 1.0f - 48.0f / h, (const unsigned char *)stretches[stretch].name);
    setTextSize(1, 1);
}

// ---- Glow turning ----

void showcaseGlowTurnRun(playerScene *scene)
{
    playerScene *glow = getPlayerScene("Glow turning");
    if (!glow)
        return;
    // The glow layer over the picture's rectangle, a full turn every four seconds.
    float seconds = scene->time.absolute - scene->time.start;
    setVariable(glow, nullptr, "FILTER_POSITION_X", 240);
    setVariable(glow, nullptr, "FILTER_POSITION_Y", 135);
    setVariable(glow, nullptr, "FILTER_WIDTH", 800);
    setVariable(glow, nullptr, "FILTER_HEIGHT", 450);
    setVariable(glow, nullptr, "ANGLE", 90.0f * seconds + 5.0f);
}

// ---- Glow following the music ----

void showcaseGlowMusicInit(playerScene *) { musicFeaturesUse(); }

void showcaseGlowMusicRun(playerScene *)
{
    playerScene *glow = getPlayerScene("Glow music");
    if (!glow)
        return;
    // The glow's strength follows the bass; a beat flashes it brighter and wider, dying away
    // in about a tenth of a second. Muted, the glow stays at its base strength.
    float now = timerGetTime(), strength = 0;
    if (musicGetBeat(&strength)) {
        beatHeardAt = now;
        beatFlash = strength;
    }
    float flash = now >= beatHeardAt ? beatFlash * std::exp(-(now - beatHeardAt) * 10.0f) : 0.0f;
    float alpha = std::min(1.0f, 0.5f + 0.5f * musicGetSource(MUSIC_SOURCE_BASS) + flash);
    setVariable(glow, nullptr, "PASS_1_COLOR_ALPHA", alpha);
    setVariable(glow, nullptr, "PASS_2_COLOR_ALPHA", alpha);
    setVariable(glow, nullptr, "PASS_1_WIDTH", 10.0f + 20.0f * flash);
    setVariable(glow, nullptr, "PASS_1_HEIGHT", 10.0f + 20.0f * flash);
}

// ---- Noise ----

void showcaseNoiseDeinit(playerScene *) {}

// ---- Distortion ----

void showcaseDistortionRun(playerScene *scene)
{
    copyScreenRun(scene);
    drawScreenRun2(scene, 0.2f + 2.8f * scene->time.percent);
}

// ---- Blur ----

void showcaseBlurInit(playerScene *scene) { blurInit(scene->name); }

void showcaseBlurRun(playerScene *)
{
    // The blur adds its copies to the clear colour: black, so the picture shows, even when the
    // showcase is started right here and no glow has set black before.
    glClearColor(0, 0, 0, 1);
    blurRun(timerGetTime());
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void showcaseBlurDeinit(playerScene *) { blurDeinit(); }

// ---- Text fragments ----

void showcaseTextInit(playerScene *scene)
{
    postprocessTextInit(scene->name);
    caption = imageLoadImage("data/plasma07_text.PNG");
    captionBackground = imageLoadImage("data/03_mandel.png");
}

void showcaseTextRun(playerScene *)
{
    float t = timerGetTime();
    // The caption over a picture renders into the small corner, then comes back in fragments.
    postprocessTextStartRun(t);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    texture_t back = captionBackground;
    setTextureSizeToScreenSize(&back);
    showImage(back);
    texture_t text = caption;
    alignTextureCenter(&text, 1);
    scaleTexture(&text, 2, 2);
    showImage(text);
    postprocessTextEndRun(t);
    // The fragments leave their fixed 1024 x 768 viewport; the label needs the screen's.
    resetViewport();
}

void showcaseTextDeinit(playerScene *) { postprocessTextDeinit(); }
