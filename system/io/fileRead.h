// Whole files read into memory, all under one size limit, so no reader grows without bound on a
// stranger's file and every caller can tell a missing file from an unreadable or oversized one.
// Only regular files are opened: a FIFO would block the opening until a writer came, a device
// or a folder is no data file; such a path is refused with one log line naming it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <vector>

// The largest file read whole: room for the longest music file a show plays (an hour of high
// bit rate Ogg Vorbis is a few hundred megabytes), far above any track, drawing or text file.
// A format with a smaller bound of its own checks it on the bytes.
#define FILE_READ_MAX_BYTES ((size_t)1 << 30)

typedef enum {
    FILE_READ_OK = 0,
    FILE_READ_MISSING,     // no such file, or a folder on its path is not one (errno is left as the open set it)
    FILE_READ_OPEN_FAILED, // there but could not be opened; errno says why
    FILE_READ_TOO_LARGE,   // more bytes than the limit
    FILE_READ_FAILED,      // opened but not read to its end (a device fault)
    FILE_READ_NOT_REGULAR, // a FIFO, folder, device or socket: not opened, one "ERROR: " line logged
} fileReadResult_t;

// Opens a regular file for binary reading without ever blocking in the opening; null when the
// path is missing, cannot be opened or is no regular file (then logged), with *result (if
// given) saying which.
FILE *fileOpenRegular(const char *path, fileReadResult_t *result = nullptr);

// Replaces *data with the whole content of the file at path; an empty file is FILE_READ_OK with
// no bytes. On any other result *data is empty. limit is there for tests that reach it with
// small files; readers keep the default.
fileReadResult_t fileReadWhole(const char *path, std::vector<uint8_t> *data, size_t limit = FILE_READ_MAX_BYTES);

// The same from an open stream, from where it stands to its end (a pipe or device too); the
// caller keeps and closes the stream. Never FILE_READ_MISSING or FILE_READ_OPEN_FAILED.
fileReadResult_t fileReadWholeStream(FILE *file, std::vector<uint8_t> *data, size_t limit = FILE_READ_MAX_BYTES);
