// The sync editors' wire protocol, as pure functions over byte buffers: the greetings, the
// messages an editor sends (read only once all of a message has arrived, every index and value
// checked) and the messages the show sends. Integers are big-endian, floats their 32-bit pattern.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define SYNC_GREETING_SHOW "hello, synctracker!"
#define SYNC_GREETING_EDITOR "hello, demo!"

// Command bytes.
#define SYNC_CMD_SET_KEY 0
#define SYNC_CMD_DELETE_KEY 1
#define SYNC_CMD_GET_TRACK 2
#define SYNC_CMD_SET_ROW 3
#define SYNC_CMD_PAUSE 4
#define SYNC_CMD_SAVE_TRACKS 5

// One message from the editor. Fields other than command hold what that command carries.
typedef struct {
    uint8_t command;        // SYNC_CMD_SET_KEY, _DELETE_KEY, _SET_ROW, _PAUSE or _SAVE_TRACKS
    uint32_t track;         // SET_KEY, DELETE_KEY: below the track count
    int32_t row;            // SET_KEY, DELETE_KEY, SET_ROW
    float value;            // SET_KEY
    uint8_t interpolation;  // SET_KEY: 0 to 3
    uint8_t pause;          // PAUSE: 1 pause, 0 play
} syncMessage_t;

// Results of the readers.
#define SYNC_READ_MORE 0        // not all of it has arrived yet
#define SYNC_READ_MALFORMED -1  // reason says what is wrong

// The editor's greeting at the start of data: its length when it is there and right,
// SYNC_READ_MORE while it is still arriving, SYNC_READ_MALFORMED (with reason) for anything else.
int syncProtocolReadGreeting(const unsigned char *data, size_t size, char *reason, size_t reasonSize);

// The first message at the start of data, for a connection with trackCount tracks: the bytes
// it takes (above 0) with the message in out, SYNC_READ_MORE, or SYNC_READ_MALFORMED with a
// reason (unknown command, track index out of range, interpolation above 3, pause flag other
// than 0 or 1).
int syncProtocolRead(const unsigned char *data, size_t size, uint32_t trackCount, syncMessage_t *out, char *reason,
                     size_t reasonSize);

// The show's messages, written into buffer: the bytes written, or 0 when they do not fit.
size_t syncProtocolWriteGetTrack(const char *name, unsigned char *buffer, size_t size);
size_t syncProtocolWriteSetRow(int32_t row, unsigned char *buffer, size_t size);
