// PNG frames and the WAV music file (see exportFrames.h).
#include "exportFrames.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// Fast compression: the pictures are large and many; the files stay lossless.
static const int PNG_COMPRESSION_LEVEL = 2;

struct fileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// Pads the number to six digits with zeros, so the names sort in frame order up to frame 999999.
// Frame 1000000 gets a seventh digit, and even the longest int fits the 32 bytes.
std::string exportFramesName(const std::string &dir, int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", frame);
    return dir + name;
}

std::string exportFramesMusicName(const std::string &dir) { return dir + "/music.wav"; }

// Reads errno, so call it straight after the call that failed, before another library call can
// change it.
static std::string failure(const char *what, const std::string &path)
{
    return std::string(what) + " '" + path + "': " + std::strerror(errno);
}

// Renames the completed part file into place; on any failure the part file is removed.
static bool complete(FILE *file, const std::string &part, const std::string &path, bool ok, std::string *message)
{
    // Bytes still held in the stdio buffer may meet a full disk only here. The flush runs even
    // when ok is already false, but the first failure's message is the one kept.
    if (std::fflush(file) != 0 && ok) {
        *message = failure("cannot write", part);
        ok = false;
    }
    // Closes in every case: the caller gives up file by calling complete. The close comes before
    // the rename, so a late write error still keeps the part file from taking the real name.
    if (std::fclose(file) != 0 && ok) {
        *message = failure("cannot write", part);
        ok = false;
    }
    if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
        *message = failure("cannot rename into", path);
        ok = false;
    }
    if (!ok)
        std::remove(part.c_str());
    return ok;
}

// Frees the libpng structs on every return from writePngRows. The info pointer is passed on only
// if it was made, as its creation can fail after png exists.
struct pngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~pngWriteState() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// libpng requires that its error function does not return, so this one jumps back to the setjmp in
// writePngRows. The library's text is dropped; the caller makes its own message.
static void pngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
static void pngWarning(png_structp, png_const_charp) {}

// The libpng part on its own, so that nothing with a destructor lives across its setjmp.
static bool writePngRows(FILE *file, const uint8_t *pixels, int width, int height, uint8_t *row)
{
    pngWriteState state;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);
    if (!state.png)
        return false;
    state.info = png_create_info_struct(state.png);
    if (!state.info)
        return false;
    // A libpng error in any call below comes back here with a nonzero value. Both fields of state
    // are set before this point and not changed after it, so they still hold after the jump.
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_init_io(state.png, file);
    png_set_compression_level(state.png, PNG_COMPRESSION_LEVEL);
    png_set_IHDR(state.png, state.info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state.png, state.info);
    // The canvas is read bottom row first; a PNG starts at the top. Alpha is dropped: the
    // picture on screen is opaque whatever the frame buffer's alpha holds.
    for (int y = height - 1; y >= 0; y--) {
        // Widened to size_t before multiplying, so a large picture does not overflow int. At
        // 1280x720 the first row written is y = 719, at byte 719 * 1280 * 4 = 3681280.
        const uint8_t *in = pixels + (size_t)y * (size_t)width * 4;
        for (int x = 0; x < width; x++) {
            row[3 * x] = in[4 * x];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x + 2];
        }
        png_write_row(state.png, row);
    }
    png_write_end(state.png, nullptr);
    return true;
}

bool exportFramesWritePng(const std::string &path, const uint8_t *pixels, int width, int height,
                          std::vector<uint8_t> *rowBuffer, std::string *message)
{
    std::string part = path + ".part";
    FILE *file = std::fopen(part.c_str(), "wb");
    if (!file) {
        *message = failure("cannot write", part);
        return false;
    }
    // Only ever grows, so frames of one size allocate once: 1280 pixels need 3840 bytes.
    // writePngRows relies on at least width * 3 bytes here.
    if (rowBuffer->size() < (size_t)width * 3)
        rowBuffer->resize((size_t)width * 3);
    bool ok = writePngRows(file, pixels, width, height, rowBuffer->data());
    if (!ok)
        *message = failure("cannot write", part);
    return complete(file, part, path, ok, message);
}

// Appends the lowest byte first: 0x1234 in 2 bytes becomes 34 12. Bits above the requested bytes
// are dropped.
static void putLe(std::vector<uint8_t> &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back((uint8_t)(value >> (8 * i)));
}

bool exportFramesWriteWav(const std::string &path, const int16_t *samples, size_t frameCount, int rate,
                          std::string *message)
{
    const uint32_t channels = 2, bytesPerSample = 2;
    uint64_t dataBytes = (uint64_t)frameCount * channels * bytesPerSample;
    // The RIFF size field has 32 bits and holds 36 plus the data bytes, so that sum must fit. The
    // check comes before the file is opened, so a refusal creates nothing.
    if (dataBytes > 0xFFFFFFFFull - 36) {
        *message = "the music is too long for a WAV file";
        return false;
    }
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The size counts everything after this field: the 44 header bytes less the first 8, plus the
    // samples.
    putLe(header, (uint32_t)(36 + dataBytes), 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Length of the format block, the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    putLe(header, 16, 4);
    putLe(header, 1, 2); // PCM
    putLe(header, channels, 2);
    putLe(header, (uint32_t)rate, 4);
    // Bytes per second: a rate of 48000 gives 48000 * 2 * 2 = 192000.
    putLe(header, (uint32_t)rate * channels * bytesPerSample, 4);
    putLe(header, channels * bytesPerSample, 2);
    putLe(header, 8 * bytesPerSample, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLe(header, (uint32_t)dataBytes, 4);

    std::string part = path + ".part";
    FILE *file = std::fopen(part.c_str(), "wb");
    if (!file) {
        *message = failure("cannot write", part);
        return false;
    }
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    // The samples as little-endian bytes, whatever this machine's order.
    std::vector<uint8_t> chunk;
    // i counts single samples, two per stereo frame, so a full chunk is 65536 samples or 131072
    // bytes. With no frames the loop is skipped and the file is just the header.
    for (size_t i = 0; ok && i < frameCount * 2; i += 65536) {
        size_t end = std::min(frameCount * 2, i + 65536);
        chunk.clear();
        for (size_t j = i; j < end; j++)
            putLe(chunk, (uint16_t)samples[j], 2);
        ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
    }
    if (!ok)
        *message = failure("cannot write", part);
    return complete(file, part, path, ok, message);
}
