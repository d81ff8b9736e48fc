// The natural cubic spline over a uniform parameter: a smooth curve through a row of control
// points, each segment with its own parameter u from 0 to 1. createCubicSpline samples it in
// three dimensions (spline containers); calcNaturalCubic gives the 2D coefficients (the editor).
#pragma once

// a + b*u + c*u^2 + d*u^3 over one segment of one coordinate.
typedef struct {
    float a;
    float b;
    float c;
    float d;
} cubic;

typedef struct {
    cubic x;
    cubic y;
    cubic z;
} cubic3d;

typedef struct {
    cubic x;
    cubic y;
} cubic2d;

typedef struct {
    float x;
    float y;
    float z;
} point3d;

// spline: the n + 1 control points; dest: n * detail curve points, detail per segment, at
// u = 0, 1/detail, ..., (detail - 1)/detail (the last control point is not among them).
// n < 1 or detail < 1 writes nothing.
void createCubicSpline(point3d *dest, int n, int detail, point3d *spline);

// spline: the n + 1 control points in the a fields (spline[k].x.a, spline[k].y.a); C: the
// coefficients of the n segments. n < 1 writes nothing.
void calcNaturalCubic(cubic2d *C, int n, cubic2d *spline);

