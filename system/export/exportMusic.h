// The show's music for an export: decoded with the engine's own decoder from the first
// frame's show time, as signed 16-bit stereo frames at the audio layer's rate.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Decodes frameCount stereo frames of the music file at path, starting at fromSeconds, into
// samples (2 per frame). Past the music's end the rest is silence. Returns false with a
// one-line reason in *message when the file cannot be read or decoded.
bool exportMusicDecode(const char *path, double fromSeconds, size_t frameCount, std::vector<int16_t> *samples,
                       std::string *message);

// Stereo frames that last from the first frame to the end of the last one.
size_t exportMusicFrameCount(int videoFrames, int fps);
