// The MP4 writer (see exportVideo.h). Every buffer is made when the file is opened: a frame
// converts into the one reused picture, the music fills the one reused audio frame.
#include "exportVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>

#include "system/audio/fmod.h"

// Encodes bottom-up RGBA pictures as H.264 and interleaved 16-bit stereo as AAC, and muxes both
// into one MP4 file. Opening starts the encoders, then creates the file and writes its header;
// from then on each picture or filled audio block passes through encode, which moves the finished
// packets on into the file. Timestamps are plain counters, so pictures and samples must arrive in
// show order without gaps. Finishing flushes the encoders and completes the file, while closing
// only releases things and is needed after success and failure alike.
static const int AUDIO_BIT_RATE = 192000;
// Counted in frames, so the time between key frames depends on the rate: at 50 fps, 250 frames are
// 5 s.
static const int KEY_FRAME_INTERVAL = 250;

struct exportVideo {
    int width = 0, height = 0;
    AVFormatContext *format = nullptr;
    // Tells exportVideoClose whether the file still has to be closed; exportVideoFinish clears it
    // once it has closed the file itself.
    bool fileOpen = false;
    bool headerWritten = false;
    AVCodecContext *videoCodec = nullptr, *audioCodec = nullptr;
    AVStream *videoStream = nullptr, *audioStream = nullptr;
    AVFrame *picture = nullptr, *sound = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scaler = nullptr;
    int64_t nextPicture = 0; // pts of the next video frame, in frames
    int64_t nextSample = 0;  // pts of the next audio frame, in samples
    // Stays below the encoder's frame size between calls, because a full block is sent at once and
    // the count returns to 0.
    int soundFill = 0;       // samples already in the audio frame
};

static std::string avText(const char *what, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(error, text, sizeof text);
    return std::string(what) + ": " + text;
}

// Moves every packet the encoder has ready into the file.
static bool drain(exportVideo_t *v, AVCodecContext *codec, AVStream *stream, std::string *message)
{
    for (;;) {
        int status = avcodec_receive_packet(codec, v->packet);
        // Neither is an error: EAGAIN means the encoder wants more input before it gives another
        // packet, EOF that a flushed encoder is empty.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0) {
            *message = avText("encoding failed", status);
            return false;
        }
        // Encoder ticks become stream ticks, since the muxer may choose its own time base when the
        // header is written. With a stream base of 1/12800, picture 3 at 25 fps goes from 3 to
        // 1536.
        av_packet_rescale_ts(v->packet, codec->time_base, stream->time_base);
        v->packet->stream_index = stream->index;
        // The muxer may hold packets back to order the two streams by time. It takes over the
        // packet's data, so the one packet can be used again for the next.
        status = av_interleaved_write_frame(v->format, v->packet);
        av_packet_unref(v->packet);
        if (status < 0) {
            *message = avText("writing the video file failed", status);
            return false;
        }
    }
}

// A null frame starts the flush: the encoder gives up what it still holds and accepts no frames
// afterwards. Draining after every send keeps its output from filling up and blocking the next
// one.
static bool encode(exportVideo_t *v, AVCodecContext *codec, AVStream *stream, AVFrame *frame, std::string *message)
{
    int status = avcodec_send_frame(codec, frame);
    if (status < 0) {
        *message = avText("encoding failed", status);
        return false;
    }
    return drain(v, codec, stream, message);
}

static bool openVideoStream(exportVideo_t *v, int fps, int crf, std::string *message)
{
    // Asked for by name first because the preset and crf options below are libx264's own.
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) {
        *message = "this FFmpeg has no H.264 encoder";
        return false;
    }
    v->videoStream = avformat_new_stream(v->format, nullptr);
    v->videoCodec = avcodec_alloc_context3(codec);
    if (!v->videoStream || !v->videoCodec) {
        *message = "out of memory";
        return false;
    }
    AVCodecContext *c = v->videoCodec;
    c->width = v->width;
    c->height = v->height;
    // One tick is one picture, so a picture's pts is simply its number.
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = KEY_FRAME_INTERVAL;
    // The picture is converted with the HD matrix in studio range, and says so.
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    // MP4 keeps the codec's parameters once in the file's header instead of in the stream; the
    // flag has to be set before the encoder opens.
    if (v->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    char crfText[16];
    std::snprintf(crfText, sizeof crfText, "%d", crf);
    av_dict_set(&options, "preset", EXPORT_VIDEO_PRESET, 0);
    av_dict_set(&options, "crf", crfText, 0);
    int status = avcodec_open2(c, codec, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary; they are dropped
    // here without an error.
    av_dict_free(&options);
    if (status < 0) {
        *message = avText("cannot start the H.264 encoder", status);
        return false;
    }
    // Copied only after the encoder is open, since opening it fills in the extra data the header
    // needs.
    avcodec_parameters_from_context(v->videoStream->codecpar, c);
    v->videoStream->time_base = c->time_base;
    v->videoStream->avg_frame_rate = c->framerate;

    v->picture = av_frame_alloc();
    if (!v->picture) {
        *message = "out of memory";
        return false;
    }
    v->picture->format = c->pix_fmt;
    v->picture->width = c->width;
    v->picture->height = c->height;
    v->picture->colorspace = c->colorspace;
    v->picture->color_range = c->color_range;
    if ((status = av_frame_get_buffer(v->picture, 0)) < 0) {
        *message = avText("cannot make the picture buffer", status);
        return false;
    }
    // The show's saturated pictures lose most in the halved colour planes: a careful filter
    // for them is worth its time.
    v->scaler = sws_getContext(v->width, v->height, AV_PIX_FMT_RGBA, v->width, v->height, AV_PIX_FMT_YUV420P,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!v->scaler) {
        *message = "cannot set up the colour conversion";
        return false;
    }
    const int *rgbToYuv = sws_getCoefficients(SWS_CS_ITU709);
    // Source range 1 is full, target range 0 is studio: white goes from 255 to luma 235.
    // Brightness 0 and 1 << 16 (1.0 in 16.16 fixed point) for contrast and saturation leave the
    // picture as it is. Without this call the scaler's default matrix would not match the BT.709
    // tags set on the stream.
    sws_setColorspaceDetails(v->scaler, rgbToYuv, 1, rgbToYuv, 0, 0, 1 << 16, 1 << 16);
    return true;
}

static bool openAudioStream(exportVideo_t *v, std::string *message)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        *message = "this FFmpeg has no AAC encoder";
        return false;
    }
    v->audioStream = avformat_new_stream(v->format, nullptr);
    v->audioCodec = avcodec_alloc_context3(codec);
    if (!v->audioStream || !v->audioCodec) {
        *message = "out of memory";
        return false;
    }
    AVCodecContext *c = v->audioCodec;
    // Planar floats: left and right lie in separate planes, which is how exportVideoWriteAudio
    // fills them.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = AUDIO_MIX_RATE;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    c->bit_rate = AUDIO_BIT_RATE;
    c->time_base = AVRational{1, AUDIO_MIX_RATE};
    if (v->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(c, codec, nullptr);
    if (status < 0) {
        *message = avText("cannot start the AAC encoder", status);
        return false;
    }
    avcodec_parameters_from_context(v->audioStream->codecpar, c);
    v->audioStream->time_base = c->time_base;

    v->sound = av_frame_alloc();
    if (!v->sound) {
        *message = "out of memory";
        return false;
    }
    v->sound->format = c->sample_fmt;
    v->sound->sample_rate = c->sample_rate;
    // The encoder sets its frame size when it opens, so the block can't be sized earlier.
    v->sound->nb_samples = c->frame_size;
    av_channel_layout_copy(&v->sound->ch_layout, &c->ch_layout);
    if ((status = av_frame_get_buffer(v->sound, 0)) < 0) {
        *message = avText("cannot make the audio buffer", status);
        return false;
    }
    return true;
}

// Whether there is sound is settled here, as streams can't be added once the header is written.
// Any failure releases what was made so far, sets the message and returns null.
exportVideo_t *exportVideoOpen(const char *path, int width, int height, int fps, int crf, bool withAudio,
                               std::string *message)
{
    // The libraries' own chatter would break the progress bar; their errors still show.
    av_log_set_level(AV_LOG_ERROR);
    exportVideo_t *v = new exportVideo();
    v->width = width;
    v->height = height;
    // The format is named outright because the exporter passes a path ending in ".part", which
    // says nothing about the container.
    int status = avformat_alloc_output_context2(&v->format, nullptr, "mp4", path);
    if (status < 0 || !v->format) {
        *message = avText("cannot set up an MP4 file", status);
        exportVideoClose(v);
        return nullptr;
    }
    v->packet = av_packet_alloc();
    if (!v->packet) {
        *message = "out of memory";
        exportVideoClose(v);
        return nullptr;
    }
    if (!openVideoStream(v, fps, crf, message) || (withAudio && !openAudioStream(v, message))) {
        exportVideoClose(v);
        return nullptr;
    }
    // Opening truncates the file, so it waits until the encoders have started.
    if ((status = avio_open(&v->format->pb, path, AVIO_FLAG_WRITE)) < 0) {
        *message = avText((std::string("cannot write '") + path + "'").c_str(), status);
        exportVideoClose(v);
        return nullptr;
    }
    v->fileOpen = true;
    AVDictionary *options = nullptr;
    // The index goes to the front, so the file plays while it is still downloading.
    av_dict_set(&options, "movflags", "+faststart", 0);
    status = avformat_write_header(v->format, &options);
    av_dict_free(&options);
    if (status < 0) {
        *message = avText("cannot write the MP4 header", status);
        exportVideoClose(v);
        return nullptr;
    }
    v->headerWritten = true;
    return v;
}

bool exportVideoWriteFrame(exportVideo_t *v, const uint8_t *pixels, std::string *message)
{
    // The encoder may still hold the previous picture's buffer; this gives the frame a fresh one
    // in that case, so that queued pictures aren't overwritten.
    int status = av_frame_make_writable(v->picture);
    if (status < 0) {
        *message = avText("cannot reuse the picture buffer", status);
        return false;
    }
    // Bottom row first in, top row first out: walk the rows backwards.
    const uint8_t *top = pixels + (size_t)(v->height - 1) * (size_t)v->width * 4;
    const uint8_t *planes[1] = {top};
    // The negative stride steps up through memory: for a 4 x 3 picture the rows start at bytes 32,
    // 16 and 0.
    const int strides[1] = {-v->width * 4};
    sws_scale(v->scaler, planes, strides, 0, v->height, v->picture->data, v->picture->linesize);
    v->picture->pts = v->nextPicture++;
    return encode(v, v->videoCodec, v->videoStream, v->picture, message);
}

// Sends the block as far as it is filled. A short block is only valid as the last one: with blocks
// of 1024, 2500 samples go out as 1024 at pts 0, 1024 at 1024 and 452 at 2048.
static bool flushSound(exportVideo_t *v, std::string *message)
{
    if (v->soundFill == 0)
        return true;
    v->sound->nb_samples = v->soundFill;
    v->sound->pts = v->nextSample;
    v->nextSample += v->soundFill;
    v->soundFill = 0;
    return encode(v, v->audioCodec, v->audioStream, v->sound, message);
}

// Takes chunks of any length and carries the remainder over to the next call; without an audio
// stream it accepts and ignores them.
bool exportVideoWriteAudio(exportVideo_t *v, const int16_t *samples, size_t frameCount, std::string *message)
{
    if (!v->audioCodec)
        return true;
    const int frameSize = v->audioCodec->frame_size;
    for (size_t i = 0; i < frameCount; i++) {
        if (v->soundFill == 0) {
            int status = av_frame_make_writable(v->sound);
            if (status < 0) {
                *message = avText("cannot reuse the audio buffer", status);
                return false;
            }
            v->sound->nb_samples = frameSize;
        }
        // Fetched anew for each sample, because making the frame writable can replace its buffers.
        float *left = reinterpret_cast<float *>(v->sound->data[0]);
        float *right = reinterpret_cast<float *>(v->sound->data[1]);
        // Scales to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives 0.5.
        left[v->soundFill] = samples[2 * i] / 32768.0f;
        right[v->soundFill] = samples[2 * i + 1] / 32768.0f;
        if (++v->soundFill == frameSize && !flushSound(v, message))
            return false;
    }
    return true;
}

// Both encoders must be flushed before the trailer, or the last pictures and sounds would be
// missing. After this only exportVideoClose may follow.
bool exportVideoFinish(exportVideo_t *v, std::string *message)
{
    if (v->audioCodec && (!flushSound(v, message) || !encode(v, v->audioCodec, v->audioStream, nullptr, message)))
        return false;
    if (!encode(v, v->videoCodec, v->videoStream, nullptr, message))
        return false;
    // Writes out packets the muxer still holds, then the index; faststart moves the data already
    // written to make room at the front, which takes longer for a larger file.
    int status = av_write_trailer(v->format);
    if (status < 0) {
        *message = avText("cannot complete the MP4 file", status);
        return false;
    }
    v->headerWritten = false;
    // Closing writes the last buffered bytes, so a full disk may show only here. The flag is
    // cleared even on failure, as the handle is gone either way.
    status = avio_closep(&v->format->pb);
    v->fileOpen = false;
    if (status < 0) {
        *message = avText("cannot close the MP4 file", status);
        return false;
    }
    return true;
}

// Works on a writer opened only halfway, since the FFmpeg free functions accept null. It writes no
// trailer, and the caller's pointer is invalid afterwards.
void exportVideoClose(exportVideo_t *v)
{
    if (!v)
        return;
    if (v->format && v->fileOpen)
        avio_closep(&v->format->pb);
    sws_freeContext(v->scaler);
    av_frame_free(&v->picture);
    av_frame_free(&v->sound);
    av_packet_free(&v->packet);
    avcodec_free_context(&v->videoCodec);
    avcodec_free_context(&v->audioCodec);
    // The streams belong to the format context and go with it.
    avformat_free_context(v->format);
    delete v;
}
