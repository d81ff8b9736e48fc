// Player start-up with the shipped playlist: the loading bar read back from a real window in
// every loading frame, the order of the scene inits between the frames, the default OpenGL
// state, a quit request during loading, and the playlist's getters.
#include <gtest/gtest.h>

#include <SDL.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects/playlist.h"
#include "support/showProgram.h"
#include "support/support.h"
#include "system/player/player.h"
#include "system/ui/window/window.h"

namespace {

// One loading frame as read back right before its swap.
struct LoadingFrame {
    int barEnd;          // first column of row 300 right of x = 300 that is not the bar's colour
    int barGrey;         // the bar's colour (red channel)
    int barBelow, barAbove;  // rows 297 and 302 at x = 320: outside the bar
    int frameGrey;       // darkest red value near the frame's lower side at x = 400
    int background;      // a pixel well away from the drawing
    std::string current; // the scene the player is about to initialise
    bool slideshowReady; // whether the slideshow's init has run (it creates syncs)
};

// Filled by the swap hook while playerInit runs, one entry per loading frame. Tests that start the
// player more than once clear it in between.
std::vector<LoadingFrame> frames;

// The player calls this through its swap hook with the frame drawn but not yet shown. After a swap
// the back buffer's contents are undefined, so reading later would not be reliable.
void readLoadingFrame(void)
{
    LoadingFrame f{};
    std::vector<unsigned char> row = readPixels(0, 300, 800, 1);
    // The bar starts at x = 300; its colour is taken one column further in, away from the edge.
    // Pixels are four bytes each, hence the factor 4.
    f.barGrey = row[301 * 4];
    f.barEnd = 301;
    // The background is white, so the scan stops at the bar's end for the grey bar and for the
    // black one. The limit of 800 keeps it inside the row that was read.
    while (f.barEnd < 800 && row[f.barEnd * 4] == f.barGrey && row[f.barEnd * 4 + 1] == f.barGrey)
        ++f.barEnd;
    f.barBelow = pixelAt(320, 297).r;
    f.barAbove = pixelAt(320, 302).r;
    // Starts at white and keeps the darkest of seven rows, so the line of the frame is found
    // without fixing the exact row it is drawn on.
    f.frameGrey = 255;
    for (int y = 290; y <= 296; ++y)
        f.frameGrey = std::min(f.frameGrey, pixelAt(400, y).r);
    f.background = pixelAt(100, 100).r;
    f.current = playerSceneCurrent ? playerSceneCurrent->name : "";
    playerScene *slideshow = getPlayerScene("Auric1");
    // A scene's syncs serve as the sign that its init has run. The scene may also not be
    // registered yet, hence the null check.
    f.slideshowReady = slideshow && slideshow->syncHead;
    frames.push_back(f);
}

// Gives each test a real 800 x 600 window, the size that the pixel positions in readLoadingFrame
// assume, and has every loading frame recorded.
class Loading : public ::testing::Test {
protected:
    void SetUp() override
    {
        frames.clear();
        windowInit(800, 600, 0);
        ASSERT_EQ(windowShow(), 1) << "no window (is a display available?)";
        playerSetLoadingSwapHook(readLoadingFrame);
    }
    void TearDown() override
    {
        // The hook goes first so that nothing is recorded during the clean-up. The player is shut
        // down while the window still exists.
        playerSetLoadingSwapHook(nullptr);
        captureStdout([] { playerDeinit(); });
        closeTestWindow();
    }
};

TEST_F(Loading, BarGrowsInThreeFramesAndTurnsBlack)
{
    std::string out = captureStdout([] { playerInit(); });
    ASSERT_EQ(frames.size(), 3u) << out;
    // Two scenes give three frames, and frame i ends the bar at 300 + 200 * i / 3: 366, 433 and
    // 500 after truncation. The greys are 255 * 0.3 = 76.5 and 255 * 0.6 = 153. A frame is drawn
    // before the init of the scene it names, so the slideshow is ready only in the third.
    struct {
        int barEnd;
        int barGrey;
        int frameGrey;
        const char *current;
        bool slideshowReady;
    } expected[] = {
        {366, 77, 153, "GLOBALS", false},  // 0.3 and 0.6 grey
        {433, 77, 153, "Auric1", false},
        {500, 0, 0, "", true},             // faded out: black
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const LoadingFrame &f = frames[i];
        SCOPED_TRACE("loading frame " + std::to_string(i + 1));
        EXPECT_EQ(f.barEnd, expected[i].barEnd);
        EXPECT_NEAR(f.barGrey, expected[i].barGrey, 1);
        EXPECT_NEAR(f.frameGrey, expected[i].frameGrey, 1);
        EXPECT_EQ(f.barBelow, 255);
        EXPECT_EQ(f.barAbove, 255);
        EXPECT_EQ(f.background, 255);
        EXPECT_EQ(f.current, expected[i].current);
        EXPECT_EQ(f.slideshowReady, expected[i].slideshowReady);
    }
    EXPECT_EQ(playerSceneCurrent, nullptr);
    // rfind with position 0 can match only at the start of the line, so this rejects lines that
    // begin with the error prefix and not those that merely contain it.
    for (const std::string &line : messageLines(out))
        EXPECT_NE(line.rfind("ERROR: ", 0), 0u) << line;
}

// Scenes registered ahead of the playlist's two: more loading frames, the same geometry.
std::vector<std::string> initCalls;
// Leaves the error pending in OpenGL on purpose. The player has to pick it up after this init and
// report it under this scene's name.
void leaveInitGlError(playerScene *s)
{
    initCalls.push_back(s->name);
    glEnable(0x7fff);  // not a capability: GL_INVALID_ENUM
}
void quietInit(playerScene *s) { initCalls.push_back(s->name); }

TEST_F(Loading, MoreScenesMoreFramesAndTheFadeInTheLastTenth)
{
    const char *names[] = {"early", "e2", "e3", "e4", "e5", "e6", "e7", "e8"};
    struct {
        int extra;
    } cases[] = {{1}, {8}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.extra) + " scenes ahead of the playlist");
        frames.clear();
        initCalls.clear();
        // Registered before playerInit adds the playlist's scenes, so these come first in the
        // order of initialisation.
        addPlayerScene(names[0], "0:00", "0:01", leaveInitGlError, nullptr, nullptr);
        for (int k = 1; k < c.extra; ++k)
            addPlayerScene(names[k], "0:00", "0:01", quietInit, nullptr, nullptr);
        std::string out = captureStdout([] { playerInit(); });
        const int n = c.extra + 2;
        ASSERT_EQ((int)frames.size(), n + 1);
        for (int i = 1; i <= n + 1; ++i) {
            const LoadingFrame &f = frames[i - 1];
            // With one extra scene there are four frames at 0.25, 0.5, 0.75 and 1, so the bar ends
            // at 350, 400, 450 and 500. With eight extra, frame 10 of 11 has status 0.909 and fade
            // 0.909: the bar ends at 481 and its grey is about 69.5. Up to status 0.9 the formula
            // gives 1 or more and is capped at 1.
            double status = (double)i / (n + 1);
            double fade = std::min(1.0, 1.0 - (status - 0.9) / 0.1);
            fade = std::max(fade, 0.0);
            EXPECT_EQ(f.barEnd, (int)(300 + 200 * status)) << "frame " << i;
            EXPECT_NEAR(f.barGrey, 255 * 0.3 * fade, 1.0) << "frame " << i;
            EXPECT_NEAR(f.frameGrey, 255 * 0.6 * fade, 1.0) << "frame " << i;
        }
        EXPECT_EQ(frames[0].current, "early");
        // Frame indexes start at 0 and the extra scenes take the first c.extra of them, so this is
        // the first frame of the playlist's own scenes.
        EXPECT_EQ(frames[c.extra].current, "GLOBALS");
        EXPECT_EQ((int)initCalls.size(), c.extra);
        std::vector<std::string> lines = splitLines(out);
        auto at = std::find(lines.begin(), lines.end(), "ERROR: OpenGL problems in initialization of scene 'early'");
        ASSERT_NE(at, lines.end()) << out;
        // Checked before the next line is read, because the scene's message could be the last one
        // in the output.
        ASSERT_NE(at + 1, lines.end());
        EXPECT_EQ(*(at + 1), "ERROR: OpenGL Error: invalid enumerant");
        // Removes all scenes so that the next case counts only its own. TearDown calls
        // playerDeinit again after the last case, so a second call in a row has to work.
        captureStdout([] { playerDeinit(); });
    }
}

TEST_F(Loading, DefaultOpenGlStateAfterStartUp)
{
    captureStdout([] { playerInit(); });
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_TRUE(glIsEnabled(GL_POINT_SMOOTH));
    GLint i = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &i);
    EXPECT_EQ(i, GL_LEQUAL);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &i);
    EXPECT_EQ(i, GL_GREATER);
    GLfloat f = 0;
    // Together with GL_GREATER this drops fragments whose alpha is 0.1 or less.
    glGetFloatv(GL_ALPHA_TEST_REF, &f);
    EXPECT_NEAR(f, 0.1f, 1e-6);
    glGetIntegerv(GL_SHADE_MODEL, &i);
    EXPECT_EQ(i, GL_SMOOTH);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Opaque white has four components of 1.0, which add up to 4.
    EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 4.0f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);

    // Plane k has a 1 in component k and 0 elsewhere, so the four planes form an identity matrix.
    // OpenGL's own defaults for R and Q are all zero, so these two show that start-up really set
    // them.
    const GLenum coords[] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum enables[] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int k = 0; k < 4; ++k) {
        GLint mode = 0;
        glGetTexGeniv(coords[k], GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(mode, GL_EYE_LINEAR) << k;
        GLfloat plane[4];
        glGetTexGenfv(coords[k], GL_EYE_PLANE, plane);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(plane[j], j == k ? 1.0f : 0.0f) << "plane " << k << " component " << j;
        EXPECT_FALSE(glIsEnabled(enables[k])) << "configured only, not enabled";
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Loading, QuitRequestBeforeTheFirstStepStopsInitialisation)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The event is queued before playerInit starts, so it is already waiting when the player first
    // looks for a quit request.
    ASSERT_EQ(SDL_PushEvent(&quit), 0);
    std::string out = captureStdout([] { playerInit(); });
    std::vector<std::string> lines = messageLines(out);
    // An ASSERT, because size() - 2 is unsigned and would wrap to a huge index with fewer than two
    // lines.
    ASSERT_GE(lines.size(), 2u) << out;
    EXPECT_EQ(lines[lines.size() - 2], "User requested exit.");
    EXPECT_EQ(lines.back(), "Initialization exit.");
    EXPECT_NE(out.find("system/player/player.cpp:playerInit():"), std::string::npos);
    EXPECT_TRUE(frames.empty()) << "no loading frame is drawn";
    EXPECT_EQ(playerSceneSize, 2u);  // registered, not initialised
    ASSERT_NE(getPlayerScene("Auric1"), nullptr);
    EXPECT_EQ(getPlayerScene("Auric1")->syncHead, nullptr);
    EXPECT_EQ(playerSceneCurrent, nullptr);
}

// Needs neither the fixture nor a window: playlistInit registers the scenes without running their
// inits.
TEST(Playlist, ShowLengthMusicAndScenes)
{
    captureStdout([] { playlistInit(); });
    EXPECT_EQ(getPlaylistLength(), 87.0f);
    EXPECT_STREQ(getPlaylistMusic(), "data/biisi.ogg");
    ASSERT_EQ(playerSceneSize, 2u);
    playerScene *globals = playerSceneHead;
    playerScene *slideshow = globals->next;
    EXPECT_STREQ(globals->name, "GLOBALS");
    EXPECT_EQ(globals->start, 0.0f);
    // 59940 seconds are 999 minutes, so this scene's end lies far beyond the 87 seconds of the
    // show.
    EXPECT_EQ(globals->end, 59940.0f);
    EXPECT_STREQ(slideshow->name, "Auric1");
    EXPECT_EQ(slideshow->start, 0.0f);
    EXPECT_EQ(slideshow->end, 87.0f);
    EXPECT_EQ(slideshow->end, getPlaylistLength());
    EXPECT_NE(globals->init, nullptr);
    EXPECT_NE(globals->run, nullptr);
    EXPECT_NE(slideshow->run, nullptr);
    // The scene list is shared by the whole program, so it is emptied here for whichever test runs
    // next.
    captureStdout([] { playerDeinit(); });
}

} // namespace
