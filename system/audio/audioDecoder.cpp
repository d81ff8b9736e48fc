// Stream decoders of the audio layer (see audioDecoder.h). Both read from the file image the
// sound keeps in memory, so seeking and re-opening never touch the disk while playing.
#include "system/audio/audioDecoder.h"

#include <libopenmpt/libopenmpt.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "system/audio/fmod.h"

// Consecutive damaged stretches tolerated in one read before the stream counts as ended.
static const int MAX_HOLES_PER_READ = 64;

// A view that does not own its bytes. pos stays between 0 and size, since memoryRead advances only
// by what it copies and memorySeek refuses targets outside, so size - pos never wraps.
struct memoryFile {
    const unsigned char *data;
    size_t size;
    size_t pos;
};

// One decoder serves either library: module says which, and only that side's fields are used. The
// Vorbis side keeps a pointer to file, so the object must not move while open.
struct audioDecoder {
    bool module = false;
    // Sticky: reads return 0 while it is set, and only a successful seek clears it.
    bool ended = false;
    memoryFile file = {nullptr, 0, 0};
    // Holds nothing usable until vorbisOpen is true.
    OggVorbis_File vorbis;
    bool vorbisOpen = false;
    openmpt_module *mod = nullptr;
    double moduleSeconds = 0;    // the song's length
    int lastOrder = 0, lastRow = 0; // the position of the song's last row once it has ended
    std::vector<int16_t> scratch; // interleaved samples as the stream gives them
};

// ---- Reading Vorbis from memory ----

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

static int vorbisOpen(audioDecoder_t *decoder)
{
    ov_callbacks callbacks = {memoryRead, memorySeek, memoryClose, memoryTell};
    int status = ov_open_callbacks(&decoder->file, &decoder->vorbis, nullptr, 0, callbacks);
    if (status != 0)
        return status == OV_EREAD ? AUDIO_ERR_FILE_READ : AUDIO_ERR_FORMAT;
    // Set before the format check, so that audioDecoderClose also clears a stream that opened but
    // is refused below.
    decoder->vorbisOpen = true;
    vorbis_info *info = ov_info(&decoder->vorbis, -1);
    if (!info || info->channels < 1 || info->rate != AUDIO_MIX_RATE)
        return AUDIO_ERR_FORMAT_UNSUPPORTED;
    return AUDIO_OK;
}

// Fills frames by repeated ov_read calls, because each call may return far less than requested. A
// result below frameCount means the stream ended on the way.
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
        // After a hole the library can carry on with the next good data. The count runs over the
        // whole call: 63 holes are skipped, and the 64th falls through to the end-of-stream
        // branch.
        if (bytes == OV_HOLE && ++holes < MAX_HOLES_PER_READ)
            continue;
        if (bytes <= 0) {
            decoder->ended = true;
            break;
        }
        // A chained stream may switch to another channel count at a link boundary.
        vorbis_info *info = ov_info(&decoder->vorbis, link);
        channels = info && info->channels > 0 ? info->channels : 1;
        // ov_read returns bytes, not frames. If room is 100 and the old link was stereo, 400 bytes
        // are requested; should the new link be mono, they hold 200 frames, 100 more than fit.
        long got = bytes / static_cast<long>(sizeof(int16_t) * static_cast<size_t>(channels));
        if (got > room) {
            // More frames than asked for (fewer channels in the new link): give the rest back.
            ov_pcm_seek(&decoder->vorbis, ov_pcm_tell(&decoder->vorbis) - (got - room));
            got = room;
        }
        // Output is always stereo: a mono sample goes to both sides, and channels beyond the
        // second are dropped.
        for (long i = 0; i < got; i++) {
            const int16_t *in = decoder->scratch.data() + i * channels;
            frames[2 * written] = in[0];
            frames[2 * written + 1] = channels > 1 ? in[1] : in[0];
            written++;
        }
    }
    return written;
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
    // With no repeats the song plays once, so reads come to return 0 and ended gets set.
    openmpt_module_set_repeat_count(decoder->mod, 0);
    // No dither: its noise is seeded afresh for every module opened, and without it the same
    // module renders the same samples every time (in a show, its export and its analysis).
    openmpt_module_ctl_set_integer(decoder->mod, "dither", 0);
    // Asked once and kept, as the length, seeking and the tracker position all depend on it.
    decoder->moduleSeconds = openmpt_module_get_duration_seconds(decoder->mod);
    return AUDIO_OK;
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

int audioDecoderOpen(const unsigned char *data, size_t size, bool module, audioDecoder_t **decoder)
{
    *decoder = nullptr;
    audioDecoder_t *made = new (std::nothrow) audioDecoder_t;
    if (!made)
        return AUDIO_ERR_OUT_OF_MEMORY;
    made->module = module;
    made->file = {data, size, 0};
    int result = module ? moduleOpen(made) : vorbisOpen(made);
    if (result != AUDIO_OK) {
        // Copes with a half-opened decoder, since it tears down only what was really opened.
        audioDecoderClose(made);
        return result;
    }
    *decoder = made;
    return AUDIO_OK;
}

void audioDecoderClose(audioDecoder_t *decoder)
{
    if (!decoder)
        return;
    // Must come before the delete: the library still refers to file inside this object.
    if (decoder->vorbisOpen)
        ov_clear(&decoder->vorbis);
    if (decoder->mod)
        openmpt_module_destroy(decoder->mod);
    delete decoder;
}

int audioDecoderRead(audioDecoder_t *decoder, int16_t *frames, int frameCount)
{
    if (decoder->ended || frameCount <= 0)
        return 0;
    if (!decoder->module)
        return vorbisRead(decoder, frames, frameCount);
    size_t got = openmpt_module_read_interleaved_stereo(decoder->mod, AUDIO_MIX_RATE,
                                                        static_cast<size_t>(frameCount), frames);
    // A short read does not end a module; only an empty one does.
    if (got == 0)
        decoder->ended = true;
    return static_cast<int>(got);
}

bool audioDecoderSeek(audioDecoder_t *decoder, uint64_t frame, uint64_t *reached)
{
    uint64_t length = audioDecoderLength(decoder);
    // A stream of length 0 lands here for every frame, even frame 0. The library's own position is
    // left alone; ended is what silences later reads.
    if (frame >= length) {
        decoder->ended = true;
        *reached = length;
        return false;
    }
    bool moved;
    *reached = frame;
    if (decoder->module) {
        double seconds =
            openmpt_module_set_position_seconds(decoder->mod, static_cast<double>(frame) / AUDIO_MIX_RATE);
        moved = true;
        // The library reports where it landed; adding 0.5 rounds that to the nearest frame, and
        // the cap keeps it within the length.
        if (seconds >= 0)
            *reached = std::min(length, static_cast<uint64_t>(seconds * AUDIO_MIX_RATE + 0.5));
    } else {
        moved = ov_pcm_seek(&decoder->vorbis, static_cast<ogg_int64_t>(frame)) == 0;
    }
    // Success revives a decoder that had run out; a failed Vorbis seek leaves it ended.
    decoder->ended = !moved;
    return moved;
}

uint64_t audioDecoderLength(audioDecoder_t *decoder)
{
    if (decoder->module) {
        double seconds = decoder->moduleSeconds;
        return seconds > 0 ? static_cast<uint64_t>(seconds * AUDIO_MIX_RATE) : 0;
    }
    ogg_int64_t total = ov_pcm_total(&decoder->vorbis, -1);
    // The library reports failure as a negative total, which becomes length 0 here.
    return total > 0 ? static_cast<uint64_t>(total) : 0;
}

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
