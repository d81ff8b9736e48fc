// The show's music for an export (see exportMusic.h). The whole range is decoded before the
// frames start: the decoder runs hundreds of times faster than real time, and the encoder
// then takes the samples for each frame without touching the disk.
#include "exportMusic.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "system/audio/audioDecoder.h"
#include "system/audio/fmod.h"

struct fileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
struct decoderCloser {
    void operator()(audioDecoder_t *d) const { audioDecoderClose(d); }
};

static bool readWholeFile(const char *path, std::vector<unsigned char> *data, std::string *message)
{
    std::unique_ptr<FILE, fileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        *message = std::string("cannot open '") + path + "': " + std::strerror(errno);
        return false;
    }
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        data->insert(data->end(), chunk, chunk + got);
    if (std::ferror(file.get())) {
        *message = std::string("cannot read '") + path + "'";
        return false;
    }
    return true;
}

bool exportMusicDecode(const char *path, double fromSeconds, size_t frameCount, std::vector<int16_t> *samples,
                       std::string *message)
{
    std::vector<unsigned char> data;
    if (!readWholeFile(path, &data, message))
        return false;
    if (data.empty()) {
        *message = std::string("'") + path + "' is empty";
        return false;
    }
    audioDecoder_t *raw = nullptr;
    int result = audioDecoderOpen(data.data(), data.size(), audioDecoderIsModulePath(path), &raw);
    std::unique_ptr<audioDecoder_t, decoderCloser> decoder(raw);
    if (result != AUDIO_OK) {
        *message = std::string("cannot decode '") + path + "': " + FMOD_ErrorString(result);
        return false;
    }

    samples->assign(frameCount * 2, 0);
    double start = std::floor(fromSeconds * AUDIO_MIX_RATE + 0.5);
    uint64_t reached = 0;
    // A start beyond the music's end leaves the whole range silent.
    if (start >= 0 && !audioDecoderSeek(decoder.get(), (uint64_t)start, &reached))
        return true;
    size_t done = 0;
    if (start < 0) // a range before the music's beginning: silence until it begins
        done = std::min(frameCount, (size_t)(-start));
    while (done < frameCount) {
        int want = (int)std::min<size_t>(frameCount - done, 16384);
        int got = audioDecoderRead(decoder.get(), samples->data() + done * 2, want);
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    return true;
}

size_t exportMusicFrameCount(int videoFrames, int fps)
{
    return (size_t)std::llround((double)videoFrames * AUDIO_MIX_RATE / fps);
}
