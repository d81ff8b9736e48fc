// The text post-process in a real window: the picture rendered into the 256 x 256 corner comes
// back as masked fragments that hold their places for 0.045 s of show time and then jump; with
// no mask the fragments have no area.
#include "support/filterWindow.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "effects/filters/postprocessText.h"
#include "system/io/dataPath.h"

class TextFragments : public FilterWindow {
protected:
    std::string initLog;
    void SetUp() override
    {
        FilterWindow::SetUp();
        initLog = captureStdout([] { postprocessTextInit("text"); });
    }

    // One frame: the picture (an orange screen with a blue band) drawn through the filter over
    // a black clear colour, at the given show time.
    std::vector<unsigned char> fragmentFrame(double seconds)
    {
        clockAt(seconds);
        beginFrame(0, 0, 0);
        postprocessTextStartRun(0);
        fillRect(0, 0, W, H, 1, 0.5f, 0);
        fillRect(0, 300, W, 120, 0, 0, 1);
        postprocessTextEndRun(0);
        return frame();
    }

    static int litPixels(const std::vector<unsigned char> &f)
    {
        int lit = 0;
        for (size_t i = 0; i < f.size(); i += 4)
            lit += f[i] || f[i + 1] || f[i + 2];
        return lit;
    }
};

TEST_F(TextFragments, FragmentsHoldTheirPlacesThenJump)
{
    std::vector<unsigned char> first = fragmentFrame(1.0);
    EXPECT_GT(litPixels(first), 20000);
    EXPECT_TRUE(fragmentFrame(1.02) == first);
    EXPECT_TRUE(fragmentFrame(1.045) == first) << "0.045 s is not yet more than 0.045 s";
    std::vector<unsigned char> moved = fragmentFrame(1.05);
    EXPECT_FALSE(moved == first);
    EXPECT_TRUE(fragmentFrame(1.09) == moved);
    EXPECT_FALSE(fragmentFrame(1.2) == moved);
}

TEST_F(TextFragments, BeforeTheFirstChangeAllLieInTheCorner)
{
    // At show time 0.02 no change is due yet: every fragment sits at (0, 0), one 64 x 64 mask.
    std::vector<unsigned char> f = fragmentFrame(0.02);
    int outside = 0, inside = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const unsigned char *p = at(f, x, y);
            bool lit = p[0] || p[1] || p[2];
            if (x < 64 && y < 64)
                inside += lit;
            else
                outside += lit;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 1000);
    // The corner of the capture is orange; the mask's grey only darkens it.
    const unsigned char *middle = at(f, 32, 32);
    EXPECT_GT(middle[0], 100);
    EXPECT_NEAR(middle[1], middle[0] / 2, 3);
    EXPECT_EQ(middle[2], 0);
}

TEST_F(TextFragments, FragmentsShowTheCaptureStretchedOverTheArea)
{
    // The blue band lies at 300 ... 420 of 720 in the picture, so in the 256 x 256 capture at
    // rows 106 ... 149, which the 1024 x 768 area stretches to 320 ... 448. Fragment pixels
    // there are blue, elsewhere orange.
    std::vector<unsigned char> f = fragmentFrame(3.0);
    int blueOutside = 0, orangeInside = 0, blue = 0, orange = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < 1024; x++) {
            const unsigned char *p = at(f, x, y);
            if (p[2] > 60 && p[0] == 0) {
                blue++;
                blueOutside += y < 316 || y > 452;
            } else if (p[0] > 60 && p[2] == 0) {
                orange++;
                orangeInside += y > 324 && y < 444;
            }
        }
    EXPECT_GT(blue, 1000);
    EXPECT_GT(orange, 10000);
    EXPECT_EQ(blueOutside, 0);
    EXPECT_EQ(orangeInside, 0);
    // Nothing is drawn right of the 1024-wide area.
    for (int y = 0; y < H; y += 4)
        for (int x = 1024; x < W; x += 4)
            ASSERT_EQ(at(f, x, y)[0] + at(f, x, y)[1] + at(f, x, y)[2], 0) << x << "," << y;
}

TEST_F(TextFragments, LeavesUnitZeroSelectedAndTexturingOff)
{
    fragmentFrame(2.0);
    GLint unit = 0, viewport[4];
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_COMBINE) << "unit 1 keeps the combine environment";
    glActiveTexture(GL_TEXTURE0);
    // The fixed 1024 x 768 area stays the viewport; the caller restores its own.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);
}

class TextFragmentsWithoutMask : public TextFragments {
protected:
    void SetUp() override
    {
        // A working folder without data/, and no data/ beside the test program either.
        ASSERT_FALSE(folder.path.empty());
        ASSERT_EQ(chdir(folder.path.c_str()), 0);
        dataPathReset();
        TextFragments::SetUp();
    }
    TempDir folder{"nomask"};
};

TEST_F(TextFragmentsWithoutMask, FragmentsHaveNoArea)
{
    EXPECT_NE(initLog.find("Couldn't load image 'data/transparencya.png'!"), std::string::npos) << initLog;
    EXPECT_EQ(litPixels(fragmentFrame(1.0)), 0);
    EXPECT_EQ(litPixels(fragmentFrame(2.0)), 0);
}

TEST_F(TextFragments, WithoutMultitextureFragmentsShowTheCaptureUnmasked)
{
    glActiveTextureARB_ptr = nullptr;
    glMultiTexCoord2fARB_ptr = nullptr;
    // Before the first change every fragment lies at (0, 0): a full 64 x 64 square of the
    // capture's orange, the mask's round edge gone.
    std::vector<unsigned char> f = fragmentFrame(0.02);
    for (int y = 0; y < H; y += 3)
        for (int x = 0; x < W; x += 3) {
            const unsigned char *p = at(f, x, y);
            bool lit = p[0] || p[1] || p[2];
            ASSERT_EQ(lit, x < 64 && y < 64) << x << "," << y;
        }
    EXPECT_EQ(at(f, 0, 0)[0], 255);
    EXPECT_EQ(at(f, 63, 63)[0], 255);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// What postprocessTextInit made (the screen capture and the mask), postprocessTextDeinit frees: a
// scene loaded again and again (live code) leaves no textures behind.
TEST_F(TextFragments, DeinitFreesWhatInitMade)
{
    int made = texturesAlive();
    postprocessTextDeinit();
    int freed = texturesAlive();
    EXPECT_EQ(freed, made - 2);
    captureStdout([] { postprocessTextInit("text"); });
    postprocessTextDeinit();
    EXPECT_EQ(texturesAlive(), freed) << "a second init and deinit leave none either";
    captureStdout([] { postprocessTextInit("text"); });
}
