// The playing music as scenes hear it: its level, spectrum and beats at the current show time,
// for audio-reactive pictures. A scene asks for it once in its init callback
// (musicFeaturesUse); the music is then decoded and analysed once when it is loaded, by the
// music module live or by the exporter, and every frame reads precomputed values. The values
// follow the show time, never the device, so a show and its export see the same numbers.
// With no music (muted, a missing file, no device, or nobody asked) every value is 0 (the dB
// spectrum reads MUSIC_ANALYSIS_SILENCE_DB) and nothing is logged.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "system/audio/musicAnalysis.h"

// Called in a scene's init callback, before the music is loaded: the music will be analysed.
void musicFeaturesUse(void);
bool musicFeaturesIsUsed(void);
// Decodes and analyses the music file at path if a scene asked for it; logs one note. Called
// where the music is loaded (the music module, the exporter).
void musicFeaturesLoad(const char *path);
// Analyses frameCount interleaved signed 16-bit stereo frames at the audio layer's rate as the
// music, whether or not a scene asked (for tools and tests that hold the samples already).
bool musicFeaturesLoadFrames(const int16_t *frames, size_t frameCount);
// Forgets the music: every value reads 0 again.
void musicFeaturesRelease(void);

// The overall level of the last 60th of a second before the show time, 0..1.
float musicGetLevel(void);
float musicGetPeak(void);
// count bands (1..MUSIC_ANALYSIS_MAX_BANDS) log-spaced from 40 Hz to 16 kHz, each 0..1 above a
// -60 dB floor (musicGetSpectrum) or in dB relative to a full-scale sine (musicGetSpectrumDb).
// Returns the number of bands written, 0 for a bad count.
int musicGetSpectrum(float *bands, int count);
int musicGetSpectrumDb(float *db, int count);
// 1 when a beat onset was heard in the time played through since the previous frame, with its
// strength 0..1 in *strength (may be null); else 0. Never while the clock stands (paused), never
// across a jump (backward, or forward by more than a quarter of a second), never on the first
// frame. Every call in one frame gives the same answer.
int musicGetBeat(float *strength);

// Ready-made sources for one scene variable each: set it with one call per frame,
// glowStrength = 0.2f + musicGetSource(MUSIC_SOURCE_BASS).
typedef enum {
    MUSIC_SOURCE_LEVEL,  // musicGetLevel
    MUSIC_SOURCE_PEAK,   // musicGetPeak
    MUSIC_SOURCE_BASS,   // 0..1, the mean of the two lowest of 8 bands: 40 to 180 Hz
    MUSIC_SOURCE_MIDDLE, // bands 3 to 5 of 8: 180 Hz to 1.7 kHz
    MUSIC_SOURCE_TREBLE, // bands 6 to 8 of 8: 1.7 to 16 kHz
    MUSIC_SOURCE_BEAT    // the strength of a beat heard since the previous frame, else 0
} musicSource_t;
float musicGetSource(musicSource_t source);
