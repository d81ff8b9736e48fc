// Fuzz target: a track file's bytes through the loader. The keys kept must be sorted with known
// interpolations; values are looked up around every key; and a track written out again and
// read back must give the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/sync/syncTrack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    syncTrack_t track{};
    syncTrackLoadMemory(&track, data, size, "fuzz");
    for (uint32_t i = 0; i < track.count; i++) {
        if (track.keys[i].interpolation > SYNC_RAMP || (i > 0 && track.keys[i].row <= track.keys[i - 1].row))
            std::abort();
        double row = track.keys[i].row;
        syncTrackValue(&track, row - 0.5);
        syncTrackValue(&track, row);
        syncTrackValue(&track, row + 0.25);
    }
    std::vector<unsigned char> bytes(syncTrackEncode(&track, nullptr, 0));
    syncTrackEncode(&track, bytes.data(), bytes.size());
    syncTrack_t again{};
    if (syncTrackLoadMemory(&again, bytes.data(), bytes.size(), "again") != SYNC_LOAD_OK || again.count != track.count)
        std::abort();
    if (track.count && std::memcmp(again.keys, track.keys, sizeof(syncKey_t) * track.count) != 0) {
        // Padding aside, the fields must agree.
        for (uint32_t i = 0; i < track.count; i++)
            if (again.keys[i].row != track.keys[i].row ||
                std::memcmp(&again.keys[i].value, &track.keys[i].value, sizeof(float)) != 0 ||
                again.keys[i].interpolation != track.keys[i].interpolation)
                std::abort();
    }
    syncTrackClear(&again);
    syncTrackClear(&track);
    return 0;
}
