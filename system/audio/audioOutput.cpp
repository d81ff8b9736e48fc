// The audio layer's output through the windowing library's audio (callback mode), and the
// choice of device that tests can override with a stand-in.
#include "system/audio/audioOutput.h"

#include <SDL.h>

#include <cstdio>

// ---- Module state ----
static const audioOutput_t *currentOutput = nullptr; // null: the windowing library's device
static audioMixCallback_t sdlMix = nullptr;
static void *sdlMixUser = nullptr;
static bool sdlOpen = false;

static void sdlCallback(void *, Uint8 *stream, int len)
{
    // Four bytes per frame: two signed 16-bit samples.
    sdlMix(sdlMixUser, reinterpret_cast<int16_t *>(stream), len / 4);
}

static int sdlOpenDevice(int rate, int bufferFrames, audioMixCallback_t mix, void *user, char *error,
                         size_t errorSize)
{
    if (sdlOpen) {
        std::snprintf(error, errorSize, "the audio device is already open");
        return -1;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        std::snprintf(error, errorSize, "%s", SDL_GetError());
        return -1;
    }
    sdlMix = mix;
    sdlMixUser = user;
    SDL_AudioSpec want = {};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = sdlCallback;
    // No obtained format asked for: the library converts to whatever the device really takes.
    if (SDL_OpenAudio(&want, nullptr) < 0) {
        std::snprintf(error, errorSize, "%s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    sdlOpen = true;
    SDL_PauseAudio(0);
    return 0;
}

static void sdlCloseDevice(void)
{
    if (!sdlOpen)
        return;
    SDL_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlOpen = false;
}

static void sdlLock(void)
{
    if (sdlOpen)
        SDL_LockAudio();
}

static void sdlUnlock(void)
{
    if (sdlOpen)
        SDL_UnlockAudio();
}

static const audioOutput_t sdlOutput = {sdlOpenDevice, sdlCloseDevice, sdlLock, sdlUnlock};

const audioOutput_t *audioOutputSdl(void) { return &sdlOutput; }

void audioOutputSet(const audioOutput_t *output) { currentOutput = output; }

const audioOutput_t *audioOutputCurrent(void) { return currentOutput ? currentOutput : &sdlOutput; }
