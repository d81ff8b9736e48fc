// PNG pictures and textures: libpng decoding into packed RGBA buffers stored bottom row first,
// texture upload with a mipmap chain, and blank render textures for the screen filters.
#include "system/graphics/image/image.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "system/debug/debugPrint.h"
#include "system/io/dataPath.h"
#include "system/io/fileRead.h"

// ---- Module state ----
// The bytes of the load in progress, read by the decoder's read callback. One load at a time.
static struct {
    const uint8_t *bytes;
    size_t size;
    size_t at;
} loadFile;

// ---- Internal helpers ----
namespace {

// Everything one decode touches. Trivially destructible on purpose: libpng reports errors with
// longjmp, which skips destructors, so the frame that calls setjmp keeps only this (through a
// pointer) and plain values; the caller's guard releases it all afterwards.
struct LoadState {
    png_structp png;
    png_infop info;
    png_infop endInfo;
    unsigned char *pixels; // w * h * 4 bytes, malloc'd
    png_bytep *rows;       // h row pointers into pixels, malloc'd
    unsigned int w;
    unsigned int h;
    unsigned int channels;
    unsigned int driverSide; // the largest texture side the driver takes
    int tooLarge;            // 1: beyond the loader's own limits, 2: beyond the driver's
    int outOfMemory;         // the pixels could not be had
};

struct LoadGuard {
    LoadState *s;
    ~LoadGuard()
    {
        if (s->png)
            png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, s->endInfo ? &s->endInfo : nullptr);
        std::free(s->rows);
        std::free(s->pixels);
    }
};

} // namespace

static void loadPNG_read_data(png_structp png, png_bytep data, png_size_t length)
{
    if (!loadFile.bytes || length > loadFile.size - loadFile.at)
        png_error(png, "Read error: the file ends early");
    std::memcpy(data, loadFile.bytes + loadFile.at, length);
    loadFile.at += length;
}

// Spreads one row of `channels` bytes per pixel, packed at the row's start, to four bytes per
// pixel. Works right to left so that no sample is overwritten before it is read.
static void expandRow(unsigned char *row, unsigned int w, unsigned int channels)
{
    if (channels == 4)
        return;
    for (unsigned int j = w; j-- > 0;) {
        const unsigned char *src = row + static_cast<size_t>(j) * channels;
        unsigned char r, g, b, a;
        switch (channels) {
        case 1: r = g = b = src[0]; a = 0; break;
        case 2: r = g = b = src[0]; a = src[1]; break;
        default: r = src[0]; g = src[1]; b = src[2]; a = 0; break;
        }
        unsigned char *dst = row + static_cast<size_t>(j) * 4;
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
        dst[3] = a;
    }
}

// The largest texture side the driver takes, when a context says so; without one (decoding for
// a tool or a test) the loader's own limit.
static unsigned int driverTextureSide(void)
{
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 && static_cast<unsigned int>(side) < IMAGE_MAX_SIDE ? static_cast<unsigned int>(side)
                                                                         : IMAGE_MAX_SIDE;
}

// The decode proper. libpng longjmps back to the setjmp below on any error, so this frame holds
// no object with a destructor and reads nothing after the jump but its (unchanged) argument.
// Each file row is decoded straight into its final place, bottom row first, then widened to RGBA.
static int decodePng(LoadState *s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return 0;
    png_set_read_fn(s->png, nullptr, loadPNG_read_data);
    png_set_user_limits(s->png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    png_read_info(s->png, s->info);

    png_uint_32 w = png_get_image_width(s->png, s->info);
    png_uint_32 h = png_get_image_height(s->png, s->info);
    s->w = w;
    s->h = h;
    if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > IMAGE_MAX_PIXELS) {
        s->tooLarge = 1;
        return 0;
    }
    // No texture can hold a side the driver does not take: refused before its pixels are read.
    if (w > s->driverSide || h > s->driverSide) {
        s->tooLarge = 2;
        return 0;
    }

    // 8-bit gray, gray with alpha, RGB and RGBA are taken as stored: a tRNS chunk beside 8-bit
    // gray or RGB is ignored, so those pictures stay without alpha and draw opaque. Palette and
    // low-bit pictures are expanded to 8-bit samples (their tRNS as alpha); 16-bit samples keep
    // their high byte (tRNS as alpha too). Interlaced pictures are assembled by libpng.
    int colorType = png_get_color_type(s->png, s->info);
    int bitDepth = png_get_bit_depth(s->png, s->info);
    if (colorType == PNG_COLOR_TYPE_PALETTE || bitDepth != 8)
        png_set_expand(s->png);
    png_set_strip_16(s->png);
    png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);

    unsigned int channels = png_get_channels(s->png, s->info);
    size_t stride = static_cast<size_t>(w) * 4;
    if (channels < 1 || channels > 4 || png_get_bit_depth(s->png, s->info) != 8 ||
        png_get_rowbytes(s->png, s->info) > stride)
        png_error(s->png, "Unsupported sample layout");
    s->channels = channels;

    s->pixels = static_cast<unsigned char *>(std::malloc(stride * h));
    s->rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * h));
    if (!s->pixels || !s->rows) {
        s->outOfMemory = 1;
        png_error(s->png, "Out of memory");
    }
    for (png_uint_32 i = 0; i < h; ++i)
        s->rows[i] = s->pixels + static_cast<size_t>(h - 1 - i) * stride;

    png_read_image(s->png, s->rows);
    png_read_end(s->png, s->endInfo);

    for (png_uint_32 i = 0; i < h; ++i)
        expandRow(s->rows[i], w, channels);
    return 1;
}

static texture_t emptyTexture(void)
{
    texture_t t;
    std::memset(&t, 0, sizeof t);
    return t;
}

static texture_t freshTexture(unsigned int id, unsigned int w, unsigned int h, unsigned int hasAlpha)
{
    texture_t t = emptyTexture();
    t.name = "";
    t.w = w;
    t.h = h;
    t.id = id;
    t.hasAlpha = hasAlpha;
    t.customWidth = w;
    t.customHeight = h;
    t.scaleW = 1.0f;
    t.scaleH = 1.0f;
    return t;
}

// Whether the driver takes textures of any size. Then the picture is uploaded as it is; the
// mipmap builder of GLU would resample it to power-of-two sides first, blurring the glyphs
// (9 x 13 becomes 8 x 16) and every picture that is not already a power of two.
static bool exactSizeTextures(unsigned int w, unsigned int h)
{
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    bool npot = (version && std::atoi(version) >= 2) ||
                (extensions && std::strstr(extensions, "GL_ARB_texture_non_power_of_two"));
    if (!npot)
        return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    return maxSize > 0 && w <= static_cast<unsigned int>(maxSize) && h <= static_cast<unsigned int>(maxSize);
}

// Uploads an RGBA buffer into the bound texture with a full mipmap chain.
static void uploadMipmapped(GLint components, unsigned int w, unsigned int h, const void *pixels)
{
    if (exactSizeTextures(w, h)) {
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, components, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels);
    } else {
        gluBuild2DMipmaps(GL_TEXTURE_2D, components, static_cast<GLint>(w), static_cast<GLint>(h), GL_RGBA,
                          GL_UNSIGNED_BYTE, pixels);
    }
}

static void setFilter(int filter)
{
    if (filter == 0) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else if (filter == 1) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
}

// ---- Interface ----

imageData_t *imageLoadPNG(const char *filename)
{
    std::printf("\tImageData* Image::loadPNG(\"%s\")\n", filename ? filename : "");
    std::fflush(stdout);
    if (!filename)
        return nullptr;

    char resolved[4096];
    // Through the one file reader, so a release's packed pictures load like the ones on disk; a
    // FIFO or device in a picture's place is refused (said by the opener), never waited on.
    std::vector<uint8_t> bytes;
    if (fileReadWhole(dataPathResolve(filename, resolved, sizeof resolved), &bytes) != FILE_READ_OK)
        return nullptr;

    LoadState s;
    std::memset(&s, 0, sizeof s);
    LoadGuard guard{&s};

    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!s.png) {
        std::fputs("\t\tError: Unable to read file\n", stderr);
        return nullptr;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        std::fputs("\t\tError: Unable to create info\n", stderr);
        return nullptr;
    }
    s.endInfo = png_create_info_struct(s.png);
    if (!s.endInfo) {
        std::fputs("\t\tError: Unable to create end-info\n", stderr);
        return nullptr;
    }

    s.driverSide = driverTextureSide();
    loadFile.bytes = bytes.data();
    loadFile.size = bytes.size();
    loadFile.at = 0;
    int ok = decodePng(&s);
    loadFile.bytes = nullptr;
    if (!ok) {
        if (s.tooLarge == 1)
            std::fprintf(stderr, "\t\tError: Picture of %u x %u pixels is too large\n", s.w, s.h);
        else if (s.tooLarge == 2)
            std::fprintf(stderr, "\t\tError: Picture of %u x %u pixels is too large for the driver's textures (%u x %u at most)\n",
                         s.w, s.h, s.driverSide, s.driverSide);
        if (s.outOfMemory)
            debugError("Out of memory: the %u x %u pixels of picture '%s' could not be held.", s.w, s.h, filename);
        return nullptr;
    }

    imageData_t *image = static_cast<imageData_t *>(std::calloc(1, sizeof(imageData_t)));
    if (!image)
        return nullptr;
    image->name = filename;
    image->filename = filename;
    image->w = s.w;
    image->h = s.h;
    image->channels = s.channels;
    image->pixels = reinterpret_cast<unsigned int *>(s.pixels);
    s.pixels = nullptr; // now the record's
    return image;
}

void imageFree(imageData_t *image)
{
    if (!image)
        return;
    std::free(image->pixels);
    std::free(image);
}

texture_t imageCreateTextureByImageData(imageData_t *image)
{
    if (!image || !image->pixels || image->w == 0 || image->h == 0)
        return emptyTexture();
    unsigned int hasAlpha = (image->channels == 2 || image->channels == 4) ? 1 : 0;

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    uploadMipmapped(hasAlpha ? 4 : 3, image->w, image->h, image->pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return freshTexture(id, image->w, image->h, hasAlpha);
}

static imageLoadHook_t loadHook = nullptr;

void imageSetLoadHook(imageLoadHook_t hook) { loadHook = hook; }

static imageReuseHook_t reuseHook = nullptr;

void imageSetReuseHook(imageReuseHook_t hook) { reuseHook = hook; }

void imageDeleteTexture(unsigned int id)
{
    GLuint name = id;
    glDeleteTextures(1, &name);
}

int imageReloadTexture(unsigned int textureId, imageData_t *image)
{
    if (!image || !image->pixels || image->w == 0 || image->h == 0 || !textureId || !glIsTexture(textureId))
        return -1;
    unsigned int hasAlpha = (image->channels == 2 || image->channels == 4) ? 1 : 0;
    glBindTexture(GL_TEXTURE_2D, textureId);
    uploadMipmapped(hasAlpha ? 4 : 3, image->w, image->h, image->pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return 0;
}

texture_t imageLoadImage(const char *filename)
{
    texture_t kept;
    if (reuseHook && filename && reuseHook(filename, &kept))
        return kept;
    imageData_t *image = imageLoadPNG(filename);
    if (!image) {
        debugNote("Couldn't load image '%s'!", filename ? filename : "");
        return emptyTexture();
    }
    texture_t texture = imageCreateTextureByImageData(image);
    imageFree(image);
    if (loadHook && texture.id)
        loadHook(filename, &texture);
    return texture;
}

texture_t imageCreateTexture(int filter, int size, const char *filename)
{
    (void)filename;
    if (size <= 0 || static_cast<unsigned int>(size) > IMAGE_MAX_SIDE)
        return emptyTexture();
    // Rows padded to OpenGL's default unpack alignment of four bytes, so that an odd size never
    // makes the upload read past the buffer.
    size_t stride = (static_cast<size_t>(size) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<unsigned char> black(stride * static_cast<size_t>(size), 0);

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, black.data());
    setFilter(filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    return freshTexture(id, static_cast<unsigned int>(size), static_cast<unsigned int>(size), 0);
}

texture_t imageCreateTextureWithAlpha(int filter, int size, const char *filename)
{
    (void)filename;
    if (size <= 0 || static_cast<unsigned int>(size) > IMAGE_MAX_SIDE)
        return emptyTexture();
    std::vector<unsigned char> clear(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    uploadMipmapped(4, static_cast<unsigned int>(size), static_cast<unsigned int>(size), clear.data());
    setFilter(filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    return freshTexture(id, static_cast<unsigned int>(size), static_cast<unsigned int>(size), 1);
}
