// Vector helpers for effects: normalisation, dot and cross product, the glow filter's corner
// mapping setRotatef, single-axis rotations, and projecting a 3D point to window pixels.
#pragma once

#include "system/datatypes/datatypes.h"

void normalizeVector(point3d_t *p);
double innerProduct(point3d_t vec1, point3d_t vec2);
point3d_t crossProduct(point3d_t vec1, point3d_t vec2);
// Scales x and y by separate factors derived from (angle + 45) degrees; not a rigid rotation.
// The glow filter's corners depend on exactly this mapping (axis (0, 0, 1), angles offset by -45).
void setRotatef(point3d_t *point3d, float angle, float x, float y, float z);
void rotateX(point3d_t *point3d, float angle);
void rotateY(point3d_t *point3d, float angle);
// Turns by angle + 45 degrees; rotateX and rotateY use the angle as given.
void rotateZ(point3d_t *point3d, float angle);
// Window coordinates (pixels, origin lower left) of the point under the current GL matrices
// and viewport; needs a current OpenGL context.
point2d_t getScreenCoordinateFrom3dCoordinate(point3d_t point3d);
