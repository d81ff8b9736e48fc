// The playing music as scenes hear it: its level, spectrum, beats (overall and by band), tempo
// and beat phase at the current show time, for audio-reactive pictures. A scene asks for it once in its init callback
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
// The same from the file's bytes already in memory (the music module's loaded sound), so the
// music is read from disk once; path names the file in the note and tells a tracker module.
void musicFeaturesLoadBytes(const unsigned char *data, size_t size, const char *path);
// Analyses frameCount interleaved signed 16-bit stereo frames at the audio layer's rate as the
// music, whether or not a scene asked (for tools and tests that hold the samples already).
bool musicFeaturesLoadFrames(const int16_t *frames, size_t frameCount);
// Forgets the music: every value reads 0 again.
void musicFeaturesRelease(void);
// Forgets the music and that a scene asked for it, as before the first start (the engine's stop).
void musicFeaturesReset(void);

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

// Beats by band, one band a hit: kicks (MUSIC_BAND_LOW: most of the hit's power below 200 Hz),
// hats (MUSIC_BAND_HIGH: of its power above 200 Hz nearly all above 5 kHz) and snares and claps
// (MUSIC_BAND_MID: the rest), each heard a frame of the analysis (6 ms) after the hit's beat;
// the same rules as musicGetBeat. A band outside these reads 0.
typedef enum { MUSIC_BAND_LOW, MUSIC_BAND_MID, MUSIC_BAND_HIGH } musicBand_t;
int musicGetBandBeat(musicBand_t band, float *strength);

// The tempo in beats per minute at the show time: the show's own map (musicSetTempo,
// musicSetTempoMap), else the music's, tracked beat by beat when it was analysed (about 70 to
// 190, following a piece that speeds up or changes its tempo); 0 when neither is known.
float musicGetTempo(void);
// How far the show time is through the current beat, 0..1 (0 on the beat); 0 with no tempo.
float musicGetBeatPhase(void);
// A show that knows its tempo sets it: bpm beats per minute, one of them at firstBeatSeconds of
// show time. It then wins over the music's, with or without music, until set again; a bpm of
// 0 or less (or not a number) returns to the music's.
void musicSetTempo(float bpm, float firstBeatSeconds);
// A tempo map of several points for a show whose music changes its tempo: from each point's
// show time on, bpm beats a minute with a beat at that time; before the first point, the first
// point's tempo. The points must rise in time, with finite times and tempi above 0; a map with
// a bad point is refused whole (0 returned, the map in force kept). Returns the points taken;
// count 0 returns to the music's tempo. The points are copied.
typedef struct {
    float seconds;
    float bpm;
} musicTempoPoint_t;
#define MUSIC_TEMPO_MAP_MOST 4096
int musicSetTempoMap(const musicTempoPoint_t *points, int count);
// Sync rows per second that put rowsPerBeat rows on every beat of the tempo: rowsPerBeat times
// the tempo over 60, for syncSetRowsPerSecond; 0 with no tempo.
float musicGetRowsPerSecond(int rowsPerBeat);

// Ready-made sources for one scene variable each: set it with one call per frame,
// glowStrength = 0.2f + musicGetSource(MUSIC_SOURCE_BASS).
typedef enum {
    MUSIC_SOURCE_LEVEL,    // musicGetLevel
    MUSIC_SOURCE_PEAK,     // musicGetPeak
    MUSIC_SOURCE_BASS,     // 0..1, the mean of the two lowest of 8 bands: 40 to 180 Hz
    MUSIC_SOURCE_MIDDLE,   // bands 3 to 5 of 8: 180 Hz to 1.7 kHz
    MUSIC_SOURCE_TREBLE,   // bands 6 to 8 of 8: 1.7 to 16 kHz
    MUSIC_SOURCE_BEAT,     // the strength of a beat heard since the previous frame, else 0
    MUSIC_SOURCE_BEAT_LOW, // the same for each band of musicGetBandBeat
    MUSIC_SOURCE_BEAT_MID,
    MUSIC_SOURCE_BEAT_HIGH
} musicSource_t;
float musicGetSource(musicSource_t source);

// A source followed with an attack and a release: rising towards a louder value with the time
// constant attackSeconds, falling with releaseSeconds (0: at once). Computed from the show time
// and the analysis alone, on a fixed grid of 200 steps a second, so a show at any frame rate
// and its export read the same value at the same show time; the beat sources count every onset
// on the grid, so smoothing a beat gives a pulse that decays. Time constants above 1.25 s are
// taken as 1.25 s. 0 with no music.
float musicGetSmoothed(musicSource_t source, float attackSeconds, float releaseSeconds);
