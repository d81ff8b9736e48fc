// The audio layer (see fmod.h). One output device per system; each playing channel has a ring
// of decoded frames that the layer's decoding thread keeps filled in small chunks, and the
// device callback only copies from the rings. The layer's operations serialise on one lock;
// the decoding thread and the operations share each system's mutex; the callback takes no
// lock at all (the rings are single-producer, single-consumer) and is held off with the
// device's own lock whenever a ring is swapped or the list of channels it walks changes. A
// seek decodes its first frames into a spare ring while the device plays on from the old one,
// and holds the device off only to swap the two: never while decoding.
#include "system/audio/fmod.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "system/audio/audioDecoder.h"
#include "system/audio/audioOutput.h"
#include "system/io/fileRead.h"

// ---- Tunables ----
static const uint64_t RING_FRAMES = 16384;       // about 370 ms decoded ahead of the device
static const int CHUNK_FRAMES = 256;             // one decoding step; also the tracker position's grain
static const int PREFILL_FRAMES = 4096;          // decoded at once on play and seek: four device callbacks
static const int DEVICE_BUFFER_FRAMES = 1024;    // asked of the device per callback
static const size_t MARKER_SLOTS = RING_FRAMES / CHUNK_FRAMES + 8;
static const int REFILL_INTERVAL_MS = 5;
static const int MAX_CHANNELS = 4096;

struct trackerMarker {
    uint64_t frame; // stream frame at which the position below begins
    int order;
    int row;
};

struct audioSound {
    audioSystem_t *system = nullptr;
    std::vector<unsigned char> data; // the whole file
    bool module = false;
};

struct audioChannel {
    audioSystem_t *system = nullptr;
    int index = 0;
    // Producer side and bookkeeping: under the system's mutex.
    audioSound_t *sound = nullptr; // null: free
    audioDecoder_t *decoder = nullptr;
    bool paused = false;
    bool decodeEnded = false;
    uint64_t length = 0;    // frames
    uint64_t baseFrame = 0; // stream frame of ring count leadIn; changed only with the device held off
    uint64_t leadIn = 0;    // frames of silence the ring begins with since the last reset
    trackerMarker markers[MARKER_SLOTS];
    size_t markerFirst = 0, markerCount = 0;
    // Shared with the callback.
    std::vector<int16_t> ring;          // RING_FRAMES interleaved stereo frames
    std::vector<int16_t> spare;         // the next position's ring, filled before the swap
    std::atomic<uint64_t> written{0};   // frames put into the ring since the last reset
    std::atomic<uint64_t> taken{0};     // frames the device has taken since the last reset
    std::atomic<bool> mixing{false};
};

struct audioSystem {
    bool initialized = false;
    int maxChannels = 0;
    const audioOutput_t *output = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::thread decoderThread;
    bool quit = false;
    // Changed under the mutex and with the device held off; the callback walks it.
    std::vector<std::unique_ptr<audioChannel_t>> channels;
    std::vector<audioSound_t *> sounds;
};

// ---- Module state ----
static std::mutex apiMutex;                       // one operation at a time
static std::vector<audioSystem_t *> liveSystems;  // to tell live handles from stale ones

static const char *const resultTexts[AUDIO_RESULT_COUNT] = {
    "No errors.",
    "An argument is missing or out of range.",
    "The handle does not name a live object of the audio layer.",
    "Not enough memory.",
    "The audio system has not been initialised.",
    "The audio system is already initialised.",
    "No audio output device could be opened.",
    "The decoding thread could not be started.",
    "The file was not found.",
    "The file could not be read.",
    "The file is empty.",
    "The file is too large to load.",
    "The file is not in a format the audio layer can decode, or it is damaged.",
    "The sound's sample rate is not supported.",
    "No free channel is left to play on.",
    "The position unit does not apply to this sound.",
    "The channel has stopped: its sound was released.",
};

// ---- Internal helpers ----

static bool systemIsLive(audioSystem_t *system)
{
    return system && std::find(liveSystems.begin(), liveSystems.end(), system) != liveSystems.end();
}

static bool soundIsLive(audioSound_t *sound)
{
    if (!sound)
        return false;
    for (audioSystem_t *system : liveSystems)
        if (std::find(system->sounds.begin(), system->sounds.end(), sound) != system->sounds.end())
            return true;
    return false;
}

static bool channelIsLive(audioChannel_t *channel)
{
    if (!channel)
        return false;
    for (audioSystem_t *system : liveSystems)
        for (const auto &owned : system->channels)
            if (owned.get() == channel)
                return true;
    return false;
}

static void holdDevice(audioSystem_t *system)
{
    if (system->output)
        system->output->lock();
}

static void releaseDevice(audioSystem_t *system)
{
    if (system->output)
        system->output->unlock();
}

// Holds the device off for a scope, released on every way out (also when an allocation in it
// throws).
namespace {
struct deviceHold {
    audioSystem_t *system;
    explicit deviceHold(audioSystem_t *held) : system(held) { holdDevice(system); }
    ~deviceHold() { releaseDevice(system); }
    deviceHold(const deviceHold &) = delete;
    deviceHold &operator=(const deviceHold &) = delete;
};
} // namespace

static inline int16_t saturate(int32_t value)
{
    return static_cast<int16_t>(std::min(32767, std::max(-32768, value)));
}

// Runs on the device's thread: copies what each ring holds, silence where it runs dry.
static void mixCallback(void *user, int16_t *out, int frameCount)
{
    audioSystem_t *system = static_cast<audioSystem_t *>(user);
    std::memset(out, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frameCount));
    for (const auto &channel : system->channels) {
        if (!channel->mixing.load(std::memory_order_acquire))
            continue;
        uint64_t taken = channel->taken.load(std::memory_order_relaxed);
        uint64_t available = channel->written.load(std::memory_order_acquire) - taken;
        uint64_t count = std::min<uint64_t>(available, static_cast<uint64_t>(frameCount));
        const int16_t *ring = channel->ring.data();
        for (uint64_t i = 0; i < count; i++) {
            size_t at = static_cast<size_t>((taken + i) % RING_FRAMES) * 2;
            out[2 * i] = saturate(out[2 * i] + ring[at]);
            out[2 * i + 1] = saturate(out[2 * i + 1] + ring[at + 1]);
        }
        channel->taken.store(taken + count, std::memory_order_release);
    }
}

static void addMarker(audioChannel_t *channel, uint64_t frame)
{
    if (channel->markerCount == MARKER_SLOTS) {
        channel->markerFirst = (channel->markerFirst + 1) % MARKER_SLOTS;
        channel->markerCount--;
    }
    trackerMarker &marker = channel->markers[(channel->markerFirst + channel->markerCount) % MARKER_SLOTS];
    marker.frame = frame;
    marker.order = audioDecoderOrder(channel->decoder);
    marker.row = audioDecoderRow(channel->decoder);
    channel->markerCount++;
}

// Decodes one chunk into ring, which holds written frames of which taken have been played,
// if it has room; the system's mutex is held. Returns the frames decoded, 0 if none.
static uint64_t decodeInto(audioChannel_t *channel, int16_t *ring, uint64_t written, uint64_t taken)
{
    if (!channel->sound || !channel->decoder || channel->decodeEnded)
        return 0;
    if (RING_FRAMES - (written - taken) < static_cast<uint64_t>(CHUNK_FRAMES))
        return 0;
    if (written < channel->leadIn) {
        uint64_t count = std::min<uint64_t>(channel->leadIn - written, CHUNK_FRAMES);
        for (uint64_t i = 0; i < count; i++) {
            size_t at = static_cast<size_t>((written + i) % RING_FRAMES) * 2;
            ring[at] = 0;
            ring[at + 1] = 0;
        }
        return count;
    }
    if (channel->sound->module)
        addMarker(channel, channel->baseFrame + (written - channel->leadIn));
    int16_t chunk[CHUNK_FRAMES * 2];
    int count = audioDecoderRead(channel->decoder, chunk, CHUNK_FRAMES);
    if (count <= 0) {
        // Past the end the player's position means nothing: the last row played stands.
        if (channel->sound->module)
            channel->markerCount--;
        channel->decodeEnded = true;
        return 0;
    }
    for (int i = 0; i < count; i++) {
        size_t at = static_cast<size_t>((written + static_cast<uint64_t>(i)) % RING_FRAMES) * 2;
        ring[at] = chunk[2 * i];
        ring[at + 1] = chunk[2 * i + 1];
    }
    return static_cast<uint64_t>(count);
}

// One chunk into the ring the device plays from. Returns true if anything was decoded.
static bool decodeChunk(audioChannel_t *channel)
{
    uint64_t written = channel->written.load(std::memory_order_relaxed);
    uint64_t taken = channel->taken.load(std::memory_order_acquire);
    uint64_t count = decodeInto(channel, channel->ring.data(), written, taken);
    if (count == 0)
        return false;
    channel->written.store(written + count, std::memory_order_release);
    return true;
}

static void decoderLoop(audioSystem_t *system)
{
    std::unique_lock<std::mutex> lock(system->mutex);
    while (!system->quit) {
        bool worked = false;
        for (const auto &channel : system->channels)
            worked = decodeChunk(channel.get()) || worked;
        if (worked) {
            // Let a waiting operation in between chunks, but do not give up the processor: on
            // a busy machine a yield can cost a whole time slice per chunk and starve the device.
            lock.unlock();
            lock.lock();
            continue;
        }
        system->wake.wait_for(lock, std::chrono::milliseconds(REFILL_INTERVAL_MS));
    }
}

// Puts the decoder at frame and decodes ahead into the spare ring while the device plays on
// from the old one, then swaps the two with the device held off, so the device's next frames
// are the new position's. The system's mutex is held (the position's bookkeeping is read
// only under it).
static void restartAt(audioChannel_t *channel, uint64_t frame, uint64_t leadIn = 0)
{
    channel->leadIn = leadIn;
    channel->markerFirst = 0;
    channel->markerCount = 0;
    uint64_t reached = frame;
    channel->decodeEnded = !audioDecoderSeek(channel->decoder, frame, &reached);
    channel->baseFrame = std::min(reached, channel->length);
    uint64_t written = 0;
    for (uint64_t count; written < static_cast<uint64_t>(PREFILL_FRAMES) &&
                         (count = decodeInto(channel, channel->spare.data(), written, 0)) > 0;)
        written += count;
    deviceHold held(channel->system);
    channel->ring.swap(channel->spare);
    channel->written.store(written, std::memory_order_release);
    channel->taken.store(0, std::memory_order_release);
}

// Stops the channel and frees its decoder; the system's mutex is held.
static void stopChannel(audioChannel_t *channel)
{
    audioSystem_t *system = channel->system;
    holdDevice(system);
    channel->mixing.store(false, std::memory_order_release);
    releaseDevice(system);
    audioDecoderClose(channel->decoder);
    channel->decoder = nullptr;
    channel->sound = nullptr;
    channel->decodeEnded = false;
    channel->markerCount = 0;
}

static bool channelIsFinished(audioChannel_t *channel)
{
    return channel->decodeEnded &&
           channel->taken.load(std::memory_order_acquire) == channel->written.load(std::memory_order_acquire);
}

static int readWholeFile(const char *path, std::vector<unsigned char> &data)
{
    switch (fileReadWhole(path, &data)) {
    case FILE_READ_OK:
        return data.empty() ? AUDIO_ERR_FILE_EMPTY : AUDIO_OK;
    case FILE_READ_MISSING:
        return AUDIO_ERR_FILE_NOT_FOUND;
    case FILE_READ_TOO_LARGE:
        return AUDIO_ERR_FILE_TOO_LARGE;
    default:
        return AUDIO_ERR_FILE_READ;
    }
}

static audioResult_t closeSystem(audioSystem_t *system)
{
    if (!system->initialized)
        return AUDIO_OK;
    {
        std::lock_guard<std::mutex> lock(system->mutex);
        system->quit = true;
    }
    system->wake.notify_all();
    system->decoderThread.join();
    // After this the callback never runs again, so the channels can go without holding it off.
    system->output->close();
    system->output = nullptr;
    std::lock_guard<std::mutex> lock(system->mutex);
    for (const auto &channel : system->channels)
        stopChannel(channel.get());
    system->channels.clear();
    system->initialized = false;
    return AUDIO_OK;
}

// ---- Operations ----

audioResult_t FMOD_System_Create(audioSystem_t **system)
{
    if (!system)
        return AUDIO_ERR_INVALID_ARGUMENT;
    *system = nullptr;
    std::lock_guard<std::mutex> api(apiMutex);
    try {
        std::unique_ptr<audioSystem_t> made(new audioSystem_t);
        liveSystems.push_back(made.get());
        *system = made.release();
    } catch (const std::bad_alloc &) {
        return AUDIO_ERR_OUT_OF_MEMORY;
    }
    return AUDIO_OK;
}

audioResult_t FMOD_System_GetVersion(audioSystem_t *system, unsigned int *version)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!systemIsLive(system))
        return AUDIO_ERR_INVALID_HANDLE;
    if (!version)
        return AUDIO_ERR_INVALID_ARGUMENT;
    *version = AUDIO_LAYER_VERSION;
    return AUDIO_OK;
}

audioResult_t FMOD_System_Init(audioSystem_t *system, int maxChannels, unsigned int, void *)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!systemIsLive(system))
        return AUDIO_ERR_INVALID_HANDLE;
    if (system->initialized)
        return AUDIO_ERR_ALREADY_INITIALIZED;
    if (maxChannels < 1 || maxChannels > MAX_CHANNELS)
        return AUDIO_ERR_INVALID_ARGUMENT;
    const audioOutput_t *output = audioOutputCurrent();
    char reason[256] = "";
    if (output->open(AUDIO_MIX_RATE, DEVICE_BUFFER_FRAMES, mixCallback, system, reason, sizeof reason) != 0)
        return AUDIO_ERR_OUTPUT;
    system->output = output;
    system->maxChannels = maxChannels;
    system->quit = false;
    try {
        system->decoderThread = std::thread(decoderLoop, system);
    } catch (const std::exception &) {
        output->close();
        system->output = nullptr;
        return AUDIO_ERR_THREAD;
    }
    system->initialized = true;
    return AUDIO_OK;
}

audioResult_t FMOD_System_CreateSound(audioSystem_t *system, const char *path, unsigned int, void *,
                                      audioSound_t **sound)
{
    if (sound)
        *sound = nullptr;
    std::lock_guard<std::mutex> api(apiMutex);
    if (!systemIsLive(system))
        return AUDIO_ERR_INVALID_HANDLE;
    if (!path || !sound)
        return AUDIO_ERR_INVALID_ARGUMENT;
    try {
        std::unique_ptr<audioSound_t> made(new audioSound_t);
        made->system = system;
        made->module = audioDecoderIsModulePath(path);
        int result = readWholeFile(path, made->data);
        if (result != AUDIO_OK)
            return result;
        audioDecoder_t *probe = nullptr;
        result = audioDecoderOpen(made->data.data(), made->data.size(), made->module, &probe);
        audioDecoderClose(probe);
        if (result != AUDIO_OK)
            return result;
        std::lock_guard<std::mutex> lock(system->mutex);
        system->sounds.push_back(made.get());
        *sound = made.release();
    } catch (const std::bad_alloc &) {
        return AUDIO_ERR_OUT_OF_MEMORY;
    }
    return AUDIO_OK;
}

audioResult_t audioSoundGetBytes(audioSound_t *sound, const unsigned char **data, size_t *size)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!soundIsLive(sound))
        return AUDIO_ERR_INVALID_HANDLE;
    if (!data || !size)
        return AUDIO_ERR_INVALID_ARGUMENT;
    *data = sound->data.data();
    *size = sound->data.size();
    return AUDIO_OK;
}

audioResult_t FMOD_System_PlaySound(audioSystem_t *system, int channelIndex, audioSound_t *sound, int paused,
                                    audioChannel_t **channel)
{
    if (channel)
        *channel = nullptr;
    std::lock_guard<std::mutex> api(apiMutex);
    if (!systemIsLive(system) || !soundIsLive(sound) || sound->system != system)
        return AUDIO_ERR_INVALID_HANDLE;
    if (!system->initialized)
        return AUDIO_ERR_NOT_INITIALIZED;
    if (channelIndex < -1 || channelIndex >= system->maxChannels)
        return AUDIO_ERR_INVALID_ARGUMENT;

    audioDecoder_t *decoder = nullptr;
    int result = audioDecoderOpen(sound->data.data(), sound->data.size(), sound->module, &decoder);
    if (result != AUDIO_OK)
        return result;

    std::unique_lock<std::mutex> lock(system->mutex);
    audioChannel_t *target = nullptr;
    std::vector<bool> indexTaken(static_cast<size_t>(system->maxChannels), false);
    for (const auto &owned : system->channels) {
        indexTaken[static_cast<size_t>(owned->index)] = true;
        bool usable = channelIndex == -1 ? (!owned->sound || channelIsFinished(owned.get()))
                                         : owned->index == channelIndex;
        if (usable && !target)
            target = owned.get();
    }
    if (!target) {
        int index = channelIndex;
        if (index == -1) {
            auto freeSlot = std::find(indexTaken.begin(), indexTaken.end(), false);
            if (freeSlot == indexTaken.end()) {
                lock.unlock();
                audioDecoderClose(decoder);
                return AUDIO_ERR_NO_FREE_CHANNEL;
            }
            index = static_cast<int>(freeSlot - indexTaken.begin());
        }
        try {
            std::unique_ptr<audioChannel_t> made(new audioChannel_t);
            made->system = system;
            made->index = index;
            made->ring.assign(RING_FRAMES * 2, 0);
            made->spare.assign(RING_FRAMES * 2, 0);
            target = made.get();
            // Growing the list may move it: the callback walks it, so it must not run meanwhile.
            deviceHold held(system);
            system->channels.push_back(std::move(made));
        } catch (const std::bad_alloc &) {
            lock.unlock();
            audioDecoderClose(decoder);
            return AUDIO_ERR_OUT_OF_MEMORY;
        }
    } else if (target->sound) {
        stopChannel(target);
    }

    target->sound = sound;
    target->decoder = decoder;
    target->paused = paused != 0;
    target->length = audioDecoderLength(decoder);
    restartAt(target, 0);
    target->mixing.store(!target->paused, std::memory_order_release);
    lock.unlock();
    system->wake.notify_all();
    if (channel)
        *channel = target;
    return AUDIO_OK;
}

audioResult_t FMOD_Channel_SetPosition(audioChannel_t *channel, unsigned int position, unsigned int unit)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!channelIsLive(channel))
        return AUDIO_ERR_INVALID_HANDLE;
    uint64_t frame;
    if (unit == AUDIO_UNIT_MS)
        frame = static_cast<uint64_t>(position) * AUDIO_MIX_RATE / 1000;
    else if (unit == AUDIO_UNIT_PCM)
        frame = position;
    else
        return AUDIO_ERR_UNIT;
    audioSystem_t *system = channel->system;
    std::unique_lock<std::mutex> lock(system->mutex);
    if (!channel->sound)
        return AUDIO_ERR_CHANNEL_STOPPED;
    restartAt(channel, frame);
    lock.unlock();
    system->wake.notify_all();
    return AUDIO_OK;
}

audioResult_t FMOD_Channel_SetLeadIn(audioChannel_t *channel, unsigned int milliseconds)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!channelIsLive(channel))
        return AUDIO_ERR_INVALID_HANDLE;
    audioSystem_t *system = channel->system;
    std::unique_lock<std::mutex> lock(system->mutex);
    if (!channel->sound)
        return AUDIO_ERR_CHANNEL_STOPPED;
    restartAt(channel, channel->baseFrame, static_cast<uint64_t>(milliseconds) * AUDIO_MIX_RATE / 1000);
    lock.unlock();
    system->wake.notify_all();
    return AUDIO_OK;
}

audioResult_t FMOD_Channel_SetPaused(audioChannel_t *channel, int paused)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!channelIsLive(channel))
        return AUDIO_ERR_INVALID_HANDLE;
    audioSystem_t *system = channel->system;
    std::lock_guard<std::mutex> lock(system->mutex);
    if (!channel->sound)
        return AUDIO_ERR_CHANNEL_STOPPED;
    channel->paused = paused != 0;
    // The decoding thread keeps the ring full meanwhile; the device simply stops taking from it.
    channel->mixing.store(!channel->paused, std::memory_order_release);
    return AUDIO_OK;
}

audioResult_t FMOD_Channel_GetPaused(audioChannel_t *channel, int *paused)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!channelIsLive(channel))
        return AUDIO_ERR_INVALID_HANDLE;
    if (!paused)
        return AUDIO_ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(channel->system->mutex);
    if (!channel->sound)
        return AUDIO_ERR_CHANNEL_STOPPED;
    *paused = channel->paused ? 1 : 0;
    return AUDIO_OK;
}

audioResult_t FMOD_Channel_GetPosition(audioChannel_t *channel, unsigned int *position, unsigned int unit)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!channelIsLive(channel))
        return AUDIO_ERR_INVALID_HANDLE;
    if (!position)
        return AUDIO_ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(channel->system->mutex);
    if (!channel->sound)
        return AUDIO_ERR_CHANNEL_STOPPED;
    uint64_t taken = channel->taken.load(std::memory_order_acquire);
    uint64_t played = channel->baseFrame + (taken > channel->leadIn ? taken - channel->leadIn : 0);
    uint64_t value;
    if (unit == AUDIO_UNIT_MS) {
        value = played * 1000 / AUDIO_MIX_RATE;
    } else if (unit == AUDIO_UNIT_PCM) {
        value = played;
    } else if (unit == AUDIO_UNIT_ORDER || unit == AUDIO_UNIT_ROW) {
        if (!channel->sound->module)
            return AUDIO_ERR_UNIT;
        // The newest marker the device has reached; older ones are no longer needed.
        while (channel->markerCount >= 2 &&
               channel->markers[(channel->markerFirst + 1) % MARKER_SLOTS].frame <= played) {
            channel->markerFirst = (channel->markerFirst + 1) % MARKER_SLOTS;
            channel->markerCount--;
        }
        int order, row;
        if (channel->markerCount > 0) {
            order = channel->markers[channel->markerFirst].order;
            row = channel->markers[channel->markerFirst].row;
        } else {
            order = audioDecoderOrder(channel->decoder);
            row = audioDecoderRow(channel->decoder);
        }
        int chosen = unit == AUDIO_UNIT_ORDER ? order : row;
        value = chosen < 0 ? 0 : static_cast<uint64_t>(chosen);
    } else {
        return AUDIO_ERR_UNIT;
    }
    *position = static_cast<unsigned int>(std::min<uint64_t>(value, UINT_MAX));
    return AUDIO_OK;
}

audioResult_t FMOD_Sound_Release(audioSound_t *sound)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!soundIsLive(sound))
        return AUDIO_ERR_INVALID_HANDLE;
    audioSystem_t *system = sound->system;
    std::lock_guard<std::mutex> lock(system->mutex);
    for (const auto &channel : system->channels)
        if (channel->sound == sound)
            stopChannel(channel.get());
    system->sounds.erase(std::find(system->sounds.begin(), system->sounds.end(), sound));
    delete sound;
    return AUDIO_OK;
}

audioResult_t FMOD_System_Close(audioSystem_t *system)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!systemIsLive(system))
        return AUDIO_ERR_INVALID_HANDLE;
    return closeSystem(system);
}

audioResult_t FMOD_System_Release(audioSystem_t *system)
{
    std::lock_guard<std::mutex> api(apiMutex);
    if (!systemIsLive(system))
        return AUDIO_ERR_INVALID_HANDLE;
    closeSystem(system);
    for (audioSound_t *sound : system->sounds)
        delete sound;
    system->sounds.clear();
    liveSystems.erase(std::find(liveSystems.begin(), liveSystems.end(), system));
    delete system;
    return AUDIO_OK;
}

const char *FMOD_ErrorString(audioResult_t result)
{
    if (result < 0 || result >= AUDIO_RESULT_COUNT)
        return "Unknown result code.";
    return resultTexts[result];
}
