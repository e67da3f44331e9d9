/*
 * Opens movie files through FFmpeg after cheaper checks, picks a stream and its display transform,
 * and hands out one stream's compressed packets as timed samples without decoding them.
 * SoundStream builds on the free functions: open must succeed before next yields anything, and
 * rewind lets the same open input be read again.
 */
#include "media/MediaInput.h"

#include <cstdint>

#include "media/QuickTimeBoxes.h"

namespace media {

namespace fs = std::filesystem;

MediaInput openMediaInput(const fs::path& path, std::string* error) {
    quietMediaLibraries();
    std::error_code ec;
    // Only regular files: a pipe or a device could keep the open waiting.
    if (!fs::is_regular_file(path, ec)) {
        if (error) *error = "no video file at " + path.string();
        return nullptr;
    }
    // A movie whose index our own reader refuses is not opened further: the decoder would parse
    // all of it (millions of empty boxes take minutes) only to fail or to mistime its frames.
    if (const std::string problem = qt::movieIndexProblem(path); !problem.empty()) {
        if (error) *error = "the movie cannot be read: " + problem + ": " + path.string();
        return nullptr;
    }
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        if (error) *error = "not a video file that can be read (unknown format, damaged or truncated): " + path.string();
        return nullptr;
    }
    // Ownership is taken only now because avformat_open_input frees the context itself when it
    // fails.
    MediaInput input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        if (error) *error = "the video file's streams cannot be read: " + path.string();
        return nullptr;
    }
    return input;
}

// Cover art is reported as a video stream too, so attached pictures are skipped; otherwise a still
// cover could be taken for the movie's track. Answers -1 when nothing matches.
int firstMediaStream(AVFormatContext* f, AVMediaType type) {
    for (unsigned i = 0; i < f->nb_streams; ++i)
        if (f->streams[i]->codecpar->codec_type == type && !(f->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    return -1;
}

AffineTransform streamTransform(const AVStream* stream) {
    size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The display matrix is nine 32-bit integers, hence 36 bytes. Its six affine entries are 16.16
    // fixed point, so 65536 reads as 1.0; the third column (indices 2, 5 and 8) is not used.
    if (data == nullptr || size < 36) return {};
    const auto* m = reinterpret_cast<const std::int32_t*>(data);
    auto f16 = [](std::int32_t v) { return static_cast<double>(v) / 65536.0; };
    return {f16(m[0]), f16(m[1]), f16(m[3]), f16(m[4]), f16(m[6]), f16(m[7])};
}

// Works on a local input and stores it last, so a failed open leaves a previously opened stream as
// it was. The packet is allocated once and kept for later opens.
bool SoundStream::open(const fs::path& path, AVMediaType type) {
    MediaInput in = openMediaInput(path);
    if (!in) return false;
    const int s = firstMediaStream(in.get(), type);
    if (s < 0) return false;
    if (packet == nullptr) packet = av_packet_alloc();
    if (packet == nullptr) return false;
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (static_cast<int>(i) != s) in->streams[i]->discard = AVDISCARD_ALL;
    format = std::make_shared<PassThroughFormat>(in->streams[s]->codecpar);
    stream = s;
    input = std::move(in);
    return true;
}

// Answers false at the end of the file and on a read error alike.
bool SoundStream::next(CompressedSample& sample) {
    if (!input) return false;
    for (;;) {
        if (av_read_frame(input.get(), packet) < 0) return false;
        if (packet->stream_index != stream) {
            av_packet_unref(packet);
            continue;
        }
        const AVRational tb = input->streams[stream]->time_base;
        // A time base of 1/48000 keeps its ticks with scale 48000. Any other numerator is rescaled
        // to 44100, so one tick of 1001/30000 becomes 1471.
        const std::int32_t scale = tb.den > 0 && tb.num == 1 ? tb.den : 44100;
        const AVRational to{1, scale};
        // Falls back to the decoding time when there is no presentation time, and to 0 when both
        // are absent.
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        sample.time = MediaTime{av_rescale_q(pts == AV_NOPTS_VALUE ? 0 : pts, tb, to), scale, true};
        sample.duration = MediaTime{av_rescale_q(packet->duration, tb, to), scale, true};
        // The bytes are copied out because the unref below releases the packet's buffer.
        sample.data.assign(packet->data, packet->data + packet->size);
        sample.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(packet);
        return true;
    }
}

void SoundStream::rewind() {
    if (input) av_seek_frame(input.get(), stream, 0, AVSEEK_FLAG_BACKWARD);
}

}  // namespace media
