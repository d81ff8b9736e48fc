// A show's export draws its shader scenes as the show does: the exporter run in this process over
// a playlist of one shader scene writes PNG frames whose pixels are the shader's at the frames'
// show times, with the scene's time and frame count of the fixed-step clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "effects/filters/shaderScene.h"
#include "support/support.h"
#include "system/engine.h"
#include "system/export/exportShow.h"
#include "system/graphics/image/image.h"
#include "system/io/dataPath.h"
#include "system/player/player.h"

namespace {
void playlist(void) { addShaderScene("Ramp", "0:01", "0:02", "ramp"); }
float length(void) { return 3.0f; }
const char *noMusic(void) { return nullptr; }
const engineProgram_t program = {playlist, length, noMusic, 0, nullptr, nullptr, 0};
} // namespace

TEST(ShaderExport, FramesHoldTheShadersPictureAtTheirShowTimes)
{
    TempDir dir("shader-export");
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    dataPathReset();
    std::ofstream(dir.file("data/ramp.frag"))
        << "uniform float sceneTime;\nuniform int frame;\n"
           "void main() { gl_FragColor = vec4(gl_TexCoord[0].x, sceneTime / 2.0, float(frame) / 10.0, 1.0); }\n";
    engineSetProgram(&program);
    std::string frames = dir.file("frames");
    std::vector<std::string> args = {"myshow", "--frames", frames, "--from", "0:00", "--to", "0:02", "--fps", "2"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    int code = -1;
    std::string log = captureStdout([&] { code = exportShowRun((int)argv.size(), argv.data()); });
    ASSERT_EQ(code, 0) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // Frames 0 and 1 (0:00, 0:00.5) come before the scene; 2 (0:01) is its first, 3 (0:01.5) its second.
    struct Want {
        int frame;
        bool drawn;
        float sceneTime;
        int sceneFrame;
    } wants[] = {{1, false, 0, 0}, {2, true, 0.0f, 0}, {3, true, 0.5f, 1}};
    for (const Want &w : wants) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame%06d.png", w.frame);
        imageData_t *image = nullptr;
        captureStdout([&] { image = imageLoadPNG((frames + name).c_str()); });
        ASSERT_NE(image, nullptr) << name;
        ASSERT_EQ(image->w, 1280u);
        ASSERT_EQ(image->h, 720u);
        for (int x : {0, 640, 1279}) {
            unsigned v = image->pixels[360 * image->w + (unsigned)x];
            int r = (int)(v & 255), g = (int)((v >> 8) & 255), b = (int)((v >> 16) & 255);
            if (!w.drawn) {
                EXPECT_EQ(r + g + b, 3 * 255) << name << " before the scene: the white clear colour";
                continue;
            }
            EXPECT_NEAR(r, (x + 0.5) / 1280 * 255, 1.5) << name << " at " << x;
            EXPECT_NEAR(g, w.sceneTime / 2 * 255, 1.5) << name;
            EXPECT_NEAR(b, w.sceneFrame / 10.0 * 255, 1.5) << name;
        }
        imageFree(image);
    }
    engineSetProgram(nullptr);
}
