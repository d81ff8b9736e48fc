// A stand-in output device for the audio tests: nothing plays by itself; the test pulls
// frames through the layer's mix callback exactly as a device thread would, so what the
// listener would hear can be compared sample by sample, at any pace, without a sound card.
// In threaded mode the device instead calls the callback from its own thread, back to back,
// as a real device does, so the layer's operations meet a callback that may run at any moment.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/audio/audioOutput.h"
#include "system/audio/fmod.h"

namespace standin {

inline std::mutex &deviceMutex()
{
    static std::mutex m;
    return m;
}
inline audioMixCallback_t mix = nullptr;
inline void *mixUser = nullptr;
inline bool failOpen = false;
inline int opens = 0;
// Threaded mode: set before the system opens the device.
inline bool threaded = false;
inline int threadFrames = 1024;
inline std::atomic<long> callbacks{0};     // callbacks the device thread has made
inline std::atomic<long> audibleCallbacks{0}; // of those, the ones that were not all silence
inline std::atomic<bool> stopThread{false};
inline std::thread deviceThread;

inline void deviceLoop(void)
{
    std::vector<int16_t> out(static_cast<size_t>(threadFrames) * 2);
    while (!stopThread.load()) {
        bool audible = false;
        {
            std::lock_guard<std::mutex> lock(deviceMutex());
            if (mix) {
                mix(mixUser, out.data(), threadFrames);
                audible = std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; });
            }
        }
        callbacks++;
        if (audible)
            audibleCallbacks++;
        // Give the layer's operations a chance at the device lock between callbacks.
        std::this_thread::yield();
    }
}

// Waits until the device thread has made count more callbacks than it had at the call.
inline void awaitCallbacks(long count)
{
    long target = callbacks.load() + count;
    while (callbacks.load() < target)
        std::this_thread::yield();
}

inline int open(int, int, audioMixCallback_t callback, void *user, char *error, size_t errorSize)
{
    if (failOpen) {
        std::snprintf(error, errorSize, "stand-in device refuses to open");
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(deviceMutex());
        mix = callback;
        mixUser = user;
        opens++;
    }
    if (threaded) {
        stopThread = false;
        deviceThread = std::thread(deviceLoop);
    }
    return 0;
}

inline void close(void)
{
    if (deviceThread.joinable()) {
        stopThread = true;
        deviceThread.join();
    }
    std::lock_guard<std::mutex> lock(deviceMutex());
    mix = nullptr;
    mixUser = nullptr;
}

inline void lock(void) { deviceMutex().lock(); }
inline void unlock(void) { deviceMutex().unlock(); }

inline const audioOutput_t device = {open, close, lock, unlock};

inline void install(void) { audioOutputSet(&device); }

// One device callback of frameCount frames: exactly what the device would play next.
inline std::vector<int16_t> pull(int frameCount)
{
    std::vector<int16_t> out(static_cast<size_t>(frameCount) * 2, 0x5555);
    std::lock_guard<std::mutex> lock(deviceMutex());
    if (mix)
        mix(mixUser, out.data(), frameCount);
    return out;
}

// Pulls until frameCount frames of the channel have been taken, skipping any silence the
// device would have played while the decoder had not caught up (the channel's position shows
// how many frames each callback really took).
inline std::vector<int16_t> pullChannel(audioChannel_t *channel, int frameCount)
{
    std::vector<int16_t> out;
    unsigned int before = 0;
    FMOD_Channel_GetPosition(channel, &before, AUDIO_UNIT_PCM);
    int idle = 0;
    while (static_cast<int>(out.size() / 2) < frameCount && idle < 500) {
        int want = std::min(512, frameCount - static_cast<int>(out.size() / 2));
        std::vector<int16_t> block = pull(want);
        unsigned int after = 0;
        FMOD_Channel_GetPosition(channel, &after, AUDIO_UNIT_PCM);
        unsigned int got = after - before;
        before = after;
        out.insert(out.end(), block.begin(), block.begin() + 2 * got);
        if (got == 0) {
            idle++;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            idle = 0;
        }
    }
    return out;
}

// The file's own decoding from frame on, frameCount frames (fewer at its end).
inline std::vector<int16_t> referenceDecode(const std::string &path, long frame, int frameCount)
{
    std::vector<int16_t> out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return out;
    if (ov_pcm_seek(&vf, frame) == 0) {
        out.resize(static_cast<size_t>(frameCount) * 2);
        size_t filled = 0;
        while (filled < out.size()) {
            int link = 0;
            long bytes = ov_read(&vf, reinterpret_cast<char *>(out.data() + filled),
                                 static_cast<int>((out.size() - filled) * 2), 0, 2, 1, &link);
            if (bytes <= 0)
                break;
            filled += static_cast<size_t>(bytes) / 2;
        }
        out.resize(filled);
    }
    ov_clear(&vf);
    return out;
}

} // namespace standin
