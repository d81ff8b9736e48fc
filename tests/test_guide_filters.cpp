// The guide's screen-filter examples (docs/making-a-show.md, Screen filters), built from the
// guide's own text into this program and played through the engine's start and frames in a
// 1280x720 window with the clock standing at 0:05: each filter does to the picture what the
// guide says it does, the blur's white frame on the white clear colour included.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/filters/blur.h"
#include "support/support.h"
#include "system/engine.h"
#include "system/graphics/graphics.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

// The guide's playlists.
void glowPlaylistInit(void);
void grainPlaylistInit(void);
void ripplePlaylistInit(void);
void softPlaylistInit(void);
void fragmentsPlaylistInit(void);

namespace {

const int W = 1280, H = 720;
// The picture the examples' own scene draws: black, with a white square in the middle.
const int SQUARE_X = 590, SQUARE_Y = 310, SQUARE = 100;

void quad(float x, float y, float w, float h)
{
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
}

float playlistLength(void) { return 20.0f; }
const char *noMusic(void) { return nullptr; }

struct Played {
    std::string log;
    std::vector<unsigned char> frame; // RGBA, bottom row first
    int r(int x, int y) const { return frame[((size_t)y * W + x) * 4]; }
};

// The playlist started as a program's loop starts it, three frames at 0:05, the last one read
// back before its swap.
Played play(void (*playlist)(void))
{
    Played p;
    static engineProgram_t program;
    program = {playlist, playlistLength, noMusic, 0, nullptr, nullptr, 0};
    engineSetProgram(&program);
    useFakeClock();
    windowInit(W, H, 0);
    if (windowShow() != 1)
        return p;
    p.log = captureStdout([] { engineStart(1, 1, 5.0f); });
    for (int frame = 0; frame < 3; frame++) {
        p.log += captureStdout(engineFrame);
        if (frame == 2)
            p.frame = readPixels(0, 0, W, H);
        SDL_GL_SwapBuffers();
    }
    return p;
}

void expectCleanStart(const Played &p)
{
    ASSERT_EQ(p.frame.size(), (size_t)W * H * 4) << "no window";
    EXPECT_EQ(p.log.find("ERROR:"), std::string::npos) << p.log;
    EXPECT_EQ(p.log.find("OpenGL Error"), std::string::npos) << p.log;
    EXPECT_EQ(p.log.find("Couldn't load image"), std::string::npos) << p.log;
}

} // namespace

// The examples' own scene.
void pictureInit(playerScene *) {}

// 1: the picture is the square alone, on whatever the frame was cleared to, as the template's
// picture lies on its clear colour; 0: the square on a black background of its own.
static int pictureOnTheClearColour = 0;

void pictureRun(playerScene *)
{
    perspective2dBegin(getScreenWidth(), getScreenHeight());
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 1);
    if (!pictureOnTheClearColour)
        quad(0, 0, W, H);
    glColor4f(1, 1, 1, 1);
    quad(SQUARE_X, SQUARE_Y, SQUARE, SQUARE);
    glEnd();
    perspective2dEnd();
}

void pictureDeinit(playerScene *) {}

TEST(GuideFilters, GlowLightsUpAroundTheSquareWithItsPictureAtHand)
{
    Played p = play(glowPlaylistInit);
    expectCleanStart(p);
    EXPECT_GT(p.r(SQUARE_X - 12, SQUARE_Y + 50), 40) << "left of the square";
    EXPECT_GT(p.r(SQUARE_X + 50, SQUARE_Y + SQUARE + 12), 40) << "above the square";
    EXPECT_GT(p.r(SQUARE_X + 50, SQUARE_Y + 50), 200) << "the square";
    EXPECT_LT(p.r(100, 100), 10) << "far from the square";
    // The tuning scene's warmer, wider first pass: red reaches further out than green and blue.
    const unsigned char *out = &p.frame[((size_t)(SQUARE_Y + 50) * W + SQUARE_X - 20) * 4];
    EXPECT_GT(out[0], out[1] + 20);
    EXPECT_GT(out[0], out[2] + 20);
    float clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f) << "the glow leaves a black clear colour";
    captureStdout(engineStop);
}

// Without data/glow_filter.png: one note from the image loader, and the glow the same.
TEST(GuideFilters, GlowWithoutItsPictureSaysSoAndGlowsTheSame)
{
    TempDir t("guide-filters");
    ASSERT_EQ(sh("mkdir '" + t.path + "/data'").exitCode, 0);
    char *was = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(t.path.c_str()), 0);
    Played p = play(glowPlaylistInit);
    EXPECT_EQ(chdir(was), 0);
    free(was);
    ASSERT_EQ(p.frame.size(), (size_t)W * H * 4) << "no window";
    EXPECT_NE(p.log.find("Couldn't load image 'data/glow_filter.png'!"), std::string::npos) << p.log;
    EXPECT_EQ(p.log.find("ERROR:"), std::string::npos) << p.log;
    EXPECT_GT(p.r(SQUARE_X - 12, SQUARE_Y + 50), 40) << "left of the square";
    EXPECT_LT(p.r(100, 100), 10) << "far from the square";
    captureStdout(engineStop);
}

TEST(GuideFilters, GrainBrightensTheBlackEvenly)
{
    Played p = play(grainPlaylistInit);
    expectCleanStart(p);
    double sum = 0;
    int n = 0, most = 0;
    for (int y = 20; y < 280; y += 3)
        for (int x = 20; x < 560; x += 3) {
            int v = p.r(x, y);
            sum += v;
            n++;
            most = std::max(most, v);
        }
    EXPECT_GT(sum / n, 26.0);
    EXPECT_LT(sum / n, 46.0);
    EXPECT_LE(most, 72);
    captureStdout(engineStop);
}

TEST(GuideFilters, RippleMovesTheInsideAndKeepsTheEdges)
{
    Played p = play(ripplePlaylistInit);
    expectCleanStart(p);
    // Against the picture as drawn: the square's pixels have moved inside, the frame's edges not.
    int moved = 0;
    for (int y = SQUARE_Y - 40; y < SQUARE_Y + SQUARE + 40; y++)
        for (int x = SQUARE_X - 40; x < SQUARE_X + SQUARE + 40; x++) {
            bool inSquare = x >= SQUARE_X && x < SQUARE_X + SQUARE && y >= SQUARE_Y && y < SQUARE_Y + SQUARE;
            moved += (p.r(x, y) > 127) != inSquare;
        }
    EXPECT_GT(moved, 200);
    for (int x = 0; x < W; x += 7) {
        EXPECT_EQ(p.r(x, 0), 0) << x;
        EXPECT_EQ(p.r(x, H - 1), 0) << x;
    }
    captureStdout(engineStop);
}

TEST(GuideFilters, BlurSoftensOnBlackAndGivesAWhiteFrameOnWhite)
{
    pictureOnTheClearColour = 1;
    Played p = play(softPlaylistInit);
    pictureOnTheClearColour = 0;
    expectCleanStart(p);
    int middle = p.r(SQUARE_X + 50, SQUARE_Y + 50);
    int edge = p.r(SQUARE_X - 10, SQUARE_Y + 50);
    EXPECT_GT(middle, 150);
    EXPECT_GT(edge, 20) << "soft edge outside the square";
    EXPECT_LT(edge, middle);
    EXPECT_LT(p.r(100, 100), 10) << "far from the square";
    float clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f) << "the example keeps the frame dark under the picture";

    // What the guide warns of: a picture drawn on the white clear colour blurs to a white frame.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    pictureRun(nullptr);
    blurRun(5.0f);
    std::vector<unsigned char> white = readPixels(0, 0, W, H);
    int notWhite = 0;
    for (size_t i = 0; i < white.size(); i += 4)
        notWhite += white[i] != 255 || white[i + 1] != 255 || white[i + 2] != 255;
    EXPECT_EQ(notWhite, 0);
    glDisable(GL_BLEND);
    captureStdout(engineStop);
}

TEST(GuideFilters, FragmentsScatterThePictureOverTheirArea)
{
    Played p = play(fragmentsPlaylistInit);
    expectCleanStart(p);
    // The frame is cleared to the start-up white; the pieces of the black picture show in the
    // lower-left 1024 canvas pixels and nowhere right of them.
    int dark = 0, darkRight = 0;
    for (int y = 0; y < H; y += 2)
        for (int x = 0; x < W; x += 2) {
            bool isDark = p.r(x, y) < 128;
            (x < 1024 ? dark : darkRight) += isDark;
        }
    EXPECT_GT(dark, 1000);
    EXPECT_EQ(darkRight, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], W) << "the example gives the screen's viewport back";
    captureStdout(engineStop);
}
