// Stream decoders of the audio layer: Ogg Vorbis through libvorbisfile, WAV (16 and 24 bit,
// float), FLAC and MP3 through libsndfile, told apart by the file's content, and tracker
// modules through libopenmpt (told by their name). All read from a file image in memory. A
// decoder gives signed 16-bit stereo frames: at the layer's rate, through a resampler when the
// file has another, or at the file's own rate when opened so. More than two channels are mixed
// to two by the positions the format gives them.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct audioDecoder audioDecoder_t;

// The range of sample rates a file may have, in frames per second.
#define AUDIO_DECODER_LOWEST_RATE 8000
#define AUDIO_DECODER_HIGHEST_RATE 192000

// True when the path names a tracker module (.mod, .xm, .s3m, .it, any case).
bool audioDecoderIsModulePath(const char *path);

// Opens a decoder over data, which must stay alive until audioDecoderClose. Returns an
// audio result code (fmod.h) and the decoder in *decoder on success. Frames come at the
// layer's rate (AUDIO_MIX_RATE).
int audioDecoderOpen(const unsigned char *data, size_t size, bool module, audioDecoder_t **decoder);
// The same, with frames at the file's own rate (audioDecoderRate): nothing is resampled.
int audioDecoderOpenNative(const unsigned char *data, size_t size, bool module, audioDecoder_t **decoder);
void audioDecoderClose(audioDecoder_t *decoder);

// Renders up to frameCount frames into frames (2 samples each); returns the number written,
// 0 at the end of the stream.
int audioDecoderRead(audioDecoder_t *decoder, int16_t *frames, int frameCount);

// Moves to frame from the stream's beginning; *reached is where the stream really stands
// (a tracker module can only start at a row). Returns false when frame lies at or beyond the
// end: the decoder is then at its end and renders nothing more.
bool audioDecoderSeek(audioDecoder_t *decoder, uint64_t frame, uint64_t *reached);

// The stream's length in frames of the rate it renders at.
uint64_t audioDecoderLength(audioDecoder_t *decoder);
// The file's own rate in frames per second (a tracker module renders at the layer's rate).
int audioDecoderRate(audioDecoder_t *decoder);
// The file's channel count (2 for a tracker module).
int audioDecoderChannels(audioDecoder_t *decoder);

bool audioDecoderIsModule(audioDecoder_t *decoder);
// The tracker position of the next frame to be rendered (modules only; -1 otherwise).
int audioDecoderOrder(audioDecoder_t *decoder);
int audioDecoderRow(audioDecoder_t *decoder);
