// The noise overlay in a real window: a bounded grey grain added to the frame, one of sixteen
// textures per frame in turn.
#include "support/filterWindow.h"

#include "effects/filters/glow.h"
#include "system/player/player.h"

// Draws the noise overlay over a flat grey screen and checks the pixels read back. SetUp registers
// a scene and initialises the overlay on it; noiseFrame then clears, runs the overlay once and
// returns the frame. Each noiseFrame call moves the texture turn on by one, so the order of calls
// matters within a test.
class Noise : public FilterWindow {
protected:
    playerScene *scene = nullptr;
    void SetUp() override
    {
        FilterWindow::SetUp();
        scene = addPlayerScene("Noise", "0:00", "1:00", noiseOverlayInit, noiseOverlayRun, nullptr);
        noiseOverlayInit(scene);
    }
    void TearDown() override
    {
        captureStdout([] { playerDeinit(); });
        FilterWindow::TearDown();
    }
    std::vector<unsigned char> noiseFrame(float background)
    {
        beginFrame(background, background, background);
        noiseOverlayRun(scene);
        return frame();
    }
};

// 0.56 x 127 out of 255, plus one step of rounding.
static const int MAX_RISE = 72;

TEST_F(Noise, AddsABoundedGreyGrain)
{
    for (float background : {0.0f, 100 / 255.0f}) {
        // Adding 0.5 rounds to nearest: 100 / 255 comes back as 100 even if the float product
        // falls just below it.
        int base = (int)(background * 255 + 0.5f);
        std::vector<unsigned char> f = noiseFrame(background);
        int highest = 0, lowest = 255;
        long long sum = 0;
        for (size_t i = 0; i < f.size(); i += 4) {
            ASSERT_EQ(f[i], f[i + 1]);
            ASSERT_EQ(f[i + 1], f[i + 2]);
            int rise = f[i] - base;
            highest = std::max(highest, rise);
            lowest = std::min(lowest, rise);
            sum += rise;
        }
        EXPECT_LE(highest, MAX_RISE) << "over " << base;
        EXPECT_GE(lowest, 0) << "over " << base << ": the grain never darkens";
        // Without this lower bound, an overlay that draws nothing would pass the two checks above.
        EXPECT_GT(highest, 50) << "over " << base;
        // The mean of 0.56 x (0 ... 127) is about 35.
        double mean = (double)sum / (f.size() / 4);
        EXPECT_NEAR(mean, 35.5, 3) << "over " << base;
    }
}

TEST_F(Noise, SixteenTexturesInTurn)
{
    std::vector<std::vector<unsigned char>> frames;
    // Frames 0 to 15 make one full turn; 16 and 17 start the next.
    for (int i = 0; i < 18; i++)
        frames.push_back(noiseFrame(0));
    for (int i = 1; i < 16; i++)
        EXPECT_FALSE(frames[i] == frames[0]) << "frame " << i << " has its own texture";
    EXPECT_TRUE(frames[16] == frames[0]) << "the sixteenth frame after uses the first texture again";
    // A second match shows that the order repeats, not just the first texture.
    EXPECT_TRUE(frames[17] == frames[1]);
}

TEST_F(Noise, LeavesBlendingAndTexturingOff)
{
    noiseFrame(0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
}
