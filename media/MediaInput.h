#pragma once
// Opening a movie file with libavformat, shared by the readers in this folder (VideoAsset,
// VideoSource). Internal to media: callers outside read movies through those classes.

#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/Geometry.h"
#include "media/MovieFile.h"

namespace media {

struct MediaInputDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using MediaInput = std::unique_ptr<AVFormatContext, MediaInputDeleter>;

// Opens the movie at `path` and reads its stream information; null when there is no regular file
// there or it cannot be read, with the reason in `error` (when given).
MediaInput openMediaInput(const std::filesystem::path& path, std::string* error = nullptr);

// The index of the first stream of `type`, passing over cover pictures; -1 when there is none.
int firstMediaStream(AVFormatContext* f, AVMediaType type);

// The stream's display matrix as a transform (identity when it carries none).
AffineTransform streamTransform(const AVStream* stream);

// A file's first sound stream (or first stream of another type) read as it is stored, through an
// input of its own (the other streams are discarded so that reading does not demux them).
struct SoundStream {
    MediaInput input;
    int stream = -1;
    AVPacket* packet = nullptr;
    std::shared_ptr<const PassThroughFormat> format;

    SoundStream() = default;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;
    ~SoundStream() { av_packet_free(&packet); }

    // False (and `input` left null) when the file cannot be read or has no such stream.
    bool open(const std::filesystem::path& path, AVMediaType type = AVMEDIA_TYPE_AUDIO);
    // The next sample in decoding order; false at the end or on a read error.
    bool next(CompressedSample& sample);
    // Back to the first sample.
    void rewind();
};

}  // namespace media
