/*
 * Movies are written through FFmpeg into a temporary file that replaces the destination only when
 * finish succeeds. create opens the streams and writes the header; video then arrives as BGRA
 * frames to encode or as coded samples to copy, and sound likewise as floats or coded samples,
 * while timed metadata is gathered in memory for finish to add. Times are counted from one shared
 * session start, fixed by startSession or by the first sample placed. The first failure is
 * remembered and makes later appends answer false. finish drains the encoders, writes the trailer,
 * edits the movie's boxes and commits the file; giving up earlier deletes the temporary.
 */
#include "media/MovieFile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "media/FileUtility.h"
#include "platform/process/ThreadBudget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace fs = std::filesystem;

// Bits per second from pixels per second. For 1920 x 1080 at 30 with multiplier 1 the product is
// 62,208,000, the factor brings it to just under 38,400,000, and the added 0.5 makes the
// truncating cast land on 38,400,000.
std::int64_t movieAverageBitRate(int width, int height, int frameRate, double multiplier) {
    // The pixel rate is a 32-bit product (wrapping like the platform's integer arithmetic).
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(width) *
                                                   static_cast<std::uint32_t>(frameRate) *
                                                   static_cast<std::uint32_t>(height));
    // A product past 2^31 - 1 arrives here negative: 8192 x 8192 at 60 is 4,026,531,840 and wraps
    // to -268,435,456, so the answer is 0.
    const double value = std::fma(static_cast<double>(product) * multiplier, 0.61728395061728, 0.5);
    // Written as a negated comparison so that a NaN multiplier also ends in 0.
    if (!(value > 0)) return 0;
    // Converting a double beyond the 64-bit range is undefined, so the value is capped a little
    // below that limit (about 9.22e18).
    if (value >= 9.2e18) return INT64_MAX;
    return static_cast<std::int64_t>(value);
}

// Turns the preferred size to the source's orientation: a 1080 x 1920 source with 1920 x 1080
// preferred gives 1080 x 1920. Both sides zero means the source size; a single zero is passed on
// as a zero side.
std::pair<int, int> orientedOutputSize(int sourceWidth, int sourceHeight, double preferredWidth,
                                       double preferredHeight) {
    if (preferredWidth == 0 && preferredHeight == 0) return {sourceWidth, sourceHeight};
    // Both comparisons are strict, so a square source never counts as matching: with 1280 x 720
    // preferred it gets 720 x 1280.
    const bool keep = (sourceWidth > sourceHeight && preferredWidth > preferredHeight) ||
                      (sourceWidth < sourceHeight && preferredWidth < preferredHeight);
    double w = keep ? preferredWidth : preferredHeight;
    double h = keep ? preferredHeight : preferredWidth;
    // Fractions are cut off, not rounded, and the clamp keeps the conversion to int in range.
    auto side = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 16384.0)); };
    return {side(w), side(h)};
}

// Nearest multiple, halves going up: 1080 / 16 is 67.5, which becomes 68 and so 1088. Sides below
// 8 give 0, as do negative ones, and the largest answer is 65536.
int roundedToMultipleOf16(double side) {
    const float sixteenths = static_cast<float>(side) / 16.0f;
    return static_cast<int>(std::round(std::clamp(sixteenths, 0.0f, 4096.0f))) * 16;
}

// Holds its own deep copy, codec setup bytes included, so the source's parameters may be freed
// afterwards. A null source leaves the freshly allocated defaults, whose codec type is not video,
// and openVideoCopy refuses those.
PassThroughFormat::PassThroughFormat(const AVCodecParameters* source) {
    parameters = avcodec_parameters_alloc();
    if (parameters != nullptr && source != nullptr) avcodec_parameters_copy(parameters, source);
}
PassThroughFormat::~PassThroughFormat() { avcodec_parameters_free(&parameters); }

// A listed "libx264" does not by itself stop a movie, since openVideoEncoder falls back to another
// H.264 encoder; "aac" has no such fallback in openAudio.
std::vector<std::string> missingMovieEncoders() {
    std::vector<std::string> missing;
    for (const char* name : {"libx264", "aac"})
        if (avcodec_find_encoder_by_name(name) == nullptr) missing.push_back(name);
    return missing;
}

void quietMediaLibraries() {
    // The static's initialiser runs once, even with several threads arriving together. The log
    // level belongs to the whole process, so a level set elsewhere later is not overwritten by the
    // next call.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)quiet;
}

// UTC text with microseconds, or an empty string when the time cannot be split into a date.
std::string movieCreationTimeText(std::chrono::system_clock::time_point time) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    long long fraction = micros % 1000000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. One
    // microsecond before the epoch gives 0 seconds and -1, corrected to -1 second and 999999:
    // 1969-12-31T23:59:59.999999Z.
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    std::tm utc{};
    if (::gmtime_r(&seconds, &utc) == nullptr) return {};
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
    return text;
}

// Negative, zero or positive as a is before, at or after b. The comparison is made across the two
// time scales without rounding either: 300/600 and 22050/44100 are equal. A time scale below 1
// counts as 1.
int compareMediaTimes(MediaTime a, MediaTime b) {
    const int ta = std::max(a.timescale, 1), tb = std::max(b.timescale, 1);
    return av_compare_ts(a.value, AVRational{1, ta}, b.value, AVRational{1, tb});
}
// The earliest of the three times, so that no first sample falls before the session: a frame at
// 1.00 s, sound at 0.98 s and metadata at 0.99 s give 0.98 s. On a tie the sound's or metadata's
// form of the time, with its time scale, is taken.
MediaTime movieSessionStart(MediaTime firstFrame, const std::optional<CompressedSample>& firstSound,
                            const std::optional<CompressedSample>& firstMetadata) {
    MediaTime start = firstFrame;
    for (const auto* first : {&firstSound, &firstMetadata})
        if (*first && compareMediaTimes((*first)->time, start) <= 0) start = (*first)->time;
    return start;
}

double mediaTimeSeconds(MediaTime t) { return static_cast<double>(t.value) / std::max(t.timescale, 1); }

namespace {

AVRational rationalOf(MediaTime t) { return AVRational{1, std::max(t.timescale, 1)}; }

// FFmpeg's free functions take the address of a pointer in order to clear it; here that is the
// deleter's own parameter, as unique_ptr hands over the bare pointer.
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

// Everything an open movie owns. The format, scaler, resampler and queue are raw pointers released
// by closeAll; the smart pointers cover the rest. The codec contexts also tell the modes apart: a
// null video means copied video, a null audio means copied sound or none.
struct MovieFileWriter::State {
    fs::path destination;
    fs::path temporary;
    MovieWriterSettings settings;
    AVFormatContext* format = nullptr;
    std::unique_ptr<AVCodecContext, CodecDeleter> video;
    std::unique_ptr<AVCodecContext, CodecDeleter> audio;
    // Both streams belong to the format context and vanish with it, so they must not be used after
    // closeAll.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    // The input format the current resampler was built for; appendAudio rebuilds it when a buffer
    // differs.
    int resamplerRate = 0, resamplerChannels = 0;
    AVAudioFifo* fifo = nullptr;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    std::unique_ptr<AVFrame, FrameDeleter> audioFrame;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    std::optional<MediaTime> sessionStart;
    // The lowest value stands for "no frame yet", so that the first frame always counts as
    // advancing.
    std::int64_t lastVideoPts = INT64_MIN;
    std::int64_t frameDelta = 0;  // between the last two frames, in the encoder's time base
    // In samples at 44.1 kHz; -1 until the first sound buffer sets the starting point.
    std::int64_t nextAudioPts = -1;
    std::int64_t lastPassThroughDts = INT64_MIN;
    int framesWritten = 0;
    bool failed = false;
    bool headerWritten = false;
    // Set once the file is committed or discarded; from then on discard leaves the files alone and
    // appends are refused.
    bool done = false;
    std::string error;
    // Source crop for aspect fill.
    int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;

    ~State() { discard(); }

    std::optional<std::string> openAudio();
    std::optional<std::string> openVideoCopy();
    std::optional<std::string> prepareFrame();
    // The video's time base: the encoder's, or for copied video the one the encoder had.
    AVRational videoTimeBase() const {
        return video ? video->time_base : AVRational{1, std::max(settings.videoTimescale, 1)};
    }

    // Can run more than once, since each pointer is cleared after its release; finish relies on
    // this, as the destructor comes here again.
    void closeAll() {
        sws_freeContext(scaler);
        scaler = nullptr;
        swr_free(&resampler);
        if (fifo) av_audio_fifo_free(fifo);
        fifo = nullptr;
        if (format) {
            // Freeing the format context does not close its output, so the file is closed first.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        video.reset();
        audio.reset();
    }
    void discard() {
        closeAll();
        if (!done && !temporary.empty()) {
            // The error-code form of remove does not throw, which matters because the destructor
            // runs this.
            std::error_code ec;
            fs::remove(temporary, ec);
        }
        done = true;
    }
    // Keeps the first message, since later errors usually follow from it, and answers false so
    // that callers can return the call itself.
    bool fail(const std::string& text) {
        if (!failed) error = text;
        failed = true;
        return false;
    }

    // A write the file refused, with the system's cause ("No space left on device"): the output's
    // own error where it keeps one, else the code the call answered.
    std::string writeFailure(int code) const {
        const int cause = format != nullptr && format->pb != nullptr && format->pb->error < 0 ? format->pb->error : code;
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        // Without a negative code there is no cause to name, so the plain sentence is used.
        if (cause >= 0 || av_strerror(cause, text, sizeof text) != 0) return "cannot write the movie";
        return std::string("cannot write the movie: ") + text;
    }

    // The time since the session start in units of "to"; negative when t lies before it. With a
    // start of 300/600 and t of 44100/44100, the start becomes 22050 in t's scale, the difference
    // 22050, and in 1/600 units the answer is 300. The first call fixes the start if startSession
    // has not.
    std::int64_t relative(MediaTime t, AVRational to) {
        if (!sessionStart) sessionStart = t;
        const AVRational from = rationalOf(t);
        const std::int64_t start = av_rescale_q(sessionStart->value, rationalOf(*sessionStart), from);
        return av_rescale_q(t.value - start, from, to);
    }

    // Moves finished packets from an encoder to the muxer. It runs after every frame sent, until
    // the encoder wants more input (EAGAIN) or, once it has been told of the end, has nothing left
    // (EOF).
    bool writePackets(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return fail("encoder error");
            // The muxer takes the last sample's duration from its packet: a frame lasts as long as
            // the one before it (or one frame at the frame rate).
            if (codec == video.get() && packet->duration <= 0) {
                if (frameDelta > 0) {
                    packet->duration = frameDelta;
                } else if (settings.frameRate > 0) {
                    // With a time base of 1/600 and 30 frames a second this is 20 ticks; the lower
                    // bound of 1 covers a frame rate above the time scale.
                    packet->duration = std::max<std::int64_t>(1, codec->time_base.den / settings.frameRate);
                }
            }
            // The muxer may have chosen another time base for the stream when the header was
            // written, so packet times are converted even where both began equal.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, which lets the
            // loop fill the same one again.
            if (const int written = av_interleaved_write_frame(format, packet.get()); written < 0)
                return fail(writeFailure(written));
            // Output is buffered, so a refused write can show in the file's error state although
            // the call itself succeeded.
            if (format->pb && format->pb->error < 0) return fail(writeFailure(0));
        }
    }

    // Moves the samples the converter still holds (its filter's delay) into the sample queue:
    // the converter keeps the end of what it was given until it is told the sound has ended.
    bool drainResampler() {
        // No converter means that no sound has come yet, so there is nothing to drain.
        if (resampler == nullptr) return true;
        for (;;) {
            const int pending = swr_get_out_samples(resampler, 0);
            if (pending < 0) return fail("sound conversion error");
            if (pending == 0) return true;
            std::vector<float> converted(static_cast<std::size_t>(pending));
            std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(converted.data())};
            // Null input tells the converter that the sound has ended. It takes no further sound
            // after that: appendAudio replaces it and finish is done with it.
            const int produced = swr_convert(resampler, out, pending, nullptr, 0);
            if (produced < 0) return fail("sound conversion error");
            if (produced == 0) return true;
            if (av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), produced) < produced)
                return fail("out of memory");
        }
    }

    // Cuts the queue into frames of the encoder's size and keeps the rest for the next call. With
    // 2500 samples and a frame size of 1024, two frames go out and 452 samples wait; with flush
    // they go out as a short last frame.
    bool encodeAudioFrames(bool flush) {
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo));
            // The encoder may still hold a reference to the previous frame's samples, so each
            // round gets a new buffer and does not overwrite the old one.
            av_frame_unref(audioFrame.get());
            audioFrame->nb_samples = n;
            audioFrame->format = audio->sample_fmt;
            audioFrame->sample_rate = audio->sample_rate;
            if (av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout) < 0 ||
                av_frame_get_buffer(audioFrame.get(), 0) < 0)
                return fail("out of memory");
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(audioFrame->data), n) != n)
                return fail("sound buffer error");
            // Times come from counting samples, so the sound is continuous from its first buffer
            // on; the times of later buffers do not move it.
            audioFrame->pts = nextAudioPts;
            nextAudioPts += n;
            if (avcodec_send_frame(audio.get(), audioFrame.get()) < 0) return fail("sound encoder error");
            if (!writePackets(audio.get(), audioStream)) return false;
        }
        return true;
    }
};

MovieFileWriter::MovieFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, because unique_ptr needs its destructor.
MovieFileWriter::~MovieFileWriter() = default;

namespace {

// What a step of opening a writer could not do; empty when it did it.
using Refusal = std::optional<std::string>;

// FFmpeg's words for an error code.
std::string codecErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0 || text[0] == '\0') return "error " + std::to_string(code);
    return text;
}

// Why a codec could not be opened, with the task limit where it leaves next to no room (a codec
// that cannot start its threads says no more than that something failed).
std::string codecRefusal(const char* what, int code) {
    std::string cause = codecErrorText(code);
    if (const std::string note = platform::process::taskLimitNote(); !note.empty()) cause += "; " + note;
    return std::string("cannot open the ") + what + " (" + cause + ")";
}

// The H.264 encoder at the movie's size (sides made even), Rec. 709, and its stream. Its threads
// (the encoder's own and its look-ahead's) are bounded by the free tasks and the usable cores; an
// encoder that cannot open with them is opened again with none.
Refusal openVideoEncoder(AVFormatContext* format, const MovieWriterSettings& settings,
                         std::unique_ptr<AVCodecContext, CodecDeleter>& video, AVStream*& stream) {
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (h264 == nullptr) return "no H.264 encoder";
    const auto open = [&](int threads) -> int {
        // Each attempt starts from a new context, as one that failed to open is not fit for
        // another try.
        video.reset(avcodec_alloc_context3(h264));
        AVCodecContext* v = video.get();
        if (v == nullptr) return AVERROR(ENOMEM);
        // 4:2:0 colour halves both sides, so an odd side grows by one: 1279 becomes 1280.
        v->width = settings.width + (settings.width & 1);
        v->height = settings.height + (settings.height & 1);
        v->pix_fmt = AV_PIX_FMT_YUV420P;
        v->time_base = AVRational{1, std::max(settings.videoTimescale, 1)};
        // Without B-frames packets leave in display order, so decode and display times rise
        // together.
        v->max_b_frames = 0;
        v->thread_count = threads;
        v->color_range = AVCOL_RANGE_MPEG;
        v->colorspace = AVCOL_SPC_BT709;
        v->color_primaries = AVCOL_PRI_BT709;
        v->color_trc = AVCOL_TRC_BT709;
        if (settings.frameRate > 0) v->framerate = AVRational{settings.frameRate, 1};
        // A frame rate of -1 or a multiplier that is not positive leaves rate control to the
        // encoder's defaults. The bit rate follows the source size, not the movie's, and the key
        // frame interval is one second's worth of frames.
        if (settings.frameRate != -1 && settings.bitRateMultiplier > 0) {
            v->bit_rate = movieAverageBitRate(settings.sourceWidth, settings.sourceHeight, settings.frameRate,
                                              settings.bitRateMultiplier);
            v->gop_size = settings.frameRate;
        }
        // QuickTime keeps the codec's parameter sets in the track's description and not in the
        // frames; the flag has to be set before the encoder is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0);
        if (settings.realTime) av_dict_set(&options, "tune", "zerolatency", 0);
        const int opened = avcodec_open2(v, h264, &options);
        // Opening leaves the options it did not recognise in the dictionary, so it is freed on
        // success and failure alike.
        av_dict_free(&options);
        return opened;
    };
    const int threads = platform::process::codecThreads(1);
    int opened = open(threads);
    if (opened < 0 && threads > 1) opened = open(1);
    if (opened < 0) {
        video.reset();
        return codecRefusal("H.264 encoder", opened);
    }
    AVCodecContext* v = video.get();
    stream = avformat_new_stream(format, nullptr);
    if (stream == nullptr) return "out of memory";
    stream->time_base = v->time_base;
    if (settings.frameRate > 0) stream->avg_frame_rate = AVRational{settings.frameRate, 1};
    // Copied only after opening, because the parameter sets exist from then on.
    avcodec_parameters_from_context(stream->codecpar, v);
    return std::nullopt;
}

}  // namespace

// The sound: AAC, mono at 44.1 kHz, fed through a sample queue; or the source's own sound copied.
Refusal MovieFileWriter::State::openAudio() {
    // Encoding wins if both kinds of sound are set. With neither, no sound stream is made and both
    // sound appends answer false.
    if (settings.aacAudio) {
        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        if (aac == nullptr) return "no AAC encoder";
        audio.reset(avcodec_alloc_context3(aac));
        AVCodecContext* a = audio.get();
        if (a == nullptr) return "out of memory";
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        a->sample_rate = 44100;
        av_channel_layout_default(&a->ch_layout, 1);
        a->bit_rate = 128000;
        a->time_base = AVRational{1, 44100};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        a->thread_count = 1;  // the encoder has no threads of its own to start
        if (const int opened = avcodec_open2(a, aac, nullptr); opened < 0)
            return codecRefusal("AAC encoder", opened);
        audioStream = avformat_new_stream(format, nullptr);
        if (audioStream == nullptr) return "out of memory";
        audioStream->time_base = a->time_base;
        avcodec_parameters_from_context(audioStream->codecpar, a);
        // The 4096 samples are only the starting capacity; the queue grows as it is written to.
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, 4096);
        audioFrame.reset(av_frame_alloc());
        if (fifo == nullptr || !audioFrame) return "out of memory";
    } else if (settings.audioPassThrough && settings.audioPassThrough->parameters) {
        audioStream = avformat_new_stream(format, nullptr);
        if (audioStream == nullptr ||
            avcodec_parameters_copy(audioStream->codecpar, settings.audioPassThrough->parameters) < 0)
            return "cannot copy the sound format";
        // A tag taken from another container may not suit QuickTime; 0 lets the muxer pick the
        // right one.
        audioStream->codecpar->codec_tag = 0;
        const int rate = settings.audioPassThrough->parameters->sample_rate;
        // One tick per sample puts coded sound packets on whole ticks; 600 stands in when the
        // sample rate is unknown.
        audioStream->time_base = AVRational{1, rate > 0 ? rate : 600};
    }
    return std::nullopt;
}

// The copied video's stream: the coded format as the movies it comes from have it, on the time
// base the encoder of those movies had.
Refusal MovieFileWriter::State::openVideoCopy() {
    const AVCodecParameters* coded = settings.videoPassThrough->parameters;
    if (coded == nullptr || coded->codec_type != AVMEDIA_TYPE_VIDEO) return "no coded video to copy";
    videoStream = avformat_new_stream(format, nullptr);
    if (videoStream == nullptr || avcodec_parameters_copy(videoStream->codecpar, coded) < 0)
        return "cannot copy the video format";
    videoStream->codecpar->codec_tag = 0;
    videoStream->time_base = videoTimeBase();
    if (settings.frameRate > 0) videoStream->avg_frame_rate = AVRational{settings.frameRate, 1};
    return std::nullopt;
}

// The frame the encoder takes and the converter that fills it: aspect fill, the centred part of
// the source with the movie's aspect.
Refusal MovieFileWriter::State::prepareFrame() {
    // Relies on openVideoEncoder having run, as the size and pixel format come from the opened
    // encoder.
    const AVCodecContext* v = video.get();
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!frame || !packet) return "out of memory";
    frame->format = v->pix_fmt;
    frame->width = v->width;
    frame->height = v->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return "out of memory";

    // The larger ratio fills the movie, and what overhangs is cropped. For 1920 x 1080 into 720 x
    // 720 the ratios are 0.375 and 0.667; dividing by the larger gives a 1080 x 1080 crop starting
    // at x = 420, y = 0.
    const double scale = std::max(double(v->width) / settings.sourceWidth, double(v->height) / settings.sourceHeight);
    // Rounding could give 0 for extreme shapes or one pixel too many, so the crop is held within
    // the source.
    cropWidth = std::clamp(int(std::lround(v->width / scale)), 1, settings.sourceWidth);
    cropHeight = std::clamp(int(std::lround(v->height / scale)), 1, settings.sourceHeight);
    cropX = (settings.sourceWidth - cropWidth) / 2;
    cropY = (settings.sourceHeight - cropHeight) / 2;
    scaler = sws_getContext(cropWidth, cropHeight, AV_PIX_FMT_BGRA, v->width, v->height, v->pix_fmt, SWS_BICUBIC,
                            nullptr, nullptr, nullptr);
    if (scaler == nullptr) return "no pixel converter";
    return std::nullopt;
}

std::unique_ptr<MovieFileWriter> MovieFileWriter::create(const fs::path& destination,
                                                         const MovieWriterSettings& settings, std::string* error) {
    quietMediaLibraries();
    auto refuse = [&](const std::string& text) -> std::unique_ptr<MovieFileWriter> {
        if (error) *error = text;
        return nullptr;
    };
    // prepareFrame divides by the source sides, so they must be positive.
    if (settings.width < 1 || settings.height < 1 || settings.sourceWidth < 1 || settings.sourceHeight < 1 ||
        settings.width > 8192 || settings.height > 8192)
        return refuse("no size for the movie");
    // From here on every refusal destroys the state, and its destructor closes what was opened and
    // deletes the temporary file.
    auto state = std::make_unique<State>();
    state->destination = destination;
    state->settings = settings;
    // The temporary name beside the destination, so the final rename never crosses file systems.
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file and writes the chosen name into pattern, which is why the path is
    // stored only afterwards. The file starts out readable by its owner alone, hence the mode
    // change; the descriptor is closed because FFmpeg opens the file by path.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return refuse("cannot write into " + folder.string());
    ::fchmod(fd, static_cast<mode_t>(newFileMode()));  // a finished movie is an ordinary file
    ::close(fd);
    state->temporary = pattern;

    // The format is named outright, since the temporary name ends in random letters that say
    // nothing about it.
    if (avformat_alloc_output_context2(&state->format, nullptr, "mov", state->temporary.c_str()) < 0 ||
        state->format == nullptr)
        return refuse("no QuickTime muxer");
    if (settings.videoPassThrough) {
        if (Refusal refused = state->openVideoCopy()) return refuse(*refused);
    } else if (Refusal refused = openVideoEncoder(state->format, settings, state->video, state->videoStream)) {
        return refuse(*refused);
    }
    if (Refusal refused = state->openAudio()) return refuse(*refused);
    // Copying needs just a packet; the frame and scaler serve the encoder, and prepareFrame
    // allocates the packet on that road.
    if (settings.videoPassThrough) {
        state->packet.reset(av_packet_alloc());
        if (!state->packet) return refuse("out of memory");
    } else if (Refusal refused = state->prepareFrame()) {
        return refuse(*refused);
    }

    if (avio_open(&state->format->pb, state->temporary.c_str(), AVIO_FLAG_WRITE) < 0)
        return refuse("cannot write " + state->temporary.string());
    // The movie carries our metadata items only: without this the muxer adds its own name and
    // version as a software item of the movie.
    state->format->flags |= AVFMT_FLAG_BITEXACT;
    // File managers and photo libraries date a movie by its headers' creation time.
    av_dict_set(&state->format->metadata, "creation_time",
                movieCreationTimeText(settings.creationTime.value_or(std::chrono::system_clock::now())).c_str(), 0);
    AVDictionary* muxOptions = nullptr;
    // Without this option the muxer may give the track a finer time scale than the one asked for.
    if (settings.exactTrackTimescale)
        av_dict_set_int(&muxOptions, "video_track_timescale", std::max(settings.videoTimescale, 1), 0);
    const int header = avformat_write_header(state->format, &muxOptions);
    av_dict_free(&muxOptions);
    if (header < 0) return refuse("cannot start the movie");
    state->headerWritten = true;
    return std::unique_ptr<MovieFileWriter>(new MovieFileWriter(std::move(state)));
}

// The first start wins: a later call changes nothing, nor does one made after a sample has already
// fixed the start.
void MovieFileWriter::startSession(MediaTime time) {
    if (!state_->sessionStart) state_->sessionStart = time;
}
bool MovieFileWriter::sessionStarted() const { return state_->sessionStart.has_value(); }
// Dropped frames are not counted; finish refuses a movie where this is still 0.
int MovieFileWriter::videoFramesWritten() const { return state_->framesWritten; }
const std::string& MovieFileWriter::lastError() const { return state_->error; }
const fs::path& MovieFileWriter::destination() const { return state_->destination; }

// True also for a frame that was dropped because its time does not advance; false means refused or
// failed. Rows must hold at least four bytes for each source pixel, and the buffer must cover the
// source height.
bool MovieFileWriter::appendVideoFrame(const std::uint8_t* bgra, std::size_t bytesPerRow, MediaTime time) {
    State& s = *state_;
    if (s.failed || s.done || !s.video || bgra == nullptr || bytesPerRow < std::size_t(s.settings.sourceWidth) * 4)
        return false;
    const std::int64_t pts = s.relative(time, s.video->time_base);
    if (pts <= s.lastVideoPts || pts < 0) return true;  // does not advance: dropped
    // The encoder may still refer to the last picture; if so, this gives the frame a buffer of its
    // own before the scaler writes.
    if (av_frame_make_writable(s.frame.get()) < 0) return s.fail("out of memory");
    // Starts at the crop's top left corner: a cropX of 420 skips 1680 bytes of each row, while the
    // stride stays that of the whole row.
    const std::uint8_t* source[1] = {bgra + std::size_t(s.cropY) * bytesPerRow + std::size_t(s.cropX) * 4};
    const int strides[1] = {static_cast<int>(bytesPerRow)};
    sws_scale(s.scaler, source, strides, 0, s.cropHeight, s.frame->data, s.frame->linesize);
    s.frame->pts = pts;
    // Taken before lastVideoPts moves on, and before writePackets, which uses it as the packet's
    // duration.
    if (s.lastVideoPts != INT64_MIN) s.frameDelta = pts - s.lastVideoPts;
    s.lastVideoPts = pts;
    if (avcodec_send_frame(s.video.get(), s.frame.get()) < 0) return s.fail("encoder error");
    ++s.framesWritten;
    return s.writePackets(s.video.get(), s.videoStream);
}

// Only for a writer created with videoPassThrough; one with an encoder answers false.
bool MovieFileWriter::appendVideoSample(const CompressedSample& sample) {
    State& s = *state_;
    if (s.failed || s.done || s.video || s.videoStream == nullptr) return false;
    const AVRational base = s.videoTimeBase();
    const std::int64_t pts = s.relative(sample.time, base);
    if (pts <= s.lastVideoPts || pts < 0) return true;  // does not advance: dropped
    AVPacket* p = s.packet.get();
    av_packet_unref(p);
    // The packet gets its own copy of the bytes, because the muxer may hold it back to interleave
    // it with sound.
    if (av_new_packet(p, static_cast<int>(sample.data.size())) < 0) return s.fail("out of memory");
    std::copy(sample.data.begin(), sample.data.end(), p->data);
    // One time serves for decoding and display, which fits coded video whose frames are not
    // reordered; a sample going back in time was already dropped above.
    p->pts = p->dts = pts;
    p->duration = std::max<std::int64_t>(0, av_rescale_q(sample.duration.value, rationalOf(sample.duration), base));
    if (sample.keyFrame) p->flags |= AV_PKT_FLAG_KEY;
    s.lastVideoPts = pts;
    av_packet_rescale_ts(p, base, s.videoStream->time_base);
    p->stream_index = s.videoStream->index;
    if (const int written = av_interleaved_write_frame(s.format, p); written < 0) return s.fail(s.writeFailure(written));
    ++s.framesWritten;
    return true;
}

bool MovieFileWriter::appendAudio(const AudioSampleBuffer& buffer) {
    State& s = *state_;
    if (s.failed || s.done || !s.audio || buffer.channels < 1 || buffer.sampleRate < 1) return false;
    // Counts whole sample groups: 7 values in stereo make 3 frames, and the odd value is left out.
    const int frames = static_cast<int>(buffer.samples.size() / std::size_t(buffer.channels));
    if (frames == 0) return true;
    if (s.resampler == nullptr || s.resamplerRate != buffer.sampleRate || s.resamplerChannels != buffer.channels) {
        // Sound in another format: what the old converter holds goes first.
        if (!s.drainResampler()) return false;
        swr_free(&s.resampler);
        AVChannelLayout in{};
        av_channel_layout_default(&in, buffer.channels);
        if (swr_alloc_set_opts2(&s.resampler, &s.audio->ch_layout, AV_SAMPLE_FMT_FLTP, 44100, &in,
                                AV_SAMPLE_FMT_FLT, buffer.sampleRate, 0, nullptr) < 0 ||
            swr_init(s.resampler) < 0)
            return s.fail("no sound converter");
        s.resamplerRate = buffer.sampleRate;
        s.resamplerChannels = buffer.channels;
    }
    // The first buffer alone places the sound, and one that begins before the session is moved to
    // 0.
    if (s.nextAudioPts < 0) s.nextAudioPts = std::max<std::int64_t>(0, s.relative(buffer.time, AVRational{1, 44100}));
    // An upper bound that includes what the converter still holds from earlier buffers; the number
    // really produced is used below.
    const int capacity = swr_get_out_samples(s.resampler, frames);
    std::vector<float> converted(static_cast<std::size_t>(std::max(capacity, 1)));
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(converted.data())};
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(buffer.samples.data())};
    const int produced = swr_convert(s.resampler, out, capacity, in, frames);
    if (produced < 0) return s.fail("sound conversion error");
    if (av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(out), produced) < produced) return s.fail("out of memory");
    return s.encodeAudioFrames(false);
}

// Only for copied sound; a writer with an AAC encoder, or without a sound stream, answers false.
bool MovieFileWriter::appendAudioSample(const CompressedSample& sample) {
    State& s = *state_;
    if (s.failed || s.done || s.audioStream == nullptr || s.audio) return false;
    AVPacket* p = s.packet.get();
    av_packet_unref(p);
    if (av_new_packet(p, static_cast<int>(sample.data.size())) < 0) return s.fail("out of memory");
    std::copy(sample.data.begin(), sample.data.end(), p->data);
    p->pts = p->dts = s.relative(sample.time, s.audioStream->time_base);
    // The muxer needs rising times, so a repeated or earlier sample is dropped and still reported
    // as accepted.
    if (p->dts <= s.lastPassThroughDts) {
        av_packet_unref(p);
        return true;
    }
    s.lastPassThroughDts = p->dts;
    p->duration = av_rescale_q(sample.duration.value, rationalOf(sample.duration), s.audioStream->time_base);
    p->stream_index = s.audioStream->index;
    if (sample.keyFrame) p->flags |= AV_PKT_FLAG_KEY;
    if (const int written = av_interleaved_write_frame(s.format, p); written < 0) return s.fail(s.writeFailure(written));
    return true;
}

// Nothing reaches the muxer here: samples collect in the track, and finish adds them to the file
// with the box edits.
bool MovieFileWriter::appendMetadataSample(const CompressedSample& sample) {
    State& s = *state_;
    if (s.failed || s.done || !s.settings.metadataTrack) return false;
    qt::TimedMetadataTrack& track = *s.settings.metadataTrack;
    const AVRational ts{1, std::max(track.timescale, 1)};
    qt::TimedMetadataSample stored;
    // A sample from before the session start is moved to 0.
    stored.time = std::max<std::int64_t>(0, s.relative(sample.time, ts));
    stored.duration = av_rescale_q(sample.duration.value, rationalOf(sample.duration), ts);
    stored.bytes = sample.data;
    // Keeps the track in time order; equal times are accepted, earlier ones are dropped without an
    // error.
    if (!track.samples.empty() && stored.time < track.samples.back().time) return true;
    track.samples.push_back(std::move(stored));
    return true;
}

bool MovieFileWriter::finish(std::string* error) {
    State& s = *state_;
    auto failWith = [&](const std::string& text) {
        // An error recorded earlier stays, so a full disk met while draining is reported as such
        // and not as the general text given here.
        s.fail(text);
        if (error) *error = s.error;
        s.discard();
        return false;
    };
    // Also reached after cancel. A second call after success leaves the finished movie in place,
    // because discard no longer removes anything.
    if (s.done) return failWith("the movie was already finished");
    if (s.failed) return failWith(s.error);
    // A null frame tells the encoder that the input has ended, and writePackets then fetches all
    // it held back.
    if (s.video && (avcodec_send_frame(s.video.get(), nullptr) < 0 || !s.writePackets(s.video.get(), s.videoStream)))
        return failWith("encoder error");
    if (s.audio) {
        // No sound ever came: the queue is empty and the encoder is simply closed off.
        if (s.nextAudioPts < 0) s.nextAudioPts = 0;
        // The order follows the sound's path: converter into queue, queue into encoder, then the
        // encoder's own remainder. Any other order would lose the end of the sound.
        if (!s.drainResampler() || !s.encodeAudioFrames(true)) return failWith(s.error);
        if (avcodec_send_frame(s.audio.get(), nullptr) < 0 || !s.writePackets(s.audio.get(), s.audioStream))
            return failWith("sound encoder error");
    }
    if (s.framesWritten == 0) return failWith("no frames");
    if (const int trailer = av_write_trailer(s.format); trailer < 0 || (s.format->pb && s.format->pb->error < 0))
        return failWith(s.writeFailure(trailer));
    // Closing writes out the last buffered bytes and can therefore fail. It has to come before the
    // box edits, which work on the file by its path.
    if (const int closed = avio_closep(&s.format->pb); closed < 0) return failWith(s.writeFailure(closed));
    qt::MovieBoxEdits edits;
    edits.videoTransform = s.settings.transform;
    edits.items = s.settings.items;
    if (s.settings.metadataTrack && !s.settings.metadataTrack->samples.empty())
        edits.metadataTracks.push_back(*s.settings.metadataTrack);
    // With nothing to change, the file is left as the muxer wrote it.
    if (edits.videoTransform || !edits.items.empty() || !edits.metadataTracks.empty()) {
        std::string boxError;
        if (!qt::applyMovieBoxEdits(s.temporary, edits, &boxError)) return failWith(boxError);
    }
    std::string commitError;
    if (!commitFile(s.temporary, s.destination, &commitError)) return failWith(commitError);
    // Set before anything else can run discard, so that the destructor does not try to remove a
    // file that has been handed over.
    s.done = true;
    s.closeAll();
    return true;
}

// After a successful finish this changes nothing on disk; before it, the temporary file is deleted
// and later appends answer false.
void MovieFileWriter::cancel() { state_->discard(); }

}  // namespace media
