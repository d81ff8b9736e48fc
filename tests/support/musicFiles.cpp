// Music files of known content for the audio tests (see musicFiles.h).
#include "musicFiles.h"

#include <sndfile.h>

#include <cmath>

namespace musicFiles {

const char *formatName(format kind)
{
    // The table is indexed by the enum's value, so its order must stay that of format, and a new
    // kind needs an entry here and in the two tables below. The strings are static: the caller
    // never frees them.
    static const char *const names[] = {"WAV 16 bit", "WAV 24 bit", "WAV float", "FLAC", "Ogg Vorbis", "MP3"};
    return names[kind];
}

const char *formatExtension(format kind)
{
    static const char *const extensions[] = {".wav", ".wav", ".wav", ".flac", ".ogg", ".mp3"};
    return extensions[kind];
}

bool write(const std::string &path, format kind, int rate, int channels, const std::vector<float> &samples)
{
    static const int formats[] = {
        SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
        SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
    };
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = formats[kind];
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // The level goes to the encoder before the first frame is written. The other kinds keep their
    // samples without lossy coding.
    if (kind == OGG_VORBIS || kind == MP3) {
        double quality = 0.9; // near-transparent: the tests measure what the decoder gives back
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality);
    }
    // Only whole frames are written: 7 samples in 2 channels make 3 frames and leave the last
    // sample out. channels must not be 0.
    sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    // The file is closed even after a short write, and a failing close also counts, because an
    // encoder can still be writing its last data there.
    return sf_close(file) == 0 && ok;
}

std::vector<float> tones(int rate, double seconds, const std::vector<double> &hz)
{
    const double pi = 3.14159265358979323846;
    // The frame count is cut, not rounded: 0.1 s at 7999 Hz gives 799 frames.
    size_t channels = hz.size(), frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * channels, 0.0f);
    for (size_t i = 0; i < frames; i++)
        for (size_t c = 0; c < channels; c++)
            samples[i * channels + c] = static_cast<float>(0.5 * std::sin(2 * pi * hz[c] * static_cast<double>(i) / rate));
    return samples;
}

double frequencyOf(const std::vector<int16_t> &stereo, int channel, int rate, size_t from, size_t to)
{
    // The first and last rising crossing, interpolated between samples.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to && 2 * i + 1 < stereo.size(); i++) {
        double a = stereo[2 * (i - 1) + static_cast<size_t>(channel)], b = stereo[2 * i + static_cast<size_t>(channel)];
        if (a < 0 && b >= 0) {
            // Where the line from a to b meets zero: a = -100 and b = 300 put it 0.25 past frame i
            // - 1.
            double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0)
                first = at;
            else
                crossings++;
            last = at;
        }
    }
    // crossings counts periods, as the first crossing only opens the span: 100 periods over 10000
    // frames at 44100 Hz are 441 Hz. Fewer than two crossings give 0.
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

double powerOf(const std::vector<int16_t> &stereo, int channel)
{
    double sum = 0;
    size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; i++) {
        double s = stereo[2 * i + static_cast<size_t>(channel)] / 32768.0;
        sum += s * s;
    }
    return frames ? sum / static_cast<double>(frames) : 0;
}

} // namespace musicFiles
