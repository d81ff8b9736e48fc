// Stream decoders of the audio layer (see audioDecoder.h). All read from the file image the
// sound keeps in memory, so seeking and re-opening never touch the disk while playing. Each
// gives its file's frames at the file's rate, mixed to stereo; a resampler (libsoxr) puts them
// at the layer's rate where the file has another.
#include "system/audio/audioDecoder.h"

#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>
#include <soxr.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "system/audio/fmod.h"

// Consecutive damaged stretches tolerated in one read before the stream counts as ended.
static const int MAX_HOLES_PER_READ = 64;
// Frames of the file's rate handed to the resampler at a time.
static const int RESAMPLE_CHUNK_FRAMES = 1024;

enum decoderKind { DECODER_VORBIS, DECODER_SNDFILE, DECODER_MODULE };

// A view that does not own its bytes. pos stays between 0 and size, since memoryRead advances only
// by what it copies and memorySeek refuses targets outside, so size - pos never wraps.
struct memoryFile {
    const unsigned char *data;
    size_t size;
    size_t pos;
};

// How one layout of channels is mixed to two: each channel's share of left and right.
struct channelMix {
    int channels = 0; // 0: not made yet
    std::vector<float> left, right;
};

struct audioDecoder {
    decoderKind kind = DECODER_VORBIS;
    bool module = false;
    bool ended = false;
    memoryFile file = {nullptr, 0, 0};
    OggVorbis_File vorbis;
    bool vorbisOpen = false;
    SNDFILE *sndfile = nullptr;
    int sndfileFormat = 0;
    openmpt_module *mod = nullptr;
    double moduleSeconds = 0;    // the song's length
    int lastOrder = 0, lastRow = 0; // the position of the song's last row once it has ended
    int rate = AUDIO_MIX_RATE;   // the file's own
    int channels = 2;
    uint64_t nativeLength = 0;   // frames at the file's rate
    std::vector<int> positions;  // libsndfile's channel positions, when the file names them
    channelMix mix;
    std::vector<int16_t> scratch; // interleaved samples as the stream gives them
    std::vector<float> floats;    // the same as libsndfile gives them
    // Resampling to the layer's rate; null when the file's rate is the rate rendered at.
    soxr_t resampler = nullptr;
    int outRate = AUDIO_MIX_RATE;
    std::vector<int16_t> pending; // stereo frames at the file's rate not yet resampled
    size_t pendingFirst = 0, pendingCount = 0;
    bool inputEnded = false;
};

// ---- Mixing channels to stereo ----

// The share of left and right one channel position gets (libsndfile's position names).
static void shareOf(int position, float *left, float *right)
{
    const float half = 0.70710678f;
    *left = *right = 0;
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        *left = 1;
        break;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        *right = 1;
        break;
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
    case SF_CHANNEL_MAP_LFE:
    case SF_CHANNEL_MAP_AMBISONIC_B_W:
        *left = *right = half;
        break;
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        *left = half;
        break;
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        *right = half;
        break;
    case SF_CHANNEL_MAP_REAR_CENTER:
    case SF_CHANNEL_MAP_TOP_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
        *left = *right = 0.5f;
        break;
    default:
        break;
    }
}

// The positions of a Vorbis stream's channels: its order is fixed by the channel count.
static int vorbisPosition(int channels, int index)
{
    enum { L = SF_CHANNEL_MAP_FRONT_LEFT, R = SF_CHANNEL_MAP_FRONT_RIGHT, C = SF_CHANNEL_MAP_FRONT_CENTER,
           RL = SF_CHANNEL_MAP_REAR_LEFT, RR = SF_CHANNEL_MAP_REAR_RIGHT, RC = SF_CHANNEL_MAP_REAR_CENTER,
           SL = SF_CHANNEL_MAP_SIDE_LEFT, SR = SF_CHANNEL_MAP_SIDE_RIGHT, LFE = SF_CHANNEL_MAP_LFE };
    static const int orders[9][8] = {
        {}, {SF_CHANNEL_MAP_MONO}, {L, R}, {L, C, R}, {L, R, RL, RR}, {L, C, R, RL, RR},
        {L, C, R, RL, RR, LFE}, {L, C, R, SL, SR, RC, LFE}, {L, C, R, SL, SR, RL, RR, LFE},
    };
    if (channels <= 8)
        return orders[channels][index];
    // No order defined: alternate sides.
    return index % 2 == 0 ? L : R;
}

// The positions of a WAV or FLAC file's channels that does not name them: the order both
// formats define for their standard layouts.
static int filePosition(int format, int channels, int index)
{
    enum { L = SF_CHANNEL_MAP_FRONT_LEFT, R = SF_CHANNEL_MAP_FRONT_RIGHT, C = SF_CHANNEL_MAP_FRONT_CENTER,
           RL = SF_CHANNEL_MAP_REAR_LEFT, RR = SF_CHANNEL_MAP_REAR_RIGHT, RC = SF_CHANNEL_MAP_REAR_CENTER,
           SL = SF_CHANNEL_MAP_SIDE_LEFT, SR = SF_CHANNEL_MAP_SIDE_RIGHT, LFE = SF_CHANNEL_MAP_LFE,
           LC = SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, RCC = SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER };
    static const int wave[11] = {L, R, C, LFE, RL, RR, LC, RCC, RC, SL, SR};
    static const int flac7[7] = {L, R, C, LFE, RC, SL, SR};
    static const int flac8[8] = {L, R, C, LFE, RL, RR, SL, SR};
    if (channels == 1)
        return SF_CHANNEL_MAP_MONO;
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && channels == 7)
        return flac7[index];
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && channels == 8)
        return flac8[index];
    if (index < 11)
        return wave[index];
    return index % 2 == 0 ? L : R;
}

static int channelPosition(const audioDecoder_t *decoder, int channels, int index)
{
    if (decoder->kind == DECODER_VORBIS)
        return vorbisPosition(channels, index);
    if (static_cast<int>(decoder->positions.size()) == channels && decoder->positions[index] != SF_CHANNEL_MAP_INVALID)
        return decoder->positions[static_cast<size_t>(index)];
    return filePosition(decoder->sndfileFormat, channels, index);
}

// Each channel's share, scaled so that no mix of full-scale channels can clip.
static void makeMix(audioDecoder_t *decoder, int channels)
{
    channelMix &mix = decoder->mix;
    mix.channels = channels;
    mix.left.assign(static_cast<size_t>(channels), 0.0f);
    mix.right.assign(static_cast<size_t>(channels), 0.0f);
    float sumLeft = 0, sumRight = 0;
    for (int c = 0; c < channels; c++) {
        shareOf(channelPosition(decoder, channels, c), &mix.left[static_cast<size_t>(c)], &mix.right[static_cast<size_t>(c)]);
        sumLeft += mix.left[static_cast<size_t>(c)];
        sumRight += mix.right[static_cast<size_t>(c)];
    }
    float most = std::max(sumLeft, sumRight);
    if (most > 0)
        for (int c = 0; c < channels; c++) {
            mix.left[static_cast<size_t>(c)] /= most;
            mix.right[static_cast<size_t>(c)] /= most;
        }
}

static inline int16_t toSample(float value)
{
    return static_cast<int16_t>(std::lrint(std::min(32767.0f, std::max(-32768.0f, value))));
}

// count frames of channels interleaved samples into stereo frames. One and two channels pass
// as they are.
static void mixToStereo(audioDecoder_t *decoder, const int16_t *in, int channels, int16_t *out, long count)
{
    if (channels == 1) {
        for (long i = 0; i < count; i++)
            out[2 * i] = out[2 * i + 1] = in[i];
        return;
    }
    if (channels == 2) {
        std::memcpy(out, in, sizeof(int16_t) * 2 * static_cast<size_t>(count));
        return;
    }
    if (decoder->mix.channels != channels)
        makeMix(decoder, channels);
    const float *left = decoder->mix.left.data(), *right = decoder->mix.right.data();
    for (long i = 0; i < count; i++) {
        const int16_t *frame = in + i * channels;
        float l = 0, r = 0;
        for (int c = 0; c < channels; c++) {
            l += frame[c] * left[c];
            r += frame[c] * right[c];
        }
        out[2 * i] = toSample(l);
        out[2 * i + 1] = toSample(r);
    }
}

// ---- Reading from memory ----

static size_t memoryRead(void *ptr, size_t size, size_t count, void *source)
{
    memoryFile *file = static_cast<memoryFile *>(source);
    if (size == 0 || count == 0)
        return 0;
    size_t available = file->size - file->pos;
    // Only whole items are delivered: with 10 bytes left, size 4 and count 5, two items are copied
    // and pos moves by 8.
    size_t items = std::min(count, available / size);
    std::memcpy(ptr, file->data + file->pos, items * size);
    file->pos += items * size;
    return items;
}

static int memorySeek(void *source, ogg_int64_t offset, int whence)
{
    memoryFile *file = static_cast<memoryFile *>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(file->pos);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(file->size);
    else if (whence != SEEK_SET)
        return -1;
    ogg_int64_t target = base + offset;
    // A target equal to size is valid, which lets the library seek to the end to learn the length.
    if (target < 0 || target > static_cast<ogg_int64_t>(file->size))
        return -1;
    file->pos = static_cast<size_t>(target);
    return 0;
}

// The bytes belong to the caller of audioDecoderOpen, so there is nothing to free here.
static int memoryClose(void *) { return 0; }

static long memoryTell(void *source) { return static_cast<long>(static_cast<memoryFile *>(source)->pos); }

static sf_count_t virtualLength(void *source) { return static_cast<sf_count_t>(static_cast<memoryFile *>(source)->size); }

static sf_count_t virtualSeek(sf_count_t offset, int whence, void *source)
{
    memoryFile *file = static_cast<memoryFile *>(source);
    if (memorySeek(source, static_cast<ogg_int64_t>(offset), whence) != 0)
        return -1;
    return static_cast<sf_count_t>(file->pos);
}

static sf_count_t virtualRead(void *ptr, sf_count_t count, void *source)
{
    return count <= 0 ? 0 : static_cast<sf_count_t>(memoryRead(ptr, 1, static_cast<size_t>(count), source));
}

static sf_count_t virtualWrite(const void *, sf_count_t, void *) { return 0; }

static sf_count_t virtualTell(void *source) { return static_cast<sf_count_t>(static_cast<memoryFile *>(source)->pos); }

static bool rateIsSupported(long rate) { return rate >= AUDIO_DECODER_LOWEST_RATE && rate <= AUDIO_DECODER_HIGHEST_RATE; }

// ---- Ogg Vorbis ----

static int vorbisOpen(audioDecoder_t *decoder)
{
    ov_callbacks callbacks = {memoryRead, memorySeek, memoryClose, memoryTell};
    int status = ov_open_callbacks(&decoder->file, &decoder->vorbis, nullptr, 0, callbacks);
    if (status != 0)
        return status == OV_EREAD ? AUDIO_ERR_FILE_READ : AUDIO_ERR_FORMAT;
    decoder->vorbisOpen = true;
    vorbis_info *info = ov_info(&decoder->vorbis, -1);
    if (!info || info->channels < 1 || !rateIsSupported(info->rate))
        return AUDIO_ERR_FORMAT_UNSUPPORTED;
    decoder->rate = static_cast<int>(info->rate);
    decoder->channels = info->channels;
    ogg_int64_t total = ov_pcm_total(&decoder->vorbis, -1);
    decoder->nativeLength = total > 0 ? static_cast<uint64_t>(total) : 0;
    return AUDIO_OK;
}

static int vorbisRead(audioDecoder_t *decoder, int16_t *frames, int frameCount)
{
    int written = 0;
    int holes = 0;
    while (written < frameCount && !decoder->ended) {
        vorbis_info *current = ov_info(&decoder->vorbis, -1);
        int channels = current && current->channels > 0 ? current->channels : 1;
        int room = frameCount - written;
        size_t samples = static_cast<size_t>(room) * static_cast<size_t>(channels);
        if (decoder->scratch.size() < samples)
            decoder->scratch.resize(samples);
        int link = 0;
        long bytes = ov_read(&decoder->vorbis, reinterpret_cast<char *>(decoder->scratch.data()),
                             static_cast<int>(samples * sizeof(int16_t)), 0, 2, 1, &link);
        if (bytes == OV_HOLE && ++holes < MAX_HOLES_PER_READ)
            continue;
        if (bytes <= 0) {
            decoder->ended = true;
            break;
        }
        // A chained stream may switch to another channel count at a link boundary.
        vorbis_info *info = ov_info(&decoder->vorbis, link);
        channels = info && info->channels > 0 ? info->channels : 1;
        long got = bytes / static_cast<long>(sizeof(int16_t) * static_cast<size_t>(channels));
        if (got > room) {
            // More frames than asked for (fewer channels in the new link): give the rest back.
            ov_pcm_seek(&decoder->vorbis, ov_pcm_tell(&decoder->vorbis) - (got - room));
            got = room;
        }
        mixToStereo(decoder, decoder->scratch.data(), channels, frames + 2 * written, got);
        written += static_cast<int>(got);
    }
    return written;
}

// ---- WAV, FLAC, MP3 and the rest libsndfile reads ----

static int sndfileOpen(audioDecoder_t *decoder)
{
    static SF_VIRTUAL_IO io = {virtualLength, virtualSeek, virtualRead, virtualWrite, virtualTell};
    decoder->file.pos = 0;
    SF_INFO info = {};
    decoder->sndfile = sf_open_virtual(&io, SFM_READ, &info, &decoder->file);
    if (!decoder->sndfile)
        return AUDIO_ERR_FORMAT;
    decoder->kind = DECODER_SNDFILE;
    decoder->sndfileFormat = info.format;
    if (info.channels < 1 || info.channels > 64 || !rateIsSupported(info.samplerate))
        return AUDIO_ERR_FORMAT_UNSUPPORTED;
    decoder->rate = info.samplerate;
    decoder->channels = info.channels;
    decoder->nativeLength = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    std::vector<int> positions(static_cast<size_t>(info.channels));
    if (sf_command(decoder->sndfile, SFC_GET_CHANNEL_MAP_INFO, positions.data(),
                   static_cast<int>(sizeof(int) * positions.size())) == SF_TRUE)
        decoder->positions = positions;
    return AUDIO_OK;
}

static int sndfileRead(audioDecoder_t *decoder, int16_t *frames, int frameCount)
{
    size_t samples = static_cast<size_t>(frameCount) * static_cast<size_t>(decoder->channels);
    if (decoder->scratch.size() < samples)
        decoder->scratch.resize(samples);
    if (decoder->floats.size() < samples)
        decoder->floats.resize(samples);
    // As floats, -1..1 whatever the file holds (integers of any width, floats), then as 16-bit
    // integers: 16-bit files come back exactly as written.
    sf_count_t got = sf_readf_float(decoder->sndfile, decoder->floats.data(), frameCount);
    if (got <= 0) {
        decoder->ended = true;
        return 0;
    }
    for (size_t i = 0; i < static_cast<size_t>(got) * static_cast<size_t>(decoder->channels); i++)
        decoder->scratch[i] = toSample(decoder->floats[i] * 32768.0f);
    mixToStereo(decoder, decoder->scratch.data(), decoder->channels, frames, static_cast<long>(got));
    return static_cast<int>(got);
}

// ---- Tracker modules ----

static int moduleOpen(audioDecoder_t *decoder)
{
    int error = 0;
    decoder->mod = openmpt_module_create_from_memory2(decoder->file.data, decoder->file.size,
                                                      openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                                      nullptr, &error, nullptr, nullptr);
    if (!decoder->mod)
        return error == OPENMPT_ERROR_OUT_OF_MEMORY ? AUDIO_ERR_OUT_OF_MEMORY : AUDIO_ERR_FORMAT;
    decoder->kind = DECODER_MODULE;
    openmpt_module_set_repeat_count(decoder->mod, 0);
    // No dither: its noise is seeded afresh for every module opened, and without it the same
    // module renders the same samples every time (in a show, its export and its analysis).
    openmpt_module_ctl_set_integer(decoder->mod, "dither", 0);
    decoder->moduleSeconds = openmpt_module_get_duration_seconds(decoder->mod);
    decoder->nativeLength = decoder->moduleSeconds > 0 ? static_cast<uint64_t>(decoder->moduleSeconds * AUDIO_MIX_RATE) : 0;
    return AUDIO_OK;
}

// ---- The file's frames at its own rate ----

static int nativeRead(audioDecoder_t *decoder, int16_t *frames, int frameCount)
{
    if (decoder->ended || frameCount <= 0)
        return 0;
    switch (decoder->kind) {
    case DECODER_VORBIS:
        return vorbisRead(decoder, frames, frameCount);
    case DECODER_SNDFILE:
        return sndfileRead(decoder, frames, frameCount);
    case DECODER_MODULE:
        break;
    }
    size_t got = openmpt_module_read_interleaved_stereo(decoder->mod, AUDIO_MIX_RATE,
                                                        static_cast<size_t>(frameCount), frames);
    if (got == 0)
        decoder->ended = true;
    return static_cast<int>(got);
}

static bool nativeSeek(audioDecoder_t *decoder, uint64_t frame, uint64_t *reached)
{
    if (frame >= decoder->nativeLength) {
        decoder->ended = true;
        *reached = decoder->nativeLength;
        return false;
    }
    bool moved = true;
    *reached = frame;
    switch (decoder->kind) {
    case DECODER_MODULE: {
        double seconds =
            openmpt_module_set_position_seconds(decoder->mod, static_cast<double>(frame) / AUDIO_MIX_RATE);
        if (seconds >= 0)
            *reached = std::min(decoder->nativeLength, static_cast<uint64_t>(seconds * AUDIO_MIX_RATE + 0.5));
        break;
    }
    case DECODER_VORBIS:
        moved = ov_pcm_seek(&decoder->vorbis, static_cast<ogg_int64_t>(frame)) == 0;
        break;
    case DECODER_SNDFILE:
        moved = sf_seek(decoder->sndfile, static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
        break;
    }
    decoder->ended = !moved;
    return moved;
}

// ---- Resampling to the layer's rate ----

static int makeResampler(audioDecoder_t *decoder)
{
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    // No dither: the same file gives the same samples every time it is decoded.
    io.flags |= SOXR_NO_DITHER;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    decoder->resampler = soxr_create(decoder->rate, decoder->outRate, 2, &error, &io, &quality, nullptr);
    if (error || !decoder->resampler)
        return AUDIO_ERR_OUT_OF_MEMORY;
    decoder->pending.assign(static_cast<size_t>(RESAMPLE_CHUNK_FRAMES) * 2, 0);
    return AUDIO_OK;
}

static int resampledRead(audioDecoder_t *decoder, int16_t *frames, int frameCount)
{
    int produced = 0;
    while (produced < frameCount) {
        if (decoder->pendingCount == 0 && !decoder->inputEnded) {
            int got = nativeRead(decoder, decoder->pending.data(), RESAMPLE_CHUNK_FRAMES);
            decoder->pendingFirst = 0;
            decoder->pendingCount = got > 0 ? static_cast<size_t>(got) : 0;
            decoder->inputEnded = got <= 0;
        }
        size_t used = 0, made = 0;
        size_t room = static_cast<size_t>(frameCount - produced);
        if (decoder->inputEnded) {
            // The input's end: what the resampler still holds comes out.
            soxr_process(decoder->resampler, nullptr, 0, nullptr, frames + 2 * produced, room, &made);
            if (made == 0)
                break;
        } else {
            soxr_process(decoder->resampler, decoder->pending.data() + 2 * decoder->pendingFirst, decoder->pendingCount,
                         &used, frames + 2 * produced, room, &made);
            decoder->pendingFirst += used;
            decoder->pendingCount -= used;
        }
        produced += static_cast<int>(made);
    }
    return produced;
}

// ---- Interface ----

bool audioDecoderIsModulePath(const char *path)
{
    static const char *const extensions[] = {".mod", ".xm", ".s3m", ".it"};
    if (!path)
        return false;
    size_t length = std::strlen(path);
    for (const char *ext : extensions) {
        size_t extLength = std::strlen(ext);
        // The length must exceed the extension's, so a path that is just ".mod" does not count.
        // For "a.mod" the comparison starts at offset 1.
        if (length > extLength && strcasecmp(path + length - extLength, ext) == 0)
            return true;
    }
    return false;
}

static bool looksLikeOgg(const unsigned char *data, size_t size) { return size >= 4 && std::memcmp(data, "OggS", 4) == 0; }

// An Ogg stream whose first packet is a Vorbis identification header (it follows the first
// page's header of 27 bytes and one segment length).
static bool looksLikeOggVorbis(const unsigned char *data, size_t size)
{
    return looksLikeOgg(data, size) && size >= 35 && std::memcmp(data + 28, "\x01vorbis", 7) == 0;
}

static int openDecoder(const unsigned char *data, size_t size, bool module, bool native, audioDecoder_t **decoder)
{
    *decoder = nullptr;
    audioDecoder_t *made = new (std::nothrow) audioDecoder_t;
    if (!made)
        return AUDIO_ERR_OUT_OF_MEMORY;
    made->module = module;
    made->file = {data, size, 0};
    int result;
    if (module) {
        result = moduleOpen(made);
    } else {
        // By content: Vorbis in Ogg through its own library (sample-exact seeking); anything
        // else, Ogg that holds another codec too, through libsndfile.
        result = looksLikeOggVorbis(data, size) ? vorbisOpen(made) : sndfileOpen(made);
    }
    if (result == AUDIO_OK && !native && made->rate != AUDIO_MIX_RATE)
        result = makeResampler(made);
    if (result != AUDIO_OK) {
        audioDecoderClose(made);
        return result;
    }
    made->outRate = native ? made->rate : AUDIO_MIX_RATE;
    *decoder = made;
    return AUDIO_OK;
}

int audioDecoderOpen(const unsigned char *data, size_t size, bool module, audioDecoder_t **decoder)
{
    return openDecoder(data, size, module, false, decoder);
}

int audioDecoderOpenNative(const unsigned char *data, size_t size, bool module, audioDecoder_t **decoder)
{
    return openDecoder(data, size, module, true, decoder);
}

void audioDecoderClose(audioDecoder_t *decoder)
{
    if (!decoder)
        return;
    if (decoder->vorbisOpen)
        ov_clear(&decoder->vorbis);
    if (decoder->sndfile)
        sf_close(decoder->sndfile);
    if (decoder->mod)
        openmpt_module_destroy(decoder->mod);
    if (decoder->resampler)
        soxr_delete(decoder->resampler);
    delete decoder;
}

int audioDecoderRead(audioDecoder_t *decoder, int16_t *frames, int frameCount)
{
    if (frameCount <= 0)
        return 0;
    if (decoder->resampler)
        return resampledRead(decoder, frames, frameCount);
    return nativeRead(decoder, frames, frameCount);
}

bool audioDecoderSeek(audioDecoder_t *decoder, uint64_t frame, uint64_t *reached)
{
    if (!decoder->resampler)
        return nativeSeek(decoder, frame, reached);
    // The frame of the file's rate at or just before the asked one; the resampler starts
    // afresh from it.
    uint64_t length = audioDecoderLength(decoder);
    uint64_t nativeFrame = frame >= length ? decoder->nativeLength
                                           : frame * static_cast<uint64_t>(decoder->rate) / static_cast<uint64_t>(decoder->outRate);
    soxr_clear(decoder->resampler);
    decoder->pendingFirst = decoder->pendingCount = 0;
    uint64_t nativeReached = 0;
    bool moved = nativeSeek(decoder, nativeFrame, &nativeReached);
    decoder->inputEnded = !moved;
    *reached = moved ? frame : length;
    return moved;
}

uint64_t audioDecoderLength(audioDecoder_t *decoder)
{
    if (!decoder->resampler)
        return decoder->nativeLength;
    return decoder->nativeLength * static_cast<uint64_t>(decoder->outRate) / static_cast<uint64_t>(decoder->rate);
}

int audioDecoderRate(audioDecoder_t *decoder) { return decoder->rate; }

int audioDecoderChannels(audioDecoder_t *decoder) { return decoder->channels; }

bool audioDecoderIsModule(audioDecoder_t *decoder) { return decoder->module; }

// After the song's last row the player still renders the sound dying away but reports
// order 0, row 0: the last row reached stands for that stretch.
static void followTrackerPosition(audioDecoder_t *decoder)
{
    if (openmpt_module_get_position_seconds(decoder->mod) < decoder->moduleSeconds) {
        decoder->lastOrder = openmpt_module_get_current_order(decoder->mod);
        decoder->lastRow = openmpt_module_get_current_row(decoder->mod);
    }
}

// Describes the next frame only if asked before audioDecoderRead, as addMarker in fmod.cpp does.
// This and audioDecoderRow each refresh the position, so they may be called in either order.
int audioDecoderOrder(audioDecoder_t *decoder)
{
    if (!decoder->module)
        return -1;
    followTrackerPosition(decoder);
    return decoder->lastOrder;
}

int audioDecoderRow(audioDecoder_t *decoder)
{
    if (!decoder->module)
        return -1;
    followTrackerPosition(decoder);
    return decoder->lastRow;
}
