// What a piece of music sounds like at a given moment: its level, its spectrum in log-spaced
// bands and its beat onsets, computed from the whole piece held in memory at the piece's own
// sample rate (window sizes in frames below are at 44.1 kHz; at another rate the power of two
// nearest the same duration), so bands in Hz stay where they are. Stereo is heard as the mean
// of its channels' powers, never as a mono mix in which opposite channels cancel. Pure: no
// device, no clock, no files. Every value at time t depends
// only on the samples before t, so a show playing live and an export get the same numbers.
//
// Beats: spectral flux in three band groups (low: kicks, below 200 Hz; middle: snares; high:
// hats, above 5 kHz). 1024-sample Hann frames every 256 samples; the magnitudes in bands six to
// an octave, log-compressed (log(1 + 100 |X|)); each band's rise over the loudest of it and its
// neighbours in the frame before (a maximum filter across frequency: gliding tones and dying
// noise do not rise); per group, against 1.5 times the median of its previous 16 flux values
// plus a fixed offset. A group's frame above its threshold is the piece's onset unless the
// piece had one less than 50 ms before. Which drum it was is told a frame later from the power
// the hit added (over its frame and the next, against the quietest of the three frames before,
// counting only bands whose power at least doubled): a kick when 55 % of it lies below 200 Hz,
// else a hat when 80 % of what lies above 200 Hz lies above 5 kHz, else a snare or a clap; the
// onset of that band group is heard then, one frame (5.8 ms) after the piece's.
// Tempo: the period (70 to 190 beats per minute) at which the flux's autocorrelation is highest
// at one to four periods, made fine at its doublings; the beats where the flux folded over the
// period is strongest, fitted by least squares to the onsets near them. The tempo describes the
// whole piece; all of it is computed once when the music is loaded.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The spectrum's range and the floor of its 0..1 scale.
#define MUSIC_ANALYSIS_LOW_HZ 40.0f
#define MUSIC_ANALYSIS_HIGH_HZ 16000.0f
#define MUSIC_ANALYSIS_FLOOR_DB (-60.0f)
// What the dB values read for silence (and with no music).
#define MUSIC_ANALYSIS_SILENCE_DB (-120.0f)
// The spectrum's window in frames: values past the music's end by more than this are silent.
#define MUSIC_ANALYSIS_SPECTRUM_FRAMES 4096
// The most bands one spectrum query fills.
#define MUSIC_ANALYSIS_MAX_BANDS 256
// The level's window: a 60th of a second ending at the queried time.
#define MUSIC_ANALYSIS_LEVEL_FRAMES 735

// Takes a copy of frameCount mono samples (-1..1, at AUDIO_MIX_RATE) and precomputes the beat
// onsets. Replaces any music loaded before. False (nothing loaded) when memory runs out or
// the transform cannot be planned.
bool musicAnalysisLoad(const float *mono, size_t frameCount);
// The same from frameCount interleaved signed 16-bit stereo frames at rate frames a second.
bool musicAnalysisLoadStereo(const int16_t *frames, size_t frameCount, int rate);
void musicAnalysisUnload(void);
bool musicAnalysisIsLoaded(void);
// The piece's length in frames of its rate, 0 when none is loaded.
size_t musicAnalysisLength(void);
// The loaded piece's rate in frames a second (AUDIO_MIX_RATE when none is loaded).
int musicAnalysisRate(void);

// The time in seconds as a frame index of the piece: samples before it are heard by then.
long long musicAnalysisFrameAt(double seconds);

// RMS and peak (0..1) of the last 60th of a second before time t (MUSIC_ANALYSIS_LEVEL_FRAMES
// at 44.1 kHz): the RMS of both channels' samples, the peak of the louder.
void musicAnalysisLevel(double t, float *rms, float *peak);

// count bands (1..MUSIC_ANALYSIS_MAX_BANDS, spaced logarithmically from 40 Hz to 16 kHz) of a
// 4096-sample Hann window ending at t: each band's energy in dB relative to a full-scale sine
// (into db, if not null) and as 0..1 above MUSIC_ANALYSIS_FLOOR_DB (into level, if not null).
// Returns the number of bands written (0 for a bad count; with nothing loaded the bands are
// silent).
int musicAnalysisSpectrum(double t, float *db, float *level, int count);

// The strongest onset in (after, upTo], as seconds: 1 and its strength (0..1, how far the flux
// rose above the threshold, relative to the flux) in *strength, or 0 and 0.
int musicAnalysisBeat(double after, double upTo, float *strength);

// The band groups' count; the same as (low, middle, high) in musicAnalysisBandBeat.
#define MUSIC_ANALYSIS_BANDS 3
int musicAnalysisBandBeat(int band, double after, double upTo, float *strength);

// The number of onsets found in the whole piece and the time of onset i, for tools and tests;
// the same for one band group.
size_t musicAnalysisOnsetCount(void);
double musicAnalysisOnsetTime(size_t i);
size_t musicAnalysisBandOnsetCount(int band);
double musicAnalysisBandOnsetTime(int band, size_t i);

// The tempo estimated at load in beats per minute (0: none found, or nothing loaded) and the
// time of one of its beats in seconds, 0 up to one beat's length (into *firstBeat, if not null).
// It describes the whole piece.
double musicAnalysisTempo(double *firstBeat);

// The tempo map: the beats tracked through the piece, so a tempo that drifts or changes is
// followed. The beats are a path through the onset flux at about the whole piece's period
// (intervals off it pay for it), each put on an onset near it and then fitted by least squares
// with its four neighbours on one side or both, whichever lie best on a line, and put where
// its hit began (three quarters of a hop before its onset). The tempo at time t in beats per minute (the local
// period of the beat before t) and how far t is through its beat, 0..1 (into *phase, if not
// null); before the first beat and after the last, the nearest one's period goes on. 0 (and
// phase 0) with no tempo.
double musicAnalysisTempoAt(double t, double *phase);
size_t musicAnalysisBeatCount(void);
double musicAnalysisBeatTime(size_t i);
