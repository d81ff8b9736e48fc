// Vector math as one table of cases: each row applies one operation to its input and names the
// point it must give; then the sort and the projection of a point through real GL matrices.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <math.h>

#include <functional>
#include <vector>

#include "support/support.h"
#include "system/datatypes/datatypes.h"
#include "system/math/general/general.h"
#include "system/math/sort/insertsort.h"

namespace {

struct VectorCase {
    const char *name;
    std::function<point3d_t(void)> run;
    point3d_t expected;
    float tolerance;  // 0: bit for bit
};

point3d_t P(float x, float y, float z)
{
    point3d_t p;
    setPoint3d(&p, x, y, z);
    return p;
}

const float EPS = 1e-6f;
const double COS30 = 0.86602540378443864676;

std::vector<VectorCase> vectorCases()
{
    return {
        {"setPoint3d", [] { return P(1.5f, -2.0f, 3.25f); }, {1.5f, -2.0f, 3.25f}, 0},
        {"sum", [] { return sumPoint3d(P(1, 2, 3), P(0.5f, -4, 10)); }, {1.5f, -2, 13}, 0},
        {"difference", [] { return subtractPoint3d(P(1, 2, 3), P(0.5f, -4, 10)); }, {0.5f, 6, -7}, 0},
        {"normalize (3,0,4)", [] { point3d_t p = P(3, 0, 4); normalizeVector(&p); return p; },
         {0.6f, 0, 0.8f}, EPS},
        {"normalize (0,-2,0)", [] { point3d_t p = P(0, -2, 0); normalizeVector(&p); return p; },
         {0, -1, 0}, 0},
        {"cross x by y", [] { return crossProduct(P(1, 0, 0), P(0, 1, 0)); }, {0, 0, 1}, 0},
        {"cross y by x", [] { return crossProduct(P(0, 1, 0), P(1, 0, 0)); }, {0, 0, -1}, 0},
        {"cross (1,2,3) by (4,5,6)", [] { return crossProduct(P(1, 2, 3), P(4, 5, 6)); }, {-3, 6, -3}, 0},
        {"rotateX (0,1,0) by 90", [] { point3d_t p = P(0, 1, 0); rotateX(&p, 90); return p; },
         {0, 0, 1}, EPS},
        {"rotateY (1,0,0) by 90", [] { point3d_t p = P(1, 0, 0); rotateY(&p, 90); return p; },
         {0, 0, -1}, EPS},
        {"rotateY (0,0,1) by 90", [] { point3d_t p = P(0, 0, 1); rotateY(&p, 90); return p; },
         {1, 0, 0}, EPS},
        // rotateZ turns 45 degrees further than asked; rotateX and rotateY do not.
        {"rotateZ (1,0,0) by 45", [] { point3d_t p = P(1, 0, 0); rotateZ(&p, 45); return p; },
         {0, 1, 0}, EPS},
        {"rotateZ (1,0,0) by -45", [] { point3d_t p = P(1, 0, 0); rotateZ(&p, -45); return p; },
         {1, 0, 0}, 0},
        {"rotateX by 0 keeps", [] { point3d_t p = P(1, 2, 3); rotateX(&p, 0); return p; }, {1, 2, 3}, 0},
        // A non-zero value in each component a rotation mixes, so that the sign of every sine
        // term and the pairing of old values shows: flipping any one of them moves the result.
        {"rotateX (0,0,1) by 90", [] { point3d_t p = P(0, 0, 1); rotateX(&p, 90); return p; },
         {0, -1, 0}, EPS},
        {"rotateX (0,1,0) by -90", [] { point3d_t p = P(0, 1, 0); rotateX(&p, -90); return p; },
         {0, 0, -1}, EPS},
        {"rotateX (1,2,3) by 30", [] { point3d_t p = P(1, 2, 3); rotateX(&p, 30); return p; },
         {1, 2 * (float)COS30 - 3 * 0.5f, 2 * 0.5f + 3 * (float)COS30}, 1e-5f},
        {"rotateY (1,2,3) by 30", [] { point3d_t p = P(1, 2, 3); rotateY(&p, 30); return p; },
         {3 * 0.5f + 1 * (float)COS30, 2, 3 * (float)COS30 - 1 * 0.5f}, 1e-5f},
        {"rotateZ (0,1,0) by 45", [] { point3d_t p = P(0, 1, 0); rotateZ(&p, 45); return p; },
         {-1, 0, 0}, EPS},
        {"rotateZ (1,0,0) by -135", [] { point3d_t p = P(1, 0, 0); rotateZ(&p, -135); return p; },
         {0, -1, 0}, EPS},
        // 30 degrees after the offset of 45.
        {"rotateZ (1,2,3) by -15", [] { point3d_t p = P(1, 2, 3); rotateZ(&p, -15); return p; },
         {1 * (float)COS30 - 2 * 0.5f, 1 * 0.5f + 2 * (float)COS30, 3}, 1e-5f},
        {"cross (-2,3,5) by (7,-1,4)", [] { return crossProduct(P(-2, 3, 5), P(7, -1, 4)); }, {17, 43, -19}, 0},
        // setRotatef: cos 0 = 1, sin 0 = 0: the point is kept exactly.
        {"setRotatef (1,1,0) by -45", [] { point3d_t p = P(1, 1, 0); setRotatef(&p, -45, 0, 0, 1); return p; },
         {1, 1, 0}, 0},
        // a = 90 degrees, k about 0; opposite signs take x * (k + s), y * (k - s).
        {"setRotatef (-1,1,0) by 45", [] { point3d_t p = P(-1, 1, 0); setRotatef(&p, 45, 0, 0, 1); return p; },
         {-1, -1, 0}, EPS},
        // Same signs: x * (k - s), y * (k + s).
        {"setRotatef (1,1,0) by 45", [] { point3d_t p = P(1, 1, 0); setRotatef(&p, 45, 0, 0, 1); return p; },
         {-1, 1, 0}, EPS},
        // Not rigid: with angle = theta - 45 the factors are cos theta -/+ sin theta.
        {"setRotatef (2,3,7) by 30-45", [] { point3d_t p = P(2, 3, 7); setRotatef(&p, -15, 0, 0, 1); return p; },
         {2 * (cosf(M_PI / 6) - sinf(M_PI / 6)), 3 * (cosf(M_PI / 6) + sinf(M_PI / 6)), 7}, 1e-5f},
        {"setRotatef (2,-3,7) by 30-45", [] { point3d_t p = P(2, -3, 7); setRotatef(&p, -15, 0, 0, 1); return p; },
         {2 * (cosf(M_PI / 6) + sinf(M_PI / 6)), -3 * (cosf(M_PI / 6) - sinf(M_PI / 6)), 7}, 1e-5f},
        // x = 0 counts as "same signs".
        {"setRotatef (0,2,0) by 45", [] { point3d_t p = P(0, 2, 0); setRotatef(&p, 45, 0, 0, 1); return p; },
         {0, 2, 0}, EPS},
        // With an axis other than z the factor k takes (x + y)(1 - c).
        {"setRotatef (1,1,0) axis (1,0,0) by 45", [] { point3d_t p = P(1, 1, 0); setRotatef(&p, 45, 1, 0, 0); return p; },
         {1, 1, 0}, EPS},
    };
}

}  // namespace

TEST(VectorMath, TableOfCases)
{
    for (const VectorCase &c : vectorCases()) {
        SCOPED_TRACE(c.name);
        point3d_t got = c.run();
        if (c.tolerance == 0) {
            EXPECT_EQ(got.x, c.expected.x) << c.name;
            EXPECT_EQ(got.y, c.expected.y) << c.name;
            EXPECT_EQ(got.z, c.expected.z) << c.name;
        } else {
            EXPECT_NEAR(got.x, c.expected.x, c.tolerance) << c.name;
            EXPECT_NEAR(got.y, c.expected.y, c.tolerance) << c.name;
            EXPECT_NEAR(got.z, c.expected.z, c.tolerance) << c.name;
        }
    }
}

TEST(VectorMath, InnerProductIsDouble)
{
    struct {
        point3d_t a, b;
        double expected;
    } rows[] = {
        {P(1, 0, 0), P(0, 1, 0), 0.0},
        {P(1, 2, 3), P(4, 5, 6), 32.0},
        {P(-1, 0.5f, 2), P(2, 4, -0.25f), -0.5},
    };
    for (auto &r : rows)
        EXPECT_EQ(innerProduct(r.a, r.b), r.expected);
}

TEST(VectorMath, NormalizeZeroVectorGivesNonFinite)
{
    point3d_t p = P(0, 0, 0);
    normalizeVector(&p);
    EXPECT_FALSE(isfinite(p.x));
    EXPECT_FALSE(isfinite(p.y));
    EXPECT_FALSE(isfinite(p.z));
}

TEST(VectorMath, InsertSortFloat)
{
    struct {
        std::vector<float> in, out;
    } rows[] = {
        {{3, 1, 2, 1}, {1, 1, 2, 3}},
        {{}, {}},
        {{5}, {5}},
        {{2, 1}, {1, 2}},
        {{-0.5f, 4, -7, 4, 0, 1e9f, -1e9f}, {-1e9f, -7, -0.5f, 0, 4, 4, 1e9f}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (auto &r : rows) {
        std::vector<float> a = r.in;
        insertSortFloat(a.data(), (int)a.size());
        EXPECT_EQ(a, r.out);
    }
    // n <= 1 touches nothing, even with more values after it.
    float a[3] = {3, 2, 1};
    insertSortFloat(a, 1);
    insertSortFloat(a, 0);
    insertSortFloat(a, -4);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[2], 1);
}

// The first of equal minima wins the swap: -0 and +0 compare equal, so which one moves to the
// front shows the rule.
TEST(VectorMath, InsertSortFirstOfEqualMinimaWins)
{
    float a[3] = {1, -0.0f, 0.0f};
    insertSortFloat(a, 3);
    EXPECT_TRUE(signbit(a[0]));
    EXPECT_FALSE(signbit(a[1]));
    EXPECT_EQ(a[2], 1);
}

TEST(VectorMath, ProjectionThroughGl)
{
    ASSERT_TRUE(openTestWindow(1280, 720));
    glViewport(0, 0, 1280, 720);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    struct {
        point3d_t p;
        float x, y;
    } rows[] = {
        {P(0, 0, 0), 640, 360},
        {P(-1, -1, 0), 0, 0},
        {P(1, 1, 0.5f), 1280, 720},
        {P(0.5f, -0.5f, 0), 960, 180},
    };
    for (auto &r : rows) {
        point2d_t s = getScreenCoordinateFrom3dCoordinate(r.p);
        EXPECT_FLOAT_EQ(s.x, r.x);
        EXPECT_FLOAT_EQ(s.y, r.y);
    }
    // The matrices current at the call count: a translation moves the result.
    glTranslatef(0.5f, 0, 0);
    point2d_t s = getScreenCoordinateFrom3dCoordinate(P(0, 0, 0));
    EXPECT_FLOAT_EQ(s.x, 960);
    EXPECT_FLOAT_EQ(s.y, 360);
    closeTestWindow();
}
