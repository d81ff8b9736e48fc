// Every screen filter at the window sizes a show meets (full screen on a 1920x1080 display,
// 1024x768 and 800x600 windows, and 640x360, lower than the glow's 512-pixel pass) shows what it shows in the canvas's own 1280x720 window,
// stretched to the window: the frames of a small program of the standard entry, averaged over
// a grid of the canvas, agree cell by cell with the 1280x720 frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/ownDisplay.h"
#include "support/support.h"

// Full screen takes the display's own size: an X server of this program's own, 1920x1080.
static ::testing::Environment *const ownServer = ::testing::AddGlobalTestEnvironment(ownDisplay());

namespace {

struct Frame {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb; // top row first
};

Frame readPpm(const std::string &path)
{
    Frame f;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return f;
    int max = 0;
    if (std::fscanf(file, "P6 %d %d %d", &f.w, &f.h, &max) == 3 && max == 255 && std::fgetc(file) == '\n') {
        f.rgb.resize((size_t)f.w * f.h * 3);
        if (std::fread(f.rgb.data(), 1, f.rgb.size(), file) != f.rgb.size())
            f.rgb.clear();
    }
    std::fclose(file);
    return f;
}

// Grid of the canvas: 64 x 36 cells of 20 x 20 canvas pixels, each the mean of the window
// pixels whose centres fall in it.
const int GX = 64, GY = 36;

std::vector<double> cells(const Frame &f)
{
    std::vector<double> sum((size_t)GX * GY * 3, 0.0), count((size_t)GX * GY, 0.0);
    for (int y = 0; y < f.h; y++) {
        int cy = (int)((y + 0.5) * GY / f.h);
        for (int x = 0; x < f.w; x++) {
            int cx = (int)((x + 0.5) * GX / f.w);
            size_t c = (size_t)cy * GX + cx;
            for (int k = 0; k < 3; k++)
                sum[c * 3 + k] += f.rgb[((size_t)y * f.w + x) * 3 + k];
            count[c] += 1;
        }
    }
    for (size_t c = 0; c < count.size(); c++)
        for (int k = 0; k < 3; k++)
            sum[c * 3 + k] /= count[c] > 0 ? count[c] : 1;
    return sum;
}

Frame drawFilter(const std::string &filter, const std::vector<std::string> &switches, const std::string &name)
{
    TempDir t("filter-sizes");
    std::string out = t.path + "/" + name + ".ppm";
    std::vector<std::string> args = {filter, out, "--noMenu", "--muteSound"};
    args.insert(args.end(), switches.begin(), switches.end());
    RunResult r = runProgram(VANDREL_FILTER_SIZES_BIN, args, {"SDL_AUDIODRIVER=dummy"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("ERROR:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("OpenGL Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Couldn't load image"), std::string::npos) << r.out;
    return readPpm(out);
}

struct Size {
    const char *name;
    std::vector<std::string> switches;
    int w, h;
};

class FilterSizes : public ::testing::TestWithParam<const char *> {};

} // namespace

TEST_P(FilterSizes, EveryWindowSizeShowsTheCanvasFrameStretched)
{
    const std::string filter = GetParam();
    Frame reference = drawFilter(filter, {"--resolution", "1280x720", "--fullscreen", "0"}, "reference");
    ASSERT_EQ(reference.w, 1280);
    ASSERT_EQ(reference.h, 720);
    ASSERT_EQ(reference.rgb.size(), (size_t)1280 * 720 * 3);
    std::vector<double> want = cells(reference);

    const Size sizes[] = {
        {"full screen", {"--resolution", "1024x768", "--fullscreen", "1"}, 1920, 1080},
        {"1024x768", {"--resolution", "1024x768", "--fullscreen", "0"}, 1024, 768},
        {"800x600", {"--resolution", "800x600", "--fullscreen", "0"}, 800, 600},
        {"640x360", {"--resolution", "640x360", "--fullscreen", "0"}, 640, 360},
    };
    for (const Size &size : sizes) {
        SCOPED_TRACE(size.name);
        Frame f = drawFilter(filter, size.switches, "sized");
        ASSERT_EQ(f.w, size.w);
        ASSERT_EQ(f.h, size.h);
        ASSERT_EQ(f.rgb.size(), (size_t)f.w * f.h * 3);
        std::vector<double> got = cells(f);
        double total = 0, worst = 0;
        int worstCell = 0;
        for (size_t i = 0; i < got.size(); i++) {
            double d = std::fabs(got[i] - want[i]);
            total += d;
            if (d > worst) {
                worst = d;
                worstCell = (int)(i / 3);
            }
        }
        double mean = total / (double)got.size();
        EXPECT_LT(mean, 3.0) << "mean difference per cell and channel";
        EXPECT_LT(worst, 40.0) << "worst cell (" << worstCell % GX << ", " << worstCell / GX
                               << ") from the top left, of " << GX << " x " << GY;
        std::printf("%s at %s: mean %.2f, worst %.1f\n", filter.c_str(), size.name, mean, worst);
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterSizes,
                         ::testing::Values("glow", "glowTurned", "noise", "distortion", "copy", "blur", "text"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
