// The freehand spline editor. Strokes live in 2048 slots, each a list of control points; every
// frame each stroke is drawn as a natural cubic spline through its points. Drawing files are
// written beside the old one and renamed over it, so a failed save never costs the last good
// file (nor its permission bits); loading checks every count against what the file holds before taking anything.
#include "system/ui/editors/splineEditor.h"

#include <GL/gl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "system/debug/debugPrint.h"
#include "system/graphics/graphics.h"
#include "system/io/dataPath.h"
#include "system/io/fileRead.h"
#include "system/io/fileSave.h"
#include "system/math/splines/drawingFile.h"
#include "system/math/splines/cubic/cubicSpline.h"
#include "system/math/splines/scratch.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

bezierSpline *bSHead[SPLINE_EDITOR_SLOTS];
bezierSpline *bSTail[SPLINE_EDITOR_SLOTS];
bezierSpline *bSCurrent[SPLINE_EDITOR_SLOTS];
int bezierPointNum[SPLINE_EDITOR_SLOTS];
int splineWidth[SPLINE_EDITOR_SLOTS];
int splinesNum = 0;
int splinesMax = 1;
bezierSpline *dragSpline = NULL;
int saveCount = 1;
// The file F1 writes when the hosting program named one; empty: "draw%d.dat" with saveCount.
static std::string saveName;
// Set when a new stroke was refused because every slot is used: the last stroke is finished and
// takes no more freehand points until an undo frees a slot.
static int strokesFull = 0;
// What a save would keep that no file holds yet: strokes drawn or moved since the last save (or
// load), and saved strokes undone since.
static bool strokeChanged[SPLINE_EDITOR_SLOTS];
static int savedStrokesUndone = 0;
static int dragSlot = 0;
// Points in all slots, held to SPLINE_EDITOR_MAX_POINTS; a refused point is said once until
// points are freed again.
static int pointsInUse = 0;
static bool pointsFullSaid = false;

static const float GRAB_DISTANCE = 10.0f;
static const int SEGMENT_STEPS = 12;
static const int NEW_STROKE_WIDTH = 3;
static const size_t STACK_STROKE_POINTS = 1024;

// ---------------------------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------------------------

static void freeSlot(int slot)
{
    bezierSpline *p = bSHead[slot];
    while (p) {
        bezierSpline *next = p->next;
        if (p == dragSpline)
            dragSpline = NULL;
        delete p;
        pointsInUse--;
        p = next;
    }
    pointsFullSaid = false;
    bSHead[slot] = NULL;
    bSTail[slot] = NULL;
    bSCurrent[slot] = NULL;
}

static bool appendPoint(int slot, float x, float y)
{
    if (pointsInUse >= SPLINE_EDITOR_MAX_POINTS) {
        if (!pointsFullSaid)
            debugError("The drawing holds the %d points a drawing may have: no more points are added.",
                       SPLINE_EDITOR_MAX_POINTS);
        pointsFullSaid = true;
        return false;
    }
    bezierSpline *p = new (std::nothrow) bezierSpline();
    if (!p) {
        if (!pointsFullSaid)
            debugError("Out of memory: no more points are added to the drawing.");
        pointsFullSaid = true;
        return false;
    }
    pointsInUse++;
    p->x = p->bX = x;
    p->y = p->bY = y;
    if (bSTail[slot])
        bSTail[slot]->next = p;
    else
        bSHead[slot] = p;
    bSTail[slot] = p;
    bezierPointNum[slot]++;
    return true;
}

// The next slot becomes the current stroke, empty (with the width of a new stroke if asked);
// refused with a log line when none is left.
static bool startNewStroke(bool newWidth)
{
    if (splinesNum + 1 >= SPLINE_EDITOR_SLOTS) {
        debugError("All %d strokes are in use: no new stroke is started.", SPLINE_EDITOR_SLOTS);
        strokesFull = 1;
        return false;
    }
    splinesNum++;
    splinesMax++;
    bSHead[splinesNum] = NULL;
    bSTail[splinesNum] = NULL;
    bSCurrent[splinesNum] = NULL;
    bezierPointNum[splinesNum] = 0;
    strokeChanged[splinesNum] = false;
    if (newWidth)
        splineWidth[splinesNum] = NEW_STROKE_WIDTH;
    return true;
}

static bool withinBox(float x, float y, float cx, float cy, float r)
{
    return x >= cx - r && x <= cx + r && y >= cy - r && y <= cy + r;
}

// Line widths and point sizes below one pixel are GL errors: draw them one pixel wide.
static float glSize(long long size)
{
    return size < 1 ? 1.0f : (float)size;
}

// ---- drawing files ----

static std::vector<unsigned char> encodeDrawing(void)
{
    std::vector<unsigned char> b;
    std::vector<float> xy;
    for (int i = 0; i < splinesMax; i++) {
        if (bezierPointNum[i] == 0)
            continue;
        xy.clear();
        for (bezierSpline *p = bSHead[i]; p; p = p->next) {
            xy.push_back(p->x);
            xy.push_back(p->y);
        }
        // The stored count is the slot's own, as the points are (a loaded count of 0 or less
        // keeps no points and is never saved: only counts above zero get here with points).
        drawingFileAppend(&b, (uint32_t)splineWidth[i], xy.data(), (uint32_t)(xy.size() / 2));
    }
    return b;
}

// Writes the drawing by rename (fileSaveReplacing): name holds either the old drawing or the
// whole new one, a link stays a link, the old file's permission bits are kept and a file that
// may not be written is not replaced. Logs every failure; true only on success.
static bool saveDrawing(const char *name)
{
    std::vector<unsigned char> bytes;
    try {
        bytes = encodeDrawing();
    } catch (const std::bad_alloc &) {
        debugError("Out of memory: the drawing could not be saved to \"%s\".", name);
        return false;
    }
    fileSaveStage_t stage;
    int failure = fileSaveReplacing(name, bytes.data(), bytes.size(), &stage);
    if (failure && stage == FILE_SAVE_OPENING) {
        debugError("Couldn't open file \"%s\" for writing!\n", name);
        return false;
    }
    if (failure && stage == FILE_SAVE_WRITING) {
        debugError("Couldn't write file \"%s\"!\n", name);
        return false;
    }
    if (failure)
        debugError("\"%s\" is written, but its folder could not be synced: %s.", name, strerror(failure));
    for (bool &changed : strokeChanged)
        changed = false;
    savedStrokesUndone = 0;
    return true;
}

static bool fileExists(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

// True when every byte of the file was read and every stroke in it taken. The loaded strokes
// follow the current one and a new, empty stroke follows them: what is drawn next is a stroke
// of its own and never changes a loaded one.
static bool loadRecords(const char *filename)
{
    // Through the one file reader: a show's drawing under data/ is found like its pictures, in a
    // release's pack too.
    char resolved[4096];
    std::vector<unsigned char> bytes;
    fileReadResult_t read =
        fileReadWhole(dataPathResolve(filename, resolved, sizeof resolved), &bytes, SPLINE_EDITOR_MAX_FILE_BYTES);
    if (read == FILE_READ_MISSING || read == FILE_READ_OPEN_FAILED || read == FILE_READ_NOT_REGULAR) {
        if (read != FILE_READ_NOT_REGULAR)
            debugError("Couldn't open file \"%s\" for reading!\n", filename);
        return false;
    }
    if (read == FILE_READ_TOO_LARGE) {
        debugError("Drawing file \"%s\" is over %zu bytes, more than a drawing of %d points can need; it is not "
                   "loaded.",
                   filename, (size_t)SPLINE_EDITOR_MAX_FILE_BYTES, SPLINE_EDITOR_MAX_POINTS);
        return false;
    }
    drawingScan_t scan;
    try {
        drawingFileScan(bytes.data(), bytes.size(), &scan);
    } catch (const std::bad_alloc &) {
        debugError("Out of memory: drawing file \"%s\" is not loaded.", filename);
        return false;
    }
    bool truncated = read != FILE_READ_OK || scan.end == DRAWING_CUT_HEADER || scan.end == DRAWING_CUT_POINTS;
    bool negative = scan.end == DRAWING_NEGATIVE;
    const std::vector<drawingRecord_t> &records = scan.records;
    if ((size_t)splinesNum + records.size() >= SPLINE_EDITOR_SLOTS) {
        debugError("All %d strokes are in use: \"%s\" (%zu strokes) is not loaded.", SPLINE_EDITOR_SLOTS, filename,
                   records.size());
        return false;
    }
    size_t points = 0;
    for (const drawingRecord_t &r : records)
        points += r.count > 0 ? (size_t)r.count : 0;
    if (pointsInUse + points > (size_t)SPLINE_EDITOR_MAX_POINTS) {
        debugError("Drawing file \"%s\" holds %zu points; with the %d drawn that is more than the %d a drawing may "
                   "have: it is not loaded.",
                   filename, points, pointsInUse, SPLINE_EDITOR_MAX_POINTS);
        return false;
    }
    bool whole = true;
    for (const drawingRecord_t &r : records) {
        splinesNum++;
        splinesMax++;
        int slot = splinesNum;
        splineWidth[slot] = (int32_t)r.width;
        bezierPointNum[slot] = 0;
        strokeChanged[slot] = false;
        bSHead[slot] = bSTail[slot] = bSCurrent[slot] = NULL;
        drawingPoints_t reader;
        drawingPointsBegin(&reader, bytes.data(), &r);
        float x, y;
        while (drawingPointsNext(&reader, &x, &y)) {
            if (!appendPoint(slot, x, y)) {
                whole = false;
                break;
            }
        }
    }
    // Where the last slot took a loaded stroke, the drawing is full, as when a release finds no
    // slot left: no point goes into a loaded stroke.
    if (!records.empty())
        startNewStroke(false);
    if (negative)
        debugError("Drawing file \"%s\" gives stroke %zu a count below zero; the %zu strokes before it are loaded.",
                   filename, records.size() + 1, records.size());
    else if (truncated)
        debugError("Drawing file \"%s\" ends inside stroke %zu; the %zu strokes before it are loaded.", filename,
                   records.size() + 1, records.size());
    return whole && !truncated && !negative;
}

// ---------------------------------------------------------------------------------------------
// The editor
// ---------------------------------------------------------------------------------------------

void splineEditorInit(void)
{
    bezierPointNum[0] = 0;
    splineWidth[0] = NEW_STROKE_WIDTH;
}

void splineEditorHandleInput(void)
{
    // Dragging.
    if (ctrlPressed && dragSpline) {
        if (dragSpline->x != (float)mouseX || dragSpline->y != (float)mouseY)
            strokeChanged[dragSlot] = true;
        dragSpline->x = (float)mouseX;
        dragSpline->y = (float)mouseY;
    }
    if (!ctrlPressed)
        dragSpline = NULL;

    // A released button finishes the stroke being drawn.
    if (buttonReleased == 1 && bSHead[splinesNum])
        startNewStroke(true);

    // Undo: the current stroke goes, the one before it becomes current.
    if (ctrlPressed && zPressed) {
        if (bSHead[splinesNum] && !strokeChanged[splinesNum])
            savedStrokesUndone++;
        strokeChanged[splinesNum] = false;
        freeSlot(splinesNum);
        bezierPointNum[splinesNum] = 0;
        strokesFull = 0;
        if (splinesNum > 0) {
            splinesNum--;
            splinesMax--;
        }
    }

    if (buttonPressed == 1) {
        float mx = (float)mouseX, my = (float)mouseY;
        if (ctrlPressed) {
            for (int i = 0; i < splinesMax && !dragSpline; i++)
                for (bezierSpline *p = bSHead[i]; p; p = p->next)
                    if (withinBox(p->x, p->y, mx, my, GRAB_DISTANCE)) {
                        dragSpline = p;
                        dragSlot = i;
                        break;
                    }
        } else if (!strokesFull) {
            bezierSpline *last = bSTail[splinesNum];
            if ((!last || !withinBox(last->x, last->y, mx, my, (float)lineRedraw)) && appendPoint(splinesNum, mx, my))
                strokeChanged[splinesNum] = true;
        }
    }
}

void splineEditorDraw(void)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glLineWidth(10);
    glColor3f(0, 0, 0);
    glPointSize(glSize(lineWidth));
    perspective2dBegin(getWindowWidth(), getWindowHeight());

    for (int i = 0; i < splinesMax; i++) {
        int n = bezierPointNum[i];
        if (n > 0 && bSHead[i]) {
            SplineScratch<cubic2d, STACK_STROKE_POINTS> controls((size_t)n);
            SplineScratch<cubic2d, STACK_STROKE_POINTS> segments((size_t)n);
            int k = 0;
            for (bSCurrent[i] = bSHead[i]; bSCurrent[i] && k < n; bSCurrent[i] = bSCurrent[i]->next, k++) {
                controls[k].x.a = bSCurrent[i]->x;
                controls[k].y.a = bSCurrent[i]->y;
            }
            bSCurrent[i] = NULL;
            n = k;
            calcNaturalCubic(segments.data(), n - 1, controls.data());
            splineWidth[splinesNum] = (int)lineWidth;
            // Every curve in black: the dots of an earlier stroke leave white behind them.
            glColor3f(0, 0, 0);
            glLineWidth(glSize(splineWidth[i]));
            glBegin(GL_LINE_STRIP);
            for (int j = 0; j < n - 1; j++) {
                const cubic2d &c = segments[j];
                for (int s = 0; s < SEGMENT_STEPS; s++) {
                    float u = (float)s / (float)SEGMENT_STEPS;
                    glVertex2f(((c.x.d * u + c.x.c) * u + c.x.b) * u + c.x.a,
                               ((c.y.d * u + c.y.c) * u + c.y.b) * u + c.y.a);
                }
            }
            glEnd();
        }
        if (ctrlPressed) {
            glLineWidth(1);
            glColor3f(0, 0, 1);
            glBegin(GL_LINE_STRIP);
            for (bezierSpline *p = bSHead[i]; p; p = p->next)
                glVertex2f(p->x, p->y);
            glEnd();
            glLineWidth(3);
            glColor3f(1, 0, 0);
        }
        if (ctrlPressed || shiftPressed) {
            glPointSize(10);
            glBegin(GL_POINTS);
            for (bezierSpline *p = bSHead[i]; p; p = p->next)
                glVertex2f(p->x, p->y);
            glEnd();
            glColor3f(1, 1, 1);
        }
    }

    // The cursor, in the point size and colour left in force.
    glBegin(GL_POINTS);
    glVertex2f((float)mouseX, (float)mouseY);
    glEnd();

    perspective2dEnd();
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
}

void splineEditorHandleSaveKeys(void)
{
    char name[32];
    if (f1Pressed) {
        snprintf(name, sizeof name, "draw%d.dat", saveCount);
        const char *target = saveName.empty() ? name : saveName.c_str();
        // "Again" only where there was a file before.
        bool existed = fileExists(target);
        if (saveDrawing(target)) {
            if (existed)
                debugNote("%s saved again", target);
            else
                debugNote("Saved and created a new file %s", target);
        }
    }
    if (f2Pressed) {
        saveCount++;
        snprintf(name, sizeof name, "draw%d.dat", saveCount);
        while (fileExists(name)) {
            saveCount++;
            snprintf(name, sizeof name, "draw%d.dat", saveCount);
        }
        if (saveDrawing(name))
            debugNote("Saved and created a new file draw%d.dat", saveCount);
    }
}

void splineEditorRun(void)
{
    splineEditorHandleInput();
    splineEditorDraw();
    splineEditorHandleSaveKeys();
}

void splineEditorDeinit(void)
{
    for (int i = 0; i < SPLINE_EDITOR_SLOTS; i++) {
        freeSlot(i);
        bezierPointNum[i] = 0;
        splineWidth[i] = 0;
    }
    splinesNum = 0;
    splinesMax = 1;
    dragSpline = NULL;
    saveCount = 1;
    saveName.clear();
    strokesFull = 0;
    for (bool &changed : strokeChanged)
        changed = false;
    savedStrokesUndone = 0;
    dragSlot = 0;
    pointsInUse = 0;
    pointsFullSaid = false;
}

int splineEditorUnsavedStrokes(void)
{
    int unsaved = savedStrokesUndone;
    for (int i = 0; i < splinesMax; i++)
        if (strokeChanged[i] && bezierPointNum[i] > 0)
            unsaved++;
    return unsaved;
}

void splineEditorSetSaveName(const char *filename)
{
    saveName = filename ? filename : "";
    // A save of this file that was killed before its rename left its temporary file.
    if (!saveName.empty())
        fileSaveRemoveStale(saveName.c_str());
}

int splineEditorLoad(const char *filename)
{
    bool whole = loadRecords(filename);
    // The mouse flags, once, as a frame would see them.
    if (buttonReleased == 1 && bSHead[splinesNum])
        startNewStroke(false);
    if (buttonPressed == 1 && !strokesFull && appendPoint(splinesNum, (float)mouseX, (float)mouseY))
        strokeChanged[splinesNum] = true;
    return whole ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Bezier helpers
// ---------------------------------------------------------------------------------------------

bezierPoint PointOnCubicBezier(bezierPoint *cp, float t)
{
    bezierPoint result = {};
    float cx = 3.0f * (cp[1].x - cp[0].x);
    float bx = 3.0f * (cp[2].x - cp[1].x) - cx;
    float ax = cp[3].x - cp[0].x - cx - bx;
    float cy = 3.0f * (cp[1].y - cp[0].y);
    float by = 3.0f * (cp[2].y - cp[1].y) - cy;
    float ay = cp[3].y - cp[0].y - cy - by;
    float tSquared = t * t;
    float tCubed = tSquared * t;
    result.x = (ax * tCubed) + (bx * tSquared) + (cx * t) + cp[0].x;
    result.y = (ay * tCubed) + (by * tSquared) + (cy * t) + cp[0].y;
    return result;
}

void ComputeBezier(bezierPoint *cp, int numberOfPoints, bezierPoint *curve)
{
    if (numberOfPoints < 1)
        return;
    if (numberOfPoints == 1) {
        curve[0] = PointOnCubicBezier(cp, 0);
        return;
    }
    float dt = 1.0f / (float)(numberOfPoints - 1);
    for (int i = 0; i < numberOfPoints; i++)
        curve[i] = PointOnCubicBezier(cp, (float)i * dt);
}
