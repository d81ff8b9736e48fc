// The edit-mode overlay drawn in-process over a frame in the show's window: Tab shows and hides
// it only where it was made available, what it draws sits over the scenes' picture and goes with
// it, and every OpenGL state it touches is as it was afterwards. The bound tracks it lists come
// through the live sync's read-only accessors, checked here too.
#include "support/filterWindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/engine.h"
#include "system/io/dataPath.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/overlay/overlay.h"

namespace {

class Overlay : public FilterWindow {
protected:
    void SetUp() override
    {
        FilterWindow::SetUp();
        // A timeline of two scenes over ten seconds, the first with a window sync and a trigger.
        captureStdout([] {
            playerScene *one = addPlayerScene("one", "0:00", "0:06", nullptr, nullptr, nullptr);
            addPlayerScene("two", "0:04", "0:06", nullptr, nullptr, nullptr);
            addSync(one, "0:01", "0:01");
            setTriggerSync(addSync(one, "0:03", "0:02"), "0:00.5");
        });
        clockAt(5);
    }
    void TearDown() override
    {
        captureStdout([] {
            overlayDeinit();
            playerDeinit();
        });
        FilterWindow::TearDown();
    }

    // A frame as the engine draws it: the scenes' picture, then the overlay's turn, after an
    // event pump that saw the given number of Tab presses.
    static std::vector<unsigned char> frameAfterTabs(int tabs, std::string *log)
    {
        for (int i = 0; i < tabs; i++) {
            SDL_Event press{};
            press.type = SDL_KEYDOWN;
            press.key.type = SDL_KEYDOWN;
            press.key.state = SDL_PRESSED;
            press.key.keysym.sym = SDLK_TAB;
            SDL_PushEvent(&press);
        }
        *log += captureStdout([] {
            isUserExit();
            beginFrame(0.2f, 0.3f, 0.4f);
            drawUniquePicture();
            overlayRun();
        });
        return frame();
    }

    // Share of the pixels of the rectangle that differ between two frames.
    static double changed(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b, int x, int y,
                          int w, int h)
    {
        int count = 0;
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++)
                count += std::memcmp(at(a, i, j), at(b, i, j), 3) != 0;
        return (double)count / (w * h);
    }
};

// The timeline's rows (two scenes) at the bottom of the canvas and the music panel's at the top right.
const int TIMELINE_X = 10, TIMELINE_Y = 10, TIMELINE_W = 1260, TIMELINE_H = 44;
const int MUSIC_X = 940, MUSIC_Y = 560, MUSIC_W = 330, MUSIC_H = 150;

}  // namespace

TEST_F(Overlay, TabShowsAndHidesItOnlyWhereAvailable)
{
    std::string log;
    std::vector<unsigned char> picture = frameAfterTabs(0, &log);

    // Not available (a show without edit mode, an export): Tab is counted but draws nothing.
    EXPECT_EQ(frameAfterTabs(1, &log), picture);
    EXPECT_EQ(overlayIsShown(), 0);
    overlaySetShown(1);
    EXPECT_EQ(overlayIsShown(), 0) << "not shown while unavailable";

    overlaySetAvailable(1);
    EXPECT_EQ(frameAfterTabs(0, &log), picture) << "available, but hidden until Tab";
    std::vector<unsigned char> shown = frameAfterTabs(1, &log);
    EXPECT_EQ(overlayIsShown(), 1);
    EXPECT_GT(changed(picture, shown, TIMELINE_X, TIMELINE_Y, TIMELINE_W, TIMELINE_H), 0.9)
        << "the timeline's panel covers its area";
    EXPECT_GT(changed(picture, shown, MUSIC_X, MUSIC_Y, MUSIC_W, MUSIC_H), 0.9) << "and the music's panel its own";
    EXPECT_EQ(changed(picture, shown, 400, 200, 400, 300), 0.0) << "the middle of the picture stays clear";

    // The current time, 5 s of the 10 s timeline, is a red line in the middle of it.
    const unsigned char *now = at(shown, 640, 20);
    EXPECT_GT(now[0], 200);
    EXPECT_LT(now[1], 80);
    EXPECT_LT(now[2], 80);
    // The first scene's bar ends at 6 s, the second's starts at 4 s: both rows hold colour there.
    const unsigned char *sceneOne = at(shown, 20 + 1240 * 2 / 10, 10 + 8 + 24);
    const unsigned char *beforeTwo = at(shown, 20 + 1240 * 2 / 10, 10 + 8 + 8);
    EXPECT_NE(std::memcmp(sceneOne, beforeTwo, 3), 0) << "the second scene's row is empty before it starts";

    EXPECT_EQ(frameAfterTabs(2, &log), shown) << "two presses in one frame leave it as it was";
    EXPECT_EQ(frameAfterTabs(1, &log), picture) << "Tab again hides it";
    EXPECT_EQ(overlayIsShown(), 0);

    std::vector<std::string> lines = messageLines(log);
    EXPECT_EQ(lines, (std::vector<std::string>{"Overlay shown.", "Overlay hidden."}));

    overlaySetShown(1);
    overlaySetAvailable(0);
    EXPECT_EQ(overlayIsShown(), 0) << "made unavailable, it is hidden";
    EXPECT_EQ(frameAfterTabs(1, &log), picture);
}

TEST_F(Overlay, DrawingItLeavesEveryStateAsItWas)
{
    // A state unlike the defaults, as a scene might leave it.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.3f, 0.4f, 0.5f, 0.6f);
    glLineWidth(3);
    glShadeModel(GL_SMOOTH);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Arrays a scene left on: the overlay draws from arrays of its own and leaves the scene's
    // as they were.
    static const float SCENE_VERTICES[12] = {0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, SCENE_VERTICES);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, SCENE_VERTICES);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glViewport(7, 9, 1000, 600);
    glEnable(GL_SCISSOR_TEST);
    glScissor(3, 4, 900, 500);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(2, 3, 1);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    glPushMatrix();
    glRotatef(30, 0, 0, 1);
    glMatrixMode(GL_PROJECTION);
    glScalef(1, 2, 1);

    struct query {
        const char *name;
        GLenum pname;
        int count;
    };
    const query queries[] = {
        {"GL_BLEND", GL_BLEND, 1},
        {"GL_BLEND_SRC", GL_BLEND_SRC, 1},
        {"GL_BLEND_DST", GL_BLEND_DST, 1},
        {"GL_TEXTURE_2D", GL_TEXTURE_2D, 1},
        {"GL_TEXTURE_BINDING_2D", GL_TEXTURE_BINDING_2D, 1},
        {"GL_CURRENT_COLOR", GL_CURRENT_COLOR, 4},
        {"GL_DEPTH_TEST", GL_DEPTH_TEST, 1},
        {"GL_ALPHA_TEST", GL_ALPHA_TEST, 1},
        {"GL_SCISSOR_TEST", GL_SCISSOR_TEST, 1},
        {"GL_SCISSOR_BOX", GL_SCISSOR_BOX, 4},
        {"GL_VIEWPORT", GL_VIEWPORT, 4},
        {"GL_LINE_WIDTH", GL_LINE_WIDTH, 1},
        {"GL_SHADE_MODEL", GL_SHADE_MODEL, 1},
        {"GL_UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT, 1},
        {"GL_MATRIX_MODE", GL_MATRIX_MODE, 1},
        {"GL_MODELVIEW_MATRIX", GL_MODELVIEW_MATRIX, 16},
        {"GL_PROJECTION_MATRIX", GL_PROJECTION_MATRIX, 16},
        {"GL_TEXTURE_MATRIX", GL_TEXTURE_MATRIX, 16},
        {"GL_MODELVIEW_STACK_DEPTH", GL_MODELVIEW_STACK_DEPTH, 1},
        {"GL_PROJECTION_STACK_DEPTH", GL_PROJECTION_STACK_DEPTH, 1},
        {"GL_TEXTURE_STACK_DEPTH", GL_TEXTURE_STACK_DEPTH, 1},
        {"GL_ATTRIB_STACK_DEPTH", GL_ATTRIB_STACK_DEPTH, 1},
        {"GL_CLIENT_ATTRIB_STACK_DEPTH", GL_CLIENT_ATTRIB_STACK_DEPTH, 1},
        {"GL_VERTEX_ARRAY", GL_VERTEX_ARRAY, 1},
        {"GL_NORMAL_ARRAY", GL_NORMAL_ARRAY, 1},
        {"GL_COLOR_ARRAY", GL_COLOR_ARRAY, 1},
        {"GL_TEXTURE_COORD_ARRAY", GL_TEXTURE_COORD_ARRAY, 1},
    };
    auto snapshot = [&] {
        std::vector<std::vector<float>> values;
        for (const query &q : queries) {
            std::vector<float> v(16, -12345.0f);
            glGetFloatv(q.pname, v.data());
            v.resize((size_t)q.count);
            values.push_back(v);
        }
        void *pointer = nullptr;
        glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
        values.push_back({pointer == SCENE_VERTICES ? 1.0f : 0.0f});
        GLint mode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        values.push_back({(float)mode});
        return values;
    };
    std::vector<std::vector<float>> before = snapshot();
    overlaySetAvailable(1);
    overlaySetShown(1);
    // Twice: the first drawing also makes the glyph texture.
    captureStdout([] {
        overlayFrameBegin();
        overlayDraw();
        overlayFrameBegin();
        overlayDraw();
    });
    std::vector<std::vector<float>> after = snapshot();
    for (size_t i = 0; i < sizeof queries / sizeof queries[0]; i++)
        EXPECT_EQ(after[i], before[i]) << queries[i].name;
    EXPECT_EQ(after[after.size() - 2], before[before.size() - 2]) << "GL_VERTEX_ARRAY_POINTER";
    EXPECT_EQ(after.back(), before.back()) << "GL_TEXTURE_ENV_MODE";
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    glDisable(GL_SCISSOR_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// What the tracks panel lists: every bound track in binding order, its name, key count and value
// at the show time, through the live sync's read-only accessors.
TEST_F(Overlay, TracksAreListedWithTheirValuesAtTheShowTime)
{
    char path[] = "/tmp/vandrel-overlay-XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    std::string dir = path;
    ASSERT_EQ(mkdir((dir + "/data").c_str(), 0700), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Keys at rows 0 and 160 (0 s and 10 s at 16 rows a second), linear from 2 to 4.
    syncTrack_t keyed{};
    ASSERT_EQ(syncTrackSetKey(&keyed, 0, 2.0f, SYNC_LINEAR), 0);
    ASSERT_EQ(syncTrackSetKey(&keyed, 160, 4.0f, SYNC_STEP), 0);
    ASSERT_EQ(syncTrackSave(&keyed, (dir + "/data/sync_Fade-3Aamount.track").c_str()), 0);
    syncTrackClear(&keyed);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    dataPathReset();

    float amount = 0, other = 0, again = 0;
    playerScene *one = getPlayerScene("one");
    captureStdout([&] {
        addVariableDecimal(one, "amount", &amount);
        addVariableDecimal(one, "other", &other);
        addVariableDecimal(one, "again", &again);
        syncBindVariable(one, "amount", "Fade:amount");
        syncBindVariable(one, "other", "Fade:empty");
        syncBindVariable(one, "again", "Fade:amount");  // one track, two variables
    });
    EXPECT_EQ(syncGetTrackCount(), 2);
    struct expected {
        int index;
        int keys;
        const char *name;
        float value;
    };
    const expected cases[] = {{0, 2, "Fade:amount", 3.0f}, {1, 0, "Fade:empty", 0.0f}};
    for (const expected &c : cases) {
        const char *name = nullptr;
        float value = -1;
        EXPECT_EQ(syncGetTrackState(c.index, &name, &value), c.keys) << c.index;
        EXPECT_STREQ(name, c.name);
        EXPECT_FLOAT_EQ(value, c.value) << c.name << " at 5 s";
    }
    for (int bad : {-1, 2, 1000})
        EXPECT_EQ(syncGetTrackState(bad, nullptr, nullptr), -1) << bad;

    // And the panel draws them without a fault.
    overlaySetAvailable(1);
    overlaySetShown(1);
    captureStdout([] { overlayDraw(); });
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    captureStdout([] { syncDeinit(); });
    EXPECT_EQ(syncGetTrackCount(), 0);
    ASSERT_EQ(chdir(cwd), 0);
    dataPathReset();
    std::system(("rm -rf '" + dir + "'").c_str());
}

namespace {
float eightySevenSeconds(void) { return 87.0f; }
}  // namespace

// The timeline's header: times written by the one time formatter (59.999 s is not "0:60.00"),
// the length the engine handed down from its program, the row and the pause.
TEST(OverlayHeader, TimesCarryAndTheLengthIsTheProgramsAsTheEngineHandsItDown)
{
    useFakeClock(0);
    timerInit(-1);
    static const engineProgram_t program = {nullptr, eightySevenSeconds, nullptr, 0, nullptr, nullptr, 0};
    engineSetProgram(&program);
    const struct {
        double at;
        const char *header;
    } cases[] = {
        {59.999, "0:59.999 / 1:27.000   row 959"},
        {5, "0:05.000 / 1:27.000   row 80"},
        {119.999, "1:59.999 / 1:27.000   row 1919"},
    };
    char text[128];
    for (const auto &c : cases) {
        clockAt(c.at);
        EXPECT_STREQ(overlayTimelineHeader(text, sizeof text), c.header) << c.at << " s";
    }
    timerSetPaused(1);
    clockAt(61);
    EXPECT_STREQ(overlayTimelineHeader(text, sizeof text), "1:59.999 / 1:27.000   row 1919   paused");
    engineSetProgram(nullptr);
    EXPECT_STREQ(overlayTimelineHeader(text, sizeof text), "1:59.999 / 0:01.000   row 1919   paused")
        << "without a program, the timeline is as long as its scenes (here none)";
}
