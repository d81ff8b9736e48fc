// Live-sync benchmark: the per-frame cost of syncUpdate in play mode with 200 bound tracks of
// 64 keys each (every interpolation), the value lookup of one track alone, and the binding and
// file loading at start-up that the frame no longer pays for; and a track filled key by key in
// rising, falling and alternating row order.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quietStdout.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/sync/syncTrack.h"
#include "system/timer/timer.h"

namespace {

const int TRACKS = 200;
const int KEYS = 64;

uint32_t ticks = 0;
uint32_t benchTicks(void) { return ticks; }

std::vector<std::string> variableNames, trackNames;
std::vector<float> memory(TRACKS);

// A scene with TRACKS variables, each bound to a track with KEYS keys set the way an editor sets them.
void bindTracks(void)
{
    playerScene *scene = addPlayerScene("Bench", "0:00", "#999:00", nullptr, nullptr, nullptr);
    variableNames.resize(TRACKS);
    trackNames.resize(TRACKS);
    quietBegin();
    for (int i = 0; i < TRACKS; i++) {
        variableNames[i] = "V" + std::to_string(i);
        trackNames[i] = "Bench:V" + std::to_string(i);
        addVariableDecimal(scene, variableNames[i].c_str(), &memory[i]);
        syncBindVariable(scene, variableNames[i].c_str(), trackNames[i].c_str());
        syncTrack_t *track = const_cast<syncTrack_t *>(syncGetTrack(trackNames[i].c_str()));
        for (int k = 0; k < KEYS; k++)
            syncTrackSetKey(track, k * 24, (float)(k % 7) + 1, (uint8_t)(k % 4));
    }
    quietEnd();
}

void BM_SyncUpdate200Tracks(benchmark::State &state)
{
    timerSetTickSource(benchTicks);
    timerInit(-1);
    bindTracks();
    for (auto _ : state) {
        // One frame of show time further each time, within the keys: every lookup is a new row.
        ticks = (ticks + 12) % 90000;
        timerUpdate();
        syncUpdate();
        benchmark::DoNotOptimize(memory.data());
    }
    const syncTrack_t *first = syncGetTrack(trackNames[0].c_str());
    if (!first || first->count != KEYS || memory[7] == 0)
        state.SkipWithError("the tracks were not bound");
    state.SetLabel("200 tracks x 64 keys");
    quietBegin();
    syncDeinit();
    cleanPlayerScene();
    quietEnd();
}
BENCHMARK(BM_SyncUpdate200Tracks)->Unit(benchmark::kMicrosecond);

void BM_TrackValue(benchmark::State &state)
{
    syncTrack_t track{};
    for (int k = 0; k < KEYS; k++)
        syncTrackSetKey(&track, k * 24, (float)k, (uint8_t)(k % 4));
    double row = 0;
    for (auto _ : state) {
        row += 0.37;
        if (row > KEYS * 24)
            row = 0;
        benchmark::DoNotOptimize(syncTrackValue(&track, row));
    }
    syncTrackClear(&track);
}
BENCHMARK(BM_TrackValue);

// A whole track of keys as an editor might send them: in rising row order, in falling order (each
// new key before all the others), or from both ends towards the middle. Per key.
void BM_TrackFill(benchmark::State &state)
{
    const int32_t keys = (int32_t)state.range(0);
    const int order = (int)state.range(1);
    for (auto _ : state) {
        syncTrack_t track{};
        for (int32_t i = 0; i < keys; i++) {
            int32_t row = order == 0 ? i : order == 1 ? keys - i : (i % 2 ? i : -i);
            syncTrackSetKey(&track, row, (float)i, SYNC_LINEAR);
        }
        benchmark::DoNotOptimize(track.keys);
        syncTrackClear(&track);
    }
    state.SetItemsProcessed(state.iterations() * keys);
    state.SetLabel(order == 0 ? "rising rows" : order == 1 ? "falling rows" : "both ends");
}
BENCHMARK(BM_TrackFill)
    ->Args({1 << 16, 0})
    ->Args({1 << 16, 1})
    ->Args({1 << 16, 2})
    ->Args({SYNC_TRACK_MAX_KEYS, 0})
    ->Args({SYNC_TRACK_MAX_KEYS, 1})
    ->Args({SYNC_TRACK_MAX_KEYS, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
