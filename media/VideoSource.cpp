#include "media/VideoSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "media/MediaInput.h"
#include "media/Orientation.h"
#include "platform/process/ThreadBudget.h"

namespace media {

namespace fs = std::filesystem;

namespace {

// The largest frame side decoded (a hostile file cannot make us allocate more).
constexpr int kMaxSide = 8192;
// How far the pixel converter may write past the end of a row (its widest blocks, with room).
constexpr std::size_t kConverterOverrun = 256;

// How long a decoded frame lasts, in its stream's time base (0 when unknown).
std::int64_t frameDuration(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    return frame->duration;
#else
    return frame->pkt_duration;
#endif
}

}  // namespace

struct VideoSource::State {
    fs::path path;
    VideoSourceInfo info;
    MediaInput input;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    AVRational timeBase{1, 600};
    std::int32_t timescale = 600;  // of the frame times handed out
    int scalerFormat = -1, scalerWidth = 0, scalerHeight = 0;
    int boxWidth = 0, boxHeight = 0;  // frames are brought within it (0: none)
    int exactWidth = 0, exactHeight = 0;  // frames are converted to this size (0: none)
    bool draining = false;
    Read status = Read::Frame;  // Frame while more may come
    std::string error;
    std::int64_t packetsRead = 0;
    std::int64_t framesRead = 0;
    bool corrupt = false;
    std::int64_t seekTarget = std::numeric_limits<std::int64_t>::min();  // in timeBase units
    // The time asked for by the last seek and where the file was sought to (timeBase units), while
    // the first frame decoded since has yet to show whether the demuxer landed past that time.
    std::int64_t soughtTime = 0;
    std::int64_t soughtFrom = 0;
    bool landingUnchecked = false;
    // The time and duration of the frame decoded last (in timeBase units; none since the
    // opening or the last seek: AV_NOPTS_VALUE, 0), for a frame that comes without a time.
    std::int64_t previousTime = AV_NOPTS_VALUE;
    std::int64_t previousDuration = 0;
    // The sound, read through an input of its own.
    SoundStream sound;
    bool soundOpened = false;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    // The size a frame of the given size is handed out at.
    std::pair<int, int> outputSize(int width, int height) const {
        if (exactWidth > 0) return {exactWidth, exactHeight};
        return sizeWithinBox(width, height, boxWidth, boxHeight);
    }

    // A frame that comes without a time (as the last one of some streams does) follows the one
    // before it by that one's duration (else its own, else one frame at the track's rate); the
    // first frame read without a time is at 0.
    std::int64_t timeOfUntimedFrame() const {
        if (previousTime == AV_NOPTS_VALUE) return 0;
        std::int64_t step = previousDuration > 0 ? previousDuration : frameDuration(frame);
        if (step <= 0 && info.frameRate > 0)
            step = std::max<std::int64_t>(1, std::llround(1.0 / (info.frameRate * av_q2d(timeBase))));
        return previousTime + std::max<std::int64_t>(step, 1);
    }

    // Positions the file at `from` (timeBase units) and starts decoding afresh from there.
    bool seekTo(std::int64_t from) {
        if (av_seek_frame(input.get(), stream, from, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(input.get(), stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return false;
        avcodec_flush_buffers(codec);
        soughtFrom = from;
        draining = false;
        status = Read::Frame;
        error.clear();
        corrupt = false;
        packetsRead = 0;
        framesRead = 0;
        previousTime = AV_NOPTS_VALUE;
        previousDuration = 0;
        return true;
    }

    // After a seek that landed past the time asked for: sought again twice as far back (at least a
    // second), the landing to be checked again.
    bool seekFurtherBack() {
        const std::int64_t second = std::max<std::int64_t>(1, std::llround(1.0 / av_q2d(timeBase)));
        const std::int64_t back = std::max(second, 2 * (soughtTime - soughtFrom));
        if (!seekTo(std::max<std::int64_t>(0, soughtTime - back))) return false;
        landingUnchecked = true;
        return true;
    }

    Read fail(std::string text) {
        status = Read::Failed;
        error = std::move(text);
        return status;
    }

    bool openSound() {
        if (soundOpened) return sound.input != nullptr;
        soundOpened = true;
        return info.hasAudio && sound.open(path);
    }
};

VideoSource::VideoSource(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoSource::~VideoSource() = default;
const VideoSourceInfo& VideoSource::info() const { return state_->info; }
const fs::path& VideoSource::path() const { return state_->path; }
const std::string& VideoSource::error() const { return state_->error; }
std::int64_t VideoSource::framesRead() const { return state_->framesRead; }

std::pair<int, int> sizeWithinBox(int width, int height, int boxWidth, int boxHeight) {
    if (boxWidth < 1 || boxHeight < 1 || width < 1 || height < 1) return {width, height};
    const bool portrait = height > width;
    const double w = portrait ? std::min(boxWidth, boxHeight) : std::max(boxWidth, boxHeight);
    const double h = portrait ? std::max(boxWidth, boxHeight) : std::min(boxWidth, boxHeight);
    const double scale = std::min({1.0, w / width, h / height});
    if (scale >= 1.0) return {width, height};
    auto even = [](double v) { return std::max(2, static_cast<int>(std::lround(v / 2.0)) * 2); };
    return {even(width * scale), even(height * scale)};
}

std::unique_ptr<VideoSource> VideoSource::open(const fs::path& path, std::string* error, int boxWidth, int boxHeight) {
    return open(path, VideoSourceOptions{.boxWidth = boxWidth, .boxHeight = boxHeight}, error);
}

std::unique_ptr<VideoSource> VideoSource::open(const fs::path& path, const VideoSourceOptions& options,
                                               std::string* error) {
    auto s = std::make_unique<State>();
    s->path = path;
    if (options.width > 0 && options.height > 0) {
        if (options.width > kMaxSide || options.height > kMaxSide) {
            if (error)
                *error = "the frame size asked for is not usable: " + std::to_string(options.width) + "x" +
                         std::to_string(options.height);
            return nullptr;
        }
        s->exactWidth = options.width;
        s->exactHeight = options.height;
    } else if (options.boxWidth > 0 && options.boxHeight > 0) {
        s->boxWidth = options.boxWidth;
        s->boxHeight = options.boxHeight;
    }
    s->input = openMediaInput(path, error);
    if (!s->input) return nullptr;
    s->stream = firstMediaStream(s->input.get(), AVMEDIA_TYPE_VIDEO);
    if (s->stream < 0) {
        if (error) *error = "the file has no video track: " + path.string();
        return nullptr;
    }
    const AVStream* st = s->input->streams[s->stream];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (decoder == nullptr) {
        if (error) *error = std::string("no decoder for the video's format ") + avcodec_get_name(st->codecpar->codec_id);
        return nullptr;
    }
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        if (error) *error = "the video's frame size is not usable: " + std::to_string(w) + "x" + std::to_string(h);
        return nullptr;
    }
    // The decoder's threads are bounded by the free tasks and the usable cores; a decoder that
    // cannot open with them is opened again with none.
    const auto openDecoder = [&](int threads) -> std::optional<int> {
        if (s->codec) avcodec_free_context(&s->codec);
        s->codec = avcodec_alloc_context3(decoder);
        if (s->codec == nullptr || avcodec_parameters_to_context(s->codec, st->codecpar) < 0)
            return std::nullopt;
        s->codec->thread_count = threads;
        return avcodec_open2(s->codec, decoder, nullptr);
    };
    const int threads = platform::process::codecThreads();
    std::optional<int> opened = openDecoder(threads);
    if (opened && *opened < 0 && threads > 1) opened = openDecoder(1);
    if (!opened) {
        if (error) *error = "the video decoder cannot be set up";
        return nullptr;
    }
    if (*opened < 0) {
        // Why, in the system's or the library's words (a thread limit: "Resource temporarily unavailable").
        char cause[AV_ERROR_MAX_STRING_SIZE] = {};
        if (error)
            *error = av_strerror(*opened, cause, sizeof cause) == 0
                         ? std::string("the video decoder cannot be opened: ") + cause
                         : std::string("the video decoder cannot be opened");
        return nullptr;
    }
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (s->frame == nullptr || s->packet == nullptr) {
        if (error) *error = "out of memory";
        return nullptr;
    }
    s->timeBase = st->time_base;
    if (s->timeBase.num == 1 && s->timeBase.den > 0) s->timescale = s->timeBase.den;
    else s->timescale = 90000;
    if (options.timescale > 0) s->timescale = options.timescale;
    for (unsigned i = 0; i < s->input->nb_streams; ++i)
        if (static_cast<int>(i) != s->stream) s->input->streams[i]->discard = AVDISCARD_ALL;

    VideoSourceInfo& info = s->info;
    info.codedWidth = w;
    info.codedHeight = h;
    std::tie(info.width, info.height) = s->outputSize(w, h);
    info.preferredTransform = streamTransform(st);
    std::int64_t code = 0;
    HMImageOrientation::fromTransform(&info.preferredTransform, &code);
    info.orientation = static_cast<int>(code);
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) info.frameRate = av_q2d(rate);
    info.frameCount = st->nb_frames;
    if (s->input->duration > 0) info.duration = static_cast<double>(s->input->duration) / AV_TIME_BASE;
    if (st->duration > 0) info.duration = static_cast<double>(st->duration) * av_q2d(st->time_base);
    info.hasAudio = firstMediaStream(s->input.get(), AVMEDIA_TYPE_AUDIO) >= 0;
    return std::unique_ptr<VideoSource>(new VideoSource(std::move(s)));
}

VideoSource::Read VideoSource::read(DecodedFrame& out) {
    State& s = *state_;
    while (s.status == Read::Frame) {
        const int r = avcodec_receive_frame(s.codec, s.frame);
        if (r == 0) {
            std::int64_t pts = s.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = s.frame->pts;
            if (pts == AV_NOPTS_VALUE) pts = s.timeOfUntimedFrame();
            // A file without an index of its key frames (a transport stream) is sought by its
            // packets' times and can land between key frames: the decoder then starts at the next
            // one, past the time asked for. It is sought again further back, down to its start.
            if (s.landingUnchecked) {
                s.landingUnchecked = false;
                if (pts > s.soughtTime && s.soughtFrom > 0) {
                    av_frame_unref(s.frame);
                    if (!s.seekFurtherBack()) return s.fail("the video cannot be sought");
                    continue;
                }
            }
            s.previousTime = pts;
            s.previousDuration = frameDuration(s.frame);
            if (pts < s.seekTarget) {  // before the time sought: decoded only to reach it
                av_frame_unref(s.frame);
                continue;
            }
            const int fw = s.frame->width, fh = s.frame->height;
            if (fw < 1 || fh < 1 || fw > kMaxSide || fh > kMaxSide) {
                av_frame_unref(s.frame);
                return s.fail("a video frame has an unusable size");
            }
            // A frame larger than the box is scaled down in the same conversion that copies it out.
            const auto [ow, oh] = s.outputSize(fw, fh);
            if (s.scaler == nullptr || s.scalerFormat != s.frame->format || s.scalerWidth != fw || s.scalerHeight != fh) {
                sws_freeContext(s.scaler);
                s.scaler = sws_getContext(fw, fh, static_cast<AVPixelFormat>(s.frame->format), ow, oh, AV_PIX_FMT_BGRA,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr);
                s.scalerFormat = s.frame->format;
                s.scalerWidth = fw;
                s.scalerHeight = fh;
                if (s.scaler == nullptr) {
                    av_frame_unref(s.frame);
                    return s.fail("the video's pixel format cannot be converted");
                }
            }
            // The frame is copied out here: the decoder reuses its buffer for the next one.
            out.width = ow;
            out.height = oh;
            out.bytesPerRow = static_cast<std::size_t>(ow) * 4;
            // The converter writes whole blocks of pixels: a row whose width is no multiple of its
            // block runs past its end, into the next row (written again after) or, for the last
            // one, past the picture. The room for that lies after the last row, and stays the
            // vector's when it is cut back to the picture.
            const std::size_t bytes = out.bytesPerRow * static_cast<std::size_t>(oh);
            out.pixels.assign(bytes + kConverterOverrun, 0);
            std::uint8_t* dst[1] = {out.pixels.data()};
            const int strides[1] = {static_cast<int>(out.bytesPerRow)};
            sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, fh, dst, strides);
            out.pixels.resize(bytes);
            out.time = MediaTime{av_rescale_q(pts, s.timeBase, AVRational{1, s.timescale}), s.timescale, true};
            av_frame_unref(s.frame);
            ++s.framesRead;
            return Read::Frame;
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) return s.fail("the video's frames cannot be decoded (damaged file)");
        if ((r == AVERROR_EOF || s.draining) && s.landingUnchecked && s.soughtFrom > 0) {
            // Not one frame since the seek: it landed past the last key frame before the end.
            if (!s.seekFurtherBack()) return s.fail("the video cannot be sought");
            continue;
        }
        if (r == AVERROR_EOF || s.draining) {
            // A file that ends before the frames it declares was cut short.
            const std::int64_t declared = s.info.frameCount;
            const bool fromStart = s.seekTarget == std::numeric_limits<std::int64_t>::min();
            const bool cut = fromStart && declared > 0 && s.packetsRead < declared;
            if (cut)
                return s.fail("the video file is truncated: it ends after " + std::to_string(s.packetsRead) + " of " +
                              std::to_string(declared) + " frames");
            // A frame cut off in a file that gives no number of frames (or after a seek, where
            // the frames before were not counted): what was read is all that can be said.
            if (s.corrupt)
                return s.fail("the video file is truncated: a frame breaks off after " + std::to_string(s.packetsRead) +
                              (fromStart ? " frames" : " frames read since the seek"));
            s.status = Read::End;
            return s.status;
        }
        const int got = av_read_frame(s.input.get(), s.packet);
        if (got == AVERROR_EOF) {
            s.draining = true;
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (got < 0) return s.fail("the video file cannot be read further (damaged or truncated)");
        if (s.packet->stream_index == s.stream) {
            ++s.packetsRead;
            if (s.packet->flags & AV_PKT_FLAG_CORRUPT) s.corrupt = true;
            const int sent = avcodec_send_packet(s.codec, s.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN) && s.packet->size > 0) {
                av_packet_unref(s.packet);
                return s.fail("the video's frames cannot be decoded (damaged file)");
            }
        }
        av_packet_unref(s.packet);
    }
    return s.status;
}

bool VideoSource::seek(double seconds) {
    State& s = *state_;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const std::int64_t target =
        static_cast<std::int64_t>(std::llround(seconds / av_q2d(s.timeBase)));
    if (!s.seekTo(target)) return s.fail("the video cannot be sought"), false;
    s.soughtTime = target;
    s.landingUnchecked = true;
    // Frames shortly before the target (half a frame) still count as at it.
    const double half = s.info.frameRate > 0 ? 0.5 / s.info.frameRate : 0.0;
    s.seekTarget = seconds > half ? static_cast<std::int64_t>(std::llround((seconds - half) / av_q2d(s.timeBase)))
                                  : std::numeric_limits<std::int64_t>::min() + 1;
    return true;
}

std::shared_ptr<const PassThroughFormat> VideoSource::soundFormat() {
    return state_->openSound() ? state_->sound.format : nullptr;
}

bool VideoSource::readSound(CompressedSample& sample) {
    return state_->openSound() && state_->sound.next(sample);
}

void VideoSource::rewindSound() {
    if (state_->openSound()) state_->sound.rewind();
}

double videoFrameSeconds(const DecodedFrame& frame) { return mediaTimeSeconds(frame.time); }

}  // namespace media
