// The slideshow drawn by the real scenes in a real window, with the show clock driven frame
// by frame: pixels of the pictures, their fades, the step to the next picture and the logo.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <cmath>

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

TEST_F(Slideshow, FirstPictureAtFullOpacityFromTheStart)
{
    playUntil(0.5f);
    expectPixel(640, 360, pictureCentre("data/01_plasma.png"), 2, "centre of the first picture");
    // The background fills the corner, unfaded.
    expectPixel(5, 5, filePixel("data/bg.PNG", 5, 5), 2, "background corner");
}

TEST_F(Slideshow, FadeOutHalfWay)
{
    playUntil(2.5f);
    // Background at half opacity over the white clear, then the picture at half opacity.
    Rgb bg = filePixel("data/bg.PNG", 640, 360);
    Rgb pic = pictureCentre("data/01_plasma.png");
    Rgb want{0.5 * pic.r + 0.5 * (0.5 * bg.r + 127.5), 0.5 * pic.g + 0.5 * (0.5 * bg.g + 127.5),
             0.5 * pic.b + 0.5 * (0.5 * bg.b + 127.5), 255};
    expectPixel(640, 360, want, 4, "half-faded slide");
}

TEST_F(Slideshow, StepsToTheNextPictures)
{
    playUntil(4.5f);
    expectPixel(640, 360, pictureCentre("data/02_julia.png"), 2, "second picture after the step");
    playUntil(14.0f);
    expectPixel(640, 360, pictureCentre("data/03_mandel.png"), 2, "third picture");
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
