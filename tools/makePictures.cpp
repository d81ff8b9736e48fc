// makePictures <outdir>: writes the show's pictures as PNG files, procedurally and
// deterministically (no clock, no seeded randomness: two runs give identical bytes).
//
// Files written (size, channels):
//   bg.PNG               1280 x 720, RGB    background, fills the screen
//   qor.png               256 x 256, RGBA   the spinning logo
//   01_plasma.png         800 x 450, RGBA   the ten slides, opaque with rounded corners
//   02_julia.png          800 x 450, RGBA
//   03_mandel.png         800 x 450, RGBA
//   04_rings.png          800 x 450, RGBA
//   05_tunnel.png         800 x 450, RGBA
//   06_copper.png         800 x 450, RGBA
//   07_cells.png          800 x 450, RGBA
//   08_carpet.png         800 x 450, RGBA
//   09_aurora.png         800 x 450, RGBA
//   10_stars.png          800 x 450, RGBA
//   plasma07_text.PNG     512 x 96, RGBA    captions: the word in the engine's own font, scaled up
//   julia02_text.PNG      (one caption per slide, in the same row order as the slides;
//   mandel10_text.PNG      the caption's number is its catalogue number, not the slide's place)
//   rings05_text.PNG
//   tunnel01_text.PNG
//   copper09_text.PNG
//   cells04_text.PNG
//   carpet08_text.PNG
//   aurora06_text.PNG
//   stars03_text.PNG
//   glow_filter.png       256 x 256, RGBA   soft white radial glow
//   transparencya.png      64 x 64, gray+alpha  round soft mask for the text fragments
// The pictures are made at every build, debug builds too: optimise this file regardless.
#pragma GCC optimize("O2")

#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "system/graphics/font/font.h"

namespace {

const float PI = 3.14159265358979f;

// A picture being made; rows top first, as PNG stores them.
struct Canvas {
    // channels must be 1 to 4 and fixes the PNG colour type in writePng. The pixels start at zero,
    // which in a canvas with alpha means transparent; drawWord relies on this and writes only the
    // letters and their shadow.
    int w = 0, h = 0, channels = 0;
    std::vector<unsigned char> px;
    Canvas(int w_, int h_, int c_) : w(w_), h(h_), channels(c_), px(static_cast<size_t>(w_) * h_ * c_, 0) {}
    // No bounds check: the caller keeps x in 0..w-1 and y in 0..h-1. On an 800-wide RGBA canvas,
    // pixel (3, 2) starts at byte (2 * 800 + 3) * 4 = 6412. Rows lie end to end, so at(0, y) also
    // serves as a libpng row pointer.
    unsigned char *at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * channels]; }
};

// Components are nominally 0 to 1, but sums and scaling may leave that range; nothing is clamped
// until toByte stores the value.
struct Rgb {
    float r, g, b;
};

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
unsigned char toByte(float v) { return static_cast<unsigned char>(std::lround(clamp01(v) * 255.0f)); }
float mixf(float a, float b, float t) { return a + (b - a) * t; }
Rgb mix(Rgb a, Rgb b, float t) { return {mixf(a.r, b.r, t), mixf(a.g, b.g, t), mixf(a.b, b.b, t)}; }
Rgb scale(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
// Eases from 0 at e0 to 1 at e1 with a flat slope at both ends. e0 and e1 must differ, or the
// division is by zero.
float smoothstep(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Cosine palette: a + b cos(2 pi (c t + d)).
Rgb palette(float t, Rgb a, Rgb b, Rgb c, Rgb d)
{
    // With a and b both 0.5 each channel swings over the full 0 to 1, and with c at 1 the colours
    // repeat whenever t grows by 1, for negative t as well. The offsets in d shift the channels
    // apart; equal offsets and equal c would give only greys there.
    return {a.r + b.r * std::cos(2 * PI * (c.r * t + d.r)), a.g + b.g * std::cos(2 * PI * (c.g * t + d.g)),
            a.b + b.b * std::cos(2 * PI * (c.b * t + d.b))};
}

// Integer hash to [0, 1): the only source of "randomness", fixed forever.
float hash2(int x, int y, uint32_t seed)
{
    // Unsigned arithmetic wraps by definition, so negative coordinates and overflowing products
    // give the same value on every run.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and never rounds
    // up to 1.
    return static_cast<float>(h & 0xffffff) / 16777216.0f;
}

// Hashes the four whole-number lattice corners around the point and blends them. At a lattice
// point the result is that corner's own hash. floor, unlike a plain cast, also picks the correct
// cell for negative coordinates.
float valueNoise(float x, float y, uint32_t seed)
{
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - xi, fy = y - yi;
    // Easing the fractions flattens the slope at the cell borders; a straight blend would show the
    // lattice as creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = hash2(xi, yi, seed), b = hash2(xi + 1, yi, seed);
    float c = hash2(xi, yi + 1, seed), d = hash2(xi + 1, yi + 1, seed);
    return mixf(mixf(a, b, fx), mixf(c, d, fx), fy);
}

// Sums octaves of noise, each about twice as fine and half as strong as the one before. The
// weights 0.5, 0.25, ... keep the sum below 1: four octaves stay under 0.9375, three under 0.875,
// which matters for the thresholds in makeStars.
float fbm(float x, float y, uint32_t seed, int octaves)
{
    float sum = 0, amp = 0.5f;
    for (int i = 0; i < octaves; ++i) {
        // A new seed per octave gives each its own lattice values, and the factor 2.03 instead of
        // 2 keeps the lattices from lining up away from the origin.
        sum += amp * valueNoise(x, y, seed + i);
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum;
}

// Overwrites the pixel, without blending with what is there. Alpha is stored beside the unscaled
// colour and is dropped when the canvas has no alpha channel; grey canvases get the mean of the
// three components.
void put(Canvas &c, int x, int y, Rgb col, float alpha = 1.0f)
{
    unsigned char *p = c.at(x, y);
    if (c.channels >= 3) {
        p[0] = toByte(col.r);
        p[1] = toByte(col.g);
        p[2] = toByte(col.b);
        if (c.channels == 4)
            p[3] = toByte(alpha);
    } else {
        p[0] = toByte((col.r + col.g + col.b) / 3);
        if (c.channels == 2)
            p[1] = toByte(alpha);
    }
}

// ---- PNG writing ----

struct WriteJob {
    // Borrowed pointers only: writePng creates the libpng structs and the row table, keeps them
    // alive during writeRows and releases them afterwards.
    png_structp png;
    png_infop info;
    png_bytep *rows;
    int w, h, colorType;
};

// libpng longjmps here on errors: this frame keeps no object with a destructor.
int writeRows(WriteJob *job, FILE *file)
{
    // Must come before the libpng calls below: setjmp returns 0 the first time, and an error in
    // any of them jumps back here with a nonzero value, so the function returns 0.
    if (setjmp(png_jmpbuf(job->png)))
        return 0;
    png_init_io(job->png, file);
    // A low zlib level favours speed over file size; PNG is lossless, so the pixels are the same
    // at any level.
    png_set_compression_level(job->png, 3);
    // Depth 8 matches the one byte per channel in Canvas. The header must be set before
    // png_write_info sends it out, and the image rows must follow that.
    png_set_IHDR(job->png, job->info, job->w, job->h, 8, job->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job->png, job->info);
    png_write_image(job->png, job->rows);
    png_write_end(job->png, nullptr);
    return 1;
}

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// Returns false after a message on stderr, leaving the caller free to go on with the next picture.
// The canvas is only read here.
bool writePng(const std::string &dir, const char *name, Canvas &c)
{
    std::string path = dir + "/" + name;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        std::fprintf(stderr, "makePictures: cannot write %s\n", path.c_str());
        return false;
    }
    // Indexed by channel count; entry 0 just fills the gap so that 1 to 4 need no subtraction.
    static const int colorTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGB_ALPHA};
    std::vector<png_bytep> rows(c.h);
    for (int y = 0; y < c.h; ++y)
        rows[y] = c.at(0, y);
    WriteJob job{nullptr, nullptr, rows.data(), c.w, c.h, colorTypes[c.channels]};
    // Null handlers select libpng's default error handling, which ends in the longjmp that
    // writeRows catches.
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (job.png)
        job.info = png_create_info_struct(job.png);
    // The short circuit keeps writeRows from running with a missing struct.
    bool ok = job.png && job.info && writeRows(&job, file.get());
    // Runs after success and failure alike. The info struct is passed only if it was created, and
    // the file stays open until the function returns.
    if (job.png)
        png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
    if (!ok)
        std::fprintf(stderr, "makePictures: writing %s failed\n", path.c_str());
    return ok;
}

// ---- Shared picture pieces ----

// Opaque slide with softly rounded corners and a thin light rim.
void finishSlide(Canvas &c)
{
    // Works as a signed distance to a rounded rectangle: a point is measured from an inner
    // rectangle shrunk by radius on every side, then radius is subtracted.
    const float radius = 26.0f;
    const int band = static_cast<int>(radius) + 4;
    // On an 800 x 450 slide band is 30, so in rows 30 to 419 x jumps from 30 to 770. The skipped
    // pixels keep the alpha their maker wrote, which therefore has to be 1. The canvas must be at
    // least 2 * band wide, or the jump would go backwards.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // The middle is opaque already; only the border band needs the rounded edge.
            if (y >= band && y < c.h - band && x == band)
                x = c.w - band;
            float px = x + 0.5f, py = y + 0.5f;
            // For the corner pixel (0, 0) both qx and qy are 25.5, so outside is 36.06 - 26 =
            // 10.06 and the pixel turns transparent. For (0, 225), halfway down the left side, qy
            // is 0, outside is -0.5 and the pixel stays opaque.
            float qx = std::fmax(std::fabs(px - c.w * 0.5f) - (c.w * 0.5f - radius), 0.0f);
            float qy = std::fmax(std::fabs(py - c.h * 0.5f) - (c.h * 0.5f - radius), 0.0f);
            float outside = std::sqrt(qx * qx + qy * qy) - radius; // <0 inside
            float edgeDist = -outside;
            unsigned char *p = c.at(x, y);
            // The rim is strongest at the edge and gone 3 pixels inside. It is mixed into the
            // stored colour, so a second call on the same canvas would brighten the rim again.
            float rim = 1.0f - smoothstep(0.0f, 3.0f, edgeDist);
            for (int k = 0; k < 3; ++k)
                p[k] = toByte(mixf(p[k] / 255.0f, 0.95f, rim * 0.8f));
            // Alpha falls from 1 to 0 within half a pixel on either side of the edge, which
            // smooths the curve.
            p[3] = toByte(clamp01(edgeDist + 0.5f));
        }
}

// The engine's 8 x 13 glyphs, scaled up, with a soft drop shadow.
void drawWord(Canvas &c, const char *word, int pixel)
{
    int len = static_cast<int>(std::strlen(word));
    int textW = len * FONT_GLYPH_WIDTH * pixel - pixel;
    int textH = FONT_GLYPH_HEIGHT * pixel;
    int x0 = (c.w - textW) / 2, y0 = (c.h - textH) / 2;
    // Maps a canvas position back to one bit of the font. The shadow asks about shifted positions,
    // so it must answer for points outside the word too.
    auto ink = [&](int x, int y) -> bool {
        int gx = x - x0, gy = y - y0;
        // Negative offsets are rejected before any division: integer division truncates towards
        // zero, so -1 / pixel would land in column 0.
        if (gx < 0 || gy < 0 || gy >= textH)
            return false;
        int cell = gx / (FONT_GLYPH_WIDTH * pixel);
        if (cell >= len)
            return false;
        // A glyph row is one byte, so columns from 8 on have no bit and count as blank.
        int col = (gx % (FONT_GLYPH_WIDTH * pixel)) / pixel;
        if (col >= 8)
            return false;
        int rowFromTop = gy / pixel;
        unsigned char ch = static_cast<unsigned char>(word[cell]);
        if (ch < FONT_FIRST_CHAR || ch >= FONT_FIRST_CHAR + FONT_GLYPH_COUNT)
            return false;
        // The font stores its rows bottom first, hence the flipped index; the leftmost column is
        // the top bit.
        unsigned char bits = font_rasters[ch - FONT_FIRST_CHAR][FONT_GLYPH_HEIGHT - 1 - rowFromTop];
        return (bits >> (7 - col)) & 1;
    };
    // The offset goes right and down; for a pixel size of 6 it is 4. The letter is tested before
    // the shadow, so the shadow shows only where no ink covers it.
    const int shadow = pixel / 2 + 1;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float v = static_cast<float>(y - y0) / textH;
            if (ink(x, y)) {
                Rgb top{1.0f, 0.95f, 0.7f}, bottom{1.0f, 0.55f, 0.15f};
                put(c, x, y, mix(top, bottom, clamp01(v)), 1.0f);
            } else if (ink(x - shadow, y - shadow)) {
                put(c, x, y, {0.05f, 0.02f, 0.1f}, 0.75f);
            }
        }
}

// ---- The pictures ----

void makeBackground(Canvas &c)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float u = static_cast<float>(x) / c.w, v = static_cast<float>(y) / c.h;
            Rgb top{0.06f, 0.04f, 0.18f}, bottom{0.02f, 0.10f, 0.22f};
            Rgb col = mix(top, bottom, v);
            // Slanted stripes, about 140 pixels apart along a row; squaring narrows the bright
            // part.
            float stripe = 0.5f + 0.5f * std::sin((x + y * 0.6f) * 0.045f);
            col = add(col, scale(Rgb{0.05f, 0.03f, 0.08f}, stripe * stripe));
            // Distance from the centre of a 64-pixel cell, so it peaks at 32 on the grid lines. At
            // x = 64 the line has full strength, at 63 and 65 about a quarter, and at 62 none.
            float gx = std::fabs(std::fmod(x + 0.0f, 64.0f) - 32.0f), gy = std::fabs(std::fmod(y + 0.0f, 64.0f) - 32.0f);
            float grid = smoothstep(30.5f, 32.0f, std::fmax(gx, gy));
            col = add(col, scale(Rgb{0.10f, 0.12f, 0.25f}, grid * 0.5f));
            float dx = u - 0.5f, dy = v - 0.5f;
            float vignette = 1.0f - 0.9f * (dx * dx + dy * dy);
            put(c, x, y, scale(col, vignette));
        }
}

void makeLogo(Canvas &c)
{
    // A golden ring around a five-pointed star, 2 x 2 supersampled for smooth edges.
    const float cx = c.w * 0.5f, cy = c.h * 0.5f, rOuter = c.w * 0.47f, rInner = c.w * 0.40f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float cover = 0, shade = 0;
            for (int s = 0; s < 4; ++s) {
                // The two bits of s choose the offsets 0.25 and 0.75 in x and y, one sample per
                // quarter of the pixel.
                float px = x + 0.25f + 0.5f * (s & 1) - cx, py = y + 0.25f + 0.5f * (s >> 1) - cy;
                float r = std::sqrt(px * px + py * py);
                bool ring = r < rOuter && r > rInner;
                // Star: polar test against a zig-zag radius between the tips and the notches.
                float a = std::atan2(px, -py);
                // The swapped atan2 arguments put angle 0 at the top, growing clockwise. This line
                // folds it into -36 to 36 degrees around the nearest tip: 72 degrees gives 0, a
                // tip, and 36 gives -36, a notch. Adding a full turn keeps fmod's argument
                // positive.
                float sector = std::fmod(a + 2 * PI + PI / 5, 2 * PI / 5) - PI / 5;
                float tip = rInner * 0.92f, notch = tip * 0.42f;
                float edge = mixf(tip, notch, std::fabs(sector) / (PI / 5));
                bool star = r < edge;
                if (ring || star) {
                    cover += 0.25f;
                    shade += 0.25f * (ring ? 0.8f + 0.2f * std::cos(a * 3) : 1.0f - 0.4f * r / tip);
                }
            }
            // Averages the shade over the covered samples only; edge pixels then keep their full
            // colour and only alpha carries the partial coverage.
            float s = cover > 0 ? shade / cover : 0;
            float v = static_cast<float>(y) / c.h;
            Rgb gold = mix(Rgb{1.0f, 0.9f, 0.45f}, Rgb{0.85f, 0.45f, 0.1f}, v);
            put(c, x, y, scale(gold, 0.6f + 0.5f * s), cover);
        }
}

void makePlasma(Canvas &c)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float dx = fx - c.w * 0.65f, dy = fy - c.h * 0.4f;
            // Four sines give -4 to 4, so the palette below gets -1 to 1 and runs through two full
            // colour cycles.
            float v = std::sin(fx / 37.0f) + std::sin(fy / 23.0f + fx / 61.0f) + std::sin((fx + fy) / 41.0f) +
                      std::sin(std::sqrt(dx * dx + dy * dy) / 19.0f);
            Rgb col = palette(v * 0.25f, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f},
                              {0.0f, 0.33f, 0.67f});
            put(c, x, y, col);
        }
}

// Smooth escape count of z -> z^2 + k from z0; returns -1 when the orbit stays bounded.
float escape(float zx, float zy, float kx, float ky, int maxIter)
{
    // Both callers start within radius 3 and cannot pass the limit before i = 2, so the smooth
    // count stays above 0, clear of the -1 marker and valid for the sqrt and log applied to it.
    for (int i = 0; i < maxIter; ++i) {
        float x2 = zx * zx, y2 = zy * zy;
        // The limit is radius 16, far beyond the 2 that proves escape, because the fractional
        // count is smoother for large values. At exactly 256 the logarithms give 2, so the result
        // is i - 1.
        if (x2 + y2 > 256.0f)
            return i + 1.0f - std::log2(std::log2(x2 + y2) * 0.5f);
        // zy goes first because it needs the old zx; zx is then built from the squares saved
        // above.
        zy = 2 * zx * zy + ky;
        zx = x2 - y2 + kx;
    }
    return -1.0f;
}

void makeJulia(Canvas &c)
{
    const float kx = -0.7269f, ky = 0.1889f, spanY = 2.4f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Both axes are divided by the height, which keeps the shape undistorted, and y is
            // flipped so that up is positive.
            float zx = (x - c.w * 0.5f) / c.h * spanY, zy = (c.h * 0.5f - y) / c.h * spanY;
            float n = escape(zx, zy, kx, ky, 110);
            Rgb col = n < 0 ? Rgb{0.02f, 0.0f, 0.08f}
                            : palette(std::sqrt(n) * 0.12f, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f},
                                      {1.0f, 1.0f, 0.5f}, {0.8f, 0.9f, 0.3f});
            put(c, x, y, col);
        }
}

void makeMandel(Canvas &c)
{
    const float centreX = -0.62f, centreY = 0.0f, spanY = 2.5f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float kx = centreX + (x - c.w * 0.5f) / c.h * spanY, ky = centreY + (c.h * 0.5f - y) / c.h * spanY;
            // Main cardioid and period-2 bulb never escape: skip their iterations.
            float q = (kx - 0.25f) * (kx - 0.25f) + ky * ky;
            // For k = 0, q is 0.0625 and the left side is -0.0117, below 0, so the point counts as
            // inside. The second test is a disc of radius 1/4 around -1.
            bool inside = q * (q + (kx - 0.25f)) < 0.25f * ky * ky || (kx + 1) * (kx + 1) + ky * ky < 1.0f / 16;
            float n = inside ? -1.0f : escape(0, 0, kx, ky, 120);
            Rgb col = n < 0 ? Rgb{0.0f, 0.02f, 0.05f}
                            : palette(std::log(n + 1) * 0.35f, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f},
                                      {1.0f, 1.0f, 1.0f}, {0.0f, 0.1f, 0.2f});
            put(c, x, y, col);
        }
}

void makeRings(Canvas &c)
{
    const float ax = c.w * 0.3f, ay = c.h * 0.45f, bx = c.w * 0.7f, by = c.h * 0.55f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float d1 = std::hypot(x - ax, y - ay), d2 = std::hypot(x - bx, y - by);
            float w = std::cos(d1 * 0.21f) + std::cos(d2 * 0.21f);
            // Two cosines give -2 to 2, mapped to 0 to 1; m reaches 1 where crests of both ring
            // sets meet, with rings about 30 pixels apart.
            float m = 0.5f + 0.25f * w;
            Rgb col = mix(Rgb{0.05f, 0.1f, 0.3f}, Rgb{0.3f, 0.9f, 1.0f}, m * m);
            col = add(col, scale(Rgb{0.6f, 0.2f, 0.5f}, 0.5f + 0.5f * std::sin((d1 - d2) * 0.05f)));
            put(c, x, y, scale(col, 0.75f));
        }
}

void makeTunnel(Canvas &c)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // The half pixel puts the centre between pixels on an even-sized canvas, so atan2
            // never sees (0, 0).
            float dx = x - c.w * 0.5f + 0.5f, dy = y - c.h * 0.5f + 0.5f;
            float r = std::sqrt(dx * dx + dy * dy) + 1.0f;
            // The angle spans 16 tiles per turn. An even number is needed: where atan2 jumps from
            // 8 to -8 the chequer parity is unchanged and no seam shows. The depth term twists the
            // tiles into a spiral.
            float depth = 2400.0f / r, turn = std::atan2(dy, dx) / PI * 8.0f + depth * 0.08f;
            int check = (static_cast<int>(std::floor(depth * 0.25f)) + static_cast<int>(std::floor(turn))) & 1;
            Rgb tile = check ? Rgb{1.0f, 0.45f, 0.1f} : Rgb{0.25f, 0.05f, 0.35f};
            float fog = clamp01(r / 260.0f);
            put(c, x, y, scale(tile, 0.15f + 0.85f * fog));
        }
}

void makeCopper(Canvas &c)
{
    // Raster bars over a dark sky and a chequered floor in perspective.
    const Rgb barColours[6] = {{1, 0.2f, 0.2f}, {1, 0.6f, 0.1f}, {1, 1, 0.2f}, {0.2f, 1, 0.3f}, {0.2f, 0.6f, 1}, {0.8f, 0.3f, 1}};
    // Integer arithmetic, multiplied before dividing: 450 * 62 / 100 = 279.
    const int horizon = c.h * 62 / 100;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            Rgb col;
            if (y < horizon) {
                col = mix(Rgb{0.0f, 0.0f, 0.1f}, Rgb{0.15f, 0.0f, 0.25f}, static_cast<float>(y) / horizon);
                for (int b = 0; b < 6; ++b) {
                    float centre = horizon * (0.5f + 0.38f * std::sin(b * 0.9f + 0.4f));
                    // Distance in bar half-heights of 14 pixels. Bars replace the colour instead
                    // of adding to it, so a later bar hides an earlier one where they overlap.
                    float d = std::fabs(y - centre) / 14.0f;
                    if (d < 1)
                        col = scale(barColours[b], 0.35f + 0.65f * std::cos(d * PI * 0.5f));
                }
            } else {
                // The 12 keeps the depth finite at the horizon: 750 there, falling to about 49 on
                // the last row of a 450-high picture.
                float depth = 9000.0f / (y - horizon + 12.0f);
                float lateral = (x - c.w * 0.5f) * depth / 300.0f;
                // 1000 is even, so it lifts negative columns above zero without changing the
                // chequer parity.
                int check = (static_cast<int>(std::floor(depth / 40.0f)) + static_cast<int>(std::floor(lateral / 40.0f) + 1000)) & 1;
                Rgb tile = check ? Rgb{0.9f, 0.9f, 0.95f} : Rgb{0.2f, 0.1f, 0.5f};
                col = scale(tile, clamp01(0.25f + (y - horizon) / 120.0f));
            }
            put(c, x, y, col);
        }
}

void makeCells(Canvas &c)
{
    const int count = 36;
    float sx[count], sy[count];
    for (int i = 0; i < count; ++i) {
        // The second hash argument separates the uses: 1 for x, 2 for y and, further down, 3 for
        // the cell's colour.
        sx[i] = hash2(i, 1, 77) * c.w;
        sy[i] = hash2(i, 2, 77) * c.h;
    }
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Both hold squared distances during the search, which saves a root per seed; the
            // roots are taken afterwards because the border test needs a difference in pixels.
            float f1 = 1e9f, f2 = 1e9f;
            int nearest = 0;
            for (int i = 0; i < count; ++i) {
                float dx = x - sx[i], dy = y - sy[i];
                float d = dx * dx + dy * dy;
                if (d < f1) {
                    // The old nearest has to move to second place before it is overwritten.
                    f2 = f1;
                    f1 = d;
                    nearest = i;
                } else if (d < f2) {
                    f2 = d;
                }
            }
            f1 = std::sqrt(f1);
            f2 = std::sqrt(f2);
            Rgb base = palette(hash2(nearest, 3, 77), {0.55f, 0.5f, 0.5f}, {0.45f, 0.4f, 0.4f}, {1, 1, 1},
                               {0.0f, 0.15f, 0.3f});
            // On a border the two nearest seeds are equally far, so the factor is 0 and draws a
            // dark line; it reaches 1 once the distances differ by 6 pixels.
            float edge = smoothstep(0.0f, 6.0f, f2 - f1);
            float glow = 1.0f - clamp01(f1 / 90.0f);
            put(c, x, y, scale(base, edge * (0.45f + 0.55f * glow)));
        }
}

void makeCarpet(Canvas &c)
{
    // Four levels of the carpet, one copy centred and its neighbours tiling out to the sides.
    const float cell = c.h / 81.0f;
    const float left = (c.w - c.h) * 0.5f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            int gx = static_cast<int>(std::floor((x - left) / cell)), gy = static_cast<int>(y / cell);
            // C++ remainders keep the sign, so the second step folds columns left of the centred
            // copy: -1 becomes 80.
            gx = ((gx % 81) + 81) % 81;
            // A cell is a hole when, at some power of three, both digits are the middle one; the
            // largest such power names the hole.
            int level = -1;
            // Walks the four base-3 digits from the lowest up, so the last match is the largest
            // hole. Cell (40, 40) has only middle digits and gives level 3; cell (4, 3) matches
            // only at k = 1 and gives level 1.
            for (int a = gx, b = gy, k = 0; k < 4; a /= 3, b /= 3, ++k)
                if (a % 3 == 1 && b % 3 == 1)
                    level = k;
            bool hole = level >= 0;
            float v = static_cast<float>(y) / c.h, u = static_cast<float>(x) / c.w;
            Rgb col = hole ? palette(0.55f + level * 0.12f + 0.15f * v, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f},
                                     {1, 1, 1}, {0.0f, 0.1f, 0.2f})
                           : mix(Rgb{1.0f, 0.85f, 0.55f}, Rgb{0.9f, 0.45f, 0.2f}, 0.5f * (u + v));
            put(c, x, y, scale(col, hole ? 0.35f + 0.12f * level : 1.0f));
        }
}

void makeAurora(Canvas &c)
{
    // The ridge height depends only on x, so it is computed once per column instead of once per
    // pixel. For a height of 450 it lies between 369 and about 402.
    std::vector<float> ridges(c.w);
    for (int x = 0; x < c.w; ++x)
        ridges[x] = c.h * 0.82f + 35.0f * fbm(x * 0.012f, 0.5f, 9, 4);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float fx = static_cast<float>(x), v = static_cast<float>(y) / c.h;
            Rgb col = mix(Rgb{0.0f, 0.02f, 0.08f}, Rgb{0.02f, 0.1f, 0.18f}, v);
            if (hash2(x, y, 5) > 0.9985f)
                col = add(col, Rgb{0.8f, 0.8f, 0.9f});
            for (int band = 0; band < 2; ++band) {
                float base = c.h * (0.25f + 0.12f * band) + 40.0f * std::sin(fx * 0.006f + band * 2.0f) +
                             18.0f * std::sin(fx * 0.021f + band);
                float below = y - base;
                // Both branches give 1 at the base line, so the curtain has no step: it fades out
                // within a few pixels above and over 70 or 100 below.
                float curtain = below > 0 ? std::exp(-below / (70.0f + 30 * band)) : std::exp(below / 6.0f);
                float rays = 0.55f + 0.45f * std::sin(fx * 0.09f + 3 * std::sin(fx * 0.013f));
                Rgb tint = band ? Rgb{0.6f, 0.2f, 0.8f} : Rgb{0.2f, 1.0f, 0.55f};
                col = add(col, scale(tint, curtain * rays * 0.8f));
            }
            // Comes last in the pixel so that the dark hills cover both stars and curtains.
            if (y > ridges[x])
                col = Rgb{0.01f, 0.01f, 0.03f};
            put(c, x, y, col);
        }
}

void makeStars(Canvas &c)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float n = fbm(x * 0.008f, y * 0.008f, 21, 4);
            float m = fbm(x * 0.011f + 7.3f, y * 0.011f, 41, 3);
            Rgb col = add(scale(Rgb{0.5f, 0.1f, 0.6f}, smoothstep(0.45f, 0.8f, n)),
                          scale(Rgb{0.1f, 0.4f, 0.7f}, smoothstep(0.5f, 0.85f, m)));
            put(c, x, y, add(col, Rgb{0.01f, 0.01f, 0.03f}));
        }
    // Stars as small soft dots; positions and sizes from the fixed hash.
    for (int i = 0; i < 700; ++i) {
        float sx = hash2(i, 11, 3) * c.w, sy = hash2(i, 12, 3) * c.h;
        // The sixth power keeps most stars small: a hash of 0.5 adds only 0.03 to the size, while
        // values near 1 approach 2.8.
        float size = 0.6f + 2.2f * std::pow(hash2(i, 13, 3), 6.0f);
        Rgb tint = mix(Rgb{0.7f, 0.8f, 1.0f}, Rgb{1.0f, 0.85f, 0.6f}, hash2(i, 14, 3));
        // At three times the size the dot has fallen to exp(-9), about 0.0001 and less than half a
        // byte step, so cutting it off there leaves no visible box.
        int r = static_cast<int>(std::ceil(size * 3));
        for (int y = static_cast<int>(sy) - r; y <= static_cast<int>(sy) + r; ++y)
            for (int x = static_cast<int>(sx) - r; x <= static_cast<int>(sx) + r; ++x) {
                // Dots near the border reach outside the canvas, and at() does not check.
                if (x < 0 || y < 0 || x >= c.w || y >= c.h)
                    continue;
                float d = std::hypot(x + 0.5f - sx, y + 0.5f - sy);
                float k = std::exp(-(d * d) / (size * size));
                unsigned char *p = c.at(x, y);
                // Reads back the stored colour so that overlapping dots and the nebula add up,
                // saturating at white.
                Rgb old{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
                put(c, x, y, add(old, scale(tint, k)));
            }
    }
}

void makeGlow(Canvas &c)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float dx = (x + 0.5f) / c.w - 0.5f, dy = (y + 0.5f) / c.h - 0.5f;
            float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
            // r is 1 at the middle of each side and larger in the corners, where the clamp gives
            // 0. The colour stays white even at zero alpha, so smooth scaling brings in no dark
            // fringe.
            float a = clamp01(1.0f - r);
            put(c, x, y, {1, 1, 1}, a * a);
        }
}

void makeMask(Canvas &c)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float dx = (x + 0.5f) / c.w - 0.5f, dy = (y + 0.5f) / c.h - 0.5f;
            float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
            // Fully opaque out to 60 percent of the half width, about 19 pixels on a 64-pixel
            // mask, then fading to nothing where the circle touches the sides.
            put(c, x, y, {1, 1, 1}, 1.0f - smoothstep(0.6f, 1.0f, r));
        }
}

struct Slide {
    const char *file;
    const char *caption;
    const char *word;
    // Has to fill every pixel of a four-channel canvas with alpha 1, since finishSlide recomputes
    // alpha only near the border.
    void (*make)(Canvas &);
};

const Slide slides[10] = {
    {"01_plasma.png", "plasma07_text.PNG", "PLASMA", makePlasma},
    {"02_julia.png", "julia02_text.PNG", "JULIA", makeJulia},
    {"03_mandel.png", "mandel10_text.PNG", "MANDEL", makeMandel},
    {"04_rings.png", "rings05_text.PNG", "RINGS", makeRings},
    {"05_tunnel.png", "tunnel01_text.PNG", "TUNNEL", makeTunnel},
    {"06_copper.png", "copper09_text.PNG", "COPPER", makeCopper},
    {"07_cells.png", "cells04_text.PNG", "CELLS", makeCells},
    {"08_carpet.png", "carpet08_text.PNG", "CARPET", makeCarpet},
    {"09_aurora.png", "aurora06_text.PNG", "AURORA", makeAurora},
    {"10_stars.png", "stars03_text.PNG", "STARS", makeStars},
};

} // namespace

// Exit status is 2 for wrong usage, 1 if any picture could not be written and 0 otherwise.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makePictures <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Creates only the last folder of the path; with a missing parent the later fopen calls fail.
    mkdir(dir.c_str(), 0755); // an existing folder is fine; a real failure shows when writing
    bool ok = true;
    {
        Canvas bg(1280, 720, 3);
        makeBackground(bg);
        // &= evaluates its right side even when ok is already false, so one failure does not stop
        // the remaining pictures.
        ok &= writePng(dir, "bg.PNG", bg);
    }
    {
        Canvas logo(256, 256, 4);
        makeLogo(logo);
        ok &= writePng(dir, "qor.png", logo);
    }
    for (const Slide &s : slides) {
        Canvas picture(800, 450, 4);
        s.make(picture);
        // Needs the finished picture, because it blends the rim into existing colours and cuts the
        // corners through alpha.
        finishSlide(picture);
        ok &= writePng(dir, s.file, picture);
        Canvas caption(512, 96, 4);
        drawWord(caption, s.word, 6);
        ok &= writePng(dir, s.caption, caption);
    }
    {
        Canvas glow(256, 256, 4);
        makeGlow(glow);
        ok &= writePng(dir, "glow_filter.png", glow);
    }
    {
        Canvas mask(64, 64, 2);
        makeMask(mask);
        ok &= writePng(dir, "transparencya.png", mask);
    }
    return ok ? 0 : 1;
}
