// The show's music (see sound.h). Every step of start and stop is logged with the audio
// layer's text for its result and none of them stops the show: without music it runs silent.
#include "system/audio/sound.h"

#include <cmath>
#include <cstdio>

#include "system/audio/fmod.h"
#include "system/audio/musicFeatures.h"
#include "system/debug/debugPrint.h"
#include "system/io/dataPath.h"

// The interface release this module is written for (271873), logged beside what the layer reports.
static const unsigned int SOUND_BUILT_FOR_VERSION = AUDIO_LAYER_VERSION;
static const int SOUND_CHANNELS = 512;

// Tracker syncs. instrumentOrderMap: one section per sync channel, separated by -1, ended by
// -2; entry i of a section names the row group of soundSync for order i (-3: no syncs).
// soundSync: groups of rows separated by -1, ended by -2.
static const signed char instrumentOrderMap[43] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  -1,
    -3, -3, -3, -3, -3, -3, 1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  -1, -2,
};
static const short soundSync[15] = {8, 20, 40, 52, -1, 8, 24, 40, 56, -1, 12, 24, 44, -1, -2};

// ---- Module state ----
// In one record: the name sync would otherwise clash with the C library's sync().
// The music file, as the engine handed it over; empty: none.
static char musicFile[4096] = "";

void soundSetMusicFile(const char *file) { std::snprintf(musicFile, sizeof musicFile, "%s", file ? file : ""); }

static struct {
    audioSystem_t *fmod_system = nullptr;
    audioSound_t *fsound = nullptr;
    audioChannel_t *channel = nullptr;
    float timePosition = 0;   // applied when the music starts
    unsigned int fmod_sync = 0;
    int sync = -1;            // the row that fired last, shared by all sync channels
    soundPositionSource_t positionSource = nullptr;
} snd;

// Seconds to whole milliseconds, cut toward zero. Below zero (or not a number) the music
// starts from its beginning; past the range of the layer's positions it stays at its end.
static unsigned int toMilliseconds(float position)
{
    float ms = position * 1000;
    if (!(ms > 0))
        return 0;
    if (ms >= 4294967295.0f)
        return 4294967295u;
    return static_cast<unsigned int>(ms);
}

// Puts the channel at a show time. Before the show's beginning the music waits in silence
// for the time still to go and then plays from its start, in step with the clock.
static int placeChannel(float position)
{
    int result = FMOD_Channel_SetPosition(snd.channel, toMilliseconds(position), AUDIO_UNIT_MS);
    if (result == AUDIO_OK && position < 0)
        result = FMOD_Channel_SetLeadIn(snd.channel, toMilliseconds(-position));
    return result;
}

void soundInit(void)
{
    snd.fsound = nullptr;
    int result = FMOD_System_Create(&snd.fmod_system);
    debugNote("FMOD System Create: '%s'", FMOD_ErrorString(result));

    unsigned int version = 0;
    result = FMOD_System_GetVersion(snd.fmod_system, &version);
    debugNote("FMOD System Get Version: '%s' '%d' <-> '%d'", FMOD_ErrorString(result),
              static_cast<int>(SOUND_BUILT_FOR_VERSION), static_cast<int>(version));

    result = FMOD_System_Init(snd.fmod_system, SOUND_CHANNELS, 0, nullptr);
    debugNote("FMOD System Init: '%s'", FMOD_ErrorString(result));
    bool deviceOpen = result == AUDIO_OK;

    char musicPath[4096];
    const char *music = dataPathResolve(musicFile[0] ? musicFile : nullptr, musicPath, sizeof musicPath);
    result = FMOD_System_CreateSound(snd.fmod_system, music, 0, nullptr, &snd.fsound);
    debugNote("FMOD System Create Sound: '%s'", FMOD_ErrorString(result));
    // Scenes that follow the music hear what will play, analysed before it starts so that the
    // time this takes does not put the music ahead of the clock; from the bytes the sound
    // holds, so the file is read once.
    const unsigned char *bytes = nullptr;
    size_t byteCount = 0;
    if (deviceOpen && result == AUDIO_OK && audioSoundGetBytes(snd.fsound, &bytes, &byteCount) == AUDIO_OK)
        musicFeaturesLoadBytes(bytes, byteCount, music);

    // Held from the start and placed before anything is heard; the clock lets it go with its
    // first reading (the pause hook), so no opening of the song sounds first.
    result = FMOD_System_PlaySound(snd.fmod_system, -1, snd.fsound, 1, &snd.channel);
    debugNote("FMOD System Play Sound: '%s'", FMOD_ErrorString(result));
    if (result != AUDIO_OK)
        musicFeaturesRelease();

    result = snd.channel ? placeChannel(snd.timePosition)
                         : FMOD_Channel_SetPosition(snd.channel, 0, AUDIO_UNIT_MS);
    debugNote("FMOD Channel Set Position: '%s'", FMOD_ErrorString(result));
}

void soundDeinit(void)
{
    musicFeaturesRelease();
    int result = FMOD_Sound_Release(snd.fsound);
    debugNote("FMOD Sound Release: '%s'", FMOD_ErrorString(result));
    result = FMOD_System_Close(snd.fmod_system);
    debugNote("FMOD System Close: '%s'", FMOD_ErrorString(result));
    result = FMOD_System_Release(snd.fmod_system);
    debugNote("FMOD System Release: '%s'", FMOD_ErrorString(result));
    // The handles are gone: later position changes are only remembered.
    snd.fsound = nullptr;
    snd.channel = nullptr;
    snd.fmod_system = nullptr;
    // A later start is like the first: from the show's beginning unless a jump says otherwise.
    snd.timePosition = 0;
    snd.sync = -1;
}

void soundSetPosition(float position)
{
    snd.timePosition = position;
    if (snd.channel)
        placeChannel(position);
}

void soundSetPaused(int paused)
{
    if (snd.channel)
        FMOD_Channel_SetPaused(snd.channel, paused ? 1 : 0);
}

void soundSetPositionSource(soundPositionSource_t source) { snd.positionSource = source; }

static int readTrackerPosition(unsigned int unit)
{
    int result = snd.positionSource ? snd.positionSource(&snd.fmod_sync, unit)
                                    : FMOD_Channel_GetPosition(snd.channel, &snd.fmod_sync, unit);
    if (result != AUDIO_OK || snd.fmod_sync > 0x7fffffffu)
        return -1;
    return static_cast<int>(snd.fmod_sync);
}

int sound_getOrder(void) { return readTrackerPosition(AUDIO_UNIT_ORDER); }

int sound_getRow(void) { return readTrackerPosition(AUDIO_UNIT_ROW); }

int sound_isSync(int instrument)
{
    if (instrument < 0)
        return 0;
    int at = 0;
    for (int section = 0; section < instrument; at++) {
        if (instrumentOrderMap[at] == -2)
            return 0;
        if (instrumentOrderMap[at] == -1)
            section++;
    }
    if (instrumentOrderMap[at] == -2)
        return 0;
    int sectionLength = 0;
    while (instrumentOrderMap[at + sectionLength] != -1 && instrumentOrderMap[at + sectionLength] != -2)
        sectionLength++;

    // An order outside the section (or no tracker position at all) has no syncs.
    int order = sound_getOrder();
    if (order < 0 || order >= sectionLength)
        return 0;
    int ins_pos = instrumentOrderMap[at + order];
    if (ins_pos < 0)
        return 0;

    int row = 0;
    for (int group = 0; group < ins_pos; row++) {
        if (soundSync[row] == -2)
            return 0;
        if (soundSync[row] == -1)
            group++;
    }
    for (; soundSync[row] >= 0; row++) {
        int current = sound_getRow();
        if (current == soundSync[row] && current != snd.sync) {
            snd.sync = current;
            return 1;
        }
    }
    return 0;
}
