// Every screen filter's frames, byte for byte, against checksums recorded from the filters as
// first written. The filters' GL work is trimmed for speed; this shows the trimmed filters leave
// the very same colour and depth behind. Each case draws two frames of one filter over a fixed
// picture (a colour per pixel, a white square, a rectangle with depth) at 1280 x 720 and compares
// a checksum of both frames' colour and depth read-backs.
//
// The checksums hold for the renderer named on the fixture's first line; on another renderer
// the cases are skipped, since rounding inside another driver may differ. To see the checksums
// of a new renderer, run a case with VANDREL_PRINT_FRAME_SUMS=1.
#include "support/filterWindow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "effects/filters/blur.h"
#include "effects/filters/glow.h"
#include "effects/filters/postprocessText.h"
#include "system/player/player.h"

static const char *const FIXTURE = VANDREL_SOURCE_DIR "/tests/fixtures/filterFrames.txt";

// 64-bit FNV-1a.
static uint64_t checksum(uint64_t sum, const std::vector<unsigned char> &bytes)
{
    for (unsigned char b : bytes) {
        sum ^= b;
        sum *= 0x100000001b3ULL;
    }
    return sum;
}

struct FrameSums {
    std::string renderer;
    std::map<std::string, std::string> sums;
    bool loaded = false;
};

static FrameSums readFixture(void)
{
    FrameSums f;
    std::ifstream in(FIXTURE);
    if (!in)
        return f;
    std::getline(in, f.renderer);
    std::string name, sum;
    while (in >> name >> sum)
        f.sums[name] = sum;
    f.loaded = true;
    return f;
}

class FilterFrames : public FilterWindow {
protected:
    // The fixed picture: a colour of its own in every pixel and a white square for the glow
    // and the blur to spread.
    static void drawPicture(void)
    {
        drawUniquePicture();
        fillRect(560, 300, 160, 120, 1, 1, 1);
        fillRect(100, 80, 40, 500, 1, 0.5f, 0.25f);
        // A rectangle drawn through the depth test, so depth differs from the cleared value
        // where it lies and what a filter leaves in the depth buffer shows in the checksum.
        perspective2dBegin(W, H);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glColor4f(0.2f, 0.8f, 0.4f, 1);
        glBegin(GL_QUADS);
        glVertex3f(900, 500, -0.25f);
        glVertex3f(700, 500, -0.25f);
        glVertex3f(700, 200, -0.25f);
        glVertex3f(900, 200, -0.25f);
        glEnd();
        glColor4f(1, 1, 1, 1);
        perspective2dEnd();
    }

    // Colour and depth of the whole frame.
    static uint64_t frameChecksum(uint64_t sum)
    {
        sum = checksum(sum, frame());
        std::vector<unsigned char> depth((size_t)W * H * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
        return checksum(sum, depth);
    }

    // Two frames as the main loop makes them: clear, picture, the filter; each frame read back
    // before the next begins. The clock stands at 1.0 s and 1.1 s of show time.
    static void expectFrames(const char *name, const std::function<void(void)> &filter)
    {
        FrameSums fixture = readFixture();
        std::string renderer = (const char *)glGetString(GL_RENDERER);
        renderer += " | ";
        renderer += (const char *)glGetString(GL_VERSION);

        uint64_t sum = 0xcbf29ce484222325ULL;
        for (double seconds : {1.0, 1.1}) {
            clockAt(seconds);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            viewReset();
            drawPicture();
            filter();
            sum = frameChecksum(sum);
            SDL_GL_SwapBuffers();
        }
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)sum);
        if (std::getenv("VANDREL_PRINT_FRAME_SUMS"))
            std::printf("%s\n%s %s\n", renderer.c_str(), name, hex);

        ASSERT_TRUE(fixture.loaded) << "cannot read " << FIXTURE;
        if (renderer != fixture.renderer)
            GTEST_SKIP() << "checksums were recorded on " << fixture.renderer << ", this is " << renderer;
        ASSERT_EQ(fixture.sums.count(name), 1u) << "no checksum for " << name;
        EXPECT_EQ(hex, fixture.sums[name]) << name << ": the filter draws other pixels than before";
    }
};

TEST_F(FilterFrames, GlowDefaults)
{
    playerScene *scene = addPlayerScene("Glow", "0:00", "#999:00", glowInit, glowRun, glowDeinit);
    captureStdout([&] { glowInit(scene); });
    expectFrames("glowDefaults", [&] { glowRun(scene); });
}

TEST_F(FilterFrames, GlowTurnedAndRetuned)
{
    playerScene *scene = addPlayerScene("Glow", "0:00", "#999:00", glowInit, glowRun, glowDeinit);
    captureStdout([&] { glowInit(scene); });
    setVariable(scene, nullptr, "ANGLE", 30);
    setVariable(scene, nullptr, "FILTER_POSITION_X", 200);
    setVariable(scene, nullptr, "FILTER_POSITION_Y", 100);
    setVariable(scene, nullptr, "FILTER_WIDTH", 700);
    setVariable(scene, nullptr, "FILTER_HEIGHT", 400);
    setVariable(scene, nullptr, "PASS_1_WIDTH", 4);
    setVariable(scene, nullptr, "PASS_2_HEIGHT", 17);
    setVariable(scene, nullptr, "GLOW_PASS_ROUND_2", 7);
    expectFrames("glowTurnedAndRetuned", [&] { captureStdout([&] { glowRun(scene); }); });
}

TEST_F(FilterFrames, NoiseOverlay)
{
    playerScene *scene = addPlayerScene("Noise", "0:00", "#999:00", noiseOverlayInit, noiseOverlayRun, nullptr);
    noiseOverlayInit(scene);
    expectFrames("noiseOverlay", [&] { noiseOverlayRun(scene); });
}

TEST_F(FilterFrames, ScreenCopyDrawnBack)
{
    copyScreenInit(nullptr);
    expectFrames("screenCopyDrawnBack", [] {
        copyScreenRun(nullptr);
        clearScreenRun(nullptr);
        drawScreenRun(nullptr);
    });
}

TEST_F(FilterFrames, Distortion)
{
    copyScreenInit(nullptr);
    initDistortion();
    expectFrames("distortion", [] {
        copyScreenRun(nullptr);
        drawScreenRun2(nullptr, 1.0f);
    });
}

TEST_F(FilterFrames, BlurOverBlack)
{
    blurInit("blur");
    expectFrames("blurOverBlack", [] {
        glClearColor(0, 0, 0, 1);
        blurRun(0);
        glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    });
}

TEST_F(FilterFrames, TextFragments)
{
    captureStdout([] { postprocessTextInit("text"); });
    expectFrames("textFragments", [] {
        postprocessTextStartRun(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawPicture();
        postprocessTextEndRun(0);
        resetViewport();
    });
}
