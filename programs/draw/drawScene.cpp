// The drawing program's scene. The editor works in window pixels (its mouse coordinates are the
// window's), so while it runs the viewport covers the whole window; the canvas and the help line
// are drawn the same way and the show's viewport is put back afterwards.
#include "programs/draw/drawScene.h"

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "system/debug/debugPrint.h"
#include "system/graphics/font/font.h"
#include "system/graphics/graphics.h"
#include "system/engine.h"
#include "system/main.h"
#include "system/ui/editors/splineEditor.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

// ---- Module state ----
static playerScene *thisScene = NULL;
// 1 once an Escape was held back for unsaved strokes: the next one quits.
static int escapeWarned = 0;

static const unsigned char HELP[] =
    "Drag: draw  Ctrl+drag: move point  Ctrl+Z: undo  Shift: points  PgUp/PgDn: width  1-9: spacing  "
    "F1: save  F2: save as new  Esc: quit";

// The paper: light enough for black strokes, dark enough that the white cursor shows while Ctrl
// or Shift is held.
static const float HELP_MARGIN = 6.0f;
static const float CANVAS[3] = {0.86f, 0.86f, 0.82f};

static bool fileExists(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

// The lowest number whose "draw%d.dat" does not exist yet.
static int firstFreeDrawingNumber(void)
{
    char name[32];
    int number = 1;
    snprintf(name, sizeof name, "draw%d.dat", number);
    while (fileExists(name) && number < 1000000) {
        number++;
        snprintf(name, sizeof name, "draw%d.dat", number);
    }
    return number;
}

// Escape with strokes no file holds keeps the program open once and says so, in the log and in
// the caption; the second Escape quits. Nothing unsaved: Escape quits at once.
static int escapeQuits(void)
{
    int unsaved = splineEditorUnsavedStrokes();
    if (unsaved == 0 || escapeWarned)
        return 1;
    escapeWarned = 1;
    char message[128], caption[256];
    snprintf(message, sizeof message, "%d stroke%s not saved: F1 saves, a second Escape quits", unsaved,
             unsaved == 1 ? " is" : "s are");
    debugNote("%s.", message);
    snprintf(caption, sizeof caption, "%s - %s", engineTitle(), message);
    windowSetTitle(caption);
    return 0;
}

// The program chooses where F1 saves; the editor's own numbering does the rest. A drawing is
// saved back to the file it was opened from, or, when the file does not exist yet, becomes a new
// drawing under that name. A file that did not load completely (not a drawing, cut short,
// unreadable) may hold something the editor never saw, so F1 leaves it alone and writes the
// first free "draw%d.dat" instead. Without a file, F1 starts a new numbered drawing rather than
// write over draw1.dat.
void drawSceneInit(playerScene *scene)
{
    thisScene = scene;
    splineEditorInit();
    escapeWarned = 0;
    engineHooks_t hooks = engineGetHooks();
    hooks.escape = escapeQuits;
    engineSetHooks(&hooks);
    const char *file = mainGetFileArgument();
    if (!file) {
        saveCount = firstFreeDrawingNumber();
        return;
    }
    // A drawing opened by its own number keeps that number for F2 to count on from.
    int number = 0;
    char rest = 0;
    if (sscanf(file, "draw%d.da%c", &number, &rest) == 2 && rest == 't' && number > 0) {
        char expected[32];
        snprintf(expected, sizeof expected, "draw%d.dat", number);
        if (!strcmp(expected, file))
            saveCount = number;
    }
    if (!fileExists(file)) {
        splineEditorSetSaveName(file);
        debugNote("\"%s\" does not exist yet: a new drawing will be saved under that name.", file);
        return;
    }
    if (splineEditorLoad(file)) {
        splineEditorSetSaveName(file);
        return;
    }
    saveCount = firstFreeDrawingNumber();
    debugNote("\"%s\" did not load completely and is left as it is: F1 saves to draw%d.dat", file, saveCount);
}

void drawSceneRun(playerScene *scene)
{
    thisScene = scene;
    updateSceneVariables(thisScene);
    int w = getWindowWidth();
    int h = getWindowHeight();
    glViewport(0, 0, w, h);

    perspective2dBegin(w, h);
    glColor3f(CANVAS[0], CANVAS[1], CANVAS[2]);
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(w, 0);
    glVertex2i(w, h);
    glVertex2i(0, h);
    glEnd();
    glColor3f(0.25f, 0.25f, 0.3f);
    setTextSize(1, 1);
    drawTextIn2d(HELP_MARGIN, HELP_MARGIN, HELP);
    perspective2dEnd();

    splineEditorRun();
    resetViewport();
    // Saved since the warning: the caption is the program's own again, and Escape warns anew.
    if (escapeWarned && splineEditorUnsavedStrokes() == 0) {
        escapeWarned = 0;
        windowSetTitle(engineTitle());
    }
}

void drawSceneDeinit(playerScene *scene)
{
    thisScene = scene;
    engineHooks_t hooks = engineGetHooks();
    hooks.escape = NULL;
    engineSetHooks(&hooks);
    splineEditorDeinit();
}
