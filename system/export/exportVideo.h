// The MP4 writer of the exporter: H.264 video (yuv420p) and AAC audio through FFmpeg's
// libraries. Frames come in as the canvas was read back (RGBA, bottom row first); the music
// comes in as signed 16-bit stereo at the audio layer's rate.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

typedef struct exportVideo exportVideo_t;

// Creates path (an MP4 file, whatever its name says) for width x height frames at fps, with
// x264 quality crf, and an audio stream when withAudio. Null with a reason in *message.
exportVideo_t *exportVideoOpen(const char *path, int width, int height, int fps, int crf, bool withAudio,
                               std::string *message);

// Encodes the next frame; pixels are width * height RGBA, bottom row first.
bool exportVideoWriteFrame(exportVideo_t *video, const uint8_t *pixels, std::string *message);

// Encodes the next frameCount stereo frames of music (2 samples each).
bool exportVideoWriteAudio(exportVideo_t *video, const int16_t *samples, size_t frameCount, std::string *message);

// Drains the encoders and completes the file. The file is complete only when this succeeds.
bool exportVideoFinish(exportVideo_t *video, std::string *message);

// Releases everything (and closes the file, complete or not).
void exportVideoClose(exportVideo_t *video);

// The x264 speed preset the exporter uses.
#define EXPORT_VIDEO_PRESET "veryfast"
