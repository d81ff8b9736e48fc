// The sync editors' wire protocol (see syncProtocol.h). Nothing here trusts the wire: a message
// is taken only when all of it is in the buffer, and its index and values are checked against
// what the connection announced before anyone uses them.
#include "system/sync/syncProtocol.h"

#include <cstdio>
#include <cstring>

// ---- Internal helpers ----

static uint32_t getU32be(const unsigned char *p)
{
    // Each byte is widened before its shift, because a first byte of 0x80 or more would overflow a
    // plain int when shifted by 24. Bytes 00 00 01 02 give 258.
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

static void putU32be(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

static int malformed(char *reason, size_t reasonSize, const char *fmt, unsigned a, unsigned b)
{
    // A format with a single %u leaves b unused, which snprintf allows. Without a reason buffer
    // only the text is skipped; the result stays the same.
    if (reason && reasonSize)
        std::snprintf(reason, reasonSize, fmt, a, b);
    return SYNC_READ_MALFORMED;
}

// Bytes of each editor command, the command byte included; 0 for commands an editor never sends.
static size_t messageLength(uint8_t command)
{
    switch (command) {
    case SYNC_CMD_SET_KEY:
        return 1 + 4 + 4 + 4 + 1;
    case SYNC_CMD_DELETE_KEY:
        return 1 + 4 + 4;
    case SYNC_CMD_SET_ROW:
        return 1 + 4;
    case SYNC_CMD_PAUSE:
        return 1 + 1;
    case SYNC_CMD_SAVE_TRACKS:
        return 1;
    default:
        return 0;
    }
}

// ---- Readers ----

int syncProtocolReadGreeting(const unsigned char *data, size_t size, char *reason, size_t reasonSize)
{
    static const size_t length = sizeof SYNC_GREETING_EDITOR - 1;
    // Only the bytes that have arrived are compared, so a wrong start is refused at once: "hello"
    // gives SYNC_READ_MORE, "help" is already malformed, and the full 12 bytes return 12.
    size_t compared = size < length ? size : length;
    if (std::memcmp(data, SYNC_GREETING_EDITOR, compared) != 0) {
        if (reason && reasonSize)
            std::snprintf(reason, reasonSize, "the editor's greeting is not \"%s\"", SYNC_GREETING_EDITOR);
        return SYNC_READ_MALFORMED;
    }
    return size < length ? SYNC_READ_MORE : (int)length;
}

int syncProtocolRead(const unsigned char *data, size_t size, uint32_t trackCount, syncMessage_t *out, char *reason,
                     size_t reasonSize)
{
    if (size == 0)
        return SYNC_READ_MORE;
    uint8_t command = data[0];
    size_t length = messageLength(command);
    // This comes before the wait for more bytes, since without a known length nothing tells where
    // the next message starts. SYNC_CMD_GET_TRACK ends here too.
    if (length == 0)
        return malformed(reason, reasonSize, "unknown command byte %u", command, 0);
    // Past this test data holds the complete message, 14 bytes for a set key, so the fixed offsets
    // below stay inside it.
    if (size < length)
        return SYNC_READ_MORE;
    syncMessage_t message;
    std::memset(&message, 0, sizeof message);
    message.command = command;
    switch (command) {
    case SYNC_CMD_SET_KEY:
    case SYNC_CMD_DELETE_KEY:
        message.track = getU32be(data + 1);
        message.row = (int32_t)getU32be(data + 5);
        // With 3 tracks index 2 passes and 3 is refused; with no tracks every index is refused.
        if (message.track >= trackCount)
            return malformed(reason, reasonSize, "track index %u out of range (%u tracks)", message.track,
                             trackCount);
        if (command == SYNC_CMD_SET_KEY) {
            uint32_t bits = getU32be(data + 9);
            std::memcpy(&message.value, &bits, sizeof bits);
            message.interpolation = data[13];
            if (message.interpolation > 3)
                return malformed(reason, reasonSize, "interpolation %u above 3", message.interpolation, 0);
        }
        break;
    case SYNC_CMD_SET_ROW:
        message.row = (int32_t)getU32be(data + 1);
        break;
    case SYNC_CMD_PAUSE:
        message.pause = data[1];
        if (message.pause > 1)
            return malformed(reason, reasonSize, "pause flag %u is neither 0 nor 1", message.pause, 0);
        break;
    default:
        break;
    }
    // Written only after all checks, so out is untouched when more bytes are needed or the message
    // is malformed. With a null out the caller still learns the length.
    if (out)
        *out = message;
    return (int)length;
}

// ---- Writers ----

size_t syncProtocolWriteGetTrack(const char *name, unsigned char *buffer, size_t size)
{
    size_t nameLength = name ? std::strlen(name) : 0;
    // size < 5 is tested before size - 5, which would otherwise wrap round to a huge number. The
    // name "A:B" needs 5 + 3 = 8 bytes; a null name is sent as an empty one.
    if (nameLength > 0xffffffffu || !buffer || size < 5 || size - 5 < nameLength)
        return 0;
    buffer[0] = SYNC_CMD_GET_TRACK;
    putU32be(buffer + 1, (uint32_t)nameLength);
    if (nameLength)
        std::memcpy(buffer + 5, name, nameLength);
    return 5 + nameLength;
}

size_t syncProtocolWriteSetRow(int32_t row, unsigned char *buffer, size_t size)
{
    if (!buffer || size < 5)
        return 0;
    buffer[0] = SYNC_CMD_SET_ROW;
    putU32be(buffer + 1, (uint32_t)row);
    return 5;
}
