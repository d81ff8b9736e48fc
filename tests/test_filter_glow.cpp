// The glow filter in a real window: its 25 tunables, the glow around a bright square, the GL
// state it leaves for the next frame, tunables changed between frames, the quiet log while the
// glow layer is turned, and the pixels against a small model of the filter that
// holds on any renderer.
#include "support/filterWindow.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects/filters/glow.h"
#include "system/player/player.h"

class Glow : public FilterWindow {
protected:
    playerScene *scene = nullptr;

    void SetUp() override
    {
        FilterWindow::SetUp();
        scene = addPlayerScene("Glow", "0:00", "1:00", glowInit, glowRun, glowDeinit);
        ASSERT_NE(scene, nullptr);
        captureStdout([this] { glowInit(scene); });
    }
    void TearDown() override
    {
        captureStdout([] { playerDeinit(); });
        FilterWindow::TearDown();
    }

    // A frame with a white square in the middle of black, then the filter.
    std::string squareFrame()
    {
        beginFrame(0, 0, 0);
        fillRect(590, 310, 100, 100, 1, 1, 1);
        return captureStdout([this] { glowRun(scene); });
    }
};

TEST_F(Glow, TunablesRegisteredInOrderWithTheirDefaults)
{
    struct Tunable {
        const char *name;
        int type;
        float value;
    } want[] = {
        {"GLOW_PASS_ROUND_1", VARIABLE_INTEGER, 10}, {"GLOW_PASS_ROUND_2", VARIABLE_INTEGER, 10},
        {"RENDER_MAIN_SCREEN", VARIABLE_INTEGER, 1}, {"CLEAR_FILTER_BACKGROUND", VARIABLE_INTEGER, 0},
        {"FILTER_POSITION_X", VARIABLE_INTEGER, 0},  {"FILTER_POSITION_Y", VARIABLE_INTEGER, 0},
        {"FILTER_WIDTH", VARIABLE_INTEGER, -1},      {"FILTER_HEIGHT", VARIABLE_INTEGER, -1},
        {"RENDERTEX_TYPE", VARIABLE_INTEGER, 0},     {"GLOWTEX_TYPE", VARIABLE_INTEGER, 0},
        {"RENDERTEX_SIZE", VARIABLE_INTEGER, 512},   {"GLOWTEX_SIZE", VARIABLE_INTEGER, 350},
        {"PASS_1_COLOR_RED", VARIABLE_DECIMAL, 0.7f}, {"PASS_1_COLOR_GREEN", VARIABLE_DECIMAL, 0.7f},
        {"PASS_1_COLOR_BLUE", VARIABLE_DECIMAL, 0.7f}, {"PASS_1_COLOR_ALPHA", VARIABLE_DECIMAL, 1.0f},
        {"PASS_2_COLOR_RED", VARIABLE_DECIMAL, 0.5f}, {"PASS_2_COLOR_GREEN", VARIABLE_DECIMAL, 0.5f},
        {"PASS_2_COLOR_BLUE", VARIABLE_DECIMAL, 0.5f}, {"PASS_2_COLOR_ALPHA", VARIABLE_DECIMAL, 1.0f},
        {"PASS_1_WIDTH", VARIABLE_DECIMAL, 10.0f},   {"PASS_1_HEIGHT", VARIABLE_DECIMAL, 10.0f},
        {"PASS_2_WIDTH", VARIABLE_DECIMAL, 10.0f},   {"PASS_2_HEIGHT", VARIABLE_DECIMAL, 10.0f},
        {"ANGLE", VARIABLE_DECIMAL, 0.0f},
    };
    playerSceneVariables *v = scene->variablesHead;
    for (const Tunable &t : want) {
        ASSERT_NE(v, nullptr) << "missing " << t.name;
        EXPECT_STREQ(v->name, t.name);
        EXPECT_EQ(v->type, t.type) << t.name;
        if (t.type == VARIABLE_INTEGER)
            EXPECT_EQ(v->value.integer, (int)t.value) << t.name;
        else
            EXPECT_EQ(v->value.decimal, t.value) << t.name;
        v = v->next;
    }
    EXPECT_EQ(v, nullptr) << "more than 25 tunables";
}

TEST_F(Glow, DefaultsBrightenTheNeighbourhoodOfABrightSquare)
{
    std::string log = squareFrame();
    EXPECT_EQ(log, "") << "no trace while the glow layer is not turned";
    // Inside the square stays white; just outside it the glow is lit; far away stays black.
    Rgba inside = pixelAt(640, 360);
    EXPECT_EQ(inside.r, 255);
    for (int d : {3, 8, 12}) {
        EXPECT_GT(pixelAt(690 + d, 360).r, 40) << d << " pixels right of the square";
        EXPECT_GT(pixelAt(640, 310 - d).g, 40) << d << " pixels below the square";
        EXPECT_GT(pixelAt(590 - d, 410 + d).b, 10) << d << " pixels off the upper left corner";
    }
    // The glow fades with the distance.
    EXPECT_GT(pixelAt(693, 360).r, pixelAt(720, 360).r);
    for (Rgba far : {pixelAt(100, 100), pixelAt(1200, 650), pixelAt(640, 100)}) {
        EXPECT_EQ(far.r, 0);
        EXPECT_EQ(far.g, 0);
        EXPECT_EQ(far.b, 0);
    }
}

TEST_F(Glow, LeavesOpaqueBlackClearAndItsStateForTheNextFrame)
{
    squareFrame();
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0);
    EXPECT_EQ(clear[1], 0);
    EXPECT_EQ(clear[2], 0);
    EXPECT_EQ(clear[3], 1);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], W);
    EXPECT_EQ(viewport[3], H);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint unit = 0, src = 0, dst = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(unit, GL_TEXTURE0);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    // The main loop's next clear gives black, not the start-up white.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Rgba next = pixelAt(10, 10);
    EXPECT_EQ(next.r + next.g + next.b, 0);
    EXPECT_EQ(next.a, 255);
}

TEST_F(Glow, TunablesSetBetweenFramesTakeEffectOnTheNextFrame)
{
    squareFrame();
    ASSERT_GT(pixelAt(700, 360).r, 40);
    // No copies in pass 1 leave a blank glow; without the main screen nothing else is drawn.
    captureStdout([this] {
        setVariable(scene, nullptr, "GLOW_PASS_ROUND_1", 0);
        setVariable(scene, nullptr, "RENDER_MAIN_SCREEN", 0);
    });
    squareFrame();
    std::vector<unsigned char> f = frame();
    int lit = 0;
    for (size_t i = 0; i < f.size(); i += 4)
        lit += f[i] || f[i + 1] || f[i + 2];
    EXPECT_EQ(lit, 0);
    // The main screen back, the glow still blank: the square shows through the layer's 90 %
    // at a tenth.
    captureStdout([this] { setVariable(scene, nullptr, "RENDER_MAIN_SCREEN", 1); });
    squareFrame();
    EXPECT_NEAR(pixelAt(640, 360).r, 26, 1);
    EXPECT_EQ(pixelAt(700, 360).r, 0);
    // The main screen is redrawn under the passes' additive blend (source colour, one) over
    // black, so it comes back squared: grey 0.6 as 0.36, then a tenth of that.
    beginFrame(0, 0, 0);
    fillRect(100, 100, 200, 200, 0.6f, 0.6f, 0.6f);
    captureStdout([this] { glowRun(scene); });
    EXPECT_NEAR(pixelAt(200, 200).r, 0.1 * 0.36 * 255, 1.5);
}

TEST_F(Glow, RectangleLimitsTheGlowLayer)
{
    // Over black and without the main screen the glow layer alone shows: on the rectangle, which
    // holds the left half of the square, and nowhere else.
    captureStdout([this] {
        setVariable(scene, nullptr, "RENDER_MAIN_SCREEN", 0);
        setVariable(scene, nullptr, "FILTER_POSITION_X", 500);
        setVariable(scene, nullptr, "FILTER_POSITION_Y", 250);
        setVariable(scene, nullptr, "FILTER_WIDTH", 140);
        setVariable(scene, nullptr, "FILTER_HEIGHT", 220);
    });
    squareFrame();
    EXPECT_GT(pixelAt(620, 360).r, 200);
    EXPECT_GT(pixelAt(638, 400).r, 200);
    EXPECT_EQ(pixelAt(660, 360).r, 0) << "square outside the rectangle";
    EXPECT_EQ(pixelAt(620, 460).r, 0) << "above the rectangle";
    EXPECT_EQ(pixelAt(550, 360).r, 0) << "inside the rectangle, away from the square";
}

TEST_F(Glow, TurnedLayerWritesNothingToTheLog)
{
    // A frame writes no log: a turned layer, over a rectangle or the whole screen, frame after
    // frame, is as quiet as an upright one.
    captureStdout([this] {
        setVariable(scene, nullptr, "FILTER_POSITION_X", 100);
        setVariable(scene, nullptr, "FILTER_POSITION_Y", 50);
        setVariable(scene, nullptr, "FILTER_WIDTH", 200);
        setVariable(scene, nullptr, "FILTER_HEIGHT", 100);
        setVariable(scene, nullptr, "ANGLE", 45);
    });
    clockAt(2.5);
    for (int frame = 0; frame < 3; frame++)
        EXPECT_EQ(squareFrame(), "") << "frame " << frame;
    captureStdout([this] {
        setVariable(scene, nullptr, "FILTER_POSITION_X", 0);
        setVariable(scene, nullptr, "FILTER_POSITION_Y", 0);
        setVariable(scene, nullptr, "FILTER_WIDTH", -1);
        setVariable(scene, nullptr, "FILTER_HEIGHT", -1);
        setVariable(scene, nullptr, "ANGLE", -170);
    });
    EXPECT_EQ(squareFrame(), "");
    captureStdout([this] { setVariable(scene, nullptr, "ANGLE", 0); });
    EXPECT_EQ(squareFrame(), "");
}

TEST_F(Glow, TurnedLayerMapsItsCornersThroughTheCornerMapping)
{
    // A bar of 600 x 40 in the middle, glow alone over black.
    captureStdout([this] { setVariable(scene, nullptr, "RENDER_MAIN_SCREEN", 0); });
    beginFrame(0, 0, 0);
    fillRect(340, 340, 600, 40, 1, 1, 1);
    captureStdout([this] { glowRun(scene); });
    EXPECT_GT(pixelAt(400, 360).r, 200);
    EXPECT_EQ(pixelAt(640, 300).r, 0);

    // A quarter turn: the layer turns, while the corner mapping turns the texture back the other
    // way, so the bar stays level but is squeezed to 720 / 1280 of its length and stretched
    // by 1280 / 720 in height about the centre.
    captureStdout([this] { setVariable(scene, nullptr, "ANGLE", 90); });
    beginFrame(0, 0, 0);
    fillRect(340, 340, 600, 40, 1, 1, 1);
    captureStdout([this] { glowRun(scene); });
    EXPECT_EQ(pixelAt(400, 360).r, 0);
    EXPECT_GT(pixelAt(500, 360).r, 200);
    EXPECT_GT(pixelAt(780, 360).r, 200);
    EXPECT_EQ(pixelAt(860, 360).r, 0);
    EXPECT_GT(pixelAt(640, 305).r, 200);
    EXPECT_GT(pixelAt(640, 415).r, 200);
    EXPECT_EQ(pixelAt(640, 250).r, 0);
}

TEST_F(Glow, WithoutMultitextureDrawsTheSamePicture)
{
    captureStdout([this] { setVariable(scene, nullptr, "ANGLE", 20); });
    squareFrame();
    std::vector<unsigned char> withUnits = frame();
    // A driver without the entry points: plain texture coordinates on the default unit.
    PFNGLACTIVETEXTUREARBPROC active = glActiveTextureARB_ptr;
    PFNGLMULTITEXCOORD2FARBPROC coord = glMultiTexCoord2fARB_ptr;
    glActiveTextureARB_ptr = nullptr;
    glMultiTexCoord2fARB_ptr = nullptr;
    squareFrame();
    std::vector<unsigned char> withoutUnits = frame();
    glActiveTextureARB_ptr = active;
    glMultiTexCoord2fARB_ptr = coord;
    EXPECT_TRUE(withoutUnits == withUnits);
}

// ---- The glow against a small model of it, renderer-independent ----

namespace {

// The filter on a flat grey field, as arithmetic in 8-bit levels (defaults): the down-sample and
// both passes keep the field flat, so each pass adds its copies' squares; the main screen comes
// back squared (Tunables test above) and the layer goes over it at 90 %.
//   pass 1: 10 copies of (0.7 g)^2 / 255;  pass 2: 10 copies of (0.5 pass1)^2 / 255;
//   frame:  0.9 pass2 + 0.1 g^2 / 255 (or 0.9 pass2 alone without the main screen).
// The greys are chosen so that every copy adds a level a hair above a whole one (grey 80:
// 56 -> 12.3 per copy, 120 -> 60 -> 14.1 per copy, 140), where renderers that round or truncate
// agree; the model takes the whole levels.
struct FlatCase {
    int grey;
    int pass1, pass2;  // what the passes hold
};

double flatModel(const FlatCase &c, bool mainScreen)
{
    return 0.9 * c.pass2 + (mainScreen ? 0.1 * c.grey * c.grey / 255.0 : 0);
}

int wholeCopies(double source, int copies) { return copies * (int)(source * source / 255.0); }

}  // namespace

TEST_F(Glow, FlatFieldFollowsASmallModelOfTheFilter)
{
    const FlatCase cases[] = {{65, 0, 0}, {80, 0, 0}, {92, 0, 0}};
    for (FlatCase c : cases) {
        c.pass1 = wholeCopies(std::round(0.7 * c.grey), 10);
        c.pass2 = std::min(255, wholeCopies(0.5 * c.pass1, 10));
        for (bool mainScreen : {false, true}) {
            SCOPED_TRACE("grey " + std::to_string(c.grey) + (mainScreen ? " with" : " without") + " the main screen");
            captureStdout([&] { setVariable(scene, nullptr, "RENDER_MAIN_SCREEN", mainScreen ? 1 : 0); });
            beginFrame(0, 0, 0);
            fillRect(0, 0, W, H, c.grey / 255.0f, c.grey / 255.0f, c.grey / 255.0f);
            captureStdout([this] { glowRun(scene); });
            double want = flatModel(c, mainScreen);
            // Away from the borders, where copies shifted by the rings leave gaps.
            for (int y : {120, 360, 600})
                for (int x : {120, 400, 640, 900, 1160}) {
                    Rgba p = pixelAt(x, y);
                    EXPECT_NEAR(p.r, want, 2.0) << "at " << x << "," << y << " (passes " << c.pass1 << ", "
                                                << c.pass2 << ")";
                    EXPECT_EQ(p.r, p.g);
                    EXPECT_EQ(p.g, p.b);
                }
        }
    }
}

namespace {

// The left half of the screen grey, the right half black: across the edge the glow spreads
// by the two rings (10 screen pixels each). The model follows each stage in one dimension
// (every row is alike): the 512-texel down-sample takes the nearest screen pixel; pass 1 draws
// the down-sample over the 350-pixel square shifted by the ring's offsets, filtered linearly;
// pass 2 draws pass 1's 350 texels 1:1 shifted by the second ring; the layer stretches those
// 350 texels over the 1280 pixels of the screen, filtered linearly, at 90 % over the squared
// main screen. Textures and the frame hold whole 8-bit levels, so the model rounds a filtered
// texel and each copy's addition; the tolerance takes the rest of the renderer's rounding.
const int EDGE_GREY = 80;
const double PI_GLOW = 3.141592;

double clampLevel(double v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Linear filtering of a row of texels at a texel coordinate (centres at i + 0.5); outside the
// row the texels repeat (the textures wrap).
double sampleRow(const std::vector<double> &row, int size, double coordinate)
{
    double t = coordinate - 0.5;
    int i0 = (int)std::floor(t);
    double f = t - i0;
    auto at = [&](int i) { return row[(size_t)(((i % size) + size) % size)]; };
    return at(i0) * (1 - f) + at(i0 + 1) * f;
}

std::vector<double> edgeModelRow(void)
{
    const int W = 1280, TEX = 512, PASS = 350;
    std::vector<double> screen(W);
    for (int x = 0; x < W; x++)
        screen[x] = x < 640 ? EDGE_GREY : 0;
    // Down-sample: 512 texels from the 1280 screen pixels, nearest; beyond 512 the texture
    // holds what the square's clear left (black).
    std::vector<double> render(TEX);
    for (int i = 0; i < TEX; i++)
        render[i] = screen[(int)((i + 0.5) * W / TEX)];
    // Pass 1: the 350 pixels of the square, 10 copies shifted by cos(an) x 10 screen pixels.
    auto pass = [&](const std::vector<double> &src, int srcSize, double texelsPerPixel, double colour) {
        std::vector<double> out(PASS, 0.0);
        for (int j = 0; j < 10; j++) {
            double an = (double)(float)((float)j / 10.0f * 2.0f * (float)PI_GLOW);
            double shift = std::cos(an) * 10.0 * PASS / W;  // in pass pixels
            for (int p = 0; p < PASS; p++) {
                double left = p + 0.5 - shift;  // position within the shifted quad
                if (left < 0 || left > PASS)
                    continue;
                double s = colour * std::round(sampleRow(src, srcSize, left * texelsPerPixel)) / 255.0;
                out[p] = clampLevel(out[p] + std::round(s * s * 255.0));
            }
        }
        return out;
    };
    std::vector<double> pass1 = pass(render, TEX, (double)TEX / PASS, 0.7);
    std::vector<double> glow(TEX, 0.0);
    std::copy(pass1.begin(), pass1.end(), glow.begin());
    std::vector<double> pass2 = pass(glow, TEX, 1.0, 0.5);
    std::copy(pass2.begin(), pass2.end(), glow.begin());
    std::vector<double> frame(W);
    for (int x = 0; x < W; x++) {
        double main = screen[x] * screen[x] / 255.0;
        double layer = sampleRow(glow, TEX, (x + 0.5) * PASS / W);
        frame[x] = clampLevel(0.9 * layer + 0.1 * main);
    }
    return frame;
}

}  // namespace

TEST_F(Glow, EdgeFollowsASmallModelOfTheFilter)
{
    beginFrame(0, 0, 0);
    fillRect(0, 0, 640, H, EDGE_GREY / 255.0f, EDGE_GREY / 255.0f, EDGE_GREY / 255.0f);
    captureStdout([this] { glowRun(scene); });
    std::vector<double> model = edgeModelRow();
    std::vector<unsigned char> f = frame();
    double worst = 0;
    int worstX = 0;
    for (int y : {200, 360, 520})
        for (int x = 560; x < 720; x++) {
            double off = std::fabs(at(f, x, y)[0] - model[x]);
            if (off > worst) {
                worst = off;
                worstX = x;
            }
        }
    EXPECT_LE(worst, 4.0) << "at x " << worstX << ": " << (int)at(f, worstX, 360)[0] << ", model " << model[worstX];
}
