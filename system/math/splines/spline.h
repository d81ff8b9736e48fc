// Spline containers: drawings made of smooth lines, held as containers of layers of splines of
// control points; loaded from buffers in the drawing-file layout and drawn, whole or in part,
// as GL line strips through the natural cubic spline.
#pragma once

#include "system/math/splines/cubic/cubicSpline.h"

typedef struct splinePoint {
    float x;
    float y;
    float z;
    struct splinePoint *next;
} splinePoint;

typedef struct spline {
    unsigned int size;    // control points
    unsigned int detail;  // curve points per segment
    float width;          // GL line width
    splinePoint *splinePointTail;
    splinePoint *splinePointHead;
    struct spline *next;
} spline;

typedef struct splineLayer {
    unsigned int size;  // splines
    spline *splineTail;
    spline *splineHead;
    struct splineLayer *next;
} splineLayer;

typedef struct splineContainer {
    unsigned int size;         // layers
    unsigned int pointsCount;  // sum of each spline's detail per point added; the scale of partial drawing
    splineLayer *splineLayerTail;
    splineLayer *splineLayerHead;
    struct splineContainer *next;
} splineContainer;

// Every container ever created and not deleted, in creation order (linked through next).
extern splineContainer *splineContainerHead;
extern splineContainer *splineContainerTail;

// Each returns null, with nothing changed, when memory is exhausted.
splineContainer *addSplineContainer(void);
splineLayer *addSplineLayer(splineContainer *container);
spline *addSpline(splineLayer *layer);
splinePoint *addSplinePoint(splineContainer *container, spline *s, float x, float y, float z);

// A new container with one layer holding the spline records found in size bytes at data: per
// record an unsigned 32-bit count, a 32-bit float width (below 1 or not a number: 3.0) and
// count point pairs, the first the point itself, each later one previous minus point. Never
// reads past size bytes: a record that does not fit whole ends the loading, with one log line.
// Null only when memory is exhausted.
splineContainer *loadSplineContainer(const char *data, unsigned int size);

// Draws the container's splines as line strips. start: the fraction of every spline's own curve
// at which its strip begins; end: below 1, the fraction of the container's pointsCount, counted
// over the splines in drawing order, at which all drawing stops. Colour and projection are the
// caller's.
void drawSplineContainer(splineContainer *container, float start, float end);

// Releases the container and every container after it in its next chain, with all their
// layers, splines and points; the module's list is cut before it.
void deleteSplineContainer(splineContainer *container);
// Releases the layer and every layer after it in its next chain, with their splines and
// points. Counts and lists of the container holding them are not updated: such a container is
// not used afterwards.
void deleteSplineLayer(splineLayer *layer);
