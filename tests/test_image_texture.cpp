// Textures from pictures in a real OpenGL window: texel contents read back, alpha or not, the
// mipmap chain, blank render textures and their filters, the upright picture on screen, and
// the message for a picture that cannot be loaded.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/ui/window/window.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each test gets its own window, because the OpenGL calls in the bodies and helpers need a current
// context.
class ImageTexture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no OpenGL call runs without
        // a window; TearDown still runs.
        ASSERT_TRUE(openTestWindow(1280, 720));
        setScreenDimensions(1280, 720);
        glViewport(0, 0, 1280, 720);
    }
    void TearDown() override { closeTestWindow(); }
};

// Returns 1 on success and 0 on a libpng error. libpng reports errors with longjmp, which lands in
// the setjmp below; keeping that in a function without C++ objects of its own means the jump skips
// no destructors in this frame.
int writeRows(png_structp png, png_infop info, int w, int h, int colorType, png_bytep *rows)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    // libpng needs this order: header fields, info, image rows, end. Without interlacing, the rows
    // are written in a single pass.
    png_set_IHDR(png, info, w, h, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return 1;
}

// Writes an 8-bit PNG (rows top first) to a temporary file and returns its path.
std::string writePng(const char *tag, int w, int h, int colorType, Bytes samples)
{
    std::string path = "/tmp/vandrel-tex-" + std::to_string(getpid()) + "-" + tag + ".png";
    FILE *f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    std::vector<png_bytep> rows(h);
    // The row length comes from the sample count, so one formula serves each colour type: 16 bytes
    // over 2 rows gives 8 for RGBA, 117 over 13 gives 9 for gray. The samples must therefore hold
    // exactly w * h * channels bytes.
    for (int y = 0; y < h; ++y)
        rows[y] = samples.data() + samples.size() / h * y;
    EXPECT_EQ(writeRows(png, info, w, h, colorType, rows.data()), 1);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered data, so the picture is complete on disk before the caller
    // loads it.
    std::fclose(f);
    return path;
}

// Reads one mipmap level back as RGBA bytes, whatever format the texture is stored in; a format
// without alpha reads as 255. The first row returned is texture row 0. Like the two query helpers
// below, it leaves no texture bound.
Bytes texImage(GLuint id, int level = 0)
{
    glBindTexture(GL_TEXTURE_2D, id);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    Bytes out(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

GLint texParam(GLuint id, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, id);
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

// A level that was never created reports width 0, which is how the tests tell whether a mipmap
// chain exists.
GLint levelParam(GLuint id, int level, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, id);
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

// Starts at -1 so that a query that writes nothing can't pass for "no texture bound", which is 0.
GLint boundTexture()
{
    GLint id = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
    return id;
}

// Top row red, green; bottom row blue, white. Four different colours make a flip or a swap in
// either direction visible.
const Bytes rgba2x2 = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

TEST_F(ImageTexture, RgbaPictureUploadsTexelForTexelWithAlpha)
{
    std::string path = writePng("rgba", 2, 2, PNG_COLOR_TYPE_RGB_ALPHA, rgba2x2);
    texture_t t;
    captureStdout([&] { t = imageLoadImage(path.c_str()); });
    // The file is removed before the checks, so a failing assertion doesn't leave it behind.
    unlink(path.c_str());
    ASSERT_NE(t.id, 0u);
    // This has to come before texImage, texParam and levelParam: they unbind the texture
    // themselves and would hide a binding left by the loader.
    EXPECT_EQ(boundTexture(), 0);
    EXPECT_EQ(t.w, 2u);
    EXPECT_EQ(t.h, 2u);
    EXPECT_EQ(t.customWidth, 2u);
    EXPECT_EQ(t.customHeight, 2u);
    EXPECT_EQ(t.hasAlpha, 1u);
    EXPECT_EQ(t.hasCustomDimensions, 0u);
    EXPECT_EQ(t.center, 0u);
    EXPECT_EQ(t.scaleW, 1.0f);
    EXPECT_EQ(t.scaleH, 1.0f);
    EXPECT_EQ(t.percentX, 0.0f);
    EXPECT_EQ(t.angle, 0.0f);
    // Texture row 0 is the picture's bottom row: blue, white, then red, green.
    EXPECT_EQ(texImage(t.id), (Bytes{0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}));
    // The read-back alone can't prove stored alpha, because these texels are opaque and a format
    // without alpha would also return 255.
    EXPECT_GT(levelParam(t.id, 0, GL_TEXTURE_ALPHA_SIZE), 0);
    EXPECT_EQ(texParam(t.id, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(texParam(t.id, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(levelParam(t.id, 1, GL_TEXTURE_WIDTH), 1); // the mipmap chain exists
}

TEST_F(ImageTexture, OddSizedGrayPictureKeepsItsSizeAndHasNoAlpha)
{
    // 9 x 13 like a glyph: stored at its own size, not resampled to powers of two.
    Bytes gray(9 * 13);
    // The largest value is 116 * 2 = 232, which fits in a byte, so all 117 samples differ and a
    // shifted or skewed row is noticed.
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<unsigned char>(i * 2);
    std::string path = writePng("gray", 9, 13, PNG_COLOR_TYPE_GRAY, gray);
    imageData_t *image = nullptr;
    captureStdout([&] { image = imageLoadPNG(path.c_str()); });
    unlink(path.c_str());
    ASSERT_NE(image, nullptr);
    texture_t t = imageCreateTextureByImageData(image);
    // The picture is freed before the texels are read, so the checks below depend on the texture's
    // own copy.
    imageFree(image);
    EXPECT_EQ(t.hasAlpha, 0u);
    EXPECT_EQ(levelParam(t.id, 0, GL_TEXTURE_WIDTH), 9);
    EXPECT_EQ(levelParam(t.id, 0, GL_TEXTURE_HEIGHT), 13);
    EXPECT_EQ(levelParam(t.id, 0, GL_TEXTURE_ALPHA_SIZE), 0);
    Bytes texels = texImage(t.id);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 9; ++x) {
            const unsigned char *p = &texels[(y * 9 + x) * 4];
            // Undoes the vertical flip: texture row 0 is picture row 12, so texel (0, 0) must
            // equal gray[108], which is 216.
            unsigned char g = gray[(12 - y) * 9 + x];
            ASSERT_EQ(p[0], g) << x << "," << y;
            ASSERT_EQ(p[1], g);
            ASSERT_EQ(p[2], g);
            ASSERT_EQ(p[3], 255); // no alpha channel: opaque
        }
    // Each level halves and rounds down: width goes 9, 4, 2, 1 and height 13, 6, 3, 1, so level 3
    // is the last one.
    EXPECT_EQ(levelParam(t.id, 3, GL_TEXTURE_WIDTH), 1);
}

TEST_F(ImageTexture, GrayAlphaPictureKeepsItsAlpha)
{
    std::string path = writePng("ga", 2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, {10, 50, 200, 255});
    texture_t t;
    captureStdout([&] { t = imageLoadImage(path.c_str()); });
    unlink(path.c_str());
    EXPECT_EQ(t.hasAlpha, 1u);
    // The gray value is repeated in red, green and blue, and alpha is kept beside it without
    // scaling the colour: 10 with alpha 50 stays 10.
    EXPECT_EQ(texImage(t.id), (Bytes{10, 10, 10, 50, 200, 200, 200, 255}));
}

TEST_F(ImageTexture, PictureDrawsUprightWithShowImage)
{
    std::string path = writePng("upright", 2, 2, PNG_COLOR_TYPE_RGB_ALPHA, rgba2x2);
    texture_t t;
    captureStdout([&] { t = imageLoadImage(path.c_str()); });
    unlink(path.c_str());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    // The default texture environment multiplies texels by the current colour, so white leaves
    // them unchanged.
    glColor4f(1, 1, 1, 1);
    // Stretched to 200 x 200, each texel covers a 100 x 100 block. The points below lie at the
    // block centres, away from the seams; x = 250 is outside the picture and must keep the clear
    // colour.
    setCustomDimensionToTexture(&t, 200, 200);
    showImage(t);
    struct {
        int x, y, r, g, b;
    } expect[] = {{50, 50, 0, 0, 255}, {150, 50, 255, 255, 255}, {50, 150, 255, 0, 0}, {150, 150, 0, 255, 0}, {250, 50, 0, 0, 0}};
    for (const auto &e : expect) {
        Rgba p = pixelAt(e.x, e.y);
        EXPECT_EQ(p.r, e.r) << e.x << "," << e.y;
        EXPECT_EQ(p.g, e.g) << e.x << "," << e.y;
        EXPECT_EQ(p.b, e.b) << e.x << "," << e.y;
    }
}

TEST_F(ImageTexture, MissingPictureLogsItsNameAndGivesAnEmptyRecord)
{
    texture_t t;
    // The %s in the name checks that it is printed as plain text: used as a format string, it
    // would not come back unchanged in the lines below.
    std::string out = captureStdout([&] { t = imageLoadImage("data/missing_%s_picture.png"); });
    std::vector<std::string> lines = splitLines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[0], "\tImageData* Image::loadPNG(\"data/missing_%s_picture.png\")");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the line is left open.
    EXPECT_EQ(lines[1].rfind("[0:00.000] system/graphics/image/image.cpp:imageLoadImage():", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Couldn't load image 'data/missing_%s_picture.png'!");
    EXPECT_EQ(t.id, 0u);
    EXPECT_EQ(t.w, 0u);
    EXPECT_EQ(t.h, 0u);
    EXPECT_EQ(t.customWidth, 0u);
    // A loaded picture has scale 1, so 0 here tells the empty record apart from a usable one.
    EXPECT_EQ(t.scaleW, 0.0f);
}

TEST_F(ImageTexture, NotAPngLogsTheSameMessage)
{
    // This file exists and can be opened, so the failure comes from its contents, unlike in the
    // missing-file test.
    std::string path = "/tmp/vandrel-tex-" + std::to_string(getpid()) + "-text.png";
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fputs("GIF89a, or anything else", f);
    std::fclose(f);
    texture_t t;
    std::string out = captureStdout([&] { t = imageLoadImage(path.c_str()); });
    unlink(path.c_str());
    std::vector<std::string> messages = messageLines(out);
    ASSERT_EQ(messages.size(), 2u) << out;
    EXPECT_EQ(messages[1], "Couldn't load image '" + path + "'!");
    EXPECT_EQ(t.id, 0u);
}

// One blank texture to create and the filters it should end up with. Filter 0 means linear and 1
// means nearest; another value such as 5 leaves OpenGL's initial filters in place.
struct BlankCase {
    const char *name;
    bool alpha;
    int filter, size;
    GLint minFilter, magFilter;
};

TEST_F(ImageTexture, BlankTexturesHaveTheirSizeFormatAndFilter)
{
    const BlankCase cases[] = {
        {"rgb linear 256", false, 0, 256, GL_LINEAR, GL_LINEAR},
        {"rgb nearest 128", false, 1, 128, GL_NEAREST, GL_NEAREST},
        {"rgb filter 5 keeps the defaults", false, 5, 64, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR},
        {"rgb odd size", false, 1, 5, GL_NEAREST, GL_NEAREST},
        {"rgba linear 64", true, 0, 64, GL_LINEAR, GL_LINEAR},
        {"rgba nearest 100", true, 1, 100, GL_NEAREST, GL_NEAREST},
    };
    for (const BlankCase &c : cases) {
        SCOPED_TRACE(c.name);
        texture_t t = c.alpha ? imageCreateTextureWithAlpha(c.filter, c.size, "ignored")
                              : imageCreateTexture(c.filter, c.size, "ignored");
        ASSERT_NE(t.id, 0u);
        // Checked before the helpers below, which reset the binding to 0.
        EXPECT_EQ(boundTexture(), 0);
        EXPECT_EQ(t.w, static_cast<unsigned>(c.size));
        EXPECT_EQ(t.h, static_cast<unsigned>(c.size));
        EXPECT_EQ(t.customWidth, static_cast<unsigned>(c.size));
        EXPECT_EQ(t.customHeight, static_cast<unsigned>(c.size));
        EXPECT_EQ(t.hasAlpha, c.alpha ? 1u : 0u);
        EXPECT_EQ(t.scaleW, 1.0f);
        EXPECT_EQ(levelParam(t.id, 0, GL_TEXTURE_WIDTH), c.size);
        // Comparing the two as booleans checks both directions: alpha bits must be present when
        // asked for and absent otherwise.
        EXPECT_EQ(levelParam(t.id, 0, GL_TEXTURE_ALPHA_SIZE) > 0, c.alpha);
        EXPECT_EQ(texParam(t.id, GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(texParam(t.id, GL_TEXTURE_MAG_FILTER), c.magFilter);
        // Black; transparent when there is alpha, opaque without.
        Bytes texels = texImage(t.id);
        bool allBlank = true;
        // The results are gathered into one flag, so a bad texture gives one failure instead of
        // one per texel.
        for (size_t i = 0; i < texels.size(); i += 4)
            allBlank &= texels[i] == 0 && texels[i + 1] == 0 && texels[i + 2] == 0 && texels[i + 3] == (c.alpha ? 0 : 255);
        EXPECT_TRUE(allBlank);
        // Only the alpha kind carries a mipmap chain.
        EXPECT_EQ(levelParam(t.id, 1, GL_TEXTURE_WIDTH), c.alpha ? c.size / 2 : 0);
    }
    // OpenGL keeps an error flag until it is read, so one check after the loop covers the six
    // cases.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImageTexture, NonPositiveBlankSizeGivesAnEmptyRecord)
{
    EXPECT_EQ(imageCreateTexture(0, 0, "").id, 0u);
    EXPECT_EQ(imageCreateTexture(0, -8, "").id, 0u);
    EXPECT_EQ(imageCreateTextureWithAlpha(1, -1, "").id, 0u);
    // A negative size passed to OpenGL would raise an invalid value error, so the sizes have to be
    // turned away before any texture storage is requested.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
