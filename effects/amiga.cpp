// The slideshow scene "Auric1": ten pictures fade in and out in turn over the background, on a
// fixed period, while the logo spins in the 3D view in step with the scene's progress.
#include "effects/amiga.h"

#include <GL/gl.h>

#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/live/live.h"

#define HOLD_SECONDS 7.5f
#define ALPHA_SECONDS 2.0f
#define QOR_MEMBER_COUNT 10

typedef struct {
    texture_t face;  // the picture on show
    texture_t name;  // its caption; loaded, not drawn by the slideshow
} qor_member_t;

// The ten pictures in showing order, each with its caption.
static const struct {
    const char *face;
    const char *name;
} qorFiles[QOR_MEMBER_COUNT] = {
    {"data/01_plasma.png", "data/plasma07_text.PNG"},
    {"data/02_julia.png", "data/julia02_text.PNG"},
    {"data/03_mandel.png", "data/mandel10_text.PNG"},
    {"data/04_rings.png", "data/rings05_text.PNG"},
    {"data/05_tunnel.png", "data/tunnel01_text.PNG"},
    {"data/06_copper.png", "data/copper09_text.PNG"},
    {"data/07_cells.png", "data/cells04_text.PNG"},
    {"data/08_carpet.png", "data/carpet08_text.PNG"},
    {"data/09_aurora.png", "data/aurora06_text.PNG"},
    {"data/10_stars.png", "data/stars03_text.PNG"},
};

// ---- Module state ----
static playerScene *thisScene = nullptr;
static float time = 0;
static texture_t qor_texture;
static texture_t background_texture;
static qor_member_t qor_members[QOR_MEMBER_COUNT];
static sceneSync_t *snare_sync = nullptr;
static sceneSync_t *text_shake_sync = nullptr;
// Where the slideshow is: kept by the program across a live swap, so a save does not send it
// back to its first picture. Raise SLIDES_LAYOUT when the struct changes.
typedef struct {
    int started;      // 0: not yet shown in this run
    int qor_i;        // the picture on show
    float next_face;  // the scene time of the next change
} slides_t;
#define SLIDES_LAYOUT 1
static slides_t *slides = nullptr;

void amigaInit(playerScene *scene)
{
    thisScene = scene;
    // Without --live every init starts the slideshow from its first picture, as it always did.
    slides = (slides_t *)liveKeep("Auric1 slides", sizeof *slides, SLIDES_LAYOUT);
    if (!slides->started || !liveIsActive()) {
        slides->started = 1;
        slides->qor_i = 0;
        slides->next_face = 3.0f;
    }
    snare_sync = addSync(scene, "0:00", "2:00");
    setTriggerSync(snare_sync, "0:00.9");
    text_shake_sync = addSync(scene, "0:00", "3:00");
    setTriggerSync(text_shake_sync, "0:00.05");

    background_texture = imageLoadImage("data/bg.PNG");
    qor_texture = imageLoadImage("data/qor.png");
    for (int i = 0; i < QOR_MEMBER_COUNT; i++) {
        qor_members[i].face = imageLoadImage(qorFiles[i].face);
        qor_members[i].name = imageLoadImage(qorFiles[i].name);
    }
}

static void drawQorLogo(void)
{
    const float star_size = 0.4f;
    glDisable(GL_BLEND);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, qor_texture.id);
    glPushMatrix();
    glTranslatef(1.95f, 0.95f, -3.0f);
    glRotatef(7200.0f * time, 0, -1, 0);
    glScalef(star_size, star_size, star_size);
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1);
    glVertex2f(0.5f, 0.5f);
    glTexCoord2f(0, 1);
    glVertex2f(-0.5f, 0.5f);
    glTexCoord2f(0, 0);
    glVertex2f(-0.5f, -0.5f);
    glTexCoord2f(1, 0);
    glVertex2f(0.5f, -0.5f);
    glEnd();
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}

void amigaRun(playerScene *scene)
{
    thisScene = scene;
    updateSceneVariables(scene);
    time = scene->time.percent;
    float time_from_start = scene->time.absolute - scene->time.start;

    // The fade-in runs over the first second of a period, the fade-out over its last second.
    float alpha = 1.0f;
    int &qor_i = slides->qor_i;
    float &next_face = slides->next_face;
    float fadeIn = time_from_start - next_face + HOLD_SECONDS + ALPHA_SECONDS;
    if (fadeIn > 1.0f)
        fadeIn = 1.0f;
    float color_alpha = (alpha + time_from_start > next_face) ? next_face - time_from_start : fadeIn;

    glColor4f(1, 1, 1, color_alpha);
    showImage(background_texture);
    if (qor_i <= QOR_MEMBER_COUNT - 1) {
        alignTextureCenter(&qor_members[qor_i].face, 1);
        showImage(qor_members[qor_i].face);
    }
    glColor4f(1, 1, 1, 1);

    // Measured from this frame's time, so a late frame shifts every later period with it.
    if (time_from_start >= next_face) {
        qor_i++;
        next_face = time_from_start + HOLD_SECONDS + ALPHA_SECONDS;
    }

    glColor4f(1, 1, 1, 1);
    drawQorLogo();
}

// The textures go with the scene, so a scene loaded again (live code) does not leave them behind.
void amigaDeinit(playerScene *)
{
    glDeleteTextures(1, &background_texture.id);
    glDeleteTextures(1, &qor_texture.id);
    for (int i = 0; i < QOR_MEMBER_COUNT; i++) {
        glDeleteTextures(1, &qor_members[i].face.id);
        glDeleteTextures(1, &qor_members[i].name.id);
    }
}
