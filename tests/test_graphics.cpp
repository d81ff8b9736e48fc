// 2D placement read back from a real GL context: showImage's centring modes, position
// fractions, scale and rotation, the view reset, and the 2D projection pair's matrix stacks.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "support/support.h"
#include "system/graphics/graphics.h"
#include "system/ui/window/window.h"

// A plain opaque white texture: the current colour tints it, so quads come out in that colour.
static texture_t whiteTexture(unsigned w, unsigned h)
{
    texture_t t{};
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The stored image is 4 x 4 whatever w and h are. Those only give the size to draw at, and
    // uniform white stretches without changing.
    std::vector<unsigned char> pixels(4 * 4 * 4, 255);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The default minifying filter wants mipmaps. With level 0 alone the texture would be
    // incomplete and would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    t.id = id;
    t.w = w;
    t.h = h;
    t.customWidth = w;
    t.customHeight = h;
    t.scaleW = t.scaleH = 1;
    return t;
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowInit(1280, 720, 0);
        ASSERT_EQ(windowShow(), 1);
        resetViewport();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
        glColor4f(1, 0, 0, 1);
    }
    void TearDown() override { closeTestWindow(); }

    // Bounding box of red pixels: {x0, y0, x1, y1} with x1, y1 exclusive; all -1 if none.
    static std::vector<int> redBox()
    {
        // The red channel alone decides, so the background must have none and the picture must be
        // drawn in a colour with strong red, as SetUp arranges.
        std::vector<unsigned char> p = readPixels(0, 0, 1280, 720);
        // The box starts inside out, so the first red pixel sets all four sides. A single pixel at
        // (5, 7) gives {5, 7, 6, 8}.
        int x0 = 1280, y0 = 720, x1 = -1, y1 = -1;
        for (int y = 0; y < 720; y++)
            for (int x = 0; x < 1280; x++)
                if (p[(y * 1280 + x) * 4] > 128) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        // x1 is still -1 only when no pixel matched.
        if (x1 < 0)
            return {-1, -1, -1, -1};
        return {x0, y0, x1, y1};
    }
};

TEST_F(Placement, CentringModesAndFractions)
{
    // A 400 x 300 picture centred on 1280 x 720 starts at (440, 210). Fractions of the screen are
    // added to that: 0.1 moves it 128 pixels to x = 568. On an axis that is not centred the
    // fraction is the position itself, as with 0.25 giving x = 320.
    struct Case {
        const char *name;
        int center;
        float px, py;
        std::vector<int> box;
    } cases[] = {
        {"corner", 0, 0, 0, {0, 0, 400, 300}},
        {"centred", 1, 0, 0, {440, 210, 840, 510}},
        {"centred with offset", 1, 0.1f, 0, {568, 210, 968, 510}},
        {"horizontal only", 2, 0, 0.5f, {440, 360, 840, 660}},
        {"vertical only", 3, 0.25f, 0, {320, 210, 720, 510}},
        {"unknown mode acts as none", 7, 0, 0, {0, 0, 400, 300}},
    };
    texture_t t = whiteTexture(400, 300);
    for (const Case &c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Works on a copy, so the mode and position of one case do not carry over to the next.
        texture_t placed = t;
        alignTextureCenter(&placed, c.center);
        setTexturePositionPercent(&placed, c.px, c.py);
        showImage(placed);
        EXPECT_EQ(redBox(), c.box) << c.name;
    }
}

TEST_F(Placement, PixelPositionAndScale)
{
    texture_t t = whiteTexture(100, 100);
    setTexturePositionPixel(&t, 640, 360);
    EXPECT_FLOAT_EQ(t.percentX, 0.5f);
    EXPECT_FLOAT_EQ(t.percentY, 0.5f);
    scaleTexture(&t, 2, 0.5f);
    showImage(t);
    // Scaling keeps the lower-left corner in place: 100 x 100 becomes 200 x 50, reaching from
    // (640, 360) to (840, 410).
    EXPECT_EQ(redBox(), (std::vector<int>{640, 360, 840, 410}));
}

TEST_F(Placement, CustomSizes)
{
    texture_t t = whiteTexture(64, 48);
    // A zero leaves that side at its present size, but the custom-size flag is still set.
    setCustomDimensionToTexture(&t, 0, 0);
    EXPECT_EQ(t.hasCustomDimensions, 1u);
    EXPECT_EQ(t.customWidth, 64u);
    EXPECT_EQ(t.customHeight, 48u);
    // Each side is handled by itself: the width changes to 32 and the zero keeps the height of 48.
    setCustomDimensionToTexture(&t, 32, 0);
    EXPECT_EQ(t.customWidth, 32u);
    EXPECT_EQ(t.customHeight, 48u);
    setTextureSizeToScreenSize(&t);
    showImage(t);
    EXPECT_EQ(redBox(), (std::vector<int>{0, 0, 1280, 720}));
}

TEST_F(Placement, QuarterTurnAboutThePosition)
{
    // 200 x 100 turned by 90 degrees about (640, 360): 100 wide, 200 high.
    texture_t t = whiteTexture(200, 100);
    // With an angle set, the position is the centre of the picture rather than its lower-left
    // corner, so the box is 640 plus or minus 50 by 360 plus or minus 100.
    setTexturePositionPercent(&t, 0.5f, 0.5f);
    setTextureAngle(&t, 90);
    showImage(t);
    EXPECT_EQ(redBox(), (std::vector<int>{590, 260, 690, 460}));
    // At the corner (0, 0) only the quarter above and right of the origin is on screen.
    glClear(GL_COLOR_BUFFER_BIT);
    // The turned picture now spans -50 to 50 by -100 to 100, and the window cuts off the negative
    // part.
    setTexturePositionPercent(&t, 0, 0);
    showImage(t);
    EXPECT_EQ(redBox(), (std::vector<int>{0, 0, 50, 100}));

    // Which way it turned: a picture whose four corners differ. Counter-clockwise, its right
    // edge comes to the top and its bottom-left corner to the lower right.
    texture_t corners = whiteTexture(200, 100);
    unsigned char texels[] = {255, 0, 0, 255, 0, 255, 0, 255,       // bottom row: red, green
                              0, 0, 255, 255, 255, 255, 255, 255}; // top row: blue, white
    glBindTexture(GL_TEXTURE_2D, corners.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    setTexturePositionPercent(&corners, 0.5f, 0.5f);
    setTextureAngle(&corners, 90);
    // White leaves the texel colours as they are; the red set by the fixture would remove green
    // and blue.
    glColor4f(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    showImage(corners);
    // Each texel fills a quadrant 50 wide and 100 high after the turn. The probes are the quadrant
    // centres: the lower right one spans 640 to 690 by 260 to 360, so its centre is (665, 310).
    struct {
        const char *what;
        int x, y;
        int r, g, b;
    } quadrants[] = {
        {"lower right: the bottom-left corner", 665, 310, 255, 0, 0},
        {"upper right: the bottom-right corner", 665, 410, 0, 255, 0},
        {"upper left: the top-right corner", 615, 410, 255, 255, 255},
        {"lower left: the top-left corner", 615, 310, 0, 0, 255},
    };
    for (const auto &q : quadrants) {
        Rgba got = pixelAt(q.x, q.y);
        EXPECT_EQ(got.r, q.r) << q.what;
        EXPECT_EQ(got.g, q.g) << q.what;
        EXPECT_EQ(got.b, q.b) << q.what;
    }
}

TEST_F(Placement, PictureRowZeroIsTheBottom)
{
    texture_t t = whiteTexture(2, 2);
    unsigned char pixels[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255}; // red row, blue row
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Each texel row becomes a band 100 pixels high, so y = 50 and y = 150 fall in the middle of
    // the two bands.
    setCustomDimensionToTexture(&t, 200, 200);
    glColor4f(1, 1, 1, 1);
    showImage(t);
    Rgba bottom = pixelAt(100, 50), top = pixelAt(100, 150);
    EXPECT_EQ(bottom.r, 255);
    EXPECT_EQ(bottom.b, 0);
    EXPECT_EQ(top.b, 255);
    EXPECT_EQ(top.r, 0);
}

TEST_F(Placement, ColourAlphaFadesThePicture)
{
    // Black at alpha 0.5 over white gives 255 * 0.5 = 127.5; the tolerance allows for the driver's
    // rounding.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    texture_t t = whiteTexture(100, 100);
    glColor4f(0, 0, 0, 0.5f);
    showImage(t);
    Rgba p = pixelAt(50, 50);
    EXPECT_NEAR(p.r, 128, 2);
}

TEST_F(Placement, StateAfterShowImage)
{
    texture_t t = whiteTexture(10, 10);
    // Whatever projection the caller had, showImage leaves the standard view behind.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // An odd projection and a shifted modelview matrix, so that anything showImage failed to
    // replace would appear in the comparisons below.
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(5, 5, 5);
    showImage(t);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Starts at -1, a value the query does not return, so the 0 expected below must come from the
    // driver.
    GLint bound = -1, mode = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat shown[16], standard[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, shown);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    viewReset();
    glGetFloatv(GL_PROJECTION_MATRIX, standard);
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(shown[i], standard[i]) << i;
        // Elements 0, 5, 10 and 15 are the diagonal, so this expects the identity matrix.
        EXPECT_FLOAT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
}

TEST_F(Placement, ProjectionPairsKeepStackDepths)
{
    GLint projDepth = 0, modelDepth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelDepth);
    // Matrix stacks are shallow, so if a pair left even one matrix behind, 500 rounds would
    // overflow them. That would show in the depths and in the error checked at the end.
    for (int i = 0; i < 500; i++) {
        perspective2dBegin(800, 600);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        perspective2dEnd();
    }
    GLint p = 0, m = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &p);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &m);
    EXPECT_EQ(p, projDepth);
    EXPECT_EQ(m, modelDepth);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Placement, TwoDimensionalUnitsAreScreenUnits)
{
    // Passing the screen size makes one unit one pixel here, so the vertices below reappear
    // unchanged as the expected box.
    perspective2dBegin(getScreenWidth(), getScreenHeight());
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(100, 200);
    glVertex2f(300, 200);
    glVertex2f(300, 250);
    glVertex2f(100, 250);
    glEnd();
    perspective2dEnd();
    EXPECT_EQ(redBox(), (std::vector<int>{100, 200, 300, 250}));
}

TEST(SmallWindow, StretchesTheWholeCanvas)
{
    // An 800 x 600 window still shows the whole 1280 x 720 canvas, squeezed.
    windowInit(800, 600, 0);
    ASSERT_EQ(windowShow(), 1);
    resetViewport();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    glColor4f(0, 1, 0, 1);
    texture_t t = whiteTexture(640, 360); // the canvas's upper-right quarter
    setTexturePositionPercent(&t, 0.5f, 0.5f);
    showImage(t);
    // The canvas point (640, 360) lands at (400, 300) in this window, since x shrinks by 800 /
    // 1280 and y by 600 / 720. The probes lie just inside that corner, at the far corner of the
    // window, and just outside the quad.
    EXPECT_EQ(pixelAt(401, 301).g, 255);
    EXPECT_EQ(pixelAt(799, 599).g, 255);
    EXPECT_EQ(pixelAt(398, 298).g, 0);
    closeTestWindow();
}
