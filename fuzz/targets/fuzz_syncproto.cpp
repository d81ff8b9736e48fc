// Fuzz target: bytes from a sync editor through the message reader, as the show reads them: the
// greeting first, then message after message against a track count taken from the first byte,
// applying every key to tracks of that count. A read must never claim more bytes than it was
// given, and a message taken must carry a valid index and interpolation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "system/sync/syncProtocol.h"
#include "system/sync/syncTrack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    uint32_t trackCount = data[0] % 8;
    data++;
    size--;
    char reason[128];
    int greeting = syncProtocolReadGreeting(data, size, reason, sizeof reason);
    size_t at = greeting > 0 ? (size_t)greeting : 0;
    std::vector<syncTrack_t> tracks(trackCount, syncTrack_t{});
    while (at < size) {
        syncMessage_t message;
        int used = syncProtocolRead(data + at, size - at, trackCount, &message, reason, sizeof reason);
        if (used <= 0)
            break;
        if ((size_t)used > size - at)
            std::abort();
        at += (size_t)used;
        if (message.command == SYNC_CMD_SET_KEY || message.command == SYNC_CMD_DELETE_KEY) {
            if (message.track >= trackCount)
                std::abort();
            if (message.command == SYNC_CMD_SET_KEY &&
                syncTrackSetKey(&tracks[message.track], message.row, message.value, message.interpolation) != 0)
                std::abort();
            if (message.command == SYNC_CMD_DELETE_KEY)
                syncTrackDeleteKey(&tracks[message.track], message.row);
        }
    }
    for (syncTrack_t &track : tracks)
        syncTrackClear(&track);
    return 0;
}
