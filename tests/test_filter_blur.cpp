// The blur in a real window: the ring of shifted copies, a picture spread over black, the
// start-up white kept white, the state the blur leaves behind, and the pixels against a small
// model of the filter that holds on any renderer.
#include "support/filterWindow.h"

#include <algorithm>
#include <cmath>

#include "effects/filters/blur.h"

class Blur : public FilterWindow {
protected:
    void SetUp() override
    {
        FilterWindow::SetUp();
        blurInit("blur");
    }
};

TEST(BlurRing, TwentyWholePixelOffsetsInOrder)
{
    const int want[20][2] = {{25, 0},   {23, 7},     {20, 14},  {14, 20},   {7, 23},   {0, 25},   {-7, 23},
                             {-14, 20}, {-20, 14},   {-23, 7},  {-25, 0},   {-23, -7}, {-20, -14}, {-14, -20},
                             {-7, -23}, {0, -25},    {7, -23},  {14, -20},  {20, -14}, {23, -7}};
    for (int j = 0; j < 20; j++) {
        int x = 99, y = 99;
        blurPassOffset(j, &x, &y);
        EXPECT_EQ(x, want[j][0]) << "copy " << j;
        EXPECT_EQ(y, want[j][1]) << "copy " << j;
    }
}

TEST_F(Blur, PictureOverBlackSpreads)
{
    beginFrame(0, 0, 0);
    fillRect(540, 260, 200, 200, 1, 1, 1);
    blurRun(0);
    // The square's middle gets many copies; its surroundings some; the far corners none.
    Rgba middle = pixelAt(640, 360);
    EXPECT_GT(middle.r, 200);
    for (Rgba near : {pixelAt(760, 360), pixelAt(520, 360), pixelAt(640, 480), pixelAt(640, 240)})
        EXPECT_GT(near.r, 5) << "20 pixels off the square";
    for (Rgba far : {pixelAt(10, 10), pixelAt(1270, 710), pixelAt(200, 600)})
        EXPECT_EQ(far.r + far.g + far.b, 0);
    // No hard edge is left: neighbours across the square's border differ little.
    EXPECT_LT(std::abs(pixelAt(739, 360).r - pixelAt(741, 360).r), 20);
    // Grey stays grey.
    EXPECT_EQ(middle.r, middle.g);
    EXPECT_EQ(middle.g, middle.b);
}

TEST_F(Blur, StartupWhiteStaysWhite)
{
    beginFrame(1, 1, 1);
    fillRect(540, 260, 200, 200, 0, 0, 0);
    fillRect(100, 100, 50, 400, 1, 0, 0);
    blurRun(0);
    std::vector<unsigned char> f = frame();
    size_t notWhite = 0;
    for (size_t i = 0; i < f.size(); i += 4)
        notWhite += f[i] != 255 || f[i + 1] != 255 || f[i + 2] != 255;
    EXPECT_EQ(notWhite, 0u);
}

TEST_F(Blur, LeavesAdditiveBlendingOnAndTheScreenViewport)
{
    beginFrame(0, 0, 0);
    blurRun(0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint src = 0, dst = 0, viewport[4];
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(src, GL_SRC_COLOR);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_EQ(viewport[2], W);
    EXPECT_EQ(viewport[3], H);
    glDisable(GL_BLEND);
}

TEST_F(Blur, EveryCallBlursTheFrameItIsGiven)
{
    // A second call with another picture shows that picture, not the first one's blur.
    beginFrame(0, 0, 0);
    fillRect(100, 100, 200, 200, 1, 1, 1);
    blurRun(0);
    EXPECT_GT(pixelAt(200, 200).r, 200);
    glDisable(GL_BLEND);
    beginFrame(0, 0, 0);
    fillRect(900, 400, 200, 200, 1, 1, 1);
    blurRun(0);
    EXPECT_EQ(pixelAt(200, 200).r, 0);
    EXPECT_GT(pixelAt(1000, 500).r, 200);
}

// ---- The blur against a small model of it, renderer-independent ----

namespace {

// The picture: the left half of the screen grey LEFT, the right half grey RIGHT, over black.
// These greys make every step of the filter land near whole 8-bit levels (0.7 x 57 = 39.9 ->
// 40 in the down-sample, then 0.7 x 40 = 28, squared 3.07 per copy; 109 -> 76 -> 53.2 ->
// 11.1), so renderers that round or truncate differently agree on the flat parts.
const int LEFT = 57, RIGHT = 109;

// The filter as arithmetic: the down-sample takes each of the 32 columns from the middle of its
// 40-pixel band of the screen at colour 0.7; each of the 20 copies stretches those 32 columns
// back over the screen, shifted by the ring's offset, filtered linearly between column centres,
// and adds the square of (texel x 0.7).
double modelAt(int x)
{
    const double texLeft = std::round(0.7 * LEFT), texRight = std::round(0.7 * RIGHT);
    double sum = 0;
    for (int j = 0; j < 20; j++) {
        int cx, cy;
        blurPassOffset(j, &cx, &cy);
        double column = (x + 0.5 - cx) / 40.0 - 0.5;  // in texels of the 32-wide down-sample
        int c0 = (int)std::floor(column);
        double f = column - c0;
        double t0 = c0 < 16 ? texLeft : texRight, t1 = c0 + 1 < 16 ? texLeft : texRight;
        double texel = t0 + (t1 - t0) * f;
        double source = 0.7 * texel / 255.0;
        sum += source * source * 255.0;
    }
    return std::min(sum, 255.0);
}

}  // namespace

TEST_F(Blur, PixelsFollowASmallModelOfTheFilter)
{
    beginFrame(0, 0, 0);
    fillRect(0, 0, 640, H, LEFT / 255.0f, LEFT / 255.0f, LEFT / 255.0f);
    fillRect(640, 0, 640, H, RIGHT / 255.0f, RIGHT / 255.0f, RIGHT / 255.0f);
    blurRun(0);
    std::vector<unsigned char> f = frame();
    double worstFlat = 0, worstEdge = 0;
    int flatAt = 0, edgeAt = 0;
    // Away from the screen's edges, where the copies wrap or leave a gap; all rows are alike.
    for (int y : {60, 360, 650})
        for (int x = 60; x < W - 60; x++) {
            const unsigned char *p = at(f, x, y);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey stays grey at " << x << "," << y;
            double off = std::fabs(p[0] - modelAt(x));
            bool edge = x > 560 && x < 720;  // where the halves meet and the copies ramp
            if (edge && off > worstEdge) {
                worstEdge = off;
                edgeAt = x;
            }
            if (!edge && off > worstFlat) {
                worstFlat = off;
                flatAt = x;
            }
        }
    // The flat parts: 20 copies of whole levels, give or take the renderer's rounding.
    EXPECT_LE(worstFlat, 2.5) << "at x " << flatAt << ": " << (int)at(f, flatAt, 360)[0] << ", model "
                              << modelAt(flatAt);
    // The ramp: linear filtering in 8-bit steps, rounded after each of the 20 additions.
    EXPECT_LE(worstEdge, 4.0) << "at x " << edgeAt << ": " << (int)at(f, edgeAt, 360)[0] << ", model "
                              << modelAt(edgeAt);
}

// What blurInit made, blurDeinit frees: a scene loaded again and again (live code) leaves no
// textures behind.
TEST_F(Blur, DeinitFreesWhatInitMade)
{
    int made = texturesAlive();
    blurDeinit();
    int freed = texturesAlive();
    EXPECT_EQ(freed, made - 3);
    blurInit("blur");
    blurDeinit();
    EXPECT_EQ(texturesAlive(), freed) << "a second init and deinit leave none either";
    blurInit("blur");
}
