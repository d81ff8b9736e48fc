// The drawing-file layout (see drawingFile.h). Fields are put and read byte by byte, so neither
// alignment nor the host's byte order matters.
#include "system/math/splines/drawingFile.h"

#include <string.h>

static const size_t RECORD_HEADER = 8;
// Two 32-bit floats, x then y.
static const size_t PAIR_SIZE = 8;

static uint32_t getU32(const unsigned char *p)
{
    // Each byte is widened before its shift; as a promoted int, a top byte of 128 or more would
    // not fit when shifted by 24.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static float getF32(const unsigned char *p)
{
    uint32_t bits = getU32(p);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

static void putU32(std::vector<unsigned char> *b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b->push_back((unsigned char)(v >> (8 * i)));
}

static void putF32(std::vector<unsigned char> *b, float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    putU32(b, bits);
}

void drawingFileScan(const unsigned char *bytes, size_t size, drawingScan_t *scan)
{
    scan->records.clear();
    scan->end = DRAWING_WHOLE;
    scan->stop = drawingRecord_t{0, 0, 0, 0};
    size_t pos = 0;
    while (pos < size) {
        // The offset of the pairs is set before the header is known to fit, so after a cut header
        // it may lie past the data.
        drawingRecord_t r{0, 0, pos, pos + RECORD_HEADER};
        size_t left = size - pos;
        if (left < RECORD_HEADER) {
            scan->end = DRAWING_CUT_HEADER;
            scan->stop = r;
            return;
        }
        r.count = (int32_t)getU32(bytes + pos);
        r.width = getU32(bytes + pos + 4);
        // The sign is tested first, since a negative count cast to unsigned would look huge.
        // Dividing the remaining bytes avoids an overflowing product: with 28 left, (28 - 8) / 8 =
        // 2 pairs fit, so a count of 3 stops the scan.
        if (r.count < 0 || (uint64_t)r.count > (left - RECORD_HEADER) / PAIR_SIZE) {
            scan->end = r.count < 0 ? DRAWING_NEGATIVE : DRAWING_CUT_POINTS;
            scan->stop = r;
            return;
        }
        scan->records.push_back(r);
        // Moves at least the header's 8 bytes, so records with count 0 cannot stall the loop.
        pos += RECORD_HEADER + PAIR_SIZE * (size_t)r.count;
    }
}

void drawingPointsBegin(drawingPoints_t *points, const unsigned char *bytes, const drawingRecord_t *record)
{
    points->next = bytes + record->pairs;
    points->left = record->count > 0 ? (uint32_t)record->count : 0;
    points->x = points->y = 0;
    points->started = false;
}

bool drawingPointsNext(drawingPoints_t *points, float *x, float *y)
{
    if (points->left == 0)
        return false;
    float px = getF32(points->next);
    float py = getF32(points->next + 4);
    // Undoes the stored difference: after x = 10, a stored 3 gives 10 - 3 = 7.
    if (points->started) {
        points->x -= px;
        points->y -= py;
    } else {
        points->x = px;
        points->y = py;
        points->started = true;
    }
    points->next += PAIR_SIZE;
    points->left--;
    *x = points->x;
    *y = points->y;
    return true;
}

void drawingFileAppend(std::vector<unsigned char> *out, uint32_t width, const float *xy, uint32_t count)
{
    putU32(out, count);
    putU32(out, width);
    // x values 10, 7, 12 are written as 10, 3, -5. With count 0 only the header is written and xy
    // is not read.
    for (uint32_t k = 0; k < count; k++) {
        putF32(out, k == 0 ? xy[0] : xy[2 * (k - 1)] - xy[2 * k]);
        putF32(out, k == 0 ? xy[1] : xy[2 * (k - 1) + 1] - xy[2 * k + 1]);
    }
}
