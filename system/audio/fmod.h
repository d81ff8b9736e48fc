// The audio layer under the music module: a system that owns one output device, sounds loaded
// from files (Ogg Vorbis, WAV, FLAC and MP3 told by their content, at any rate from 8 to 192 kHz;
// tracker modules by their extension) and channels that play them.
// Every operation returns an integer result code; 0 means success and FMOD_ErrorString gives
// the text of any code. Decoding runs ahead of the device on the layer's own thread, so the
// calls below never wait for the device and the device callback only copies samples.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The interface release this layer implements; the system reports it back as its version.
#define AUDIO_LAYER_VERSION 0x00042601u

// The rate every sound is played at, in frames (stereo sample pairs) per second; sounds of
// another rate are resampled to it.
#define AUDIO_MIX_RATE 44100

typedef int audioResult_t;

enum {
    AUDIO_OK = 0,
    AUDIO_ERR_INVALID_ARGUMENT,
    AUDIO_ERR_INVALID_HANDLE,
    AUDIO_ERR_OUT_OF_MEMORY,
    AUDIO_ERR_NOT_INITIALIZED,
    AUDIO_ERR_ALREADY_INITIALIZED,
    AUDIO_ERR_OUTPUT,
    AUDIO_ERR_THREAD,
    AUDIO_ERR_FILE_NOT_FOUND,
    AUDIO_ERR_FILE_READ,
    AUDIO_ERR_FILE_EMPTY,
    AUDIO_ERR_FILE_TOO_LARGE,
    AUDIO_ERR_FORMAT,
    AUDIO_ERR_FORMAT_UNSUPPORTED,
    AUDIO_ERR_NO_FREE_CHANNEL,
    AUDIO_ERR_UNIT,
    AUDIO_ERR_CHANNEL_STOPPED,
    AUDIO_RESULT_COUNT
};

// Position units.
#define AUDIO_UNIT_MS 0x1u      // milliseconds from the sound's beginning
#define AUDIO_UNIT_PCM 0x2u     // frames from the sound's beginning
#define AUDIO_UNIT_ORDER 0x100u // tracker modules only: the order (pattern-list position)
#define AUDIO_UNIT_ROW 0x200u   // tracker modules only: the row within the pattern

typedef struct audioSystem audioSystem_t;
typedef struct audioSound audioSound_t;
typedef struct audioChannel audioChannel_t;

audioResult_t FMOD_System_Create(audioSystem_t **system);
audioResult_t FMOD_System_GetVersion(audioSystem_t *system, unsigned int *version);
// Opens the output device (see audioOutput.h) and starts the decoding thread. maxChannels is
// how many sounds may play at once (1 to 4096); flags and driverData are reserved.
audioResult_t FMOD_System_Init(audioSystem_t *system, int maxChannels, unsigned int flags, void *driverData);
// Loads the whole file and checks that it can be decoded. mode and extendedInfo are reserved.
audioResult_t FMOD_System_CreateSound(audioSystem_t *system, const char *path, unsigned int mode,
                                      void *extendedInfo, audioSound_t **sound);
// The file's bytes as the sound holds them, so others can decode the same music without reading
// it again; they stay unchanged until FMOD_Sound_Release.
audioResult_t audioSoundGetBytes(audioSound_t *sound, const unsigned char **data, size_t *size);
// Starts the sound from its beginning on channel channelIndex, or on any free channel for -1.
audioResult_t FMOD_System_PlaySound(audioSystem_t *system, int channelIndex, audioSound_t *sound, int paused,
                                    audioChannel_t **channel);
// Moves playback; a position beyond the end leaves the channel silent at the end.
audioResult_t FMOD_Channel_SetPosition(audioChannel_t *channel, unsigned int position, unsigned int unit);
// Silence before the sound: the channel plays milliseconds of silence and then the sound from
// the position last set, so a sound can begin at a moment still to come without anyone calling
// at that moment. The position reads that position until the silence has been played; the
// next FMOD_Channel_SetPosition ends any silence left.
audioResult_t FMOD_Channel_SetLeadIn(audioChannel_t *channel, unsigned int milliseconds);
// Holds the channel where it is (paused 1: the device gets silence from it) or lets it play on.
audioResult_t FMOD_Channel_SetPaused(audioChannel_t *channel, int paused);
audioResult_t FMOD_Channel_GetPaused(audioChannel_t *channel, int *paused);
// What the listener hears now: the position of the frames the device has taken.
audioResult_t FMOD_Channel_GetPosition(audioChannel_t *channel, unsigned int *position, unsigned int unit);
// Stops every channel playing the sound and frees it.
audioResult_t FMOD_Sound_Release(audioSound_t *sound);
// Stops all playing and closes the output device; the system may be initialised again.
audioResult_t FMOD_System_Close(audioSystem_t *system);
// Closes the system if needed and frees it with every sound it still holds.
audioResult_t FMOD_System_Release(audioSystem_t *system);
// The text of a result code; never null.
const char *FMOD_ErrorString(audioResult_t result);
