// The blur in a real window: the ring of shifted copies, a picture spread over black, the
// start-up white kept white, and the state the blur leaves behind.
#include "support/filterWindow.h"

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
