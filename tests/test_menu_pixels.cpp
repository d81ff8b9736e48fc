// The menu as it is drawn: a real 350 x 130 OpenGL window, the table filled as the menu fills
// it, one frame drawn and read back before the swap. Captions are compared pixel for pixel
// with the glyph table; frames, crosses and the radio square by their pixels.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/graphics/font/font.h"
#include "system/ui/window/menu.h"

namespace {

const int W = 350, H = 130;

class MenuPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openTestWindow(W, H)) << SDL_GetError();
        make_raster_font();
        menu_init_components();
    }
    void TearDown() override { closeTestWindow(); }

    void drawAndRead()
    {
        menu_draw_frame();
        glFinish();
        frame = readPixels(0, 0, W, H);
    }
    Rgba px(int x, int y) const
    {
        size_t i = (static_cast<size_t>(y) * W + x) * 4;
        return Rgba{frame[i], frame[i + 1], frame[i + 2], frame[i + 3]};
    }
    bool dark(int x, int y) const { return px(x, y).r < 128 && px(x, y).g < 128 && px(x, y).b < 128; }
    bool white(int x, int y) const
    {
        Rgba p = px(x, y);
        return p.r == 255 && p.g == 255 && p.b == 255;
    }

    // The text must stand with its raster position at (rx, ry): every glyph pixel of the
    // 10-pixel cells is ink exactly where the glyph table has a set bit, white elsewhere.
    void expectText(const char *text, int rx, int ry, Rgba ink = Rgba{0, 0, 0, 0},
                    Rgba paper = Rgba{255, 255, 255, 0}, int firstRow = 0)
    {
        auto isPaper = [&](int x, int y) {
            Rgba p = px(x, y);
            return p.r == paper.r && p.g == paper.g && p.b == paper.b;
        };
        int n = static_cast<int>(std::strlen(text));
        int mismatches = 0;
        std::string first;
        for (int i = 0; i < n; ++i) {
            const unsigned char *glyph = font_rasters[(unsigned char)text[i] - 32];
            for (int row = firstRow; row < 13; ++row)
                for (int col = 0; col < 10; ++col) {
                    int x = rx + 10 * i + col, y = ry - 2 + row;
                    bool bit = col < 8 && (glyph[row] & (0x80 >> col));
                    Rgba p = px(x, y);
                    bool ok = bit ? (p.r == ink.r && p.g == ink.g && p.b == ink.b) : isPaper(x, y);
                    if (!ok && mismatches++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") should be " +
                                (bit ? "ink" : "paper") + ", is " + std::to_string(p.r) + "," +
                                std::to_string(p.g) + "," + std::to_string(p.b);
                }
        }
        EXPECT_EQ(mismatches, 0) << "text \"" << text << "\" at (" << rx << ", " << ry << "): " << first;
        // Nothing to the left of the first cell or right of the last one on the text's rows.
        for (int row = firstRow; row < 13; ++row) {
            EXPECT_TRUE(isPaper(rx - 1, ry - 2 + row)) << text << " left of start, row " << row;
            EXPECT_TRUE(isPaper(rx + 10 * n, ry - 2 + row)) << text << " right of end, row " << row;
        }
    }

    // A 1-pixel outline from (x0, y0) to (x1, y1): ink within a pixel of each edge at the
    // edge's middle, and white just inside it.
    void expectOutline(int x0, int y0, int x1, int y1, const char *name)
    {
        int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        auto near = [&](int x, int y, bool horizontal) {
            for (int d = -1; d <= 1; ++d)
                if (horizontal ? dark(x, y + d) : dark(x + d, y))
                    return true;
            return false;
        };
        EXPECT_TRUE(near(mx, y0, true)) << name << " bottom edge";
        EXPECT_TRUE(near(mx, y1, true)) << name << " top edge";
        EXPECT_TRUE(near(x0, my, false)) << name << " left edge";
        EXPECT_TRUE(near(x1, my, false)) << name << " right edge";
        EXPECT_TRUE(white(mx, y0 + 2)) << name << " inside bottom";
        EXPECT_TRUE(white(mx, y1 - 2)) << name << " inside top";
        EXPECT_TRUE(white(x0 + 2, my)) << name << " inside left";
        EXPECT_TRUE(white(x1 - 2, my)) << name << " inside right";
        EXPECT_TRUE(white(mx, y0 - 3)) << name << " outside bottom";
        EXPECT_TRUE(white(x1 + 2, my)) << name << " outside right";
    }

    std::vector<unsigned char> frame;
};

TEST_F(MenuPixels, ButtonsHaveFramesAndCentredCaptions)
{
    drawAndRead();
    expectOutline(10, 10, 70, 35, "Demo");
    expectOutline(80, 10, 140, 35, "Die");
    expectText("Demo", 20, 17);
    expectText("Die", 95, 17);
    // Between the buttons and above them the window is plain white.
    for (int y = 0; y < 40; ++y)
        EXPECT_TRUE(white(75, y)) << y;
    for (int x = 0; x < 150; ++x)
        EXPECT_TRUE(white(x, 50)) << x;
}

TEST_F(MenuPixels, CheckBoxesShowCrossesAndTheirTextToTheRight)
{
    drawAndRead();
    expectOutline(160, 100, 175, 115, "fullscreen box");
    expectOutline(160, 80, 175, 95, "music box");
    expectText("fullscreen", 178, 102);
    expectText("music", 178, 82);
    for (int boxY : {100, 80}) {
        // Both diagonals carry ink; the middle of each side, away from them, stays white.
        for (auto p : {std::pair<int, int>{167, 7}, {165, 5}, {170, 10}, {165, 10}, {170, 5}})
            EXPECT_TRUE(dark(p.first, boxY + p.second)) << "cross at " << p.first << "," << boxY + p.second;
        EXPECT_TRUE(white(167, boxY + 3)) << boxY;
        EXPECT_TRUE(white(162, boxY + 7)) << boxY;
        EXPECT_TRUE(white(173, boxY + 7)) << boxY;
        EXPECT_TRUE(white(167, boxY + 12)) << boxY;
    }
}

TEST_F(MenuPixels, UntickedBoxesAreEmpty)
{
    get_gui_component(6)->selected = 0;
    get_gui_component(7)->selected = 0;
    drawAndRead();
    for (int boxY : {100, 80})
        for (int y = boxY + 2; y <= boxY + 13; ++y)
            for (int x = 162; x <= 173; ++x)
                EXPECT_TRUE(white(x, y)) << x << "," << y;
    expectText("music", 178, 82);
}

TEST_F(MenuPixels, RadioButtonShowsItsSquareWhenSelected)
{
    drawAndRead();
    expectOutline(10, 100, 25, 115, "radio");
    expectText("1024x768", 28, 102);
    // Square inset by 20 %: (13, 103) to (22, 112), pixel centres inside are black.
    for (int y = 103; y < 112; ++y)
        for (int x = 13; x < 22; ++x) {
            Rgba p = px(x, y);
            EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0) << x << "," << y;
        }
    for (int y = 103; y < 112; ++y) {
        EXPECT_TRUE(white(12, y)) << y;
        EXPECT_TRUE(white(22, y)) << y;
    }
    for (int x = 13; x < 22; ++x) {
        EXPECT_TRUE(white(x, 102)) << x;
        EXPECT_TRUE(white(x, 112)) << x;
    }

    get_gui_component(0)->selected = 0;
    drawAndRead();
    for (int y = 103; y < 112; ++y)
        for (int x = 13; x < 22; ++x)
            EXPECT_TRUE(white(x, y)) << x << "," << y;
}

TEST_F(MenuPixels, PressedButtonDrawsAWiderFrame)
{
    drawAndRead();
    int thin = 0;
    for (int y = 7; y <= 13; ++y)
        thin += dark(40, y);
    get_gui_component(4)->pressed = 1;
    drawAndRead();
    int thick = 0;
    for (int y = 7; y <= 13; ++y)
        thick += dark(40, y);
    EXPECT_GT(thick, thin);
    expectText("Demo", 20, 17);
}

TEST_F(MenuPixels, BytesWithoutAGlyphDrawNothingAndDoNotAdvance)
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0, 0, 0);
    glRasterPos2i(50, 50);
    print_string("A\xc8" "B\x7f\x01\x80\xff" "C");
    glFinish();
    frame = readPixels(0, 0, W, H);
    expectText("ABC", 50, 50);
}

TEST_F(MenuPixels, OtherKindsDrawAsDescribed)
{
    menu_init_components();
    // A label in red (the current colour), a text area, a combo box, a drag button.
    gui_component_t *label = get_gui_component(1);
    gui_component_set_type(label, GUI_LABEL);
    gui_component_set_dimension2i(label, 200, 30); // 100 x 15
    gui_component_set_text(label, "ab");
    gui_component_t *combo = get_gui_component(2);
    gui_component_set_type(combo, GUI_COMBO_BOX);
    gui_component_set_dimension2i(combo, 200, 50); // 100 x 15
    gui_component_set_text(combo, "cd");
    gui_component_t *drag = get_gui_component(3);
    gui_component_set_type(drag, GUI_DRAG_BUTTON);
    gui_component_set_dimension2i(drag, 280, 10); // 50 x 20, body (0.8, 0, 0)
    gui_component_set_text(drag, "ef");
    gui_component_t *area = get_gui_component(8);
    gui_component_set_type(area, GUI_TEXT_AREA);
    gui_component_set_dimension4i(area, 200, 70, 100, 25);
    gui_component_set_text(area, "gh");
    area->textalign = 1;

    glColor3f(1, 0, 0);
    menu_draw_frame();
    // The label came after the radio button (slot 0) set black: draw it again in red alone.
    glColor3f(1, 0, 0);
    gui_component_draw(label);
    glFinish();
    frame = readPixels(0, 0, W, H);

    expectText("ab", 203, 32, Rgba{255, 0, 0, 0});
    // Combo: line at x = 280, filled triangle pointing down; text in the left 80 pixels.
    EXPECT_TRUE(dark(280, 57) || dark(279, 57) || dark(281, 57));
    EXPECT_TRUE(dark(290, 58)); // inside the triangle
    EXPECT_TRUE(white(290, 52));
    // The text's bottom row lies on the box's bottom edge (15-pixel box): compare above it.
    expectText("cd", 203, 52, Rgba{0, 0, 0, 0}, Rgba{255, 255, 255, 0}, 1);
    // Drag button: red body, black outline, black text.
    Rgba body = px(285, 13);
    EXPECT_EQ(body.r, 204);
    EXPECT_EQ(body.g, 0);
    EXPECT_EQ(body.b, 0);
    expectText("ef", 283, 15, Rgba{0, 0, 0, 0}, Rgba{204, 0, 0, 0});
    EXPECT_TRUE(dark(305, 10) || dark(305, 9) || dark(305, 11)) << "drag outline bottom";
    EXPECT_TRUE(dark(330, 20) || dark(329, 20) || dark(331, 20)) << "drag outline right";
    EXPECT_TRUE(white(305, 33));
    // Text area: white box, black outline, centred black text.
    expectOutline(200, 70, 300, 95, "text area");
    expectText("gh", 240, 77);
}

} // namespace
