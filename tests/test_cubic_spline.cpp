// The natural cubic spline against an independent reference: GSL's natural cubic spline over
// the same uniform parameter (knots 0, 1, ..., n), coordinate by coordinate, on a table of point
// sets; plus the sample layout, the interpolation of every control point, and the small cases.
#include <gtest/gtest.h>

#include <gsl/gsl_spline.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "system/math/splines/cubic/cubicSpline.h"

namespace {

struct PointSet {
    std::string name;
    std::vector<point3d> points;
};

std::vector<PointSet> pointSets()
{
    std::vector<PointSet> sets = {
        {"two points", {{10, 20, 1}, {110, -30, 5}}},
        {"three points", {{0, 0, 0}, {50, 100, 10}, {100, 0, 20}}},
        {"collinear", {{0, 0, 0}, {10, 20, 30}, {20, 40, 60}, {30, 60, 90}, {40, 80, 120}}},
        {"repeated x", {{100, 100, 0}, {100, 200, 0}, {100, 300, 0}, {200, 300, 0}, {200, 300, 0}, {100, 100, 0}}},
        {"window pixels", {{640, 360, 0}, {700, 420, 0}, {820, 400, 0}, {900, 300, 0}}},
    };
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<float> coord(-1000.0f, 1000.0f);
    PointSet random{"50 random", {}};
    for (int i = 0; i < 50; i++)
        random.points.push_back({coord(rng), coord(rng), coord(rng)});
    sets.push_back(random);
    return sets;
}

// GSL's natural spline through the values of one coordinate at knots 0 ... n; two points make
// a line, which is what the natural spline through two points is.
class Reference {
public:
    explicit Reference(const std::vector<double> &values)
    {
        size_t count = values.size();
        for (size_t i = 0; i < count; i++)
            knots.push_back((double)i);
        spline = gsl_spline_alloc(count >= 3 ? gsl_interp_cspline : gsl_interp_linear, count);
        accel = gsl_interp_accel_alloc();
        gsl_spline_init(spline, knots.data(), values.data(), count);
    }
    ~Reference()
    {
        gsl_spline_free(spline);
        gsl_interp_accel_free(accel);
    }
    double at(double t) { return gsl_spline_eval(spline, t, accel); }

private:
    std::vector<double> knots;
    gsl_spline *spline;
    gsl_interp_accel *accel;
};

std::vector<double> coordinate(const std::vector<point3d> &points, int axis)
{
    std::vector<double> v;
    for (const point3d &p : points)
        v.push_back(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
    return v;
}

float component(const point3d &p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Float precision scaled by the size of the values: the solve runs in 32-bit floats.
double tolerance(const std::vector<double> &values)
{
    double scale = 1;
    for (double v : values)
        scale = std::max(scale, fabs(v));
    return scale * 1e-6;
}

float horner(const cubic &c, float u) { return ((c.d * u + c.c) * u + c.b) * u + c.a; }

std::vector<cubic2d> controls2d(const std::vector<point3d> &points)
{
    std::vector<cubic2d> c(points.size());
    for (size_t i = 0; i < points.size(); i++) {
        c[i].x.a = points[i].x;
        c[i].y.a = points[i].y;
    }
    return c;
}

}  // namespace

TEST(CubicSpline, SamplesMatchGslAndPassThroughControlPoints)
{
    const int detail = 10;
    for (PointSet &set : pointSets()) {
        SCOPED_TRACE(set.name);
        int n = (int)set.points.size() - 1;
        std::vector<point3d> curve((size_t)n * detail);
        createCubicSpline(curve.data(), n, detail, set.points.data());
        for (int axis = 0; axis < 3; axis++) {
            std::vector<double> values = coordinate(set.points, axis);
            Reference ref(values);
            double tol = tolerance(values);
            for (int i = 0; i < n; i++) {
                // u = 0 of segment i is the control point itself, bit for bit.
                EXPECT_EQ(component(curve[(size_t)i * detail], axis), component(set.points[i], axis))
                    << "axis " << axis << " point " << i;
                for (int j = 0; j < detail; j++) {
                    double t = i + (double)j / detail;
                    EXPECT_NEAR(component(curve[(size_t)i * detail + j], axis), ref.at(t), tol)
                        << "axis " << axis << " t " << t;
                }
            }
        }
    }
}

TEST(CubicSpline, CoefficientsMatchGslAndReachEveryControlPoint)
{
    for (PointSet &set : pointSets()) {
        SCOPED_TRACE(set.name);
        int n = (int)set.points.size() - 1;
        std::vector<cubic2d> controls = controls2d(set.points);
        std::vector<cubic2d> C(n);
        calcNaturalCubic(C.data(), n, controls.data());
        for (int axis = 0; axis < 2; axis++) {
            std::vector<double> values = coordinate(set.points, axis);
            Reference ref(values);
            double tol = tolerance(values);
            for (int i = 0; i < n; i++) {
                const cubic &c = axis == 0 ? C[i].x : C[i].y;
                EXPECT_EQ(c.a, (float)values[i]);
                // The far end of segment i is control point i + 1.
                EXPECT_NEAR(horner(c, 1.0f), values[i + 1], tol) << "axis " << axis << " segment " << i;
                for (int k = 0; k < 12; k++) {
                    float u = k / 12.0f;
                    EXPECT_NEAR(horner(c, u), ref.at(i + (double)u), tol) << "axis " << axis << " u " << u;
                }
            }
        }
    }
}

// The 2D twin and the sampled 3D spline are the same formulas in the same order: the editor's
// strokes and the containers' curves agree bit for bit.
TEST(CubicSpline, TwinsAgreeBitForBit)
{
    for (PointSet &set : pointSets()) {
        SCOPED_TRACE(set.name);
        int n = (int)set.points.size() - 1;
        const int detail = 12;
        std::vector<point3d> curve((size_t)n * detail);
        createCubicSpline(curve.data(), n, detail, set.points.data());
        std::vector<cubic2d> controls = controls2d(set.points);
        std::vector<cubic2d> C(n);
        calcNaturalCubic(C.data(), n, controls.data());
        for (int i = 0; i < n; i++)
            for (int j = 0; j < detail; j++) {
                float u = (float)j / (float)detail;
                EXPECT_EQ(curve[(size_t)i * detail + j].x, horner(C[i].x, u));
                EXPECT_EQ(curve[(size_t)i * detail + j].y, horner(C[i].y, u));
            }
    }
}

TEST(CubicSpline, TwoPointsGiveAStraightSegment)
{
    cubic2d controls[2] = {};
    controls[0].x.a = 3;
    controls[0].y.a = -7;
    controls[1].x.a = 11;
    controls[1].y.a = 5;
    cubic2d C[1];
    calcNaturalCubic(C, 1, controls);
    EXPECT_EQ(C[0].x.a, 3);
    EXPECT_EQ(C[0].x.b, 8);
    EXPECT_EQ(C[0].x.c, 0);
    EXPECT_EQ(C[0].x.d, 0);
    EXPECT_EQ(C[0].y.a, -7);
    EXPECT_EQ(C[0].y.b, 12);
    EXPECT_EQ(C[0].y.c, 0);
    EXPECT_EQ(C[0].y.d, 0);
}

TEST(CubicSpline, CollinearEvenPointsGiveEvenSamples)
{
    std::vector<point3d> points = {{0, 0, 0}, {10, 20, 30}, {20, 40, 60}, {30, 60, 90}};
    std::vector<point3d> curve(3 * 5);
    createCubicSpline(curve.data(), 3, 5, points.data());
    for (size_t k = 0; k < curve.size(); k++) {
        EXPECT_NEAR(curve[k].x, 2.0f * k, 1e-4);
        EXPECT_NEAR(curve[k].y, 4.0f * k, 1e-4);
        EXPECT_NEAR(curve[k].z, 6.0f * k, 1e-4);
    }
}

// detail 10 with four points: exactly 30 samples are written, the last short of the fourth point.
TEST(CubicSpline, DetailTenFourPointsGiveThirtySamples)
{
    std::vector<point3d> points = {{0, 0, 0}, {100, 50, 0}, {200, 0, 0}, {300, 50, 0}};
    const point3d guard = {-12345, -12345, -12345};
    std::vector<point3d> curve(40, guard);
    createCubicSpline(curve.data(), 3, 10, points.data());
    for (int k = 0; k < 30; k++)
        EXPECT_NE(curve[k].x, guard.x) << k;
    for (int k = 30; k < 40; k++) {
        EXPECT_EQ(curve[k].x, guard.x) << k;
        EXPECT_EQ(curve[k].y, guard.y) << k;
    }
    EXPECT_LT(curve[29].x, 300.0f);
    EXPECT_GT(curve[29].x, 280.0f);
}

// n below 1 writes nothing and reads nothing past the first point: the arrays are exactly one
// point long on the heap, so a read or write beyond would stop the sanitizer build.
TEST(CubicSpline, FewerThanTwoPointsWriteNothing)
{
    for (int n : {0, -1, -100}) {
        std::unique_ptr<point3d[]> one(new point3d[1]{{1, 2, 3}});
        std::unique_ptr<point3d[]> dest(new point3d[1]{{9, 9, 9}});
        createCubicSpline(dest.get(), n, 10, one.get());
        EXPECT_EQ(dest[0].x, 9);
        std::unique_ptr<cubic2d[]> c(new cubic2d[1]{});
        c[0].x.a = 4;
        std::unique_ptr<cubic2d[]> C(new cubic2d[1]{});
        C[0].x.d = 7;
        calcNaturalCubic(C.get(), n, c.get());
        EXPECT_EQ(C[0].x.d, 7);
    }
}

// A spline far longer than the working arrays kept on the stack still solves (heap fallback)
// and still matches the reference.
TEST(CubicSpline, LongSplineMatchesGsl)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(0.0f, 1280.0f);
    std::vector<point3d> points(5000);
    for (point3d &p : points)
        p = {coord(rng), coord(rng), 0};
    int n = (int)points.size() - 1;
    std::vector<point3d> curve((size_t)n * 2);
    createCubicSpline(curve.data(), n, 2, points.data());
    std::vector<double> xs = coordinate(points, 0);
    Reference ref(xs);
    double tol = tolerance(xs);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < 2; j++)
            ASSERT_NEAR(curve[(size_t)i * 2 + j].x, ref.at(i + j / 2.0), tol) << i;
}
