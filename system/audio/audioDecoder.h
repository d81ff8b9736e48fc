// Stream decoders of the audio layer: Ogg Vorbis through libvorbisfile and tracker modules
// through libopenmpt, both read from a file image in memory and rendered as signed 16-bit
// stereo frames at the layer's rate.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct audioDecoder audioDecoder_t;

// True when the path names a tracker module (.mod, .xm, .s3m, .it, any case).
bool audioDecoderIsModulePath(const char *path);

// Opens a decoder over data, which must stay alive until audioDecoderClose. Returns an
// audio result code (fmod.h) and the decoder in *decoder on success.
int audioDecoderOpen(const unsigned char *data, size_t size, bool module, audioDecoder_t **decoder);
void audioDecoderClose(audioDecoder_t *decoder);

// Renders up to frameCount frames into frames (2 samples each); returns the number written,
// 0 at the end of the stream.
int audioDecoderRead(audioDecoder_t *decoder, int16_t *frames, int frameCount);

// Moves to frame from the stream's beginning; *reached is where the stream really stands
// (a tracker module can only start at a row). Returns false when frame lies at or beyond the
// end: the decoder is then at its end and renders nothing more.
bool audioDecoderSeek(audioDecoder_t *decoder, uint64_t frame, uint64_t *reached);

// The stream's length in frames.
uint64_t audioDecoderLength(audioDecoder_t *decoder);

bool audioDecoderIsModule(audioDecoder_t *decoder);
// The tracker position of the next frame to be rendered (modules only; -1 otherwise).
int audioDecoderOrder(audioDecoder_t *decoder);
int audioDecoderRow(audioDecoder_t *decoder);
