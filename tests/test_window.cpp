// Screen geometry and the show's window: the canvas, the viewport area and its centring,
// the power-of-two copy size and the captions.
#include <gtest/gtest.h>

#include <SDL.h>

#include "support/support.h"
#include "system/ui/window/window.h"

// The canvas stays 1280x720 in all three rows, and the aspect ratio comes from it, not from the
// window: 1024x768 would give 4:3. With no area set beforehand, the area fills the window at
// position 0,0.
TEST(WindowGeometry, WholeWindowIsTheArea)
{
    struct Case {
        unsigned w, h;
        char full;
    } cases[] = {{1280, 720, 0}, {1024, 768, 1}, {800, 600, 0}};
    for (const Case &c : cases) {
        windowInit(c.w, c.h, c.full);
        EXPECT_EQ(getScreenWidth(), 1280);
        EXPECT_EQ(getScreenHeight(), 720);
        EXPECT_FLOAT_EQ(getAspectRatio(), 1280.0f / 720.0f);
        EXPECT_EQ(getWindowWidth(), (int)c.w);
        EXPECT_EQ(getWindowHeight(), (int)c.h);
        EXPECT_EQ(getWindowScreenAreaWidth(), (int)c.w);
        EXPECT_EQ(getWindowScreenAreaHeight(), (int)c.h);
        EXPECT_EQ(getScreenPositionX(), 0);
        EXPECT_EQ(getScreenPositionY(), 0);
        EXPECT_EQ(windowIsFullscreen(), c.full);
        // 2048 is the smallest power of two that holds the canvas width of 1280. An 800x600 window
        // would fit in 1024, so the third row shows that the window size has no say.
        EXPECT_EQ(getScreenPowerOfTwoSize(), 2048);
    }
}

TEST(WindowGeometry, AreaSetBeforeInitIsCentred)
{
    setWindowScreenAreaDimensions(1280, 720);
    windowInit(1280, 1024, 0);
    EXPECT_EQ(getScreenPositionX(), 0);
    // Half of the height left over: (1024 - 720) / 2 = 152.
    EXPECT_EQ(getScreenPositionY(), 152);
}

TEST(WindowGeometry, OddPixelIsCut)
{
    setWindowScreenAreaDimensions(1279, 720);
    windowInit(1280, 720, 0);
    // (1280 - 1279) / 2 is half a pixel, which drops to 0.
    EXPECT_EQ(getScreenPositionX(), 0);
}

TEST(WindowGeometry, AreaSetAfterInitKeepsPosition)
{
    setWindowScreenAreaDimensions(1280, 720);
    windowInit(1280, 1024, 0);
    setWindowScreenAreaDimensions(640, 360);
    EXPECT_EQ(getWindowScreenAreaWidth(), 640);
    // Centring again for the new height would give (1024 - 360) / 2 = 332; the old 152 shows that
    // only the size changed.
    EXPECT_EQ(getScreenPositionY(), 152);
}

// Full screen takes the display's size: the whole-window area grows with it, a letter-box
// area set beforehand stays its size and is centred again.
TEST(WindowGeometry, NewSizeKeepsTheAreaRules)
{
    windowInit(1024, 768, 1);
    windowSetSize(1920, 1080);
    EXPECT_EQ(getWindowWidth(), 1920);
    EXPECT_EQ(getWindowHeight(), 1080);
    EXPECT_EQ(getWindowScreenAreaWidth(), 1920);
    EXPECT_EQ(getWindowScreenAreaHeight(), 1080);
    EXPECT_EQ(getScreenPositionX(), 0);
    EXPECT_EQ(getScreenPositionY(), 0);
    EXPECT_EQ(getScreenWidth(), 1280);
    EXPECT_EQ(windowIsFullscreen(), 1);

    setWindowScreenAreaDimensions(1280, 720);
    windowSetSize(1920, 1080);
    EXPECT_EQ(getWindowScreenAreaWidth(), 1280);
    EXPECT_EQ(getWindowScreenAreaHeight(), 720);
    // Centred in the larger window: (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180.
    EXPECT_EQ(getScreenPositionX(), 320);
    EXPECT_EQ(getScreenPositionY(), 180);
}

TEST(WindowCaption, TitleThenTimerText)
{
    windowInit(320, 200, 0);
    ASSERT_EQ(windowShow(), 1);
    windowSetTitle("Vandrel");
    char *caption = nullptr;
    SDL_WM_GetCaption(&caption, nullptr);
    EXPECT_STREQ(caption, "Vandrel");
    windowSetTitleTimer("- Time: 0:01/1:27 FPS: 80");
    // The second timer text must replace the first, not follow it, while the title stays in front.
    windowSetTitleTimer("- Time: 0:42/1:27 FPS: 83");
    // The caption is fetched again because the earlier pointer belongs to SDL and may not outlive
    // a caption change.
    SDL_WM_GetCaption(&caption, nullptr);
    EXPECT_STREQ(caption, "Vandrel - Time: 0:42/1:27 FPS: 83");
    SDL_Quit();
}

TEST(WindowCaption, LongTitleIsCut)
{
    std::string longTitle(400, 'T');
    windowSetTitle(longTitle.c_str());
    EXPECT_EQ(std::string(title), std::string(255, 'T'));
    windowSetTitleTimer(std::string(100, 'x').c_str());
    // 255 characters of title, a space and 31 of timer text: the caption stops at 287 characters.
    EXPECT_EQ(std::string(windowGetCaption()), std::string(255, 'T') + " " + std::string(31, 'x'));
}

TEST(WindowShow, ImpossibleModeFails)
{
    windowInit(100000, 100000, 0);
    EXPECT_EQ(windowShow(), -1);
    SDL_Quit();
}

TEST(WindowShow, DeinitLogsAndCloses)
{
    windowInit(320, 200, 0);
    ASSERT_EQ(windowShow(), 1);
    std::string out = captureStdout([] { windowDeinit(); });
    EXPECT_EQ(messageLines(out), std::vector<std::string>{"Deinitializing window"});
    // No SDL_Quit here: windowDeinit itself must have shut the video subsystem down.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}
