// The template show's "Picture" scene (examples/template/picture.cpp) drawn in the show's
// window: its picture must sit in the middle of the canvas, whole, as the template promises.
// The scene loads data/picture.png from the working folder; the test writes an opaque one of
// its own there, so the picture's extent can be read straight from the frame.
#include "support/filterWindow.h"

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "picture.h"
#include "system/io/dataPath.h"
#include "system/player/player.h"

namespace {

const int PICTURE_W = 256;
const int PICTURE_H = 128;

// An opaque red picture, written as data/picture.png in the working folder.
bool writePicture(void)
{
    if (mkdir("data", 0755) != 0)
        return false;
    FILE *f = std::fopen("data/picture.png", "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(PICTURE_W * 3);
    for (int x = 0; x < PICTURE_W; x++) {
        row[x * 3] = 255;
        row[x * 3 + 1] = 0;
        row[x * 3 + 2] = 0;
    }
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, PICTURE_W, PICTURE_H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < PICTURE_H; y++)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

}  // namespace

class TemplatePicture : public FilterWindow {
protected:
    void SetUp() override
    {
        dir = folder.path;
        ASSERT_FALSE(dir.empty());
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_TRUE(writePicture());
        dataPathReset();
        FilterWindow::SetUp();
    }
    void TearDown() override
    {
        captureStdout([] { playerDeinit(); });
        FilterWindow::TearDown();
        dataPathReset();
        ASSERT_EQ(chdir(oldDir), 0);
    }
    TempDir folder{"template"};
    std::string dir;
    char oldDir[4096];
};

// Once faded in, the picture covers exactly its own size about the canvas's centre.
TEST_F(TemplatePicture, FadedInPictureSitsWholeInTheMiddleOfTheCanvas)
{
    playerScene *scene = addPlayerScene("Picture", "0:00", "0:04", pictureInit, pictureRun, pictureDeinit);
    ASSERT_NE(scene, nullptr);
    std::string log = captureStdout([&] { pictureInit(scene); });
    ASSERT_EQ(log.find("ERROR"), std::string::npos) << log;
    beginFrame(0, 0, 0);
    scene->time.percent = 1.0f;  // past the fade
    pictureRun(scene);

    std::vector<unsigned char> f = frame();
    int left = W, right = -1, bottom = H, top = -1;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const unsigned char *p = at(f, x, y);
            if (p[0] > 128 && p[1] < 64 && p[2] < 64) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            }
        }
    ASSERT_GE(right, 0) << "no picture drawn";
    // Lower-left corner at the middle minus half the picture; the whole picture on the canvas.
    EXPECT_EQ(left, (W - PICTURE_W) / 2);
    EXPECT_EQ(bottom, (H - PICTURE_H) / 2);
    EXPECT_EQ(right - left + 1, PICTURE_W) << "cut off at a side";
    EXPECT_EQ(top - bottom + 1, PICTURE_H) << "cut off at the top or bottom";
    Rgba middle = pixelAt(W / 2, H / 2);
    EXPECT_EQ(middle.r, 255);
    EXPECT_EQ(middle.g, 0);
}
