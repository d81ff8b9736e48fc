// Music files of known content for the audio tests: generated signals written in each format
// the audio layer reads (through libsndfile, a writer made for the job), and measures of what
// came back (a tone's frequency, each channel's energy).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace musicFiles {

enum format { WAV16, WAV24, WAV_FLOAT, FLAC, OGG_VORBIS, MP3 };
const char *formatName(format kind);
// The file name ending that fits the format (".wav", ".flac", ".ogg", ".mp3").
const char *formatExtension(format kind);

// Writes frames of channels interleaved samples (-1..1) at rate; false when the writer refuses.
bool write(const std::string &path, format kind, int rate, int channels, const std::vector<float> &samples);

// channels channels of seconds at rate, each a sine at its own frequency (0: silent), amplitude 0.5.
std::vector<float> tones(int rate, double seconds, const std::vector<double> &hz);

// The frequency of the louder signal in one channel of interleaved stereo 16-bit frames, by
// its rising zero crossings between frames from and to.
double frequencyOf(const std::vector<int16_t> &stereo, int channel, int rate, size_t from, size_t to);
// The mean power of one channel of interleaved stereo 16-bit frames (full scale 1).
double powerOf(const std::vector<int16_t> &stereo, int channel);

} // namespace musicFiles
