// Keyframe tracks for live sync: keys sorted by row, the value at a fractional row under the
// four interpolations, the track-file name of a track and the track file itself (a 32-bit key
// count, then row, value and interpolation per key, little-endian), read from a file or from
// memory and written safely (a new file renamed over the old one).
#pragma once

#include <stddef.h>
#include <stdint.h>

// Interpolation from a key towards the next one.
#define SYNC_STEP 0
#define SYNC_LINEAR 1
#define SYNC_SMOOTH 2
#define SYNC_RAMP 3

// The most keys a track holds (from a file or from an editor).
#define SYNC_TRACK_MAX_KEYS 1048576
// The largest track file a track can have written: the key count, then nine bytes per key. A
// larger file is refused before it is read.
#define SYNC_TRACK_MAX_FILE_BYTES ((size_t)4 + (size_t)SYNC_TRACK_MAX_KEYS * 9)

typedef struct {
    int32_t row;
    float value;
    uint8_t interpolation;  // SYNC_STEP .. SYNC_RAMP
} syncKey_t;

// A track's keys, sorted by row, no two on the same row. The keys belong to the track: release
// them with syncTrackClear. A zeroed record is an empty track. Free slots are kept before the
// keys as well as after them, so that keys arriving in rising or in falling row order both go in
// without moving the others.
typedef struct {
    syncKey_t *keys;
    uint32_t count;
    uint32_t capacity;  // slots allocated, headroom of them before keys
    uint32_t headroom;
} syncTrack_t;

// The value at a fractional row: the first key's before it, the last key's from it on, the
// key's interpolation in between. 0 for a track without keys. Allocates nothing.
float syncTrackValue(const syncTrack_t *track, double row);

// Puts a key in its place, replacing a key on the same row, in amortised constant time at either
// end of the track. 0, or -1 (nothing changed) when the interpolation is unknown, the track is
// full or memory runs out.
int syncTrackSetKey(syncTrack_t *track, int32_t row, float value, uint8_t interpolation);
// Removes the key on row; 0, or -1 when there is none.
int syncTrackDeleteKey(syncTrack_t *track, int32_t row);
// Frees the keys; the track is empty afterwards.
void syncTrackClear(syncTrack_t *track);

// The file of a track named name, relative to the working folder: "data/sync_" + the name with
// every character other than letters, digits, '.' and '_' written as '-' and two upper-case hex
// digits, + ".track". Returns the length, or -1 (buffer emptied) when it does not fit.
int syncTrackFileName(const char *name, char *buffer, size_t size);
// The file such a track had while '/' stood as it is (in a sub-folder of data/): still read when
// the track has no file of its own name. -1 (buffer emptied) for a name without '/'.
int syncTrackOldFileName(const char *name, char *buffer, size_t size);

// Outcome of loading.
#define SYNC_LOAD_OK 0
#define SYNC_LOAD_MISSING 1    // no such file: the track is empty, nothing is logged
#define SYNC_LOAD_MALFORMED 2  // one "ERROR: " line was logged; the keys before the fault are kept

// Replaces the track's keys with those of a track file's bytes. fileName is for the messages.
int syncTrackLoadMemory(syncTrack_t *track, const unsigned char *data, size_t size, const char *fileName);
// The same from a file.
int syncTrackLoad(syncTrack_t *track, const char *path);

// The bytes of the track's file, into buffer; returns the size needed (write nothing when it
// does not fit).
size_t syncTrackEncode(const syncTrack_t *track, unsigned char *buffer, size_t size);
// Writes the track's file by rename (fileSaveReplacing): path holds either the old keys or all
// the new ones; a symbolic link stays and its target takes the keys. A file that is there keeps
// its permission bits; one its user may not write is left alone. Logs one "ERROR: " line on any
// failure; 0 on success, -1 otherwise.
int syncTrackSave(const syncTrack_t *track, const char *path);
// The same without the log line: on failure -1 with the line syncTrackSave would log in message
// (for a caller that says a repeated failure once).
int syncTrackWrite(const syncTrack_t *track, const char *path, char *message, size_t size);
