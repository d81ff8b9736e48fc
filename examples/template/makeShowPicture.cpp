// makeShowPicture <file>: writes the show's 256 x 256 RGBA picture, a coloured disc with a soft
// edge, the same bytes every time.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeShowPicture <file.png>\n");
        return 1;
    }
    const int size = 256;
    std::vector<png_byte> pixels(size * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // Sampling at pixel centres keeps the disc symmetric: x = 0 gives about -0.498 and x =
            // 255 about +0.498.
            double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
            // Scaled so that 1.0 is the circle touching the picture's sides; the corners reach
            // about 1.41.
            double r = std::sqrt(dx * dx + dy * dy) * 2.0;
            // Opaque up to 0.9, then a linear fall to zero at 1.0: r = 0.95 gives 0.5, stored as
            // alpha 127.
            double edge = r < 0.9 ? 1.0 : r < 1.0 ? (1.0 - r) * 10.0 : 0.0;
            png_byte *p = &pixels[(y * size + x) * 4];
            // Even at a corner this stays positive, about 75, so the cast to a byte cannot wrap.
            p[0] = (png_byte)(255 * (1.0 - r * 0.5));
            p[1] = (png_byte)(80 + 100 * (x / (double)size));
            p[2] = (png_byte)(200 * (y / (double)size));
            p[3] = (png_byte)(255 * edge);
        }

    FILE *file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null tests must come before setjmp, which needs a valid png. A libpng error in any later
    // call jumps back here and takes this cleanup branch.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        std::fprintf(stderr, "makeShowPicture: could not write %s\n", argv[1]);
        return 1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; y++)
        png_write_row(png, &pixels[y * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a late write failure still yields exit code 1.
    return std::fclose(file) == 0 ? 0 : 1;
}
