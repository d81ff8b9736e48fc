// What the exporter wrote, read back as a viewer's player would: a file opened with FFmpeg's
// libraries, its streams described and every picture and sample decoded. Linked by the tests
// that check exported files (tests/CMakeLists.txt).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <stdint.h>

#include <string>
#include <vector>

// What a file holds, as FFmpeg reads it back.
struct Decoded {
    bool opened = false;
    double fileSeconds = 0;
    std::string videoCodec, audioCodec;
    int width = 0, height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVRational frameRate{0, 1};
    std::vector<uint64_t> frameHashes;   // one per decoded picture, over its planes
    int keptFrame = -1;
    std::vector<uint8_t> keptRgba;       // the picture keptFrame as RGBA, top row first
    bool hasAudio = false;
    int audioRate = 0, audioChannels = 0;
    int64_t audioBitRate = 0;            // as the file states it
    std::vector<float> audioLeft;        // every decoded sample of the first channel
};

// Opens path with libavformat and decodes every stream; keepFrame, if not -1, is the video
// frame kept as RGBA pixels.
Decoded decodeFile(const std::string &path, int keepFrame = -1);
