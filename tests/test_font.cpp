// The bitmap font in a real OpenGL window: the glyph trace written by fontInit, the glyph
// textures, and text drawn by the three drawing operations, checked pixel by pixel against
// the glyph table.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/graphics/font/font.h"
#include "system/graphics/graphics.h"
#include "system/ui/window/window.h"

namespace {

// The window, the viewport, the screen dimensions and the read-back share this size, so one unit
// of the 2D projection is one pixel and expected positions can be written as pixel coordinates.
const int W = 1280, H = 720;

class Font : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so nothing draws without a
        // context; TearDown still runs.
        ASSERT_TRUE(openTestWindow(W, H));
        setScreenDimensions(W, H);
        glViewport(0, 0, W, H);
        // Needs the open window, because textures can only be made in a current context. The
        // output is kept so that a test can examine it after the fixture is ready.
        trace = captureStdout([] { fontInit(); });
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
        glColor4f(1, 1, 1, 1);
    }
    void TearDown() override { closeTestWindow(); }
    std::string trace;
};

// Bit 7 is the leftmost column and row 0 the bottom row. For the row byte 00011000, column 3
// shifts by 4 and gives 1, while column 0 shifts by 7 and gives 0. Column 8 is the gap between
// characters: it lies outside the byte, and the col < 8 test also prevents a shift by -1.
bool inkBit(int glyph, int col, int row)
{
    return col < 8 && ((font_rasters[glyph][row] >> (7 - col)) & 1);
}

// The frame read back once; pixel (x, y) with y up.
struct Frame {
    // Read when the Frame is constructed, so construct it after drawing has finished; later
    // drawing does not show in it.
    std::vector<unsigned char> px = readPixels(0, 0, W, H);
    // Four bytes per pixel, rows from the bottom: (2, 1) is at byte (1 * 1280 + 2) * 4 = 5128. The
    // coordinates are not range checked, so they must lie inside the window.
    const unsigned char *at(int x, int y) const { return &px[(static_cast<size_t>(y) * W + x) * 4]; }
    // One bright colour channel is enough, so tinted text counts as lit too. Alpha is ignored.
    bool lit(int x, int y) const { return at(x, y)[0] > 128 || at(x, y)[1] > 128 || at(x, y)[2] > 128; }
    long litCount() const
    {
        long n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += lit(x, y);
        return n;
    }
};

// Where the centre of font pixel (col, row) of the character in cell `column` of line `line`
// lands on screen.
using Placement = std::function<void(float u, float v, float *x, float *y)>;

// The first field indexes font_rasters and is the character code minus 32 for ASCII. Column counts
// cells from the start of the line; line counts downwards from the first.
struct Glyph {
    int glyph, column, line;
};

// Every font pixel (the gap column included) of each glyph shows ink or background, and the
// total of lit screen pixels equals the glyphs' ink times the pixel area: nothing else drawn.
void expectText(const std::vector<Glyph> &glyphs, const Placement &place, float pixelArea)
{
    Frame frame;
    long ink = 0;
    for (const Glyph &g : glyphs)
        for (int row = 0; row < FONT_GLYPH_HEIGHT; ++row)
            for (int col = 0; col < FONT_GLYPH_WIDTH; ++col) {
                float x, y;
                place(g.column * 9 + col + 0.5f, -g.line * 13 + row + 0.5f, &x, &y);
                bool expected = inkBit(g.glyph, col, row);
                ink += expected;
                // ASSERT leaves only this helper at the first wrong pixel. The calling test
                // carries on, so one bad glyph does not flood the log.
                ASSERT_EQ(frame.lit(static_cast<int>(x), static_cast<int>(y)), expected)
                    << "glyph " << g.glyph << " col " << col << " row " << row << " at " << x << "," << y;
            }
    // The loop samples just one screen pixel per font pixel. The total catches what it cannot see:
    // stray pixels outside the cells and blocks that are only partly filled.
    EXPECT_EQ(frame.litCount(), static_cast<long>(ink * pixelArea));
}

Placement straight(float ox, float oy, float sx, float sy)
{
    // Captures by value, because the returned function is used after the parameters of straight
    // are gone.
    return [=](float u, float v, float *x, float *y) {
        *x = ox + u * sx;
        *y = oy + v * sy;
    };
}

const unsigned char *bytes(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

void expectStateReset()
{
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// ---- fontInit ----

TEST_F(Font, InitWritesANoteAndOneBlockPerGlyph)
{
    std::vector<std::string> lines = splitLines(trace);
    // Two opening lines, then 15 per glyph: an empty line, a heading and 13 rows.
    ASSERT_EQ(lines.size(), 2u + FONT_GLYPH_COUNT * 15u);
    // rfind with position 0 can match only at the start of the line, so this is a prefix test;
    // whatever follows the prefix is left open.
    EXPECT_EQ(lines[0].rfind("[0:00.000] system/graphics/font/font.cpp:fontInit():", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Initializing fonts");
    for (int g = 0; g < FONT_GLYPH_COUNT; ++g) {
        size_t base = 2 + g * 15;
        EXPECT_EQ(lines[base], "");
        EXPECT_EQ(lines[base + 1], std::string("# ") + static_cast<char>(g + 32));
        for (int i = 0; i < 13; ++i) {
            std::string expected;
            // The trace runs from the top row down while the table starts at the bottom, hence 12
            // - i.
            for (int j = 0; j < 8; ++j)
                expected += inkBit(g, j, 12 - i) ? '1' : '0';
            ASSERT_EQ(lines[base + 2 + i], expected) << "glyph " << g << " text row " << i;
        }
    }
    // The letter A, top row first, as it stands in the trace.
    const char *a[13] = {"00011000", "00111100", "01100110", "11000011", "11000011", "11000011", "11111111",
                         "11000011", "11000011", "11000011", "11000011", "00000000", "00000000"};
    // The loop above takes its expected rows from font_rasters itself; this fixed picture also
    // pins the table and its bit order.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(lines[2 + ('A' - 32) * 15 + 2 + i], a[i]);
    // The space is thirteen rows of zeros and ends the first block.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(lines[4 + i], "00000000");
}

TEST_F(Font, GlyphTexturesHoldWhiteInkAndATransparentGap)
{
    for (int g = 0; g < FONT_GLYPH_COUNT; ++g) {
        const texture_t &t = font[g];
        // Fatal, because binding name 0 would make the queries below describe the default texture.
        ASSERT_NE(t.id, 0u) << g;
        EXPECT_EQ(t.w, 9u);
        EXPECT_EQ(t.h, 13u);
        EXPECT_EQ(t.hasAlpha, 1u);
        glBindTexture(GL_TEXTURE_2D, t.id);
        GLint w = 0, h = 0, mag = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        ASSERT_EQ(w, 9);
        ASSERT_EQ(h, 13);
        // Nearest filtering keeps enlarged glyphs hard-edged, which the exact pixel counts of the
        // drawing tests depend on.
        EXPECT_EQ(mag, GL_NEAREST);
        std::vector<unsigned char> texels(9 * 13 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        for (int row = 0; row < 13; ++row)
            for (int col = 0; col < 9; ++col) {
                const unsigned char *p = &texels[(row * 9 + col) * 4];
                // Alpha follows the ink like the colour channels do, so background and gap are
                // transparent black. Texture row 0 is raster row 0, with no flip.
                unsigned char v = inkBit(g, col, row) ? 255 : 0;
                ASSERT_TRUE(p[0] == v && p[1] == v && p[2] == v && p[3] == v)
                    << "glyph " << g << " col " << col << " row " << row;
            }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- Drawing ----

TEST_F(Font, TextIn2dPlacesCharactersNineUnitsApart)
{
    perspective2dBegin(W, H);
    drawTextIn2d(20, 30, bytes("AB"));
    perspective2dEnd();
    expectStateReset();
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    expectText({{'A' - 32, 0, 0}, {'B' - 32, 1, 0}}, straight(20, 30, 1, 1), 1);
}

TEST_F(Font, LineFeedsStartLinesThirteenUnitsLower)
{
    setTextSize(3, 3);
    perspective2dBegin(W, H);
    drawTextIn2d(100, 500, bytes("A\nBC\n\nD"));
    perspective2dEnd();
    expectText({{'A' - 32, 0, 0}, {'B' - 32, 0, 1}, {'C' - 32, 1, 1}, {'D' - 32, 0, 3}}, straight(100, 500, 3, 3), 9);
}

TEST_F(Font, SpecialCodesDrawTheirGlyphs)
{
    setTextSize(4, 4);
    const unsigned char text[] = {CHAR_PI, CHAR_DEGREE, CHAR_ALPHA, CHAR_BETA, CHAR_GAMMA, CHAR_THETA, 0};
    perspective2dBegin(W, H);
    drawTextIn2d(40, 40, text);
    perspective2dEnd();
    std::vector<Glyph> glyphs;
    // The six codes are expected to map to consecutive glyphs, 95 to 100, in the order of the
    // array.
    for (int i = 0; i < 6; ++i)
        glyphs.push_back({95 + i, i, 0});
    expectText(glyphs, straight(40, 40, 4, 4), 16);
}

TEST_F(Font, BytesWithoutAGlyphDrawNothingAndKeepTheirCell)
{
    setTextSize(2, 2);
    const unsigned char text[] = {1, 'A', 133, 255, 31, 'B', CHAR_THETA, 0};
    perspective2dBegin(W, H);
    drawTextIn2d(10, 10, text);
    perspective2dEnd();
    // The bytes 1, 133, 255 and 31 take up cells 0, 2, 3 and 4, which leaves cells 1, 5 and 6 for
    // the visible characters.
    expectText({{'A' - 32, 1, 0}, {'B' - 32, 5, 0}, {100, 6, 0}}, straight(10, 10, 2, 2), 4);
}

TEST_F(Font, EmptyTextAndBareLineFeedsDrawNothing)
{
    perspective2dBegin(W, H);
    drawTextIn2d(10, 10, bytes(""));
    drawTextIn2d(10, 10, bytes("\n\n\n"));
    perspective2dEnd();
    drawText3d(bytes(""));
    expectStateReset();
    EXPECT_EQ(Frame().litCount(), 0);
}

TEST_F(Font, SizeScalesEachCell)
{
    // Different factors for the two axes would expose a swap. The second cell starts at x = 50 + 9
    // * 2 = 68, and each font pixel covers 6 screen pixels.
    setTextSize(2, 3);
    perspective2dBegin(W, H);
    drawTextIn2d(50, 60, bytes("M%"));
    perspective2dEnd();
    expectText({{'M' - 32, 0, 0}, {'%' - 32, 1, 0}}, straight(50, 60, 2, 3), 6);
}

struct TurnCase {
    const char *name;
    float pivotX, pivotY, angle, pivot2X, pivot2Y, angle2, ox, oy;
    Placement place; // for size 4
};

TEST_F(Font, PivotsAndAnglesTurnTheText)
{
    // A quarter turn takes an offset (dx, dy) from the pivot to (-dy, dx); a half turn negates
    // both. In the last case the pivot is at x = 600 + 10 = 610, so 600 + 4u goes to 2 * 610 -
    // (600 + 4u) = 620 - 4u. The offset of 10 is therefore not multiplied by the text size.
    const TurnCase cases[] = {
        // First pivot in the caller's frame: the origin (300, 300) is the pivot itself, so the
        // text turns a quarter counter-clockwise about it.
        {"first pivot 90", 300, 300, 90, 0, 0, 0, 300, 300,
         [](float u, float v, float *x, float *y) { *x = 300 - 4 * v; *y = 300 + 4 * u; }},
        // Pivot (150, 150) away from the text's origin (200, 100): the origin swings round to (200, 200).
        {"first pivot elsewhere", 150, 150, 90, 0, 0, 0, 200, 100,
         [](float u, float v, float *x, float *y) { *x = 150 - (100 - 150 + 4 * v); *y = 150 + (200 - 150 + 4 * u); }},
        // Second pivot relative to the text's origin: half a turn about it.
        {"second pivot 180", 0, 0, 0, 0, 0, 180, 600, 400,
         [](float u, float v, float *x, float *y) { *x = 600 - 4 * u; *y = 400 - 4 * v; }},
        {"second pivot offset", 0, 0, 0, 10, 0, 180, 600, 400,
         [](float u, float v, float *x, float *y) { *x = 620 - 4 * u; *y = 400 - 4 * v; }},
    };
    for (const TurnCase &c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        // Each setting is given again, zeros included, so no case depends on what the one before
        // it left behind.
        setTextSize(4, 4);
        setTextPivot(c.pivotX, c.pivotY);
        setTextAngle(c.angle);
        setTextPivot2(c.pivot2X, c.pivot2Y);
        setTextAngle2(c.angle2);
        perspective2dBegin(W, H);
        drawTextIn2d(c.ox, c.oy, bytes("F"));
        perspective2dEnd();
        expectText({{'F' - 32, 0, 0}}, c.place, 16);
    }
}

TEST_F(Font, Text2dUsesScreenFractionsAndKeepsTheCallersMatrix)
{
    setTextSize(2, 2);
    glMatrixMode(GL_MODELVIEW);
    // A recognisable translation: it must still be in elements 12 to 14 of the column-major matrix
    // afterwards, and it must not move the text away from (640, 360).
    glTranslatef(1, 2, 3);
    drawText2d(0.5f, 0.5f, bytes("X"));
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    expectStateReset();
    expectText({{'X' - 32, 0, 0}}, straight(640, 360, 2, 2), 4);
}

TEST_F(Font, Text2dPivotIsAScreenFraction)
{
    setTextSize(4, 4);
    // Half the screen is (640, 360), the same point as the text's origin, so the text turns about
    // its own start.
    setTextPivot(0.5f, 0.5f);
    setTextAngle(90);
    drawText2d(0.5f, 0.5f, bytes("L"));
    expectText({{'L' - 32, 0, 0}}, [](float u, float v, float *x, float *y) { *x = 640 - 4 * v; *y = 360 + 4 * u; }, 16);
}

TEST_F(Font, Text3dDrawsInTheCurrentCoordinatesWithoutSettings)
{
    setTextSize(7, 7); // ignored by drawText3d
    setTextAngle(45);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel; the size of 4 in the expected placement comes from glScalef alone.
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(200, 200, 0);
    glScalef(4, 4, 1);
    glColor4f(1, 0, 0, 1);
    drawText3d(bytes("Hi"));
    expectStateReset();
    expectText({{'H' - 32, 0, 0}, {'i' - 32, 1, 0}}, straight(200, 200, 4, 4), 16);
    // The current colour tints the white glyphs.
    Frame frame;
    int x = 200 + 1, y = 200 + 4 * 5 + 1; // H's crossbar, left column
    ASSERT_TRUE(frame.lit(x, y));
    EXPECT_EQ(frame.at(x, y)[0], 255);
    EXPECT_EQ(frame.at(x, y)[1], 0);
    EXPECT_EQ(frame.at(x, y)[2], 0);
}

} // namespace
