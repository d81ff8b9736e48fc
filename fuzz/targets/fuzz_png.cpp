// Fuzz target: the PNG loader on bytes held in memory. imageLoadPNG reads a named file, so the
// bytes go into an anonymous in-memory file that is opened by its /proc name; nothing touches
// the disk. A decoded picture must be as large as it says, with a channel count of 1 to 4.
// Two kinds of input are skipped because a few bytes of them make the decoder fill megabytes,
// which only slows the search: headers that claim more than 65536 pixels (interlaced passes
// touch every row; the loader's own size limit has a unit test), and chunks that claim more than
// 64 KiB (the decoding library clears a buffer of the claimed length before it finds the file
// too short; truncated files have unit tests).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/memoryFile.h"
#include "system/graphics/image/image.h"

static const uint64_t MAX_FUZZ_PIXELS = 1u << 16;
static const uint32_t MAX_FUZZ_CHUNK = 1u << 16;

static uint32_t bigEndian32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The header chunk comes right after the 8-byte signature: length, "IHDR", width, height.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
        uint64_t(bigEndian32(data + 16)) * bigEndian32(data + 20) > MAX_FUZZ_PIXELS)
        return 0;
    for (size_t at = 8; at + 8 <= size;) {
        uint32_t length = bigEndian32(data + at);
        if (length > MAX_FUZZ_CHUNK)
            return 0;
        at += 12 + size_t(length);
    }
    const char *memoryPath = memoryFileWith(data, size);

    imageData_t *image = imageLoadPNG(memoryPath);
    if (image) {
        if (image->w == 0 || image->h == 0 || image->channels < 1 || image->channels > 4 || !image->pixels)
            std::abort();
        // Touch the last pixel: the buffer must hold w x h of them.
        volatile unsigned int last = image->pixels[static_cast<size_t>(image->w) * image->h - 1];
        (void)last;
        imageFree(image);
    }
    return 0;
}
