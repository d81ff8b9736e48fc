// The drawing-file layout, read and written in one place for the spline editor and the spline
// containers: records of a little-endian 32-bit count, a 32-bit width field and count point
// pairs of 32-bit floats, nothing between them. The first pair is the first point itself, every
// later pair the previous point minus this one. The editor reads the width field as an integer,
// the containers as a float, so it is handed over as its bits.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

typedef struct {
    int32_t count;   // as stored; below zero only in a record that ends the scan
    uint32_t width;  // the field's bits
    size_t at;       // offset of the record
    size_t pairs;    // offset of its first pair
} drawingRecord_t;

// How a scan ended.
#define DRAWING_WHOLE 0        // every byte belongs to a whole record
#define DRAWING_CUT_HEADER 1   // the data ends inside a record's count or width
#define DRAWING_CUT_POINTS 2   // a record's count claims more pairs than the data holds
#define DRAWING_NEGATIVE 3     // a record's count is below zero

typedef struct {
    std::vector<drawingRecord_t> records;  // the whole records before the end
    int end;                               // DRAWING_*
    drawingRecord_t stop;                  // the record that ended the scan (not DRAWING_WHOLE); its
                                           // count and width are read only when its header is whole
} drawingScan_t;

// Finds the whole records in size bytes; never reads past them. Counts nothing but offsets: a
// count is trusted only as far as the bytes after it hold its pairs.
void drawingFileScan(const unsigned char *bytes, size_t size, drawingScan_t *scan);

// The points of one scanned record, one at a time.
typedef struct {
    const unsigned char *next;
    uint32_t left;
    float x, y;
    bool started;
} drawingPoints_t;
void drawingPointsBegin(drawingPoints_t *points, const unsigned char *bytes, const drawingRecord_t *record);
// The next point into x and y; false when the record has no more.
bool drawingPointsNext(drawingPoints_t *points, float *x, float *y);

// Appends one record: count points from xy (x, y, x, y, ...), the width field as given.
void drawingFileAppend(std::vector<unsigned char> *out, uint32_t width, const float *xy, uint32_t count);
