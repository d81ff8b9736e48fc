// The show's music for an export (see exportMusic.h). The whole range is decoded before the
// frames start: the decoder runs hundreds of times faster than real time, and the encoder
// then takes the samples for each frame without touching the disk.
#include "exportMusic.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "system/audio/audioDecoder.h"
#include "system/audio/fmod.h"
#include "system/io/fileRead.h"

struct decoderCloser {
    void operator()(audioDecoder_t *d) const { audioDecoderClose(d); }
};

static bool readWholeFile(const char *path, std::vector<unsigned char> *data, std::string *message)
{
    switch (fileReadWhole(path, data)) {
    case FILE_READ_OK:
        return true;
    case FILE_READ_MISSING:
    case FILE_READ_OPEN_FAILED:
        *message = std::string("cannot open '") + path + "': " + std::strerror(errno);
        return false;
    case FILE_READ_TOO_LARGE:
        *message = std::string("'") + path + "' is too large";
        return false;
    default:
        *message = std::string("cannot read '") + path + "'";
        return false;
    }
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
