// The 3D vector's setter, sum and difference; plain values, no state.
#include "system/datatypes/datatypes.h"

void setPoint3d(point3d_t *p, float x, float y, float z)
{
    p->x = x;
    p->y = y;
    p->z = z;
}

point3d_t sumPoint3d(point3d_t p1, point3d_t p2)
{
    point3d_t r;
    r.x = p1.x + p2.x;
    r.y = p1.y + p2.y;
    r.z = p1.z + p2.z;
    return r;
}

point3d_t subtractPoint3d(point3d_t p1, point3d_t p2)
{
    point3d_t r;
    r.x = p1.x - p2.x;
    r.y = p1.y - p2.y;
    r.z = p1.z - p2.z;
    return r;
}
