// PNG decoding speed: imageLoadPNG (expansion to packed RGBA, bottom row first) against a bare
// libpng decode (png_read_png with no transformations into libpng's own rows) of the same
// generated show pictures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "system/graphics/image/image.h"

namespace {

// Two benchmarks decode the same picture, chosen by an index into this list, and report megapixels
// per second so that their figures compare directly. Both open the file anew in each iteration, so
// reading it counts on either side. The libpng side goes through bareDecode, which turns libpng's
// error jump into a return value.
const char *const files[] = {"bg.PNG", "01_plasma.png", "qor.png", "transparencya.png"};

std::string pathOf(int index) { return std::string(VANDREL_BUILD_DIR "/data/") + files[index]; }

// The trace line of imageLoadPNG goes to standard output; keep it out of the report while the
// loop runs.
struct QuietStdout {
    int saved;
    // Flushing first sends text already buffered to the real output. Descriptor 1 then refers to
    // /dev/null on its own, so null can be closed.
    QuietStdout()
    {
        std::fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    // The flush must precede dup2, or trace text still buffered would land in the report. As a
    // destructor it also covers the early return on a missing picture.
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// Returns 0 when libpng reports an error, because its default handler jumps back to the setjmp.
// Keeping that in a function of its own means the jump crosses no C++ object that needs
// destroying.
int bareDecode(png_structp png, png_infop info, FILE *file, size_t *bytes)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_init_io(png, file);
    // The rows belong to info, so png_destroy_read_struct in the caller frees them.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    *bytes = png_get_rowbytes(png, info) * png_get_image_height(png, info);
    return 1;
}

void BM_imageLoadPNG(benchmark::State &state)
{
    QuietStdout quiet;
    std::string path = pathOf(static_cast<int>(state.range(0)));
    size_t pixels = 0;
    for (auto _ : state) {
        imageData_t *image = imageLoadPNG(path.c_str());
        if (!image) {
            state.SkipWithError("picture missing: build the show_data target");
            return;
        }
        pixels = static_cast<size_t>(image->w) * image->h;
        benchmark::DoNotOptimize(image->pixels[pixels / 2]);
        imageFree(image);
    }
    state.SetLabel(files[state.range(0)]);
    // kIsRate divides by the measured time: a 1000 x 1000 picture decoded 50 times in 2 s gives
    // 25.
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_bareLibpng(benchmark::State &state)
{
    std::string path = pathOf(static_cast<int>(state.range(0)));
    size_t bytes = 0, pixels = 0;
    for (auto _ : state) {
        FILE *file = std::fopen(path.c_str(), "rb");
        if (!file) {
            state.SkipWithError("picture missing: build the show_data target");
            return;
        }
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        int ok = bareDecode(png, info, file, &bytes);
        // The size has to be read before info is destroyed below.
        pixels = static_cast<size_t>(png_get_image_width(png, info)) * png_get_image_height(png, info);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        if (!ok) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetLabel(files[state.range(0)]);
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
}

} // namespace

// The ranges are indexes into files, so they must change with its length.
BENCHMARK(BM_imageLoadPNG)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bareLibpng)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
