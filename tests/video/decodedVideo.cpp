// Opens a video, picture or sound file with FFmpeg's libraries and decodes every stream (see
// decodedVideo.h).
#include "video/decodedVideo.h"

#include <gtest/gtest.h>

// Passing an earlier result as hash continues it, so rows hashed one after another give the same
// value as one unbroken run of the same bytes.
static uint64_t fnv1a(const uint8_t *data, size_t size, uint64_t hash = 1469598103934665603ull)
{
    for (size_t i = 0; i < size; i++)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

// Source and target sizes are equal, so the scaler only converts the pixel format and enlarges
// subsampled chroma. The ASSERT needs a void function and leaves only this one when it fails;
// decoding goes on.
static void keepPicture(const AVFrame *frame, Decoded *out)
{
    SwsContext *sws = sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, frame->width,
                                     frame->height, AV_PIX_FMT_RGBA, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                     nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    // Frames not tagged BT.709, untagged ones included, use swscale's default matrix.
    const int *matrix = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The source counts as full range only if tagged JPEG, while the output is always full range.
    // Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, leave the picture unadjusted.
    sws_setColorspaceDetails(sws, matrix, frame->color_range == AVCOL_RANGE_JPEG, matrix, 1, 0, 1 << 16, 1 << 16);
    out->keptRgba.assign((size_t)frame->width * frame->height * 4, 0);
    uint8_t *dst[1] = {out->keptRgba.data()};
    int dstStride[1] = {frame->width * 4};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
}

static void takeVideoFrame(const AVFrame *frame, Decoded *out)
{
    uint64_t hash = 1469598103934665603ull;
    // A picture in another format skips the loop and is recorded with the bare starting value.
    for (int plane = 0; plane < 3 && frame->format == AV_PIX_FMT_YUV420P; plane++) {
        // Chroma planes are half size rounded up: a picture 5 rows high has 3 chroma rows.
        int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
        int bytes = plane == 0 ? frame->width : (frame->width + 1) / 2;
        // Going row by row leaves out the padding that linesize may add, so the hash depends on
        // visible bytes alone.
        for (int y = 0; y < rows; y++)
            hash = fnv1a(frame->data[plane] + (size_t)y * frame->linesize[plane], (size_t)bytes, hash);
    }
    // Before the push, the size equals this frame's zero-based index, so the test must come first.
    // A keptFrame of -1 never matches.
    if ((int)out->frameHashes.size() == out->keptFrame)
        keepPicture(frame, out);
    out->frameHashes.push_back(hash);
}

static void takeAudioFrame(const AVFrame *frame, Decoded *out)
{
    // In planar float each channel has its own plane, so data[0] holds the first channel's samples
    // without interleaving.
    ASSERT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
    const float *left = reinterpret_cast<const float *>(frame->data[0]);
    out->audioLeft.insert(out->audioLeft.end(), left, left + frame->nb_samples);
}

static void drainDecoder(AVCodecContext *codec, AVFrame *frame, bool video, Decoded *out)
{
    // Any nonzero result ends the loop: the decoder wants more input, is fully flushed, or failed.
    while (avcodec_receive_frame(codec, frame) == 0) {
        if (video)
            takeVideoFrame(frame, out);
        else
            takeAudioFrame(frame, out);
        av_frame_unref(frame);
    }
}

Decoded decodeFile(const std::string &path, int keepFrame)
{
    Decoded out;
    out.keptFrame = keepFrame;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return out;
    out.opened = avformat_find_stream_info(format, nullptr) >= 0;
    // The duration is in microseconds: 2500000 gives 2.5 seconds.
    out.fileSeconds = format->duration / (double)AV_TIME_BASE;
    AVCodecContext *codecs[2] = {nullptr, nullptr}; // video, audio
    int streams[2] = {-1, -1};
    for (unsigned i = 0; i < format->nb_streams; i++) {
        AVCodecParameters *par = format->streams[i]->codecpar;
        int which = par->codec_type == AVMEDIA_TYPE_VIDEO ? 0 : par->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : -1;
        // The first decodable stream of each kind wins; one without a decoder leaves its slot free
        // for a later stream.
        if (which < 0 || streams[which] >= 0)
            continue;
        const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
        if (!decoder)
            continue;
        streams[which] = (int)i;
        codecs[which] = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codecs[which], par);
        codecs[which]->thread_count = 1;
        avcodec_open2(codecs[which], decoder, nullptr);
        if (which == 0) {
            out.videoCodec = decoder->name;
            out.width = par->width;
            out.height = par->height;
            out.pixelFormat = (AVPixelFormat)par->format;
            out.frameRate = format->streams[i]->avg_frame_rate;
        } else {
            out.hasAudio = true;
            out.audioCodec = decoder->name;
            out.audioRate = par->sample_rate;
            out.audioChannels = par->ch_layout.nb_channels;
            out.audioBitRate = par->bit_rate;
        }
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        for (int which = 0; which < 2; which++) {
            if (packet->stream_index == streams[which] && codecs[which]) {
                // Draining after each packet makes room in the decoder for the next.
                avcodec_send_packet(codecs[which], packet);
                drainDecoder(codecs[which], frame, which == 0, &out);
            }
        }
        av_packet_unref(packet);
    }
    for (int which = 0; which < 2; which++) {
        if (codecs[which]) {
            // A null packet starts the flush, which releases frames still held back, for example
            // for reordering.
            avcodec_send_packet(codecs[which], nullptr);
            drainDecoder(codecs[which], frame, which == 0, &out);
            avcodec_free_context(&codecs[which]);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return out;
}

