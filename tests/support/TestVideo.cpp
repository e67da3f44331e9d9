/*
 * Encodes a short synthetic clip to disk and reads frame numbers back from decoded pixels.
 * makeTestVideo sets up muxer and encoders, writes the header, then sends the pictures and after
 * them the optional tone through drain, which moves packets into the file, and ends with the
 * trailer. testVideoGreyLevel gives the painter its grey and the testVideoFrameIndex overloads
 * undo that mapping, so both sides depend on the same levels.
 */
#include "tests/support/TestVideo.h"

#include <cmath>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace quillora::test {

namespace {

// Levels 8 apart from 24 up, repeating after 28 frames, so that compression noise never makes
// one index look like another.
constexpr int kLevels = 28;

// Owns the FFmpeg objects, so makeTestVideo can return at any step; the free calls accept pointers
// that are still null. The file is closed before the format context that holds its handle goes,
// and only once `opened` says avio_open succeeded.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;
    ~Output() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Moves the packets the codec has ready into the file. EAGAIN means it wants another frame and EOF
// that a flush is complete, so both end the loop well; emptying it each time leaves room for the
// next frame.
bool drain(Output& o, AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        const int r = avcodec_receive_packet(codec, o.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // The muxer may change a stream's time base when it writes the header, so the current one
        // is read here. At 1/600, a timestamp of 1 in a 30 per second clip becomes 20.
        av_packet_rescale_ts(o.packet, codec->time_base, stream->time_base);
        o.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(o.format, o.packet) < 0) return false;
    }
}

}  // namespace

// The second modulo keeps negative indexes in range: -1 gives 27, so level 240. Index 28 gives 24
// again, as index 0 does.
int testVideoGreyLevel(int index) { return 24 + 8 * (((index % kLevels) + kLevels) % kLevels); }

int testVideoFrameIndex(int grey) {
    const int index = static_cast<int>(std::lround((grey - 24) / 8.0));
    // Up to 3 off a level is accepted: 35 reads as index 1 (level 32), while 28 rounds to index 1
    // too but is 4 off, so it gives -1.
    if (index < 0 || index >= kLevels || std::abs(testVideoGreyLevel(index) - grey) > 3) return -1;
    return index;
}

int testVideoFrameIndex(const unsigned char* bgra, int width, int height, std::size_t bytesPerRow) {
    long sum = 0, count = 0;
    // Samples the middle of the left half, clear of edges that compression blurs: at 64 by 48,
    // rows 12 to 35 and columns 8 to 23. A size that leaves no pixel to sample gives -1.
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 8; x < width * 3 / 8; ++x) {
            const unsigned char* p = bgra + static_cast<std::size_t>(y) * bytesPerRow + static_cast<std::size_t>(x) * 4;
            sum += (p[0] + p[1] + p[2]) / 3;
            ++count;
        }
    return count ? testVideoFrameIndex(static_cast<int>(sum / count)) : -1;
}

bool makeTestVideo(const std::filesystem::path& path, const TestVideoOptions& options, std::string* error) {
    av_log_set_level(AV_LOG_QUIET);
    Output o;
    if (avformat_alloc_output_context2(&o.format, nullptr, nullptr, path.c_str()) < 0 || o.format == nullptr)
        return fail(error, "no muxer for " + path.string());
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr) return fail(error, "libx264 is missing");
    AVStream* vs = avformat_new_stream(o.format, nullptr);
    o.video = avcodec_alloc_context3(h264);
    o.video->width = options.width;
    o.video->height = options.height;
    o.video->pix_fmt = AV_PIX_FMT_YUV420P;
    o.video->time_base = AVRational{1, options.frameRate};
    o.video->framerate = AVRational{options.frameRate, 1};
    o.video->gop_size = options.frameRate;
    o.video->max_b_frames = 2;  // frames come out of the decoder in another order than stored
    // Has to be set before avcodec_open2: the encoder then puts its parameter sets in the
    // extradata, which avcodec_parameters_from_context copies for the header.
    if (o.format->oformat->flags & AVFMT_GLOBALHEADER) o.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(o.video->priv_data, "preset", "ultrafast", 0);
    av_opt_set(o.video->priv_data, "crf", "12", 0);
    if (avcodec_open2(o.video, h264, nullptr) < 0) return fail(error, "the H.264 encoder cannot be opened");
    avcodec_parameters_from_context(vs->codecpar, o.video);
    vs->time_base = AVRational{1, options.frameRate * 20};
    vs->avg_frame_rate = AVRational{options.frameRate, 1};
    if (options.rotation % 360 != 0) {
        // a, b, c, d of a clockwise quarter turn as the display matrix (16.16 fixed point; the
        // last column 2.30).
        auto* m = reinterpret_cast<std::int32_t*>(av_stream_new_side_data(vs, AV_PKT_DATA_DISPLAYMATRIX, 36));
        if (m == nullptr) return fail(error, "no display matrix");
        // Rounding makes quarter turns exact: at 90, a is 0 and b is 1, so m[1] is 65536 and m[3]
        // is -65536.
        const double rad = options.rotation * M_PI / 180.0;
        const int a = static_cast<int>(std::lround(std::cos(rad))), b = static_cast<int>(std::lround(std::sin(rad)));
        for (int i = 0; i < 9; ++i) m[i] = 0;
        m[0] = a * 65536;
        m[1] = b * 65536;
        m[3] = -b * 65536;
        m[4] = a * 65536;
        m[8] = 1 << 30;
    }

    AVStream* as = nullptr;
    if (options.sound) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (aac == nullptr) return fail(error, "no AAC encoder");
        as = avformat_new_stream(o.format, nullptr);
        o.audio = avcodec_alloc_context3(aac);
        o.audio->sample_rate = 44100;
        o.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&o.audio->ch_layout, 1);
        o.audio->bit_rate = 64000;
        o.audio->time_base = AVRational{1, 44100};
        if (o.format->oformat->flags & AVFMT_GLOBALHEADER) o.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(o.audio, aac, nullptr) < 0) return fail(error, "the AAC encoder cannot be opened");
        avcodec_parameters_from_context(as->codecpar, o.audio);
        as->time_base = AVRational{1, 44100};
    }
    if (avio_open(&o.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail(error, "cannot write " + path.string());
    o.opened = true;
    AVDictionary* muxerOptions = nullptr;
    if (options.indexFirst) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    const int header = avformat_write_header(o.format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (header < 0) return fail(error, "the file header cannot be written");
    o.frame = av_frame_alloc();
    o.packet = av_packet_alloc();

    const int frames = static_cast<int>(std::lround(options.seconds * options.frameRate));
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold earlier pictures for its B-frames, so each picture gets a new
        // buffer. The unref also clears format and size, hence they are set again.
        av_frame_unref(o.frame);
        o.frame->format = AV_PIX_FMT_YUV420P;
        o.frame->width = options.width;
        o.frame->height = options.height;
        if (av_frame_get_buffer(o.frame, 0) < 0) return fail(error, "out of memory");
        const int grey = testVideoGreyLevel(i);
        for (int y = 0; y < options.height; ++y)
            for (int x = 0; x < options.width; ++x) {
                const bool left = x < options.width / 2;
                const bool bar = ((x + i * 2) / 6) % 2 == 0;
                // The grey is squeezed into video-range luma: 24 becomes 36 and 240 becomes 222.
                // Rows lie linesize apart, which can be more than the width.
                o.frame->data[0][y * o.frame->linesize[0] + x] =
                    static_cast<std::uint8_t>(left ? 16 + (grey * 219) / 255 : (bar ? 200 : 60));
            }
        // The chroma planes are half size, so width / 4 here is the same edge as width / 2 in
        // luma; 128 is neutral and keeps the left half grey.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < options.height / 2; ++y)
                for (int x = 0; x < options.width / 2; ++x)
                    o.frame->data[p][y * o.frame->linesize[p] + x] =
                        static_cast<std::uint8_t>(x < options.width / 4 ? 128 : (p == 1 ? 90 : 170));
        o.frame->pts = i;
        if (avcodec_send_frame(o.video, o.frame) < 0 || !drain(o, o.video, vs)) return fail(error, "encoding failed");
    }
    // A null frame flushes the encoder; without it the pictures it still holds for reordering
    // would be missing from the file.
    if (avcodec_send_frame(o.video, nullptr) < 0 || !drain(o, o.video, vs)) return fail(error, "encoding failed");

    if (o.audio) {
        const int total = static_cast<int>(std::lround(options.seconds * 44100));
        const int size = o.audio->frame_size > 0 ? o.audio->frame_size : 1024;
        // The last block is filled up with silence: one second in blocks of 1024 takes 44, the
        // last with 68 samples of tone.
        for (int start = 0; start < total; start += size) {
            av_frame_unref(o.frame);
            o.frame->format = AV_SAMPLE_FMT_FLTP;
            o.frame->nb_samples = size;
            o.frame->sample_rate = 44100;
            av_channel_layout_default(&o.frame->ch_layout, 1);
            if (av_frame_get_buffer(o.frame, 0) < 0) return fail(error, "out of memory");
            auto* samples = reinterpret_cast<float*>(o.frame->data[0]);
            for (int k = 0; k < size; ++k)
                samples[k] = start + k < total ? 0.3f * std::sin(2.0f * float(M_PI) * 440.0f * float(start + k) / 44100.0f)
                                               : 0.0f;
            o.frame->pts = start;
            if (avcodec_send_frame(o.audio, o.frame) < 0 || !drain(o, o.audio, as)) return fail(error, "encoding failed");
        }
        if (avcodec_send_frame(o.audio, nullptr) < 0 || !drain(o, o.audio, as)) return fail(error, "encoding failed");
    }
    if (av_write_trailer(o.format) < 0) return fail(error, "the file cannot be finished");
    return true;
}

}  // namespace quillora::test
