/*
 * Builds small synthetic movies for the media tests and measures finished movie files. One half
 * writes generated pictures, and a tone if asked, through MovieFileWriter; the other reads files
 * back with FFmpeg directly, so what the tests expect is checked against the file itself. Failures
 * come back as an empty optional or false, without a reason. The functions share no state, and
 * each reader opens and closes its own FFmpeg context.
 */
#include "MovieProbe.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace media::test {

// Stream facts come from the container and codec parameters; the packet figures come from reading
// the file through without decoding it. The first video stream is the one measured, while a later
// audio stream overwrites the figures of an earlier one.
std::optional<MovieProbe> probeMovie(const std::filesystem::path& path) {
    AVFormatContext* f = nullptr;
    // On failure avformat_open_input frees the context itself, so there is nothing to close here,
    // unlike after the next call.
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    if (avformat_find_stream_info(f, nullptr) < 0) {
        avformat_close_input(&f);
        return std::nullopt;
    }
    MovieProbe probe;
    int video = -1;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVStream* s = f->streams[i];
        const AVCodecParameters* p = s->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) {
            video = static_cast<int>(i);
            probe.videoCodec = avcodec_get_name(p->codec_id);
            probe.width = p->width;
            probe.height = p->height;
            probe.frameRate = av_q2d(s->avg_frame_rate);
            probe.duration = s->duration * av_q2d(s->time_base);
            probe.videoTimescale = s->time_base.den;
            probe.bitRate = p->bit_rate;
            size_t size = 0;
            const auto* m = reinterpret_cast<const std::int32_t*>(
                av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, &size));
            // The display matrix is nine 32-bit integers, hence 36 bytes. The six entries used are
            // 16.16 fixed point, so 65536 becomes 1.0; m[2], m[5] and m[8] have another scale and
            // are left out.
            if (m != nullptr && size >= 36)
                probe.matrix = {m[0] / 65536.0, m[1] / 65536.0, m[3] / 65536.0, m[4] / 65536.0, m[6] / 65536.0,
                                m[7] / 65536.0};
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            probe.hasAudio = true;
            probe.audioCodec = avcodec_get_name(p->codec_id);
            probe.sampleRate = p->sample_rate;
            probe.channels = p->ch_layout.nb_channels;
        }
    }
    AVPacket* packet = av_packet_alloc();
    std::int64_t sinceKey = 0;
    while (av_read_frame(f, packet) >= 0) {
        if (packet->stream_index == video) {
            ++probe.videoPackets;
            if (packet->flags & AV_PKT_FLAG_KEY) {
                ++probe.keyFrames;
                sinceKey = 0;
            }
            // Counted after the reset, so a key frame is number 1 of its own run: keys at packets
            // 0 and 12 give a gap of 12. The run after the last key frame counts too.
            ++sinceKey;
            probe.longestKeyFrameGap = std::max(probe.longestKeyFrameGap, sinceKey);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&f);
    return probe;
}

// Decodes the best audio stream and gives its length in samples per channel, not multiplied by the
// channel count. Without an audio stream or a decoder, or after a decoding error, the result is
// empty rather than a partial count.
std::optional<std::int64_t> decodedSoundSamples(const std::filesystem::path& path) {
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::optional<std::int64_t> total;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int stream = avformat_find_stream_info(f, nullptr) < 0
                           ? -1
                           : av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* codec =
        stream >= 0 ? avcodec_find_decoder(f->streams[stream]->codecpar->codec_id) : nullptr;
    if (codec != nullptr && packet != nullptr && frame != nullptr &&
        (decoder = avcodec_alloc_context3(codec)) &&
        avcodec_parameters_to_context(decoder, f->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        std::int64_t samples = 0;
        bool broken = false;
        // Takes out all frames that are ready. EAGAIN means the decoder wants more input and EOF
        // that it is fully flushed; other negative codes spoil the count. Emptying it after each
        // packet leaves room for the next send.
        const auto drain = [&] {
            for (;;) {
                const int r = avcodec_receive_frame(decoder, frame);
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
                if (r < 0) {
                    broken = true;
                    return;
                }
                samples += frame->nb_samples;
                av_frame_unref(frame);
            }
        };
        while (!broken && av_read_frame(f, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) < 0) broken = true;
            av_packet_unref(packet);
            drain();
        }
        // A null packet starts the flush, which releases frames the decoder still holds; without
        // it the end of the sound could go uncounted.
        if (!broken && avcodec_send_packet(decoder, nullptr) >= 0) drain();
        if (!broken) total = samples;
    }
    // Each path after a successful open ends here; these calls accept pointers that are still
    // null.
    avcodec_free_context(&decoder);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&f);
    return total;
}

}  // namespace media::test

#include <algorithm>
#include <cmath>

namespace media::test {

// Gives tightly packed four-byte pixels, blue first, that differ from frame to frame.
std::vector<std::uint8_t> movingFrame(int w, int h, int index) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            // Bars are 4 pixels wide and move 2 to the left per frame: the one over x 0 to 3 in
            // frame 0 covers only x 0 and 1 in frame 1.
            const bool bar = ((x + index * 2) / 4) % 2 == 0;
            p[0] = static_cast<std::uint8_t>(bar ? 230 : 20);  // B
            // Green runs from 0 in the top row to 255 in the bottom one, which lets a test tell
            // orientation; the max avoids dividing by zero when h is 1.
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(h - 1, 1));
            p[2] = static_cast<std::uint8_t>((index * 37) & 255);
            p[3] = 255;
        }
    return pixels;
}

// fps must not be zero, as both the frame times and the sound length divide by it.
bool makeTestMovie(const std::filesystem::path& path, int w, int h, int frames, int fps,
                   std::optional<AffineTransform> transform, bool sound) {
    MovieWriterSettings settings = MovieWriterSettings::sized(w, h);
    settings.frameRate = fps;
    settings.bitRateMultiplier = 0.5;
    settings.transform = transform;
    settings.aacAudio = sound;
    std::string error;
    auto writer = MovieFileWriter::create(path, settings, &error);
    if (!writer) return false;
    writer->startSession(MediaTime{0, 600, true});
    for (int i = 0; i < frames; ++i) {
        const auto pixels = movingFrame(w, h, i);
        // Times count in 600ths of a second: at 30 fps frame 1 falls on 20. Multiplying first
        // keeps rounding from adding up when fps does not divide 600.
        if (!writer->appendVideoFrame(pixels.data(), static_cast<std::size_t>(w) * 4, MediaTime{i * 600 / fps, 600, true}))
            return false;
    }
    if (sound) {
        AudioSampleBuffer tone;
        tone.time = MediaTime{0, 600, true};
        tone.sampleRate = 44100;
        tone.channels = 1;
        // As long as the pictures: 10 frames at 15 fps give 29400 samples.
        const int count = 44100 * frames / fps;
        tone.samples.resize(static_cast<std::size_t>(count));
        // A step of 0.0627 radians at 44100 Hz is a tone of about 440 Hz.
        for (int i = 0; i < count; ++i) tone.samples[static_cast<std::size_t>(i)] = 0.3f * std::sin(i * 0.0627f);
        if (!writer->appendAudio(tone)) return false;
    }
    return writer->finish(&error);
}

// Sorted because directory order is unspecified, so snapshots taken before and after an operation
// can be compared directly. A folder that cannot be opened gives an empty list.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace media::test
