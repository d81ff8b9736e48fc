// Shader scenes and filters in a real window: pixels read back for known shaders (a constant
// colour, a gradient over the fragment's position, a bound track's value, a band of the music,
// a pasted mainImage shader), a filter at several window sizes, compile and link errors with
// their mapped lines, a save seen while the show is paused, and a driver without shaders.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "effects/filters/shaderScene.h"
#include "support/filterWindow.h"
#include "support/support.h"
#include "system/audio/musicFeatures.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/graphics/shader/shader.h"
#include "system/io/dataPack.h"
#include "system/io/dataPath.h"
#include "system/live/liveNotice.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/sync/syncTrack.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

namespace {

void writeText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A window of the given size with the player's default state, the extension entry points
// fetched, a hand-driven clock, and a data/ folder of the case's own as the working folder.
class ShaderWindow {
public:
    TempDir dir{"shader"};
    int width = 0, height = 0;

    bool open(int w, int h, bool offscreen = false)
    {
        if (offscreen)
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        width = w;
        height = h;
        if (dir.path.empty() || mkdir(dir.file("data").c_str(), 0755) != 0 || chdir(dir.path.c_str()) != 0)
            return false;
        dataPathReset();
        captureStdout([w, h] { windowInit((unsigned)w, (unsigned)h, 0); });
        if (windowShow() != 1)
            return false;
        useFakeClock();
        timerInit(1000);
        captureStdout([] { openGlExtensionsInit(); });
        setPlayerGlState();
        return true;
    }
    void close()
    {
        captureStdout([] { playerDeinit(); shaderReset(); syncDeinit(); });
        if (chdir(VANDREL_BUILD_DIR) != 0) {
        }
        SDL_Quit();
    }
    void data(const std::string &name, const std::string &text) { writeText(dir.file("data/" + name), text); }

    // One frame as the engine draws it, up to the buffer swap: clear, the clock at t, the tracks,
    // a live save, the scenes.
    static std::string frame(double t, float r = 1, float g = 1, float b = 1)
    {
        return captureStdout([=] {
            glClearColor(r, g, b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            viewReset();
            clockAt(t);
            syncUpdate();
            shaderLiveFrame();
            playerRun();
        });
    }
};

class Shader : public ::testing::Test {
protected:
    ShaderWindow win;
    void SetUp() override { ASSERT_TRUE(win.open(1280, 720)); }
    void TearDown() override
    {
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a shader scene left a GL error behind";
        win.close();
    }
    // Registers the scenes and runs their init callbacks, as the player's start-up does.
    static std::string start(void (*playlist)(void))
    {
        return captureStdout([playlist] {
            playlist();
            for (playerScene *s = playerSceneHead; s; s = s->next)
                s->init(s);
        });
    }
};

void near(const Rgba &p, int r, int g, int b, const char *what, int tolerance = 2)
{
    EXPECT_NEAR(p.r, r, tolerance) << what;
    EXPECT_NEAR(p.g, g, tolerance) << what;
    EXPECT_NEAR(p.b, b, tolerance) << what;
}

} // namespace

TEST_F(Shader, ConstantColourCoversTheCanvasForTheScenesTime)
{
    win.data("flat.frag", "void main()\n{\n    gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0);\n}\n");
    std::string log = start([] { addShaderScene("Flat", "0:01", "0:02", "flat"); });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ShaderWindow::frame(0.5);
    near(pixelAt(640, 360), 255, 255, 255, "before the scene: the clear colour");
    ShaderWindow::frame(1.5);
    for (auto xy : {std::pair<int, int>{0, 0}, {1279, 719}, {640, 360}, {0, 719}})
        near(pixelAt(xy.first, xy.second), 255, 128, 0, "inside the scene's time, everywhere");
    ShaderWindow::frame(3.5);
    near(pixelAt(640, 360), 255, 255, 255, "after the scene");
}

TEST_F(Shader, GradientOverTheFragmentPosition)
{
    win.data("ramp.frag", "uniform vec2 viewSize;\n"
                          "void main()\n{\n"
                          "    gl_FragColor = vec4(gl_FragCoord.x / viewSize.x, gl_FragCoord.y / viewSize.y,\n"
                          "                        gl_TexCoord[0].x, 1.0);\n}\n");
    start([] { addShaderScene("Ramp", "0:00", "0:10", "ramp"); });
    ShaderWindow::frame(1);
    for (int x : {0, 100, 640, 1000, 1279})
        for (int y : {0, 360, 719}) {
            Rgba p = pixelAt(x, y);
            int r = (int)std::lround((x + 0.5) / 1280 * 255), g = (int)std::lround((y + 0.5) / 720 * 255);
            std::string what = "at " + std::to_string(x) + "," + std::to_string(y);
            near(p, r, g, r, what.c_str());
        }
}

TEST_F(Shader, ValueOfABoundTrackAndAnIntegerVariable)
{
    syncTrack_t track{};
    syncTrackSetKey(&track, 0, 0.25f, SYNC_STEP);
    syncTrackSetKey(&track, 32, 0.75f, SYNC_STEP); // two seconds in, at 16 rows a second
    char file[256];
    syncTrackFileName("Glow:level", file, sizeof file);
    captureStdout([&] { syncTrackSave(&track, file); });
    syncTrackClear(&track);
    // An integer variable of the scene beside it is an int uniform.
    win.data("track.frag", "uniform float level;\nuniform int steps;\n"
                           "void main() { gl_FragColor = vec4(level, float(steps) / 10.0, 1.0 - level, 1.0); }\n");
    static int32_t steps = 4;
    start([] {
        playerScene *scene = addShaderScene("Glow", "0:00", "0:10", "track");
        shaderSceneTrack(scene, "Glow:level");
        addVariableInteger(scene, "steps", &steps);
    });
    ShaderWindow::frame(1);
    near(pixelAt(640, 360), 64, 102, 191, "the first key");
    ShaderWindow::frame(2.5);
    near(pixelAt(640, 360), 191, 102, 64, "the second key");
}

TEST_F(Shader, BandsOfTheMusic)
{
    // A second of a 1 kHz tone, then silence: one band lit, the smoothed row falling after it.
    const int rate = 44100;
    std::vector<int16_t> frames((size_t)rate * 4 * 2, 0);
    for (int i = 0; i < rate; i++)
        frames[(size_t)i * 2] = frames[(size_t)i * 2 + 1] = (int16_t)(16000 * std::sin(2 * M_PI * 1000.0 * i / rate));
    ASSERT_TRUE(musicFeaturesLoadFrames(frames.data(), frames.size() / 2));
    // Band i in column i * 20: raw in the bottom half, smoothed in the top half.
    win.data("bands.frag", "uniform sampler2D musicBands;\n"
                           "void main()\n{\n"
                           "    float band = (floor(gl_FragCoord.x / 20.0) + 0.5) / 64.0;\n"
                           "    float row = gl_FragCoord.y < 360.0 ? 0.25 : 0.75;\n"
                           "    gl_FragColor = vec4(texture(musicBands, vec2(band, row)).r, 0.0, 0.0, 1.0);\n}\n");
    start([] { addShaderScene("Bands", "0:00", "0:10", "bands"); });
    ShaderWindow::frame(0.9);
    float bands[SHADER_MUSIC_BANDS];
    ASSERT_EQ(musicGetSpectrum(bands, SHADER_MUSIC_BANDS), SHADER_MUSIC_BANDS);
    int loudest = 0;
    for (int i = 0; i < SHADER_MUSIC_BANDS; i++) {
        if (bands[i] > bands[loudest])
            loudest = i;
        EXPECT_NEAR(pixelAt(i * 20 + 10, 100).r, bands[i] * 255, 1.5) << "raw band " << i;
        // Late in a steady tone the follower has caught up (the click of the tone's start, in
        // the neighbouring bands, has died away).
        EXPECT_NEAR(pixelAt(i * 20 + 10, 600).r, bands[i] * 255, 3) << "smoothed band " << i << " follows the raw";
    }
    EXPECT_GT(bands[loudest], 0.5f) << "the tone is heard";
    // After the tone: the raw band is dark at once, the smoothed one falls over a few frames.
    for (double t = 1.0; t < 1.1; t += 0.02)
        ShaderWindow::frame(t);
    ShaderWindow::frame(1.1);
    int raw = pixelAt(loudest * 20 + 10, 100).r, smoothed = pixelAt(loudest * 20 + 10, 600).r;
    EXPECT_LT(raw, 20) << "raw, after the tone";
    EXPECT_GT(smoothed, 40) << "smoothed, after the tone";
    // The same show time reached at once, as an export at another frame rate or a seek would:
    // the same picture.
    ShaderWindow::frame(3);
    ShaderWindow::frame(1.1);
    EXPECT_EQ(pixelAt(loudest * 20 + 10, 600).r, smoothed) << "the smoothed band depends on the show time alone";
    EXPECT_EQ(pixelAt(loudest * 20 + 10, 100).r, raw);
}

TEST_F(Shader, PastedShaderRunsAsWritten)
{
    win.data("web.frag", "// pasted from a shader site\n"
                         "void mainImage( out vec4 fragColor, in vec2 fragCoord )\n{\n"
                         "    vec2 uv = fragCoord / iResolution.xy;\n"
                         "    float t = iTime / 4.0;\n"
                         "    fragColor = vec4(uv.x, t, float(iFrame) / 10.0, 0.2);\n}\n");
    std::string log = start([] { addShaderScene("Web", "0:02", "0:10", "web"); });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ShaderWindow::frame(2.5); // frame 0 of the scene
    ShaderWindow::frame(3.0); // frame 1, a second into the scene
    for (int x : {0, 640, 1279}) {
        int r = (int)std::lround((x + 0.5) / 1280 * 255);
        near(pixelAt(x, 300), r, 64, 26, "uv.x, iTime / 4, iFrame / 10, opaque");
    }
}

TEST_F(Shader, DriverWithoutShadersSaysSoOnceAndDrawsNothing)
{
    captureStdout([] { openGlExtensionsCheck("GL_ARB_multitexture GL_ARB_vertex_buffer_object"); });
    ASSERT_EQ(hasShaderExtension, 0);
    win.data("flat.frag", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    std::string log = start([] {
        addShaderScene("One", "0:00", "0:10", "flat");
        addShaderFilter("Two", "0:00", "0:10", "flat");
    });
    EXPECT_EQ(log, "ERROR: This graphics driver has no shaders: shader scenes and filters draw nothing.\n");
    std::string frameLog = ShaderWindow::frame(1, 0, 0, 1);
    EXPECT_EQ(frameLog, "");
    near(pixelAt(640, 360), 0, 0, 255, "the clear colour stays");
}

TEST_F(Shader, CompileErrorsNameTheFileAndItsOwnLine)
{
    struct Case {
        const char *what;
        const char *file;
        const char *text;
        const char *include;
        const char *want;
    } cases[] = {
        {"a file of its own main", "plain", "uniform float showTime;\n\nvoid main()\n{\n    gl_FragColor = vec4(nope);\n}\n",
         nullptr, "ERROR: data/plain.frag:5: "},
        {"an old version", "old", "#version 120\n\nvoid main()\n{\n\n    gl_FragColor = vec4(nope);\n}\n", nullptr,
         "ERROR: data/old.frag:6: "},
        {"a pasted shader", "web", "\nvoid mainImage(out vec4 c, in vec2 p)\n{\n    c = vec4(nope);\n}\n", nullptr,
         "ERROR: data/web.frag:4: "},
        {"an include", "inc", "// uses the common file\n#include \"common.glsl\"\nvoid main() { gl_FragColor = f(); }\n",
         "vec4 f()\n{\n    return vec4(nope);\n}\n", "ERROR: data/common.glsl:3: "},
    };
    for (const Case &c : cases) {
        win.data(std::string(c.file) + ".frag", c.text);
        if (c.include)
            win.data("common.glsl", c.include);
        int handle = -1;
        std::string log = captureStdout([&] { handle = shaderLoad(c.file); });
        EXPECT_GE(handle, 0) << c.what;
        EXPECT_EQ(shaderGetProgram(handle), 0u) << c.what;
        EXPECT_NE(log.find(c.want), std::string::npos) << c.what << ":\n" << log;
        EXPECT_NE(log.find("nope"), std::string::npos) << c.what << ":\n" << log;
        EXPECT_NE(log.find(std::string("Shader 'data/") + c.file + ".frag' did not build: it draws nothing."),
                  std::string::npos)
            << log;
        EXPECT_NE(std::string(shaderGetError(handle)).find(c.want + 7), std::string::npos) << c.what;
    }
}

TEST_F(Shader, LinkErrorKeepsNothingAndSaysWhichProgram)
{
    win.data("pair.vert", "varying vec3 colour;\nvoid main() { gl_Position = ftransform(); colour = vec3(1.0); }\n");
    win.data("pair.frag", "varying vec4 colour;\nvoid main() { gl_FragColor = colour; }\n");
    int handle = -1;
    std::string log = captureStdout([&] { handle = shaderLoad("pair"); });
    EXPECT_EQ(shaderGetProgram(handle), 0u);
    EXPECT_NE(log.find("ERROR: data/pair.frag: "), std::string::npos) << log;
    EXPECT_NE(log.find("colour"), std::string::npos) << log;
    EXPECT_NE(log.find("Shader 'data/pair.frag' did not build: it draws nothing."), std::string::npos) << log;
    // Mended, the pair builds and its vertex stage takes part.
    win.data("pair.frag", "varying vec3 colour;\nvoid main() { gl_FragColor = vec4(colour * 0.5, 1.0); }\n");
    captureStdout([&] { EXPECT_EQ(shaderReload(handle), 1); });
    EXPECT_NE(shaderGetProgram(handle), 0u);
}

TEST_F(Shader, SaveWhilePausedIsDrawnAndABrokenSaveKeepsTheLastGoodProgram)
{
    shaderSetLive(1);
    win.data("common.glsl", "vec4 tint() { return vec4(1.0, 0.0, 0.0, 1.0); }\n");
    win.data("live.frag", "#include \"common.glsl\"\nvoid main() { gl_FragColor = tint(); }\n");
    start([] { addShaderScene("Live", "0:00", "0:10", "live"); });
    ShaderWindow::frame(1);
    near(pixelAt(640, 360), 255, 0, 0, "the first build");
    timerSetPaused(1);

    win.data("live.frag", "#include \"common.glsl\"\nvoid main() { gl_FragColor = tint().bgra; }\n");
    std::string log;
    EXPECT_TRUE(waitUntil([&] {
        log += ShaderWindow::frame(2);
        return pixelAt(640, 360).b > 250;
    })) << log;
    EXPECT_NE(log.find("Shader 'data/live.frag' built again."), std::string::npos) << log;

    // The include saved: seen too.
    win.data("common.glsl", "vec4 tint() { return vec4(0.0, 1.0, 0.0, 1.0); }\n");
    EXPECT_TRUE(waitUntil([&] {
        ShaderWindow::frame(2);
        Rgba p = pixelAt(640, 360);
        return p.g > 250 && p.b < 5; // green keeps its place through .bgra
    }));

    log.clear();
    win.data("live.frag", "#include \"common.glsl\"\n\nvoid main() { gl_FragColor = tint() * broken; }\n");
    EXPECT_TRUE(waitUntil([&] {
        log += ShaderWindow::frame(2);
        return log.find("did not build") != std::string::npos;
    })) << log;
    EXPECT_NE(log.find("ERROR: data/live.frag:3: "), std::string::npos) << log;
    EXPECT_NE(log.find("Shader 'data/live.frag' did not build: the last good program stays."), std::string::npos)
        << log;
    EXPECT_EQ(std::string(liveNoticeText()).rfind("data/live.frag:3: ", 0), 0u) << liveNoticeText();
    ShaderWindow::frame(2);
    near(pixelAt(640, 360), 0, 255, 0, "the last good program");

    // Mended: the new program draws and the notice goes.
    win.data("live.frag", "#include \"common.glsl\"\n\nvoid main() { gl_FragColor = tint().grba; }\n");
    EXPECT_TRUE(waitUntil([&] {
        ShaderWindow::frame(2);
        return pixelAt(640, 360).r > 250;
    }));
    EXPECT_STREQ(liveNoticeText(), "");
    EXPECT_EQ(timerGetTime(), 1.0f) << "the clock stood still through it all";
}

// A filter over what the scenes before it drew: the frame's four quarters, each inverted in its
// place, whatever the window's size.
class ShaderFilterSize : public ::testing::TestWithParam<std::pair<int, int>> {};

static void quarters(playerScene *)
{
    perspective2dBegin(1280, 720);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int q = 0; q < 4; q++) {
        int x = (q % 2) * 640, y = (q / 2) * 360;
        glColor3fv(colours[q]);
        glBegin(GL_QUADS);
        glVertex2i(x, y);
        glVertex2i(x + 640, y);
        glVertex2i(x + 640, y + 360);
        glVertex2i(x, y + 360);
        glEnd();
    }
    glColor3f(1, 1, 1);
    perspective2dEnd();
}

TEST_P(ShaderFilterSize, FilterSeesTheFrameAtAnyWindowSize)
{
    ShaderWindow win;
    auto size = GetParam();
    ASSERT_TRUE(win.open(size.first, size.second));
    win.data("invert.frag", "uniform sampler2D screen;\n"
                            "void main() { gl_FragColor = vec4(1.0 - texture(screen, gl_TexCoord[0].xy).rgb, 1.0); }\n");
    std::string log = captureStdout([] {
        addPlayerScene("Quarters", "0:00", "0:10", nullptr, quarters, nullptr);
        addShaderFilter("Invert", "0:00", "0:10", "invert");
        for (playerScene *s = playerSceneHead; s; s = s->next)
            if (s->init)
                s->init(s);
    });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ShaderWindow::frame(1);
    const int want[4][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 255}};
    int w = size.first, h = size.second;
    for (int q = 0; q < 4; q++) {
        // A few pixels in from each corner of the quarter and its middle.
        int x0 = (q % 2) * w / 2, y0 = (q / 2) * h / 2;
        for (auto xy : {std::pair<int, int>{x0 + 2, y0 + 2}, {x0 + w / 2 - 3, y0 + h / 2 - 3}, {x0 + w / 4, y0 + h / 4}}) {
            std::string what = "quarter " + std::to_string(q) + " at " + std::to_string(xy.first) + "," +
                               std::to_string(xy.second);
            near(pixelAt(xy.first, xy.second), want[q][0], want[q][1], want[q][2], what.c_str(), 3);
        }
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    win.close();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShaderFilterSize,
                         ::testing::Values(std::make_pair(1280, 720), std::make_pair(640, 480),
                                           std::make_pair(1024, 768), std::make_pair(1920, 1080),
                                           std::make_pair(333, 201)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>> &info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// The template's own shader, as its playlist registers it: waves over the whole canvas in its
// first seconds, faded out by the end of its scene.
TEST_F(Shader, TemplatesShaderDrawsItsWaves)
{
    win.data("shader.frag", readFile(VANDREL_SOURCE_DIR "/examples/template/data/shader.frag"));
    std::string log = start([] { addShaderScene("Waves", "0:00", "0:02", "shader"); });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ShaderWindow::frame(0.5);
    int coloured = 0;
    for (int x = 0; x < 1280; x += 64)
        for (int y = 0; y < 720; y += 48) {
            Rgba p = pixelAt(x, y);
            EXPECT_GE(p.b, p.r) << "bluish at " << x << "," << y;
            coloured += p.r < 235;
        }
    EXPECT_GT(coloured, 50) << "waves, not the white behind them";
    ShaderWindow::frame(1.999);
    near(pixelAt(640, 360), 255, 255, 255, "faded out at the scene's end", 3);
}

// Every shader of the guide (a glsl block whose first line names its file) builds as written,
// with nothing to say.
TEST_F(Shader, GuidesShadersBuild)
{
    std::string guide = readFile(VANDREL_SOURCE_DIR "/docs/making-a-show.md");
    std::regex block("```glsl\n// data/([a-z]+)\\.frag\n([^`]*)```");
    int count = 0;
    for (std::sregex_iterator it(guide.begin(), guide.end(), block), end; it != end; ++it, ++count) {
        std::string name = (*it)[1];
        win.data(name + ".frag", (*it)[2]);
        int handle = -1;
        std::string log = captureStdout([&] { handle = shaderLoad(name.c_str()); });
        EXPECT_NE(shaderGetProgram(handle), 0u) << name << ":\n" << log;
        EXPECT_EQ(log, "") << name;
    }
    EXPECT_GE(count, 3) << "the guide's scene, filter and pasted shaders";
}

// The exporter's canvas: the off-screen driver it draws through, frames at fixed steps of the
// show time. A pasted shader draws there what it draws in a window at the same show time.
TEST(ShaderExport, OffscreenFramesDrawTheShowsPicture)
{
    ShaderWindow win;
    ASSERT_TRUE(win.open(1280, 720, true));
    win.data("web.frag", "void mainImage(out vec4 fragColor, in vec2 fragCoord)\n{\n"
                         "    vec2 uv = fragCoord / iResolution.xy;\n"
                         "    fragColor = vec4(uv.x, fract(iTime / 4.0), float(iFrame) / 100.0, 1.0);\n}\n");
    captureStdout([] {
        addShaderScene("Web", "0:00", "0:10", "web");
        for (playerScene *s = playerSceneHead; s; s = s->next)
            s->init(s);
    });
    for (int n = 0; n <= 30; n++)
        ShaderWindow::frame(n / 30.0);
    for (int x : {0, 640, 1279}) {
        int r = (int)std::lround((x + 0.5) / 1280 * 255);
        near(pixelAt(x, 300), r, 64, 77, "uv.x, iTime 1 s / 4, iFrame 30 / 100");
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    win.close();
}

// A release's data is packed onto its program: a shader and its include are read from the pack
// when no data/ folder on disk has them, and draw as they would from the folder.
TEST_F(Shader, PackedShaderAndIncludeDrawAsFromTheFolder)
{
    std::string pack = win.dir.file("program-with-pack");
    FILE *out = std::fopen(pack.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("the program's own bytes", out);
    long packStart = std::ftell(out);
    auto entry = [](const char *name, const std::string &text) {
        return dataPackEntry_t{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    ASSERT_EQ(dataPackWrite(out, {entry("data/packed.frag", "#include \"tint.glsl\"\nvoid main() { gl_FragColor = tint; }\n"),
                                  entry("data/tint.glsl", "const vec4 tint = vec4(0.0, 0.5, 1.0, 1.0);\n")}),
              1);
    std::fclose(out);
    ASSERT_EQ(dataPackOpenFile(pack.c_str(), (uint64_t)packStart), DATA_PACK_OK);
    std::string log = start([] { addShaderScene("Packed", "0:00", "0:10", "packed"); });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ShaderWindow::frame(1);
    near(pixelAt(640, 360), 0, 128, 255, "the packed shader's colour");
    dataPackClose();
}

// Pictures named in the scene are the textures of their uniforms: by their own name, and as a
// pasted shader's channel with its size in iChannelResolution.
TEST_F(Shader, PicturesNamedInTheSceneAreTextures)
{
    ASSERT_EQ(sh("cp '" VANDREL_SOURCE_DIR "/fuzz/corpus/png/rgb8.png' '" + win.dir.file("data/pic.png") + "'").exitCode, 0);
    imageData_t *image = nullptr;
    captureStdout([&] { image = imageLoadPNG("data/pic.png"); });
    ASSERT_NE(image, nullptr);
    win.data("picture.frag", "uniform sampler2D pic;\nvoid main() { gl_FragColor = texture(pic, gl_TexCoord[0].xy); }\n");
    win.data("channel.frag", "void mainImage(out vec4 c, in vec2 p)\n"
                             "{\n    c = vec4(iChannelResolution[1].xy / 255.0, texture(iChannel1, p / iResolution.xy).b, 1.0);\n}\n");
    std::string log = start([] {
        playerScene *picture = addShaderScene("Picture", "0:00", "0:01", "picture");
        shaderScenePicture(picture, "pic", "data/pic.png");
        playerScene *channel = addShaderScene("Channel", "0:01", "0:01", "channel");
        shaderScenePicture(channel, "iChannel1", "data/pic.png");
    });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ShaderWindow::frame(0.5);
    for (int x : {1, 300, 700, 1278})
        for (int y : {1, 400, 718}) {
            unsigned px = (unsigned)((x + 0.5) / 1280 * image->w), py = (unsigned)((y + 0.5) / 720 * image->h);
            unsigned v = image->pixels[py * image->w + px];
            Rgba p = pixelAt(x, y);
            EXPECT_EQ(p.r, (int)(v & 255)) << x << "," << y;
            EXPECT_EQ(p.g, (int)((v >> 8) & 255)) << x << "," << y;
            EXPECT_EQ(p.b, (int)((v >> 16) & 255)) << x << "," << y;
        }
    ShaderWindow::frame(1.5);
    unsigned v = image->pixels[0];
    near(pixelAt(0, 0), (int)image->w, (int)image->h, (int)((v >> 16) & 255), "the channel's size, its texture");
    imageFree(image);
}
