// PNG decoding without a window: the packed RGBA layout for every kind of PNG, the trace line,
// refusal of broken, truncated and oversized files, and a deterministic mutation fuzz.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/support.h"
#include "system/graphics/image/image.h"

namespace {

using Bytes = std::vector<unsigned char>;

// ---- Fixture helpers ----

struct PngPicture {
    // The constructor takes the five values a picture cannot do without; palette, transparency and
    // interlacing are assigned afterwards and keep their "absent" defaults otherwise.
    int w, h, colorType, bitDepth;
    Bytes samples;            // packed rows, top row first, as libpng takes them
    std::vector<png_color> palette;
    Bytes trnsAlpha;          // palette tRNS
    // Stands in the picture's own sample depth, so 2 means the third level of a 2-bit gray.
    // Negative means no tRNS, because 0 is a valid key.
    int trnsGray = -1;        // gray tRNS value
    // The first element alone decides whether a key is written, so a colour whose red is 0 still
    // counts as set.
    int trnsRgb[3] = {-1, -1, -1}; // RGB tRNS colour
    bool interlace = false;
    PngPicture(int w_, int h_, int colorType_, int bitDepth_, Bytes samples_)
        : w(w_), h(h_), colorType(colorType_), bitDepth(bitDepth_), samples(std::move(samples_)) {}
};

// Write callback for libpng. The io pointer is the output vector that encodePng registers, so the
// file grows in memory piece by piece.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Returns 1 on success and 0 when libpng reports an error. It works on raw pointers and owns no
// containers, so the longjmp out of libpng skips no destructor; the vectors live in encodePng.
int encodeInto(png_structp png, png_infop info, const PngPicture *pic, png_bytep *rows)
{
    // Must be set before the first call that can fail: libpng's default error handler jumps back
    // here, and without a valid jump buffer it would abort the program.
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_set_IHDR(png, info, pic->w, pic->h, pic->bitDepth, pic->colorType,
                 pic->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // PLTE comes ahead of tRNS, since palette transparency is given per palette entry.
    if (!pic->palette.empty())
        png_set_PLTE(png, info, pic->palette.data(), static_cast<int>(pic->palette.size()));
    if (!pic->trnsAlpha.empty())
        png_set_tRNS(png, info, pic->trnsAlpha.data(), static_cast<int>(pic->trnsAlpha.size()), nullptr);
    // Zeroed so that the fields a gray or RGB key does not use hold no stray values.
    png_color_16 key{};
    if (pic->trnsGray >= 0) {
        key.gray = static_cast<png_uint_16>(pic->trnsGray);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (pic->trnsRgb[0] >= 0) {
        key.red = static_cast<png_uint_16>(pic->trnsRgb[0]);
        key.green = static_cast<png_uint_16>(pic->trnsRgb[1]);
        key.blue = static_cast<png_uint_16>(pic->trnsRgb[2]);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Takes whole rows even for an interlaced picture; libpng splits them into the Adam7 passes
    // itself.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return 1;
}

// The row length is derived from the sample count: a 2 x 2 RGBA picture has 16 bytes, so 8 per
// row. The samples must therefore divide evenly by the height, and the height must not be 0.
Bytes encodePng(const PngPicture &pic)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, nullptr);
    size_t rowBytes = pic.samples.size() / pic.h;
    std::vector<png_bytep> rows(pic.h);
    // A copy, because libpng takes pointers to non-const rows while the picture is const.
    Bytes samples = pic.samples;
    for (int y = 0; y < pic.h; ++y)
        rows[y] = samples.data() + y * rowBytes;
    int ok = encodeInto(png, info, &pic, rows.data());
    png_destroy_write_struct(&png, &info);
    // Checked after the structs are destroyed, so a failed encode still releases them and shows up
    // as a test failure in the caller.
    EXPECT_EQ(ok, 1);
    return out;
}

// Only makes a name and creates nothing. The process id keeps parallel test programs apart, and
// the counter keeps names apart within one. The tag goes in unchanged.
std::string tempPath(const char *tag)
{
    static int counter = 0;
    return "/tmp/vandrel-image-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + tag + ".png";
}

struct TempFile {
    std::string path;
    TempFile(const Bytes &bytes, const char *tag = "f") : path(tempPath(tag))
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        // An empty vector still leaves a file of length zero behind, which the "empty file" case
        // needs.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~TempFile() { unlink(path.c_str()); }
};

// Runs fn with standard error sent to a file; returns what was written there.
std::string captureStderr(const std::function<void()> &fn)
{
    // Text buffered before the switch has to reach the old destination, or it would end up in the
    // captured result.
    std::fflush(stderr);
    std::string path = tempPath("stderr");
    FILE *f = std::fopen(path.c_str(), "w+");
    // The redirection is made on descriptor 2 rather than on the stream, so messages that
    // libraries print are caught too. The duplicate is what restores the original afterwards.
    int saved = dup(2);
    dup2(fileno(f), 2);
    fn();
    // Flushed before the descriptor is put back; otherwise buffered text would escape to the real
    // standard error.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(f);
    std::string text;
    FILE *in = std::fopen(path.c_str(), "rb");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        text.append(buf, n);
    std::fclose(in);
    unlink(path.c_str());
    return text;
}

// Loads quietly (trace line and libpng's messages swallowed) and returns the record.
imageData_t *loadQuiet(const std::string &path)
{
    imageData_t *image = nullptr;
    captureStderr([&] { captureStdout([&] { image = imageLoadPNG(path.c_str()); }); });
    return image;
}

// Four bytes are read per pixel whatever the channel count says, so a gray 2 x 2 picture gives 16
// bytes. The image must not be null. The cast makes the product a size_t before it can overflow.
Bytes pixelBytes(const imageData_t *image)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(image->pixels);
    return Bytes(p, p + static_cast<size_t>(image->w) * image->h * 4);
}

// Bitwise CRC-32 as PNG chunks use it. The mask built from the lowest bit is all ones or all
// zeros, so the polynomial is applied exactly when a 1 is shifted out.
uint32_t crc32Of(const unsigned char *data, size_t n)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return crc ^ 0xffffffffu;
}

// PNG numbers are big-endian: bytes 0, 0, 1, 2 give 258. The first byte is widened before its
// shift because a set top bit would not fit a signed int.
uint32_t be32(const unsigned char *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
void putBe32(unsigned char *p, uint32_t v)
{
    p[0] = v >> 24;
    p[1] = (v >> 16) & 255;
    p[2] = (v >> 8) & 255;
    p[3] = v & 255;
}

// Recomputes the CRC of every whole chunk, so that mutations reach past the checksum test.
void fixChunkCrcs(Bytes &png)
{
    // Starts behind the 8-byte signature.
    size_t pos = 8;
    // Twelve bytes are the length, type and CRC of a chunk without data. This test also keeps the
    // subtraction below from wrapping.
    while (pos + 12 <= png.size()) {
        uint32_t len = be32(&png[pos]);
        // A damaged length can be close to 2^32, so it is compared with the room left rather than
        // added to the position. The bytes from there on stay as they are.
        if (len > png.size() - pos - 12)
            break;
        // The CRC covers type and data but not the length. For an IHDR at 8 with 13 data bytes it
        // is stored at 29, and the next chunk starts at 33.
        putBe32(&png[pos + 8 + len], crc32Of(&png[pos + 4], len + 4));
        pos += 12 + len;
    }
}

// Builds length, type, data and CRC in that order. The type is copied as exactly four characters
// without its terminator, and empty data gives a 12-byte chunk.
Bytes chunk(const char *type, const Bytes &data)
{
    Bytes out(4);
    putBe32(out.data(), static_cast<uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    out.resize(out.size() + 4);
    putBe32(&out[out.size() - 4], crc32Of(&out[4], data.size() + 4));
    return out;
}

// A PNG whose header claims w x h RGBA pixels, followed by a small (bogus) IDAT and IEND.
Bytes claimedSizePng(uint32_t w, uint32_t h)
{
    // The checksums are right, so a reader gets as far as judging the claimed size, although the
    // file holds almost no data.
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr(13, 0);
    putBe32(&ihdr[0], w);
    putBe32(&ihdr[4], h);
    // Bit depth 8 and colour type 6 (RGBA). The three bytes after them stay 0: standard
    // compression, standard filtering, no interlacing.
    ihdr[8] = 8;
    ihdr[9] = 6;
    Bytes a = chunk("IHDR", ihdr), b = chunk("IDAT", Bytes{0x78, 0x9c, 0x03, 0x00}), c = chunk("IEND", {});
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

PngPicture rgba2x2()
{
    // Top row red, green; bottom row blue, white; all opaque.
    return PngPicture{2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                   {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
}

// ---- Decoding table ----

struct DecodeCase {
    const char *name;
    PngPicture pic;
    // The count the loader reports, not the bytes stored per pixel, which are four in every case.
    unsigned int channels;
    Bytes expected; // RGBA bytes, bottom row first
};

// Samples are written top row first and expected bottom row first. The fourth expected byte is 0
// where the picture counts as having no alpha (1 or 3 channels) and the real alpha where it has 2
// or 4.
std::vector<DecodeCase> decodeCases()
{
    std::vector<DecodeCase> cases;
    cases.push_back({"rgba", rgba2x2(), 4,
                     {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}});
    // The file's second row, 30 and 40, comes out first, with each gray value repeated in red,
    // green and blue.
    cases.push_back({"gray", PngPicture{2, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40}}, 1,
                     {30, 30, 30, 0, 40, 40, 40, 0, 10, 10, 10, 0, 20, 20, 20, 0}});
    cases.push_back({"gray+alpha", PngPicture{2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 50, 200, 255}}, 2,
                     {10, 10, 10, 50, 200, 200, 200, 255}});
    cases.push_back({"rgb", PngPicture{1, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}}, 3,
                     {4, 5, 6, 0, 1, 2, 3, 0}});
    {
        // The samples are palette indices: 2, 0, 1 pick the third, first and second colour.
        PngPicture p{3, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0, 1}};
        p.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
        cases.push_back({"palette", p, 3, {70, 80, 90, 0, 10, 20, 30, 0, 40, 50, 60, 0}});
        PngPicture t = p;
        t.trnsAlpha = {0, 128}; // the third entry has no tRNS value: opaque
        cases.push_back({"palette+tRNS", t, 4, {70, 80, 90, 255, 10, 20, 30, 0, 40, 50, 60, 128}});
    }
    {
        // 4-bit palette, two pixels in one byte.
        PngPicture p{2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x10}};
        // The high half of the byte is the left pixel: 0x10 is index 1, then index 0.
        p.palette = {{1, 2, 3}, {4, 5, 6}};
        cases.push_back({"palette 4-bit", p, 3, {4, 5, 6, 0, 1, 2, 3, 0}});
    }
    // Each 16-bit sample keeps its high byte. The blue 0x00ff shows that nothing is rounded: it
    // becomes 0x00, where scaling to the nearest value would give 1.
    cases.push_back({"rgba 16-bit", PngPicture{1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0x12, 0x34, 0xab, 0xcd, 0x00, 0xff, 0xfe, 0x01}},
                     4, {0x12, 0xab, 0x00, 0xfe}});
    cases.push_back({"gray 16-bit", PngPicture{2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0x01, 0x7f, 0xff}}, 1,
                     {0x80, 0x80, 0x80, 0, 0x7f, 0x7f, 0x7f, 0}});
    // 0xa0 starts with the bits 1, 0, 1, which become white, black, white; the remaining five bits
    // are padding.
    cases.push_back({"gray 1-bit", PngPicture{3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xa0}}, 1,
                     {255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0}});
    // 0x1b is 00 01 10 11 in binary, the levels 0 to 3. Expanding to 8 bits multiplies them by 85.
    cases.push_back({"gray 2-bit", PngPicture{4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1b}}, 1,
                     {0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0}});
    {
        // 8-bit gray and RGB have no alpha whatever tRNS says: the keyed colour stays and draws
        // opaque. Low-bit and 16-bit pictures are expanded, their tRNS becoming alpha.
        PngPicture g{2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}};
        g.trnsGray = 9;
        cases.push_back({"gray+tRNS", g, 1, {7, 7, 7, 0, 9, 9, 9, 0}});
        PngPicture c{2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}};
        c.trnsRgb[0] = 4;
        c.trnsRgb[1] = 5;
        c.trnsRgb[2] = 6;
        cases.push_back({"rgb+tRNS", c, 3, {1, 2, 3, 0, 4, 5, 6, 0}});
        PngPicture low{4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1b}};
        // Level 2 is the third pixel: it keeps its gray of 170 but gets alpha 0, the others get
        // 255, and the picture now reports two channels.
        low.trnsGray = 2;
        cases.push_back({"gray 2-bit+tRNS", low, 2,
                         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 0, 255, 255, 255, 255}});
        PngPicture deep{2, 1, PNG_COLOR_TYPE_RGB, 16, {0x10, 0, 0x20, 0, 0x30, 0, 0x40, 0, 0x50, 0, 0x60, 0}};
        // The key is compared at full 16-bit depth. It equals the first pixel, whose samples are
        // stored high byte first, so that pixel turns transparent and the second stays opaque.
        deep.trnsRgb[0] = 0x1000;
        deep.trnsRgb[1] = 0x2000;
        deep.trnsRgb[2] = 0x3000;
        cases.push_back({"rgb 16-bit+tRNS", deep, 4, {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 255}});
    }
    {
        // Interlaced 5 x 3 RGB: assembled to the same layout as a plain picture.
        PngPicture p{5, 3, PNG_COLOR_TYPE_RGB, 8, {}};
        // Starts as zeros, and the loop writes three bytes of each four, which leaves the alpha
        // bytes at 0.
        Bytes expected(5 * 3 * 4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                unsigned char r = static_cast<unsigned char>(x * 40), g = static_cast<unsigned char>(y * 90), b = 7;
                p.samples.insert(p.samples.end(), {r, g, b});
                // Turns the row order over: the top-left pixel lands at pixel 10 of 15, byte 40.
                unsigned char *e = &expected[((2 - y) * 5 + x) * 4];
                e[0] = r;
                e[1] = g;
                e[2] = b;
            }
        p.interlace = true;
        cases.push_back({"rgb interlaced", p, 3, expected});
    }
    return cases;
}

TEST(ImageDecode, EveryKindOfPngBecomesPackedRgbaBottomRowFirst)
{
    for (const DecodeCase &c : decodeCases()) {
        SCOPED_TRACE(c.name);
        TempFile file(encodePng(c.pic), "case");
        imageData_t *image = nullptr;
        std::string err = captureStderr([&] {
            std::string out = captureStdout([&] { image = imageLoadPNG(file.path.c_str()); });
            EXPECT_EQ(out, "\tImageData* Image::loadPNG(\"" + file.path + "\")\n");
        });
        // A picture that decodes must leave standard error empty, so a libpng warning fails the
        // case as well.
        EXPECT_EQ(err, "");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->w, static_cast<unsigned>(c.pic.w));
        EXPECT_EQ(image->h, static_cast<unsigned>(c.pic.h));
        EXPECT_EQ(image->channels, c.channels);
        EXPECT_EQ(image->name, file.path.c_str());
        EXPECT_EQ(image->filename, file.path.c_str());
        EXPECT_EQ(pixelBytes(image), c.expected);
        imageFree(image);
    }
}

TEST(ImageDecode, PixelWordIsRedInTheLowByte)
{
    TempFile file(encodePng(rgba2x2()));
    imageData_t *image = loadQuiet(file.path);
    ASSERT_NE(image, nullptr);
    // Bottom-left is blue: R + G*2^8 + B*2^16 + A*2^24 as a little-endian word.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&image->pixels[0]);
    // Assembled by shifts, so the result does not depend on the machine's byte order. Blue has the
    // bytes 0, 0, 255, 255, which gives 0xffff0000.
    uint32_t word = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    EXPECT_EQ(word, 0xffff0000u);
    imageFree(image);
}

// ---- Failures ----

struct FailCase {
    const char *name;
    Bytes bytes;
};

std::vector<FailCase> failCases()
{
    Bytes good = encodePng(rgba2x2());
    std::vector<FailCase> cases;
    {
        // Flip a byte inside the IDAT data; its CRC no longer matches.
        Bytes b = good;
        // Walks from chunk to chunk by their lengths. The loop relies on the encoder having
        // written an IDAT.
        size_t idat = 8;
        while (std::memcmp(&b[idat + 4], "IDAT", 4) != 0)
            idat += 12 + be32(&b[idat]);
        // Eight bytes skip the length and type, two more the zlib header, so the damage falls in
        // the compressed data. The CRC is deliberately left stale.
        b[idat + 8 + 2] ^= 0x40;
        cases.push_back({"corrupt CRC", b});
    }
    cases.push_back({"truncated", Bytes(good.begin(), good.begin() + good.size() / 2)});
    cases.push_back({"only the signature", Bytes(good.begin(), good.begin() + 8)});
    // An IEND carries no data and is 12 bytes long, so this cut removes exactly that chunk.
    cases.push_back({"missing IEND", Bytes(good.begin(), good.end() - 12)});
    {
        const char *text = "this is not a picture at all, just text\n";
        cases.push_back({"not a PNG", Bytes(text, text + std::strlen(text))});
    }
    cases.push_back({"empty file", Bytes()});
    {
        Bytes b = good;
        // The width starts at byte 16: 8 of signature, then 4 of length and 4 of type.
        b[16] = 0; // width 0 in IHDR, CRC fixed: a header libpng itself refuses
        b[17] = b[18] = b[19] = 0;
        fixChunkCrcs(b);
        cases.push_back({"zero width", b});
    }
    // The height is kept small so that the width alone breaks a limit, and by a single pixel.
    cases.push_back({"width beyond the side limit", claimedSizePng(IMAGE_MAX_SIDE + 1, 4)});
    // The largest sides PNG allows. Their product is near 2^62, far more than 32-bit arithmetic
    // can hold.
    cases.push_back({"absurd width and height", claimedSizePng(0x7fffffffu, 0x7fffffffu)});
    return cases;
}

TEST(ImageDecode, BrokenFilesGiveNullWithoutCrashOrLeak)
{
    for (const FailCase &c : failCases()) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes, "bad");
        imageData_t *image = nullptr;
        std::string out;
        captureStderr([&] { out = captureStdout([&] { image = imageLoadPNG(file.path.c_str()); }); });
        // The trace line is expected for failures too. The error text is dropped here, so this
        // test does not pin its wording.
        EXPECT_EQ(out, "\tImageData* Image::loadPNG(\"" + file.path + "\")\n");
        EXPECT_EQ(image, nullptr);
        // The pointer is null when the case passes, so imageFree has to accept null.
        imageFree(image);
    }
}

TEST(ImageDecode, MissingFileWritesOnlyTheTraceLine)
{
    imageData_t *image = nullptr;
    std::string out;
    std::string err = captureStderr([&] { out = captureStdout([&] { image = imageLoadPNG("data/no-such-picture.png"); }); });
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(out, "\tImageData* Image::loadPNG(\"data/no-such-picture.png\")\n");
    EXPECT_EQ(err, "");
}

TEST(ImageDecode, ADirectoryIsNoPicture)
{
    // On Linux a directory can be opened for reading and only the read fails, so a successful open
    // is not enough to go by.
    EXPECT_EQ(loadQuiet("/tmp"), nullptr);
}

TEST(ImageDecode, PictureTooLargeForMemoryIsRefusedBeforeAllocating)
{
    // Each side within the limit, the pixel count beyond it (1 GiB of pixels).
    TempFile file(claimedSizePng(IMAGE_MAX_SIDE, IMAGE_MAX_SIDE), "huge");
    imageData_t *image = nullptr;
    std::string err = captureStderr([&] { captureStdout([&] { image = imageLoadPNG(file.path.c_str()); }); });
    EXPECT_EQ(image, nullptr);
    // The side appears here as plain digits, so a change to IMAGE_MAX_SIDE needs this text changed
    // too.
    EXPECT_EQ(err, "\t\tError: Picture of 16384 x 16384 pixels is too large\n");
}

// The driver's largest texture, as the loader asks for it: while fakeTextureSide is set, this
// program's driver answers with it; everything else goes to the real one.
static GLint fakeTextureSide = 0;
extern "C" void glGetIntegerv(GLenum name, GLint *value)
{
    // Zero switches the substitute off. Other queries are passed on even while it is on.
    if (name == GL_MAX_TEXTURE_SIZE && fakeTextureSide > 0) {
        *value = fakeTextureSide;
        return;
    }
    using getter = void (*)(GLenum, GLint *);
    // Looked up once, at the first forwarded call. RTLD_NEXT searches the libraries after this
    // program; an ordinary lookup could find this very function and recurse without end.
    static getter real = reinterpret_cast<getter>(dlsym(RTLD_NEXT, "glGetIntegerv"));
    // If no real function is found, the caller's value stays untouched.
    if (real)
        real(name, value);
}

// No texture can hold a side the driver does not take: such a picture is refused from its
// header, before its pixels are read, with one line; one within the driver's size loads.
TEST(ImageDecode, PictureLargerThanTheDriversTexturesIsRefusedFromItsHeader)
{
    fakeTextureSide = 1024;
    // One picture breaks the limit by its width alone, the other by its height alone and by just
    // one pixel.
    for (std::pair<uint32_t, uint32_t> size : {std::make_pair(2048u, 16u), std::make_pair(16u, 1025u)}) {
        TempFile file(claimedSizePng(size.first, size.second), "wide");
        imageData_t *image = nullptr;
        std::string err = captureStderr([&] { captureStdout([&] { image = imageLoadPNG(file.path.c_str()); }); });
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(err, "\t\tError: Picture of " + std::to_string(size.first) + " x " + std::to_string(size.second) +
                           " pixels is too large for the driver's textures (1024 x 1024 at most)\n");
    }
    // Exactly the side of the picture below: a side equal to the driver's limit must still load.
    fakeTextureSide = 2;
    TempFile small(encodePng(rgba2x2()));
    imageData_t *image = nullptr;
    captureStdout([&] { image = imageLoadPNG(small.path.c_str()); });
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->w, 2u);
    imageFree(image);
    // Later tests in this program must get the real driver's answer again.
    fakeTextureSide = 0;
}

TEST(ImageDecode, FileNameTextIsPrintedNotInterpreted)
{
    // The tag becomes part of the path. Used as a format string it would read arguments that were
    // never passed, and %n would even write through one.
    TempFile file(encodePng(rgba2x2()), "%s%n%x");
    imageData_t *image = nullptr;
    std::string out = captureStdout([&] { image = imageLoadPNG(file.path.c_str()); });
    EXPECT_EQ(out, "\tImageData* Image::loadPNG(\"" + file.path + "\")\n");
    ASSERT_NE(image, nullptr);
    imageFree(image);
}

// ---- Fuzz ----

// Mutates valid pictures (bit flips, byte runs, cuts, chunk-length changes), half of them with
// the chunk CRCs repaired so that the decompressor and header checks see the damage. Every
// outcome must be null or a consistent record.
TEST(ImageDecode, MutationFuzzNeverCrashes)
{
    std::vector<Bytes> seeds;
    seeds.push_back(encodePng(rgba2x2()));
    {
        PngPicture p{13, 7, PNG_COLOR_TYPE_PALETTE, 8, {}};
        p.palette = {{1, 2, 3}, {200, 100, 50}, {9, 99, 199}};
        // Two alpha values for three colours, so the default for a missing entry is in play as
        // well.
        p.trnsAlpha = {0, 77};
        for (int i = 0; i < 13 * 7; ++i)
            p.samples.push_back(static_cast<unsigned char>(i % 3));
        seeds.push_back(encodePng(p));
    }
    {
        PngPicture p{9, 6, PNG_COLOR_TYPE_RGB, 16, {}};
        // Six bytes per pixel: three channels of two bytes each.
        for (int i = 0; i < 9 * 6 * 6; ++i)
            p.samples.push_back(static_cast<unsigned char>(i * 37));
        p.interlace = true;
        seeds.push_back(encodePng(p));
    }

    // A fixed start value makes every run produce the same files, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after a few steps, so they are dropped before
        // callers take small remainders.
        return state >> 8;
    };
    std::string path = tempPath("fuzz");
    int loaded = 0, refused = 0;
    // Output is redirected once around the whole loop instead of once per file.
    captureStderr([&] {
        captureStdout([&] {
            for (int iter = 0; iter < 900; ++iter) {
                // The three seeds alternate while every second round repairs CRCs, so each seed
                // gets 150 repaired and 150 unrepaired rounds out of 900.
                Bytes b = seeds[iter % seeds.size()];
                int edits = 1 + next() % 4;
                for (int e = 0; e < edits; ++e) {
                    // Positions start at 8, so the signature survives and the damage lands in the
                    // chunks.
                    size_t at = 8 + next() % (b.size() - 8);
                    switch (next() % 5) {
                    case 0: b[at] ^= static_cast<unsigned char>(1u << (next() % 8)); break;
                    case 1: b[at] = static_cast<unsigned char>(next()); break;
                    case 2: b.resize(at); break;
                    case 3: b.insert(b.begin() + at, static_cast<unsigned char>(next())); break;
                    // Hits a length field only when the position happens to fall on one. Skipped
                    // when fewer than four bytes remain.
                    default: if (at + 4 <= b.size()) putBe32(&b[at], next() % 70000); break;
                    }
                    // A cut can leave the bare signature, and the next position would then be a
                    // remainder by zero. This leaves the edit loop; the short file is still tried.
                    if (b.size() <= 8)
                        break;
                }
                if (iter % 2)
                    fixChunkCrcs(b);
                FILE *f = std::fopen(path.c_str(), "wb");
                std::fwrite(b.data(), 1, b.size(), f);
                std::fclose(f);
                imageData_t *image = imageLoadPNG(path.c_str());
                if (image) {
                    ++loaded;
                    EXPECT_GE(image->channels, 1u);
                    EXPECT_LE(image->channels, 4u);
                    // Multiplied in 64 bits so that a product beyond 32 bits cannot wrap and pass.
                    EXPECT_LE(static_cast<uint64_t>(image->w) * image->h, IMAGE_MAX_PIXELS);
                    // Touch every pixel so that a short buffer shows under the sanitizer.
                    unsigned int sum = 0;
                    for (size_t i = 0; i < static_cast<size_t>(image->w) * image->h; ++i)
                        sum += image->pixels[i];
                    (void)sum;
                    imageFree(image);
                } else {
                    ++refused;
                }
            }
        });
    });
    unlink(path.c_str());
    // Some mutations must be refused, or the damage is not reaching the loader's checks.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded + refused, 0);
}

} // namespace
