// The slideshow drawn by the real scenes in a real window, with the show clock driven frame
// by frame: pixels of the pictures, their fades, the step to the next picture and the logo.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <cmath>

#include "support/showProgram.h"
#include "support/support.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

static void noSleep(uint32_t) {}

struct Rgb {
    double r, g, b, a;
};

// The decoded picture's pixel at (x, y), bottom row first.
static Rgb filePixel(const char *file, unsigned x, unsigned y)
{
    imageData_t *img = imageLoadPNG(file);
    EXPECT_NE(img, nullptr) << file;
    if (!img)
        return {0, 0, 0, 0};
    unsigned p = img->pixels[y * img->w + x];
    bool alpha = img->channels == 2 || img->channels == 4;
    Rgb c{double(p & 255), double((p >> 8) & 255), double((p >> 16) & 255), alpha ? double(p >> 24) : 255.0};
    imageFree(img);
    return c;
}

static Rgb pictureCentre(const char *file)
{
    imageData_t *img = imageLoadPNG(file);
    unsigned w = img ? img->w : 0, h = img ? img->h : 0;
    imageFree(img);
    return filePixel(file, w / 2, h / 2);
}

class Slideshow : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowInit(1280, 720, 0);
        ASSERT_EQ(windowShow(), 1);
        useFakeClock();
        timerSetSleeper(noSleep);
        captureStdout([] { playerInit(); });
        timerInit(87);
        timerUpdate();
        glClearColor(1, 1, 1, 1);
    }
    void TearDown() override
    {
        captureStdout([] { playerDeinit(); });
        SDL_Quit();
    }

    // Plays 20 ms frames, as the main loop does, up to the given show time; the last frame is
    // left in the back buffer for reading.
    void playUntil(float seconds)
    {
        while (timerGetTime() < seconds - 0.0005f) {
            fakeTicks += 20;
            if (fakeTicks > (uint32_t)std::lround(seconds * 1000))
                fakeTicks = (uint32_t)std::lround(seconds * 1000);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            viewReset();
            timerUpdate();
            playerRun();
        }
    }

    static void expectPixel(int x, int y, const Rgb &want, double tolerance, const char *what)
    {
        Rgba got = pixelAt(x, y);
        EXPECT_NEAR(got.r, want.r, tolerance) << what;
        EXPECT_NEAR(got.g, want.g, tolerance) << what;
        EXPECT_NEAR(got.b, want.b, tolerance) << what;
    }
};

// An opaque colour drawn at `opacity` over `back`.
static Rgb over(const Rgb &front, const Rgb &back, double opacity)
{
    auto mix = [opacity](double f, double b) { return opacity * f + (1 - opacity) * b; };
    return {mix(front.r, back.r), mix(front.g, back.g), mix(front.b, back.b), 255};
}

static const Rgb WHITE{255, 255, 255, 255};

// What an opaque slide at `opacity` gives over the white clear: the background is drawn at that
// opacity first, then the picture at the same opacity over it.
static Rgb slideOver(const Rgb &picture, const Rgb &background, double opacity)
{
    return over(picture, over(background, WHITE, opacity), opacity);
}

// Along the nominal timeline, 20 ms frames: the first picture starts at full opacity and fades
// out over the last second of its short period; every later one fades in over the first second
// of its period (from the frame that stepped to it) and out over the last. The background
// follows the same curve.
TEST_F(Slideshow, SlideFadesInAndOutAlongThePeriods)
{
    struct Case {
        float at;
        const char *picture;
        double opacity;
    } cases[] = {
        {0.5f, "data/01_plasma.png", 1.0},    {2.5f, "data/01_plasma.png", 0.5},
        {3.25f, "data/02_julia.png", 0.25},   {3.5f, "data/02_julia.png", 0.5},
        {4.5f, "data/02_julia.png", 1.0},     {11.75f, "data/02_julia.png", 0.75},
        {12.25f, "data/02_julia.png", 0.25},  {13.0f, "data/03_mandel.png", 0.5},
        {14.0f, "data/03_mandel.png", 1.0},
    };
    Rgb bgCentre = filePixel("data/bg.PNG", 640, 360);
    Rgb bgCorner = filePixel("data/bg.PNG", 5, 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " s, " << c.picture);
        playUntil(c.at);
        expectPixel(640, 360, slideOver(pictureCentre(c.picture), bgCentre, c.opacity), 4, "slide centre");
        expectPixel(5, 5, over(bgCorner, WHITE, c.opacity), 4, "background corner");
    }
}

TEST_F(Slideshow, LogoSpinsInTheUpperRight)
{
    // At 4.35 s the logo has made exactly one turn and faces the viewer; its centre projects
    // to about (1205, 635) on the 1280 x 720 screen.
    playUntil(4.35f);
    Rgb logo = pictureCentre("data/qor.png");
    ASSERT_GT(logo.a, 200) << "the logo's centre is opaque";
    expectPixel(1205, 635, logo, 6, "logo centre");
    // A quarter turn later the quad is edge-on: the slide shows through at its centre.
    playUntil(4.35f + 4.35f / 4);
    Rgba edgeOn = pixelAt(1205, 600);
    Rgb slide = filePixel("data/bg.PNG", 1205, 600);
    EXPECT_NEAR(edgeOn.r, slide.r, 3);
}
