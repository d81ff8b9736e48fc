// The screen copy and the rippling distortion drawn in a real window: the copy comes back
// exactly with no ripple, the grid's border never moves, and the ripple moves the inside.
#include "support/filterWindow.h"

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
