// Edit mode's on-screen notice drawn in-process in the show's window: nothing unless turned on,
// one line in a band across the top over whatever the scenes left (a corner viewport, a scissor,
// pushed matrices), the rest of the picture untouched, and the state as it was afterwards.
#include "support/filterWindow.h"

#include <cstring>
#include <string>

#include "system/graphics/font/font.h"
#include "system/live/liveNotice.h"

namespace {

class LiveNotice : public FilterWindow {
protected:
    void SetUp() override
    {
        FilterWindow::SetUp();
        captureStdout([] { fontInit(); });
    }
    void TearDown() override
    {
        liveNoticeSetEnabled(0);
        FilterWindow::TearDown();
    }
    // The scenes' picture, then the notice's turn; the frame read back (row 0 at the bottom).
    static std::vector<unsigned char> frameWithNotice(void)
    {
        beginFrame(0.2f, 0.3f, 0.4f);
        drawUniquePicture();
        liveNoticeDraw();
        return frame();
    }
    static bool isBand(const unsigned char *p) { return p[0] == 128 && p[1] == 0 && p[2] == 0; }
    static bool isUnique(const unsigned char *p, int x, int y)
    {
        return p[0] == uniqueChannel(x, y, 0) && p[1] == uniqueChannel(x, y, 1) && p[2] == uniqueChannel(x, y, 2);
    }
};

}  // namespace

TEST_F(LiveNotice, DrawnOnlyWhenTurnedOnAndUntilCleared)
{
    char text[] = "Live: build failed: title.cpp:15: expected ';'";
    liveNoticeSet(text);
    std::memset(text, 'x', sizeof text - 1);
    EXPECT_STREQ(liveNoticeText(), "Live: build failed: title.cpp:15: expected ';'") << "the text is copied";

    // Off (no --live, no --sync, an export): the picture is the scenes' alone.
    std::vector<unsigned char> off = frameWithNotice();
    EXPECT_TRUE(isUnique(at(off, 2, H - 2), 2, H - 2));

    liveNoticeSetEnabled(1);
    liveNoticeSet("Live: build failed: title.cpp:15: expected ';'");
    std::vector<unsigned char> on = frameWithNotice();
    // The band at both ends of the top row, text in it, the picture below it.
    EXPECT_TRUE(isBand(at(on, 1, H - 1)));
    EXPECT_TRUE(isBand(at(on, W - 2, H - 2)));
    int white = 0, band = 0;
    for (int y = H - 40; y < H; y++)
        for (int x = 0; x < W; x++) {
            const unsigned char *p = at(on, x, y);
            white += p[0] == 255 && p[1] == 255 && p[2] == 255;
            band += isBand(p);
        }
    EXPECT_GT(white, 200) << "the line's glyphs";
    EXPECT_GT(band, W * 20) << "the band behind them";
    EXPECT_TRUE(isUnique(at(on, 640, H / 2), 640, H / 2));
    EXPECT_TRUE(isUnique(at(on, 3, 3), 3, 3));

    liveNoticeClear();
    std::vector<unsigned char> cleared = frameWithNotice();
    EXPECT_TRUE(isUnique(at(cleared, 1, H - 1), 1, H - 1));
    liveNoticeSet("again");
    liveNoticeSet(nullptr);
    EXPECT_STREQ(liveNoticeText(), "");
    liveNoticeSet("once more");
    liveNoticeSetEnabled(0);
    EXPECT_STREQ(liveNoticeText(), "") << "turned off, the notice goes";
}

TEST_F(LiveNotice, OneLineOfGlyphsTheFontHas)
{
    liveNoticeSet("first\nsecond\tthird \xe9 ");
    EXPECT_STREQ(liveNoticeText(), "first second third ?");
    std::string longText(2000, 'a');
    liveNoticeSet(longText.c_str());
    EXPECT_EQ(std::strlen(liveNoticeText()), 511u);
    // A long line is drawn whole, in smaller glyphs: the band is still at the right end.
    liveNoticeSetEnabled(1);
    std::vector<unsigned char> on = frameWithNotice();
    EXPECT_FALSE(isUnique(at(on, W - 3, H - 3), W - 3, H - 3));
}

// Over a scene that left a corner viewport, a scissor and matrices behind, the band still spans
// the top of the window, and every one of those states is as the scene left it.
TEST_F(LiveNotice, OverWhateverTheScenesLeftAndLeavesItSo)
{
    liveNoticeSetEnabled(1);
    liveNoticeSet("Live: scene 'Title' crashed in its run callback (SIGSEGV); back to the last good code.");
    beginFrame(0.2f, 0.3f, 0.4f);
    drawUniquePicture();
    glViewport(10, 10, 200, 100);
    glEnable(GL_SCISSOR_TEST);
    glScissor(10, 10, 200, 100);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.3f, 0.4f, 0.5f, 0.6f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(1, 2, 3);
    const GLenum queries[] = {GL_VIEWPORT, GL_SCISSOR_BOX, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_BLEND, GL_BLEND_SRC,
                              GL_BLEND_DST, GL_CURRENT_COLOR, GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX,
                              GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_TEXTURE_STACK_DEPTH,
                              GL_ATTRIB_STACK_DEPTH, GL_MATRIX_MODE, GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D};
    auto snapshot = [&] {
        std::vector<std::vector<float>> values;
        for (GLenum q : queries) {
            std::vector<float> v(16, -1);
            glGetFloatv(q, v.data());
            values.push_back(v);
        }
        return values;
    };
    std::vector<std::vector<float>> before = snapshot();
    liveNoticeDraw();
    std::vector<std::vector<float>> after = snapshot();
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_EQ(after[i], before[i]) << "state " << i;
    glDisable(GL_SCISSOR_TEST);
    std::vector<unsigned char> on = frame();
    EXPECT_TRUE(isBand(at(on, 1, H - 1)));
    EXPECT_TRUE(isBand(at(on, W - 2, H - 2)));
    glPopMatrix();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    resetViewport();
}
