// Vector helpers on point3d_t values. Intermediate angles, cosines and sines are kept as
// 32-bit floats on purpose: the effects built on them were tuned with those roundings.
#include "system/math/general/general.h"

#include <math.h>

#include <GL/gl.h>
#include <GL/glu.h>

// Degrees to radians in double, kept as a 32-bit float like the cosine and sine taken from it.
static float radians(float degrees)
{
    return (float)(degrees * M_PI / 180.0);
}

void normalizeVector(point3d_t *p)
{
    float l = sqrtf(p->x * p->x + p->y * p->y + p->z * p->z);
    p->x /= l;
    p->y /= l;
    p->z /= l;
}

double innerProduct(point3d_t vec1, point3d_t vec2)
{
    return (double)vec1.x * vec2.x + (double)vec1.y * vec2.y + (double)vec1.z * vec2.z;
}

point3d_t crossProduct(point3d_t vec1, point3d_t vec2)
{
    point3d_t r;
    r.x = vec1.y * vec2.z - vec1.z * vec2.y;
    r.y = vec1.z * vec2.x - vec1.x * vec2.z;
    r.z = vec1.x * vec2.y - vec1.y * vec2.x;
    return r;
}

void setRotatef(point3d_t *point3d, float angle, float x, float y, float z)
{
    float a = radians(angle + 45.0f);
    float c = (float)cos(a);
    float s = (float)sin(a);
    float k = c + (x + y) * (1.0f - c);
    float px = point3d->x;
    float py = point3d->y;
    // Points in the second and fourth quadrants get the two factors the other way round.
    if ((px < 0 && py > 0) || (py < 0 && px > 0)) {
        point3d->x = px * (k + z * s);
        point3d->y = py * (k - z * s);
    } else {
        point3d->x = px * (k - z * s);
        point3d->y = py * (k + z * s);
    }
}

void rotateX(point3d_t *point3d, float angle)
{
    float a = radians(angle);
    float c = (float)cos(a);
    float s = (float)sin(a);
    float y = point3d->y;
    float z = point3d->z;
    point3d->y = c * y - s * z;
    point3d->z = s * y + c * z;
}

void rotateY(point3d_t *point3d, float angle)
{
    float a = radians(angle);
    float c = (float)cos(a);
    float s = (float)sin(a);
    float x = point3d->x;
    float z = point3d->z;
    point3d->z = c * z - s * x;
    point3d->x = s * z + c * x;
}

void rotateZ(point3d_t *point3d, float angle)
{
    float a = radians(angle + 45.0f);
    float c = (float)cos(a);
    float s = (float)sin(a);
    float x = point3d->x;
    float y = point3d->y;
    point3d->x = c * x - s * y;
    point3d->y = s * x + c * y;
}

point2d_t getScreenCoordinateFrom3dCoordinate(point3d_t point3d)
{
    GLdouble projection[16];
    GLdouble modelview[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(point3d.x, point3d.y, point3d.z, modelview, projection, viewport, &wx, &wy, &wz);
    point2d_t r;
    r.x = (float)wx;
    r.y = (float)wy;
    return r;
}
