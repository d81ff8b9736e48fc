// Fuzz target: loading a spline container from the bytes of a drawing. The lists must agree
// with their counts and with the points count that partial drawing scales by; every spline's
// curve is then computed as drawing computes it (the GL calls aside), and all is released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "system/math/splines/cubic/cubicSpline.h"
#include "system/math/splines/spline.h"

static void sampleCurve(const spline *s)
{
    if (s->size < 2 || s->size > 4096)
        return;
    std::vector<point3d> controls;
    for (const splinePoint *p = s->splinePointHead; p; p = p->next)
        controls.push_back(point3d{p->x, p->y, p->z});
    std::vector<point3d> curve(static_cast<size_t>(s->detail) * (s->size - 1));
    createCubicSpline(curve.data(), static_cast<int>(s->size - 1), static_cast<int>(s->detail), controls.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    splineContainer *container = loadSplineContainer(reinterpret_cast<const char *>(data), static_cast<unsigned int>(size));
    if (!container)
        return 0;
    unsigned int layers = 0;
    uint64_t pointsCount = 0;
    for (splineLayer *layer = container->splineLayerHead; layer; layer = layer->next) {
        unsigned int splines = 0;
        for (spline *s = layer->splineHead; s; s = s->next) {
            unsigned int points = 0;
            for (splinePoint *p = s->splinePointHead; p; p = p->next)
                points++;
            if (points != s->size)
                std::abort();
            pointsCount += static_cast<uint64_t>(points) * s->detail;
            sampleCurve(s);
            splines++;
        }
        if (splines != layer->size)
            std::abort();
        layers++;
    }
    if (layers != container->size || pointsCount != container->pointsCount)
        std::abort();
    deleteSplineContainer(container);
    return 0;
}
