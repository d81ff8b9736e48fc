// Keyframe tracks and their files (see syncTrack.h). A track file comes from an editor session
// or from a stranger alike: every count and length is checked before it is used, and a fault
// keeps what was whole before it.
#include "system/sync/syncTrack.h"


#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/debug/debugPrint.h"
#include "system/io/fileRead.h"
#include "system/io/fileSave.h"

// Keeps a track as one allocation of rising, distinct rows with free slots at both ends, and turns
// it into values, edits and file bytes. Editing finds a slot by binary search, gets a free slot
// from makeRoom and shifts the shorter side; evaluation searches the same array and blends two
// neighbouring keys. Loading reads the whole file, then refills the emptied track through
// reserveKeys, while saving encodes into a buffer and replaces the file. The allocation starts at
// keys minus headroom, so only that address may go to realloc or free.
static const size_t KEY_BYTES = 9;  // row, value, interpolation

// ---- Internal helpers ----

// The index of the last key whose row is at or before row, or -1 when row is before them all.
static long lastKeyAtOrBefore(const syncTrack_t *track, double row)
{
    // Binary search in which found keeps the best candidate so far. With keys on rows 0, 10 and
    // 20, row 15 gives index 1 and row -1 gives -1. Rows are compared as doubles, which hold every
    // int32_t exactly, so the fraction of row counts.
    long low = 0, high = (long)track->count - 1, found = -1;
    while (low <= high) {
        long mid = low + (high - low) / 2;
        if ((double)track->keys[mid].row <= row) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return found;
}

// The index of the key on row, or where it would go.
static uint32_t keySlot(const syncTrack_t *track, int32_t row)
{
    // Finds the first key whose row is not below row. With rows 0, 10 and 20, row 10 gives 1, row
    // 15 gives 2 and row 30 gives 3, which is count, so callers must compare the slot with count
    // before reading a key there.
    uint32_t low = 0, high = track->count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (track->keys[mid].row < row)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Room for wanted keys from keys[0] on, for a loader that fills an emptied track in order.
static bool reserveKeys(syncTrack_t *track, uint32_t wanted)
{
    // An emptied track may still have headroom from earlier inserts at the front. Taking it back
    // makes keys the start of the allocation, so every slot counts for the load.
    if (track->count == 0 && track->headroom > 0) {
        track->keys -= track->headroom;
        track->headroom = 0;
    }
    if (wanted <= track->capacity - track->headroom)
        return true;
    syncKey_t *base = track->keys ? track->keys - track->headroom : nullptr;
    uint32_t capacity = track->capacity ? track->capacity : 8;
    // Doubles from at least 8: 20 wanted keys go 8, 16, 32. The loop needs wanted plus headroom to
    // stay within SYNC_TRACK_MAX_KEYS to end; the loader refuses larger counts, and its emptied
    // track has no headroom here.
    while (capacity < wanted + track->headroom)
        capacity = capacity > SYNC_TRACK_MAX_KEYS / 2 ? SYNC_TRACK_MAX_KEYS : capacity * 2;
    if (capacity < wanted + track->headroom)
        return false;
    void *grown = std::realloc(base, sizeof(syncKey_t) * capacity);
    // A failed realloc leaves the old block alive, and the track's fields still describe it.
    if (!grown)
        return false;
    track->keys = static_cast<syncKey_t *>(grown) + track->headroom;
    track->capacity = capacity;
    return true;
}

// Makes one free slot just before the keys (front) or just after them. When the side asked for
// has none, the keys are moved to the middle of the free slots if these are many enough to pay
// for the move, else into an allocation twice as large: either way a run of inserts at one end
// costs a constant per key, amortised.
static bool makeRoom(syncTrack_t *track, bool front)
{
    uint32_t after = track->capacity - track->headroom - track->count;
    if (front ? track->headroom > 0 : after > 0)
        return true;
    syncKey_t *base = track->keys ? track->keys - track->headroom : nullptr;
    uint32_t spare = track->headroom + after;
    // With 100 keys and 40 free slots, 40 is above 25, so the keys move and no memory is
    // allocated. With only 20 free slots it allocates instead, as such moves would come round too
    // often.
    if (spare > 0 && spare > track->count / 4) {
        // The odd slot goes to the side asked for: with one spare slot, head is 1 for front and 0
        // for back, so the caller always finds its slot.
        uint32_t head = front ? (spare + 1) / 2 : spare / 2;
        std::memmove(base + head, track->keys, sizeof(syncKey_t) * track->count);
        track->keys = base + head;
        track->headroom = head;
        return true;
    }
    // The first insert into a zeroed track starts from 8 and doubles at once, giving 16 slots.
    uint32_t capacity = track->capacity ? track->capacity : 8;
    capacity = capacity > SYNC_TRACK_MAX_KEYS / 2 ? SYNC_TRACK_MAX_KEYS : capacity * 2;
    if (capacity <= track->count)
        return false;
    if (!front && track->headroom == 0) {
        // Growing at the back of keys that start the allocation: the allocator may extend it.
        void *extended = std::realloc(base, sizeof(syncKey_t) * capacity);
        if (!extended)
            return false;
        track->keys = static_cast<syncKey_t *>(extended);
        track->capacity = capacity;
        return true;
    }
    // A new block, since the keys have to land at another offset than realloc would leave them.
    // The old one is freed only after the copy, so a failed malloc changes nothing.
    syncKey_t *grown = static_cast<syncKey_t *>(std::malloc(sizeof(syncKey_t) * capacity));
    if (!grown)
        return false;
    spare = capacity - track->count;
    // For the front, half the free slots go before the keys: 8 keys in 16 slots get 4 on each
    // side. For the back, all of them go behind.
    uint32_t head = front ? (spare + 1) / 2 : 0;
    if (track->count)
        std::memcpy(grown + head, track->keys, sizeof(syncKey_t) * track->count);
    std::free(base);
    track->keys = grown + head;
    track->headroom = head;
    track->capacity = capacity;
    return true;
}

// Each byte is widened before its shift, so a top byte of 0x80 or more cannot overflow a signed
// int. The bytes 10 27 00 00 (hex) read as 10000 on a host of either byte order.
static uint32_t getU32le(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void putU32le(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

// ---- Values ----

float syncTrackValue(const syncTrack_t *track, double row)
{
    if (!track || track->count == 0)
        return 0;
    // A NaN row compares false with every key, so it ends up at the first key's value like a row
    // before the track.
    long at = lastKeyAtOrBefore(track, row);
    if (at < 0)
        return track->keys[0].value;
    // The last key has no successor to blend towards, so its interpolation has no effect until a
    // later key is added.
    if ((uint32_t)at == track->count - 1)
        return track->keys[at].value;
    const syncKey_t &from = track->keys[at];
    const syncKey_t &to = track->keys[at + 1];
    // Rows rise strictly, so the divisor is above 0 and t runs from 0 up to, but not including, 1.
    // Subtracting as doubles keeps rows far apart from overflowing int32_t.
    double t = (row - from.row) / ((double)to.row - from.row);
    switch (from.interpolation) {
    case SYNC_LINEAR:
        break;
    case SYNC_SMOOTH:
        // With value 0 on row 0 and value 4 on row 8, row 2 has t = 0.25. Linear gives 1, this
        // curve 0.15625 × 4 = 0.625, and SYNC_RAMP 0.0625 × 4 = 0.25.
        t = t * t * (3 - 2 * t);
        break;
    case SYNC_RAMP:
        t = t * t;
        break;
    // SYNC_STEP comes here and holds the key's value until the next key's row.
    default:
        return from.value;
    }
    return (float)(from.value + ((double)to.value - from.value) * t);
}

// ---- Editing ----

int syncTrackSetKey(syncTrack_t *track, int32_t row, float value, uint8_t interpolation)
{
    if (!track || interpolation > SYNC_RAMP)
        return -1;
    uint32_t slot = keySlot(track, row);
    // Replacing comes before the limit check and needs no new slot, so it works on a full track
    // too.
    if (slot < track->count && track->keys[slot].row == row) {
        track->keys[slot].value = value;
        track->keys[slot].interpolation = interpolation;
        return 0;
    }
    // The keys on the shorter side of the slot move: before it into the headroom, or after it.
    bool front = slot < track->count / 2;
    if (track->count >= SYNC_TRACK_MAX_KEYS || !makeRoom(track, front))
        return -1;
    // Stepping keys back by one shifts every index up by one, so moving the first slot keys down
    // leaves keys[slot] free. For slot 2 of 10 keys, two keys move instead of eight.
    if (front) {
        track->keys--;
        track->headroom--;
        std::memmove(track->keys, track->keys + 1, sizeof(syncKey_t) * slot);
    } else {
        std::memmove(track->keys + slot + 1, track->keys + slot, sizeof(syncKey_t) * (track->count - slot));
    }
    track->keys[slot].row = row;
    track->keys[slot].value = value;
    track->keys[slot].interpolation = interpolation;
    track->count++;
    return 0;
}

// Closes the gap from the side with fewer keys; the freed slot joins the headroom or the slots
// behind. The allocation never shrinks here, so deleting the last key still leaves memory for
// syncTrackClear to release.
int syncTrackDeleteKey(syncTrack_t *track, int32_t row)
{
    if (!track)
        return -1;
    uint32_t slot = keySlot(track, row);
    if (slot >= track->count || track->keys[slot].row != row)
        return -1;
    if (slot < track->count / 2) {
        std::memmove(track->keys + 1, track->keys, sizeof(syncKey_t) * slot);
        track->keys++;
        track->headroom++;
    } else {
        std::memmove(track->keys + slot, track->keys + slot + 1, sizeof(syncKey_t) * (track->count - slot - 1));
    }
    track->count--;
    return 0;
}

void syncTrackClear(syncTrack_t *track)
{
    if (!track)
        return;
    // free needs the address the allocator returned, which lies headroom slots before keys.
    std::free(track->keys ? track->keys - track->headroom : nullptr);
    track->keys = nullptr;
    track->count = 0;
    track->capacity = 0;
    track->headroom = 0;
}

// ---- Files ----

// keepSlash: the names files had before '/' was escaped (a '/' in the name made a sub-folder).
static int encodeFileName(const char *name, bool keepSlash, char *buffer, size_t size)
{
    static const char hex[] = "0123456789ABCDEF";
    if (!buffer || size == 0)
        return -1;
    std::string path = "data/sync_";
    // Bytes are read as unsigned so that those from 0x80 up give valid hex indices; a multi-byte
    // character becomes one escape per byte. A null name is treated as an empty one.
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name ? name : ""); *c; c++) {
        bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '.' ||
                     *c == '_' || (keepSlash && *c == '/');
        if (plain) {
            path += (char)*c;
        } else {
            // '-' is itself escaped, as "-2D", so two different names cannot share a file when '/'
            // is escaped too. "Cam:X" becomes "data/sync_Cam-3AX.track".
            path += '-';
            path += hex[*c >> 4];
            path += hex[*c & 15];
        }
    }
    path += ".track";
    // The terminating zero needs a byte as well: a path of 23 characters needs a buffer of 24.
    if (path.size() >= size) {
        buffer[0] = '\0';
        return -1;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return (int)path.size();
}

int syncTrackFileName(const char *name, char *buffer, size_t size) { return encodeFileName(name, false, buffer, size); }

int syncTrackOldFileName(const char *name, char *buffer, size_t size)
{
    // Without '/' both encodings give the same path, so there is no second file to look for.
    if (!name || !std::strchr(name, '/')) {
        if (buffer && size)
            buffer[0] = '\0';
        return -1;
    }
    return encodeFileName(name, true, buffer, size);
}

// Reuses the track's allocation where it is large enough. SYNC_LOAD_MALFORMED does not mean an
// empty track: count says what was kept, which is every key when the only fault is extra bytes at
// the end.
int syncTrackLoadMemory(syncTrack_t *track, const unsigned char *data, size_t size, const char *fileName)
{
    track->count = 0;
    if (!fileName)
        fileName = "(memory)";
    if (size < 4) {
        debugError("Track file \"%s\" is %zu bytes long, too short for its key count; the track has no keys.",
                   fileName, size);
        return SYNC_LOAD_MALFORMED;
    }
    int32_t count = (int32_t)getU32le(data);
    if (count < 0) {
        debugError("Track file \"%s\" holds a negative key count (%d); the track has no keys.", fileName, count);
        return SYNC_LOAD_MALFORMED;
    }
    if (count > SYNC_TRACK_MAX_KEYS) {
        debugError("Track file \"%s\" holds %d keys, more than the %d a track may have; the track has no keys.",
                   fileName, count, SYNC_TRACK_MAX_KEYS);
        return SYNC_LOAD_MALFORMED;
    }
    // Room for what the file really holds, not for what its count claims.
    size_t whole = (size - 4) / KEY_BYTES;
    // A file of 22 bytes that claims 1000 keys gets room for (22 - 4) / 9 = 2. The loop below
    // stops at the third key, before it would write past that room.
    if (!reserveKeys(track, (uint32_t)(whole < (size_t)count ? whole : (size_t)count))) {
        debugError("Track file \"%s\": not enough memory for its %d keys; the track has no keys.", fileName, count);
        return SYNC_LOAD_MALFORMED;
    }
    for (uint32_t i = 0; i < (uint32_t)count; i++) {
        size_t at = 4 + (size_t)i * KEY_BYTES;
        // The subtraction cannot wrap: each earlier round proved its nine bytes were there, so at
        // is never beyond size.
        if (size - at < KEY_BYTES) {
            debugError("Track file \"%s\" ends inside key %u of %d; the %u keys before it are kept.", fileName, i + 1,
                       count, i);
            return SYNC_LOAD_MALFORMED;
        }
        int32_t row = (int32_t)getU32le(data + at);
        uint32_t bits = getU32le(data + at + 4);
        uint8_t interpolation = data[at + 8];
        // Both binary searches and the division in syncTrackValue depend on strictly rising rows,
        // so a duplicate or falling row drops the whole track, unlike the other faults in a key.
        if (i > 0 && row <= track->keys[i - 1].row) {
            debugError("Track file \"%s\": key %u is on row %d, not after row %d of the key before it; the track "
                       "has no keys.",
                       fileName, i + 1, row, track->keys[i - 1].row);
            track->count = 0;
            return SYNC_LOAD_MALFORMED;
        }
        if (interpolation > SYNC_RAMP) {
            debugError("Track file \"%s\": key %u has the unknown interpolation %u; the %u keys before it are kept.",
                       fileName, i + 1, (unsigned)interpolation, i);
            return SYNC_LOAD_MALFORMED;
        }
        float value;
        // Copies the bit pattern unchanged; a cast would convert the integer's numeric value
        // instead.
        std::memcpy(&value, &bits, sizeof value);
        track->keys[i].row = row;
        track->keys[i].value = value;
        track->keys[i].interpolation = interpolation;
        // Raised only once the key is complete, so a return in a later round leaves just the whole
        // keys counted.
        track->count = i + 1;
    }
    size_t used = 4 + (size_t)count * KEY_BYTES;
    if (size > used) {
        debugError("Track file \"%s\" has %zu bytes after its %d keys; they are ignored.", fileName, size - used,
                   count);
        return SYNC_LOAD_MALFORMED;
    }
    return SYNC_LOAD_OK;
}

int syncTrackLoad(syncTrack_t *track, const char *path)
{
    // Emptied before the read, so every failure leaves no keys. A caller that wants to keep the
    // old keys on failure has to load into another record.
    track->count = 0;
    std::vector<uint8_t> bytes;
    switch (fileReadWhole(path, &bytes, SYNC_TRACK_MAX_FILE_BYTES)) {
    case FILE_READ_OK:
        break;
    case FILE_READ_MISSING:
        return SYNC_LOAD_MISSING;
    case FILE_READ_OPEN_FAILED:
        debugError("Couldn't open track file \"%s\": %s; the track has no keys.", path, std::strerror(errno));
        return SYNC_LOAD_MALFORMED;
    case FILE_READ_TOO_LARGE:
        debugError("Track file \"%s\" is over %zu bytes, more than a track of %d keys needs; the track has no keys.",
                   path, SYNC_TRACK_MAX_FILE_BYTES, SYNC_TRACK_MAX_KEYS);
        return SYNC_LOAD_MALFORMED;
    case FILE_READ_NOT_REGULAR:  // said by the reader
        return SYNC_LOAD_MALFORMED;
    default:
        debugError("Couldn't read track file \"%s\"; the track has no keys.", path);
        return SYNC_LOAD_MALFORMED;
    }
    return syncTrackLoadMemory(track, bytes.data(), bytes.size(), path);
}

// Call it first with a null buffer for the size, then with a buffer of that size; the track must
// not change in between. A result above size means nothing was written. Two keys need 4 + 2 × 9 =
// 22 bytes, and an empty track still needs 4.
size_t syncTrackEncode(const syncTrack_t *track, unsigned char *buffer, size_t size)
{
    size_t needed = 4 + (size_t)track->count * KEY_BYTES;
    if (!buffer || size < needed)
        return needed;
    putU32le(buffer, track->count);
    for (uint32_t i = 0; i < track->count; i++) {
        // Fields are written one by one because the file's records are packed into nine bytes,
        // while syncKey_t in memory usually has padding.
        unsigned char *p = buffer + 4 + (size_t)i * KEY_BYTES;
        uint32_t bits;
        std::memcpy(&bits, &track->keys[i].value, sizeof bits);
        putU32le(p, (uint32_t)track->keys[i].row);
        putU32le(p + 4, bits);
        p[8] = track->keys[i].interpolation;
    }
    return needed;
}

int syncTrackWrite(const syncTrack_t *track, const char *path, char *message, size_t size)
{
    std::vector<unsigned char> bytes(syncTrackEncode(track, nullptr, 0));
    syncTrackEncode(track, bytes.data(), bytes.size());
    fileSaveStage_t stage;
    int failure = fileSaveReplacing(path, bytes.data(), bytes.size(), &stage);
    if (!failure)
        return 0;
    if (message && size) {
        // At this stage the new keys are already in place, yet the result is still -1, so a
        // failure does not always mean that the file holds the old keys.
        if (stage == FILE_SAVE_SYNCING)
            std::snprintf(message, size, "Track file \"%s\" is written, but its folder could not be synced: %s.", path,
                          std::strerror(failure));
        else
            std::snprintf(message, size, "Couldn't write track file \"%s\": %s; the old file is left as it was.", path,
                          std::strerror(failure));
    }
    return -1;
}

int syncTrackSave(const syncTrack_t *track, const char *path)
{
    char message[4096 + 200];
    if (syncTrackWrite(track, path, message, sizeof message) == 0)
        return 0;
    // The message goes through "%s" because the path in it may contain a percent sign, which would
    // otherwise be read as a format.
    debugError("%s", message);
    return -1;
}
