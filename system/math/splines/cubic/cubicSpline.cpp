// The natural cubic spline: for each coordinate, the end slopes of the segments solve a
// tridiagonal system (natural ends: no bending at the first and last point), solved forwards
// and back in one pass; all arithmetic in 32-bit floats in a fixed order so that the curve is the
// same on every machine. Working arrays live for one call (see scratch.h).
#include "system/math/splines/cubic/cubicSpline.h"

#include "system/math/splines/scratch.h"

// Up to this many control points the working arrays stay on the stack.
static const size_t STACK_POINTS = 1024;

// One coordinate: value(k) gives control value k (k = 0 ... n), store(i, cubic) takes segment i.
template <typename Value, typename Store>
static void solveCoordinate(int n, Value value, Store store)
{
    size_t count = (size_t)n + 1;
    SplineScratch<float, 3 * STACK_POINTS> work(3 * count);
    float *gamma = work.data();
    float *delta = gamma + count;
    float *D = delta + count;

    gamma[0] = 1.0f / 2.0f;
    for (int i = 1; i < n; i++)
        gamma[i] = 1.0f / (4.0f - gamma[i - 1]);
    gamma[n] = 1.0f / (2.0f - gamma[n - 1]);

    delta[0] = 3.0f * (value(1) - value(0)) * gamma[0];
    for (int i = 1; i < n; i++)
        delta[i] = (3.0f * (value(i + 1) - value(i - 1)) - delta[i - 1]) * gamma[i];
    delta[n] = (3.0f * (value(n) - value(n - 1)) - delta[n - 1]) * gamma[n];

    D[n] = delta[n];
    for (int i = n - 1; i >= 0; i--)
        D[i] = delta[i] - gamma[i] * D[i + 1];

    for (int i = 0; i < n; i++) {
        cubic c;
        float p0 = value(i);
        float p1 = value(i + 1);
        c.a = p0;
        c.b = D[i];
        c.c = 3.0f * (p1 - p0) - 2.0f * D[i] - D[i + 1];
        c.d = 2.0f * (p0 - p1) + D[i] + D[i + 1];
        store(i, c);
    }
}

static float horner(const cubic &c, float u)
{
    return ((c.d * u + c.c) * u + c.b) * u + c.a;
}

void createCubicSpline(point3d *dest, int n, int detail, point3d *spline)
{
    if (n < 1 || detail < 1)
        return;
    SplineScratch<cubic3d, STACK_POINTS> segments((size_t)n);
    cubic3d *seg = segments.data();
    solveCoordinate(
        n, [spline](int k) { return spline[k].x; }, [seg](int i, const cubic &c) { seg[i].x = c; });
    solveCoordinate(
        n, [spline](int k) { return spline[k].y; }, [seg](int i, const cubic &c) { seg[i].y = c; });
    solveCoordinate(
        n, [spline](int k) { return spline[k].z; }, [seg](int i, const cubic &c) { seg[i].z = c; });

    for (int i = 0; i < n; i++) {
        for (int j = 0; j < detail; j++) {
            float u = (float)j / (float)detail;
            point3d *out = &dest[(size_t)i * detail + j];
            out->x = horner(seg[i].x, u);
            out->y = horner(seg[i].y, u);
            out->z = horner(seg[i].z, u);
        }
    }
}

void calcNaturalCubic(cubic2d *C, int n, cubic2d *spline)
{
    if (n < 1)
        return;
    solveCoordinate(
        n, [spline](int k) { return spline[k].x.a; }, [C](int i, const cubic &c) { C[i].x = c; });
    solveCoordinate(
        n, [spline](int k) { return spline[k].y.a; }, [C](int i, const cubic &c) { C[i].y = c; });
}
