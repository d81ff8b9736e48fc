// The screen copy and the rippling distortion drawn in a real window: the copy comes back
// exactly with no ripple, the grid's border never moves, and the ripple moves the inside; and
// the grid's texture coordinates against the ripple's formula, with no renderer involved.
#include "support/filterWindow.h"

#include <algorithm>
#include <cmath>

#include "effects/filters/glow.h"

class Distortion : public FilterWindow {
protected:
    void SetUp() override
    {
        FilterWindow::SetUp();
        copyScreenInit(nullptr);
        initDistortion();
    }
    // Draws the picture, captures it and returns the frame as captured.
    std::vector<unsigned char> capturePicture()
    {
        beginFrame(0, 0, 0);
        drawUniquePicture();
        std::vector<unsigned char> captured = frame();
        copyScreenRun(nullptr);
        // Anything left of the picture would hide a missing redraw.
        beginFrame(1, 0, 1);
        return captured;
    }
};

TEST_F(Distortion, CopyAndDrawBackGivesTheFrameExactly)
{
    std::vector<unsigned char> captured = capturePicture();
    drawScreenRun(nullptr);
    EXPECT_TRUE(frame() == captured);
    clearScreenRun(nullptr);
    Rgba cleared = pixelAt(640, 360);
    EXPECT_EQ(cleared.r, 255);
    EXPECT_EQ(cleared.g, 0);
    EXPECT_EQ(cleared.b, 255);
}

TEST_F(Distortion, NoMagnitudeReproducesTheCaptureExactly)
{
    for (double t : {0.0, 1.7, 42.25}) {
        clockAt(t);
        std::vector<unsigned char> captured = capturePicture();
        drawScreenRun2(nullptr, 0);
        std::vector<unsigned char> drawn = frame();
        size_t differing = 0;
        for (size_t i = 0; i < drawn.size(); i++)
            differing += drawn[i] != captured[i];
        EXPECT_EQ(differing, 0u) << "at show time " << t;
    }
}

TEST_F(Distortion, GridBorderNeverMovesWhateverTheMagnitude)
{
    struct Case {
        double time;
        float mag;
    } cases[] = {{0.5, 0.5f}, {3.0, 3.0f}, {12.0, 50.0f}, {61.3, -20.0f}, {7.0, 1e6f}};
    for (const Case &c : cases) {
        clockAt(c.time);
        capturePicture();
        drawScreenRun2(nullptr, c.mag);
        const item *grid = getDistortionGrid();
        int moved = 0;
        for (int y = 0; y < 100; y++) {
            for (int x = 0; x < 100; x++) {
                const item &p = grid[y * 100 + x];
                EXPECT_EQ(p.alpha, 1.0f);
                bool border = x == 0 || y == 0 || x == 99 || y == 99;
                if (border) {
                    EXPECT_EQ(p.u, x / 99.0f) << "mag " << c.mag << " point " << x << "," << y;
                    EXPECT_EQ(p.v, 1 - y / 99.0f) << "mag " << c.mag << " point " << x << "," << y;
                } else if (p.u != x / 99.0f || p.v != 1 - y / 99.0f) {
                    moved++;
                }
            }
        }
        EXPECT_GT(moved, 9000) << "mag " << c.mag << ": the inside ripples";
    }
}

TEST_F(Distortion, BorderPixelsStayWhileTheInsideMoves)
{
    clockAt(2.0);
    std::vector<unsigned char> captured = capturePicture();
    // A small magnitude: the border rows and columns of the screen take their own texels,
    // while points inside move by tens of pixels.
    drawScreenRun2(nullptr, 0.5f);
    std::vector<unsigned char> drawn = frame();
    auto same = [&](int x, int y) {
        const unsigned char *a = at(drawn, x, y), *b = at(captured, x, y);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    for (int x = 0; x < W; x++) {
        EXPECT_TRUE(same(x, 0)) << "bottom row, x " << x;
        EXPECT_TRUE(same(x, H - 1)) << "top row, x " << x;
    }
    for (int y = 0; y < H; y++) {
        EXPECT_TRUE(same(0, y)) << "left column, y " << y;
        EXPECT_TRUE(same(W - 1, y)) << "right column, y " << y;
    }
    int moved = 0, inside = 0;
    for (int y = 100; y < H - 100; y += 10)
        for (int x = 100; x < W - 100; x += 10, inside++)
            moved += !same(x, y);
    EXPECT_GT(moved, inside * 8 / 10);
}

TEST_F(Distortion, RippleFollowsTheShowTime)
{
    clockAt(1.0);
    capturePicture();
    drawScreenRun2(nullptr, 2.0f);
    std::vector<unsigned char> first = frame();
    // The same time draws the same grid again; another time another one.
    clockAt(1.0);
    capturePicture();
    drawScreenRun2(nullptr, 2.0f);
    EXPECT_TRUE(frame() == first);
    clockAt(1.5);
    capturePicture();
    drawScreenRun2(nullptr, 2.0f);
    EXPECT_FALSE(frame() == first);
}

// ---- The ripple's formula, renderer-independent ----

namespace {

// The texture coordinates of one grid point as the ripple defines them, worked out in double
// precision, independently of the filter's float code.
void expectedPoint(double showTime, double mag, int x, int y, double *u, double *v)
{
    double framePosition = showTime / 100.0 * 10.0;
    double xk = x / 99.0, yk = y / 99.0;
    double xmul = xk < 0.5 ? 2 * xk : 2 * (1 - xk);
    double ymul = yk < 0.5 ? 2 * yk : 2 * (1 - yk);
    double dist = 0.3 * std::cos(15 * framePosition + 13 * yk) + 0.7 * std::sin(21 * framePosition + 17 * xk) + 1.1;
    double dx = mag * std::sin(std::sqrt((x * dist) * (x * dist) + (double)y * y) * 0.03125) * (xk - 0.5);
    double dy = mag * std::cos(std::sqrt((double)x * x + (dist * y) * (dist * y)) * 0.03125) * (yk - 0.5);
    *u = xk + dx * xmul * ymul;
    *v = (1 - yk) + dy * xmul * ymul;
}

// Every point of the grid against the formula; the tolerance covers float rounding only (the
// angles reach about 100 radians at a minute of show time).
void expectGridFollowsTheFormula(const item *grid, double showTime, double mag)
{
    double tolerance = 2e-5 * (1 + std::fabs(mag));
    double worst = 0;
    int wx = 0, wy = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            double u, v;
            expectedPoint(showTime, mag, x, y, &u, &v);
            const item &p = grid[y * 100 + x];
            double off = std::max(std::fabs(p.u - u), std::fabs(p.v - v));
            if (off > worst) {
                worst = off;
                wx = x;
                wy = y;
            }
        }
    EXPECT_LE(worst, tolerance) << "show time " << showTime << ", magnitude " << mag << ": point " << wx << ","
                                << wy << " is " << worst << " away from the formula";
}

}  // namespace

TEST(DistortionGrid, TextureCoordinatesFollowTheFormula)
{
    initDistortion();
    for (double t : {0.0, 0.35, 1.7, 13.25, 61.3})
        for (double mag : {0.0, 0.5, 3.0, -20.0}) {
            computeDistortionGrid((float)t, (float)mag);
            expectGridFollowsTheFormula(getDistortionGrid(), t, mag);
        }
}

// A few points worked out once, outside the program, to six places: an anchor that does not
// share a line of code with either side above.
TEST(DistortionGrid, PointsWorkedOutOnce)
{
    initDistortion();
    struct Row {
        float time, mag;
        int x, y;
        double u, v;
    } rows[] = {
        {0, 1, 25, 25, 0.207611, 0.703118},   // dist 0.163671
        {2, 3, 60, 30, 0.507244, 0.945173},   // dist 1.991364
        {10, -5, 80, 70, 0.966198, 0.506702}, // dist 1.151517
    };
    for (const Row &r : rows) {
        computeDistortionGrid(r.time, r.mag);
        const item &p = getDistortionGrid()[r.y * 100 + r.x];
        EXPECT_NEAR(p.u, r.u, 1e-5) << "time " << r.time << " point " << r.x << "," << r.y;
        EXPECT_NEAR(p.v, r.v, 1e-5) << "time " << r.time << " point " << r.x << "," << r.y;
    }
}

// What the filter draws with is the formula at the show clock's time.
TEST_F(Distortion, DrawnGridIsTheFormulaAtTheShowTime)
{
    for (double t : {0.5, 7.25}) {
        clockAt(t);
        capturePicture();
        drawScreenRun2(nullptr, 4.0f);
        expectGridFollowsTheFormula(getDistortionGrid(), timerGetTime(), 4.0);
    }
}
