// The exporter's files for people who encode with their own tools: one PNG picture per frame
// and the music as a WAV file. Each file is written under a temporary name and renamed when
// complete, so no half-written file ever stands under its real name.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// DIR/frame000042.png for frame 42.
std::string exportFramesName(const std::string &dir, int frame);

// DIR/music.wav.
std::string exportFramesMusicName(const std::string &dir);

// Writes width x height RGBA pixels (bottom row first) as an 8-bit RGB PNG file. rowBuffer is
// scratch the caller keeps between calls.
bool exportFramesWritePng(const std::string &path, const uint8_t *pixels, int width, int height,
                          std::vector<uint8_t> *rowBuffer, std::string *message);

// Writes frameCount stereo frames (2 samples each) at rate as a 16-bit PCM WAV file.
bool exportFramesWriteWav(const std::string &path, const int16_t *samples, size_t frameCount, int rate,
                          std::string *message);
