// Spline containers: building, loading from drawing-file buffers, progressive drawing through
// the natural cubic spline, and release. Loading never trusts the counts it reads: a record is
// taken only when it lies whole inside the buffer.
#include "system/math/splines/spline.h"

#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "system/debug/debugPrint.h"
#include "system/math/splines/drawingFile.h"
#include "system/math/splines/scratch.h"

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

splineContainer *splineContainerHead = NULL;
splineContainer *splineContainerTail = NULL;

// Up to this many control points per spline the drawing's working arrays stay on the stack.
static const size_t STACK_CONTROL_POINTS = 512;
// A spline of 512 control points at the default detail of 10 needs 511 * 10 = 5110 curve points,
// which fits the 5120 here.
static const size_t STACK_CURVE_POINTS = 512 * 10;

static const float DEFAULT_WIDTH = 3.0f;
static const unsigned int DEFAULT_DETAIL = 10;

// ---------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------

splineContainer *addSplineContainer(void)
{
    // The empty parentheses zero every field, so counts start at 0 and links at null; the other
    // add functions build on the same rule.
    splineContainer *c = new (std::nothrow) splineContainer();
    if (!c)
        return NULL;
    // Head and tail are either both null or both set, so testing the tail is enough.
    // deleteSplineContainer has to keep the two in step.
    if (splineContainerTail)
        splineContainerTail->next = c;
    else
        splineContainerHead = c;
    splineContainerTail = c;
    return c;
}

splineLayer *addSplineLayer(splineContainer *container)
{
    splineLayer *l = new (std::nothrow) splineLayer();
    if (!l)
        return NULL;
    if (container->splineLayerTail)
        container->splineLayerTail->next = l;
    else
        container->splineLayerHead = l;
    container->splineLayerTail = l;
    container->size++;
    return l;
}

spline *addSpline(splineLayer *layer)
{
    spline *s = new (std::nothrow) spline();
    if (!s)
        return NULL;
    // Has to be set before the first point goes in: addSplinePoint adds this detail to pointsCount
    // for each point, and a later change of detail does not correct that sum.
    s->detail = DEFAULT_DETAIL;
    s->width = DEFAULT_WIDTH;
    if (layer->splineTail)
        layer->splineTail->next = s;
    else
        layer->splineHead = s;
    layer->splineTail = s;
    layer->size++;
    return s;
}

splinePoint *addSplinePoint(splineContainer *container, spline *s, float x, float y, float z)
{
    splinePoint *p = new (std::nothrow) splinePoint();
    if (!p)
        return NULL;
    p->x = x;
    p->y = y;
    p->z = z;
    if (s->splinePointTail)
        s->splinePointTail->next = p;
    else
        s->splinePointHead = p;
    s->splinePointTail = p;
    s->size++;
    // Counts one detail per point, while the curve has one detail per segment: 4 points at detail
    // 10 add 40 here but are drawn as 30 curve points.
    container->pointsCount += s->detail;
    return p;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

splineContainer *loadSplineContainer(const char *data, unsigned int size)
{
    splineContainer *container = addSplineContainer();
    if (!container)
        return NULL;
    splineLayer *layer = addSplineLayer(container);
    if (!layer)
        return container;

    const unsigned char *bytes = (const unsigned char *)data;
    drawingScan_t scan;
    try {
        drawingFileScan(bytes, size, &scan);
    } catch (const std::bad_alloc &) {
        return container;
    }
    for (const drawingRecord_t &r : scan.records) {
        spline *s = addSpline(layer);
        if (!s)
            return container;
        float width;
        memcpy(&width, &r.width, sizeof width);
        s->width = width >= 1.0f ? width : DEFAULT_WIDTH;
        drawingPoints_t points;
        drawingPointsBegin(&points, bytes, &r);
        float x, y;
        while (drawingPointsNext(&points, &x, &y))
            if (!addSplinePoint(container, s, x, y, 0))
                return container;
    }
    if (scan.end == DRAWING_CUT_HEADER)
        debugError("Spline data ends inside a record at byte %zu of %u; the rest is skipped.", scan.stop.at, size);
    else if (scan.end != DRAWING_WHOLE)
        debugError("Spline record at byte %zu holds %u points, more than the %zu bytes left; the rest is "
                   "skipped.",
                   scan.stop.at, (uint32_t)scan.stop.count, size - scan.stop.pairs);
    return container;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void drawSplineContainer(splineContainer *container, float start, float end)
{
    // A start below 0 (or not a number) would index before the curve: it draws from the beginning.
    if (!(start >= 0.0f))
        start = 0.0f;
    const float total = (float)container->pointsCount;
    const float stopAt = end * total;
    // Runs on across all splines, unlike the per-spline index below. Two splines of 11 points at
    // detail 10 give a total of 220; with start 0 and end 0.5 drawing stops at 110, which is
    // vertex index 10 of the second spline, since the first one used up 100.
    double counter = floor((double)(total * start));

    for (splineLayer *layer = container->splineLayerHead; layer; layer = layer->next) {
        for (spline *s = layer->splineHead; s; s = s->next) {
            if (s->size == 0)
                continue;
            size_t size = s->size;
            // The empty spline is skipped above because size - 1 would wrap around. A single point
            // gives 0 curve points: createCubicSpline returns at once and the strip stays empty.
            size_t splinePoints = (size_t)s->detail * (size - 1);
            SplineScratch<point3d, STACK_CONTROL_POINTS> controls(size);
            SplineScratch<point3d, STACK_CURVE_POINTS> curve(splinePoints);
            size_t k = 0;
            for (splinePoint *p = s->splinePointHead; p && k < size; p = p->next, k++)
                controls[k] = point3d{p->x, p->y, p->z};
            createCubicSpline(curve.data(), (int)(size - 1), (int)s->detail, controls.data());

            glLineWidth(s->width);
            glBegin(GL_LINE_STRIP);
            double first = floor((double)((float)splinePoints * start));
            // The comparison comes before the cast, since a double too large for size_t must not
            // be converted. A start of 1 or more leaves nothing to draw.
            for (size_t i = first < (double)splinePoints ? (size_t)first : splinePoints; i < splinePoints; i++) {
                glVertex3f(curve[i].x, curve[i].y, curve[i].z);
                // Tested after the vertex is sent, so the vertex that reaches the limit is still
                // drawn. The open strip has to be closed before returning.
                if (end < 1.0f && counter >= stopAt) {
                    glEnd();
                    return;
                }
                counter++;
            }
            glEnd();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Release
// ---------------------------------------------------------------------------------------------

static void deleteSplines(spline *s)
{
    while (s) {
        spline *nextSpline = s->next;
        splinePoint *p = s->splinePointHead;
        while (p) {
            splinePoint *nextPoint = p->next;
            delete p;
            p = nextPoint;
        }
        delete s;
        s = nextSpline;
    }
}

void deleteSplineLayer(splineLayer *layer)
{
    while (layer) {
        splineLayer *next = layer->next;
        deleteSplines(layer->splineHead);
        delete layer;
        layer = next;
    }
}

void deleteSplineContainer(splineContainer *container)
{
    if (!container)
        return;
    // Everything from this container on goes, so the module's list ends just before it.
    if (splineContainerHead == container) {
        splineContainerHead = NULL;
        splineContainerTail = NULL;
    } else {
        // The list is singly linked, so the predecessor has to be searched for. A container that
        // is not in the list leaves the list as it is.
        for (splineContainer *c = splineContainerHead; c; c = c->next) {
            if (c->next == container) {
                c->next = NULL;
                splineContainerTail = c;
                break;
            }
        }
    }
    while (container) {
        // The link is read before the record is deleted; the layers go first because only the
        // container leads to them.
        splineContainer *next = container->next;
        deleteSplineLayer(container->splineLayerHead);
        delete container;
        container = next;
    }
}
