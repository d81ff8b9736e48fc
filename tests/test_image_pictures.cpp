// The show's generated pictures: every file the slideshow and the filters load exists in the
// build's data folder with its size and channels, slides are opaque inside and distinct from
// one another, and the generator writes identical bytes on every run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/graphics/image/image.h"

namespace {

// The channel count is compared with what the loader reports for the file, so a picture without
// alpha has to be listed with 3 rather than 4.
struct PictureFile {
    const char *name;
    unsigned int w, h, channels;
};

// Three tests walk this table. The slide test picks its entries by the shape of their names and
// expects ten, so adding a slide here means changing that count too.
const PictureFile pictures[] = {
    {"bg.PNG", 1280, 720, 3},
    {"qor.png", 256, 256, 4},
    {"01_plasma.png", 800, 450, 4},
    {"02_julia.png", 800, 450, 4},
    {"03_mandel.png", 800, 450, 4},
    {"04_rings.png", 800, 450, 4},
    {"05_tunnel.png", 800, 450, 4},
    {"06_copper.png", 800, 450, 4},
    {"07_cells.png", 800, 450, 4},
    {"08_carpet.png", 800, 450, 4},
    {"09_aurora.png", 800, 450, 4},
    {"10_stars.png", 800, 450, 4},
    {"plasma07_text.PNG", 512, 96, 4},
    {"julia02_text.PNG", 512, 96, 4},
    {"mandel10_text.PNG", 512, 96, 4},
    {"rings05_text.PNG", 512, 96, 4},
    {"tunnel01_text.PNG", 512, 96, 4},
    {"copper09_text.PNG", 512, 96, 4},
    {"cells04_text.PNG", 512, 96, 4},
    {"carpet08_text.PNG", 512, 96, 4},
    {"aurora06_text.PNG", 512, 96, 4},
    {"stars03_text.PNG", 512, 96, 4},
    {"glow_filter.png", 256, 256, 4},
    {"transparencya.png", 64, 64, 2},
};

// Captures the loader's printed output to keep it out of the test log. Callers check the result
// for null and release it with imageFree.
imageData_t *load(const std::string &path)
{
    imageData_t *image = nullptr;
    captureStdout([&] { image = imageLoadPNG(path.c_str()); });
    return image;
}

// Gives the bytes of one pixel, with alpha at index 3. Rows follow one another, so (2, 1) in a
// picture 800 wide is element 802. Coordinates are not range-checked.
const unsigned char *pixel(const imageData_t *image, unsigned x, unsigned y)
{
    return reinterpret_cast<const unsigned char *>(&image->pixels[y * image->w + x]);
}

TEST(ShowPictures, EveryFileHasItsSizeAndChannels)
{
    for (const PictureFile &p : pictures) {
        SCOPED_TRACE(p.name);
        std::string path = std::string(VANDREL_BUILD_DIR "/data/") + p.name;
        imageData_t *image = load(path);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->w, p.w);
        EXPECT_EQ(image->h, p.h);
        EXPECT_EQ(image->channels, p.channels);
        imageFree(image);
    }
}

TEST(ShowPictures, SlidesAreOpaqueInsideWithRoundedCornersAndAllDifferent)
{
    std::set<std::string> seen;
    for (const PictureFile &p : pictures) {
        std::string name = p.name;
        // Slides are named with two digits and an underscore: "01_plasma.png" has '_' at index 2,
        // while "bg.PNG" has '.' and "plasma07_text.PNG" has 'a'. The length test comes first so
        // that index 2 exists.
        if (name.size() < 4 || name[2] != '_' || name.find("_text") != std::string::npos)
            continue;
        SCOPED_TRACE(name);
        imageData_t *image = load(std::string(VANDREL_BUILD_DIR "/data/") + name);
        ASSERT_NE(image, nullptr);
        bool opaque = true;
        // The 30-pixel margin leaves out the rounded corners. For 800 x 450 this covers x 30 to
        // 769 and y 30 to 419; the unsigned subtraction needs sides of at least 30.
        for (unsigned y = 30; y < image->h - 30; ++y)
            for (unsigned x = 30; x < image->w - 30; ++x)
                opaque &= pixel(image, x, y)[3] == 255;
        EXPECT_TRUE(opaque);
        EXPECT_EQ(pixel(image, 0, 0)[3], 0);
        EXPECT_EQ(pixel(image, image->w - 1, image->h - 1)[3], 0);
        // Not a flat fill: many distinct colours.
        std::set<unsigned> colours;
        // Since 97 shares no factor with the width of 800, the samples drift across the columns
        // instead of repeating a few. 360000 pixels give 3712 samples.
        for (unsigned i = 0; i < image->w * image->h; i += 97)
            colours.insert(image->pixels[i] & 0xffffffu);
        EXPECT_GT(colours.size(), 40u);
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(image->pixels);
        // The whole pixel buffer serves as the set key, so two identical slides collapse into one
        // entry and the final count falls below ten.
        seen.insert(std::string(bytes, bytes + image->w * image->h * 4));
        imageFree(image);
    }
    EXPECT_EQ(seen.size(), 10u);
}

TEST(ShowPictures, CaptionsAreTheEnginesGlyphsOnTransparency)
{
    imageData_t *image = load(VANDREL_BUILD_DIR "/data/plasma07_text.PNG");
    ASSERT_NE(image, nullptr);
    unsigned opaque = 0, clear = 0;
    for (unsigned i = 0; i < image->w * image->h; ++i) {
        // Alpha is the top byte. Partly transparent edge pixels count in neither tally.
        unsigned a = image->pixels[i] >> 24;
        opaque += a == 255;
        clear += a == 0;
    }
    EXPECT_GT(opaque, 1000u);
    EXPECT_GT(clear, image->w * image->h / 2);
    imageFree(image);
}

TEST(ShowPictures, GeneratorIsDeterministic)
{
    TempDir folder("pictures");
    const char *dir = folder.path.c_str();
    ASSERT_FALSE(folder.path.empty());
    pid_t pid = fork();
    if (pid == 0) {
        // execl returns only on failure. _exit then ends the child without running the remaining
        // tests or flushing output buffers copied from the parent, and 127 fails the status check
        // below.
        execl(VANDREL_BUILD_DIR "/tools/makePictures", "makePictures", dir, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code is meaningful only after a normal exit, so this check has to come first.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (const PictureFile &p : pictures) {
        SCOPED_TRACE(p.name);
        std::string fresh = std::string(dir) + "/" + p.name;
        std::string built = readFile(std::string(VANDREL_BUILD_DIR "/data/") + p.name);
        // Two empty reads would compare equal, so the built file must have content.
        EXPECT_FALSE(built.empty());
        // Comparing inside EXPECT_TRUE keeps raw PNG bytes out of the failure message.
        EXPECT_TRUE(readFile(fresh) == built);
    }
}

TEST(ShowPictures, GeneratorWithoutAFolderArgumentFails)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Redirected after the fork, so only the child's error output is silenced.
        std::freopen("/dev/null", "w", stderr);
        execl(VANDREL_BUILD_DIR "/tools/makePictures", "makePictures", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
