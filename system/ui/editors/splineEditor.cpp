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
#include "system/io/fileRead.h"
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

static const float GRAB_DISTANCE = 10.0f;
static const int SEGMENT_STEPS = 12;
static const int NEW_STROKE_WIDTH = 3;
static const size_t STACK_STROKE_POINTS = 1024;

// ---------------------------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------------------------

namespace {
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;
}  // namespace

static void freeSlot(int slot)
{
    bezierSpline *p = bSHead[slot];
    while (p) {
        bezierSpline *next = p->next;
        if (p == dragSpline)
            dragSpline = NULL;
        delete p;
        p = next;
    }
    bSHead[slot] = NULL;
    bSTail[slot] = NULL;
    bSCurrent[slot] = NULL;
}

static bool appendPoint(int slot, float x, float y)
{
    bezierSpline *p = new (std::nothrow) bezierSpline();
    if (!p)
        return false;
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

static void putU32(std::vector<unsigned char> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((unsigned char)(v >> (8 * i)));
}

static void putF32(std::vector<unsigned char> &b, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    putU32(b, v);
}

static uint32_t getU32(const unsigned char *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static float getF32(const unsigned char *p)
{
    uint32_t v = getU32(p);
    float f;
    memcpy(&f, &v, 4);
    return f;
}

static std::vector<unsigned char> encodeDrawing(void)
{
    std::vector<unsigned char> b;
    for (int i = 0; i < splinesMax; i++) {
        if (bezierPointNum[i] == 0)
            continue;
        putU32(b, (uint32_t)bezierPointNum[i]);
        putU32(b, (uint32_t)splineWidth[i]);
        float px = 0, py = 0;
        for (bezierSpline *p = bSHead[i]; p; p = p->next) {
            if (p == bSHead[i]) {
                putF32(b, p->x);
                putF32(b, p->y);
            } else {
                putF32(b, px - p->x);
                putF32(b, py - p->y);
            }
            px = p->x;
            py = p->y;
        }
    }
    return b;
}

// Writes the drawing to a new file beside name and renames it over name, so that name holds
// either the old drawing or the whole new one. The new file takes the old one's permission
// bits, and a file that may not be written is not replaced (as opening it for writing would
// have refused). Logs every failure; true only on success.
static bool saveDrawing(const char *name)
{
    struct stat old;
    bool replacing = stat(name, &old) == 0;
    if (replacing && access(name, W_OK) != 0) {
        debugError("Couldn't open file \"%s\" for writing!\n", name);
        return false;
    }
    std::vector<unsigned char> bytes = encodeDrawing();
    std::string temp = std::string(name) + ".new";
    FILE *f = fopen(temp.c_str(), "wb");
    if (!f) {
        debugError("Couldn't open file \"%s\" for writing!\n", name);
        return false;
    }
    bool ok = !replacing || fchmod(fileno(f), old.st_mode & 07777) == 0;
    // An empty drawing is an empty file; fwrite is not handed the empty buffer's null pointer.
    ok = (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size()) && ok;
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    ok = ok && rename(temp.c_str(), name) == 0;
    if (!ok) {
        remove(temp.c_str());
        debugError("Couldn't write file \"%s\"!\n", name);
        return false;
    }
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

static std::vector<unsigned char> readWholeFile(FILE *f, bool *ok)
{
    std::vector<unsigned char> bytes;
    *ok = fileReadWholeStream(f, &bytes) == FILE_READ_OK;
    return bytes;
}

struct StrokeRecord {
    int32_t count;
    int32_t width;
    size_t pairs;  // offset of the first pair
};

// The whole records of a drawing file, in order; *truncated is set when the file ends inside
// a record (or a count claims more points than the rest of the file holds), *negative when a
// count is below zero: points added to such a stroke would count up from below zero, never be
// drawn, and be saved under a count no loader can read.
static std::vector<StrokeRecord> scanRecords(const std::vector<unsigned char> &bytes, bool *truncated, bool *negative)
{
    std::vector<StrokeRecord> records;
    size_t pos = 0, size = bytes.size();
    *truncated = false;
    *negative = false;
    while (pos < size) {
        if (size - pos < 8) {
            *truncated = true;
            break;
        }
        StrokeRecord r;
        r.count = (int32_t)getU32(&bytes[pos]);
        r.width = (int32_t)getU32(&bytes[pos + 4]);
        r.pairs = pos + 8;
        if (r.count < 0) {
            *negative = true;
            break;
        }
        uint64_t points = r.count > 0 ? (uint64_t)r.count : 0;
        if (points > (size - pos - 8) / 8) {
            *truncated = true;
            break;
        }
        records.push_back(r);
        pos += 8 + 8 * (size_t)points;
    }
    return records;
}

// True when every byte of the file was read and every stroke in it taken.
static bool loadRecords(const char *filename)
{
    File f(fopen(filename, "rb"));
    if (!f) {
        debugError("Couldn't open file \"%s\" for reading!\n", filename);
        return false;
    }
    bool readOk = false;
    std::vector<unsigned char> bytes = readWholeFile(f.get(), &readOk);
    bool truncated = false, negative = false;
    std::vector<StrokeRecord> records = scanRecords(bytes, &truncated, &negative);
    if (!readOk)
        truncated = true;
    if ((size_t)splinesNum + records.size() >= SPLINE_EDITOR_SLOTS) {
        debugError("All %d strokes are in use: \"%s\" (%zu strokes) is not loaded.", SPLINE_EDITOR_SLOTS, filename,
                   records.size());
        return false;
    }
    bool whole = true;
    for (const StrokeRecord &r : records) {
        splinesNum++;
        splinesMax++;
        int slot = splinesNum;
        splineWidth[slot] = r.width;
        bezierPointNum[slot] = 0;
        strokeChanged[slot] = false;
        bSHead[slot] = bSTail[slot] = bSCurrent[slot] = NULL;
        float x = 0, y = 0;
        for (int32_t k = 0; k < r.count; k++) {
            float px = getF32(&bytes[r.pairs + 8 * (size_t)k]);
            float py = getF32(&bytes[r.pairs + 8 * (size_t)k + 4]);
            if (k == 0) {
                x = px;
                y = py;
            } else {
                x -= px;
                y -= py;
            }
            if (!appendPoint(slot, x, y)) {
                whole = false;
                break;
            }
        }
    }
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
}

int splineEditorUnsavedStrokes(void)
{
    int unsaved = savedStrokesUndone;
    for (int i = 0; i < splinesMax; i++)
        if (strokeChanged[i] && bezierPointNum[i] > 0)
            unsaved++;
    return unsaved;
}

void splineEditorSetSaveName(const char *filename) { saveName = filename ? filename : ""; }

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
