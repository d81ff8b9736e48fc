// The audio layer's output contract: a device that, once open, calls the layer's mix callback
// from its own thread for interleaved signed 16-bit stereo frames at the layer's rate. The
// windowing library's audio is the device of the show; tests put a stand-in in its place.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Fills frameCount frames (2 samples each) completely; called on the device's thread.
typedef void (*audioMixCallback_t)(void *user, int16_t *frames, int frameCount);

typedef struct audioOutput {
    // Opens the device at rate frames per second, asking for bufferFrames per callback, and
    // starts calling mix. Returns 0, or -1 with the reason written into error.
    int (*open)(int rate, int bufferFrames, audioMixCallback_t mix, void *user, char *error, size_t errorSize);
    // Stops the callback for good and closes the device.
    void (*close)(void);
    // Between lock and unlock the callback does not run.
    void (*lock)(void);
    void (*unlock)(void);
} audioOutput_t;

// The windowing library's audio device.
const audioOutput_t *audioOutputSdl(void);
// The device the next FMOD_System_Init opens. Null restores the windowing library's device.
void audioOutputSet(const audioOutput_t *output);
const audioOutput_t *audioOutputCurrent(void);
