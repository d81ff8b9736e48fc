// "Picture": data/picture.png in the middle of the canvas, fading in over the scene's first
// half. "BRIGHTNESS" is a scene variable: setVariable(scene, nullptr, "BRIGHTNESS", 0.5f)
// dims the picture from the next frame on, and the track "Picture:BRIGHTNESS"
// (data/sync_Picture-3ABRIGHTNESS.track, edited live with --sync) moves it over time.
#include "picture.h"

#include <GL/gl.h>

#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/sync/sync.h"

// ---- Module state ----
static playerScene *thisScene = nullptr;
static texture_t picture;
static float brightness = 1.0f;

void pictureInit(playerScene *scene)
{
    thisScene = scene;
    // Textures are made here, once, never while the show plays.
    picture = imageLoadImage("data/picture.png");
    // Centred on both axes: the fractions are then an offset from the middle of the canvas, so
    // (0, 0) is the middle itself (and (0.5, 0.5) would put the centre on the top-right corner).
    alignTextureCenter(&picture, 1);
    setTexturePositionPercent(&picture, 0.0f, 0.0f);
    addVariableDecimal(thisScene, "BRIGHTNESS", &brightness);
    syncBindVariable(thisScene, "BRIGHTNESS", "Picture:BRIGHTNESS");
    // To make the picture pulse with the music, ask for it here with musicFeaturesUse()
    // (system/audio/musicFeatures.h) and see pictureRun.
}

void pictureRun(playerScene *scene)
{
    thisScene = scene;
    updateSceneVariables(thisScene);  // writes BRIGHTNESS into brightness
    // Following the music is one line per frame, after the update:
    //   brightness = 0.5f + 0.5f * musicGetSource(MUSIC_SOURCE_BASS);
    float fade = thisScene->time.percent * 2.0f;
    if (fade > 1.0f)
        fade = 1.0f;
    glColor4f(brightness, brightness, brightness, fade);
    showImage(picture);
    glColor4f(1, 1, 1, 1);
}

void pictureDeinit(playerScene *scene)
{
    thisScene = scene;
    // The texture goes with the scene, so a scene loaded again (live code) does not leave it behind.
    glDeleteTextures(1, &picture.id);
}
