// Shared set-up of the screen-filter tests: the show's 1280 x 720 window with the player's
// default GL state, the extension entry points fetched, the show clock driven by hand, and
// small pictures drawn straight into the frame.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <vector>

#include "support/support.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/graphics.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

// The state the player leaves before the scenes run, with the error queue emptied.
inline void setPlayerGlState(void)
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    glClearDepth(1.0);
    glClearColor(1, 1, 1, 1);
    resetViewport();
    while (glGetError() != GL_NO_ERROR) {
    }
}

class FilterWindow : public ::testing::Test {
protected:
    static constexpr int W = 1280;
    static constexpr int H = 720;

    void SetUp() override
    {
        captureStdout([] { windowInit(W, H, 0); });
        ASSERT_EQ(windowShow(), 1);
        useFakeClock();
        timerInit(1000);
        captureStdout([] { openGlExtensionsInit(); });
        setPlayerGlState();
    }
    void TearDown() override
    {
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a filter left a GL error behind";
        SDL_Quit();
    }

    // The start of a frame as the main loop makes it.
    static void beginFrame(float r, float g, float b)
    {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
    }

    // An untextured rectangle in screen pixels.
    static void fillRect(int x, int y, int w, int h, float r, float g, float b)
    {
        perspective2dBegin(W, H);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glColor4f(r, g, b, 1);
        glBegin(GL_QUADS);
        glVertex2i(x + w, y + h);
        glVertex2i(x, y + h);
        glVertex2i(x, y);
        glVertex2i(x + w, y);
        glEnd();
        glColor4f(1, 1, 1, 1);
        perspective2dEnd();
    }

    // A picture in which every pixel of the screen has its own colour: red and green carry
    // the low bits of x and y, blue their high bits.
    static unsigned char uniqueChannel(int x, int y, int c)
    {
        switch (c) {
        case 0: return (unsigned char)(x & 255);
        case 1: return (unsigned char)(y & 255);
        default: return (unsigned char)(((x >> 8) & 15) | (((y >> 8) & 15) << 4));
        }
    }
    static void drawUniquePicture(void)
    {
        std::vector<unsigned char> rgb((size_t)W * H * 3);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                for (int c = 0; c < 3; c++)
                    rgb[((size_t)y * W + x) * 3 + c] = uniqueChannel(x, y, c);
        perspective2dBegin(W, H);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glRasterPos2i(0, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        perspective2dEnd();
    }

    static std::vector<unsigned char> frame(void) { return readPixels(0, 0, W, H); }
    // Texture names in use among the first 256: a filter's deinit gives back what its init made.
    static int texturesAlive(void)
    {
        int n = 0;
        for (GLuint id = 1; id < 256; id++)
            n += glIsTexture(id) ? 1 : 0;
        return n;
    }
    static const unsigned char *at(const std::vector<unsigned char> &f, int x, int y)
    {
        return &f[((size_t)y * W + x) * 4];
    }
};
