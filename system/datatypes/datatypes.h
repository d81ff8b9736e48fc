// Small value types for effects: the 3D and 2D float vectors, with the 3D sum and difference.
#pragma once

typedef struct {
    float x;
    float y;
    float z;
} point3d_t;

typedef struct {
    float x;
    float y;
} point2d_t;

void setPoint3d(point3d_t *p, float x, float y, float z);
point3d_t sumPoint3d(point3d_t p1, point3d_t p2);
point3d_t subtractPoint3d(point3d_t p1, point3d_t p2);
