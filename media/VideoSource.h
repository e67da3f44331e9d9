// A stored video read for the engine: its frames decoded to B, G, R, A rows with their times,
// the way the file says they are shown (the track's transform and its rotation code), seeking,
// the end of the stream, and its compressed sound samples for copying into a new movie.
//
// Every frame handed out is the caller's own copy: the decoder's buffers are reused for the next
// frame, so nothing a caller keeps points into them. Reading stops with a clear failure text on
// a file that is no video, that has no picture track, or that ends before the frames it declares
// (a truncated copy).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "media/Geometry.h"
#include "media/MovieFile.h"
#include "media/VideoAsset.h"

namespace media {

struct VideoSourceInfo {
    int width = 0;   // the size of the frames handed out: the coded size, or that brought within
    int height = 0;  // the box the source was opened with
    int codedWidth = 0;  // the video track's coded size
    int codedHeight = 0;
    double duration = 0;   // seconds
    double frameRate = 0;  // frames per second of the video track (average)
    std::int64_t frameCount = 0;  // as the file declares it (0 when unknown)
    AffineTransform preferredTransform;
    int orientation = 0;  // rotation code of the transform: 0 up, 1 down, 2 left, 3 right
    bool hasAudio = false;
};

// How a source hands out its frames.
struct VideoSourceOptions {
    // Frames that do not fit in the box (both sides above 0) are brought within it, as open() says.
    int boxWidth = 0;
    int boxHeight = 0;
    // Both above 0: every frame converted to exactly this size (the box then plays no part).
    int width = 0;
    int height = 0;
    // The timescale of the frame times handed out; 0: the track's own.
    std::int32_t timescale = 0;
};

class VideoSource {
public:
    enum class Read { Frame, End, Failed };

    // Null with the reason in `error` when the file cannot be read as a video. With a box (both
    // sides above 0), frames that do not fit in it (turned to the frame's orientation: a portrait
    // frame is fitted into the box on its side) are scaled down to fit as they are converted, so
    // that no frame larger than the box is ever copied out.
    static std::unique_ptr<VideoSource> open(const std::filesystem::path& path, std::string* error = nullptr,
                                             int boxWidth = 0, int boxHeight = 0);
    static std::unique_ptr<VideoSource> open(const std::filesystem::path& path, const VideoSourceOptions& options,
                                             std::string* error = nullptr);
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    const VideoSourceInfo& info() const;
    const std::filesystem::path& path() const;

    // The next frame in presentation order (its pixels copied into `frame`); End after the last
    // one, Failed (see error()) on a damaged or truncated file. After End or Failed it stays so
    // until a seek.
    Read read(DecodedFrame& frame);
    // The next read gives the first frame whose time is at or after `seconds` (clamped to 0).
    bool seek(double seconds);
    const std::string& error() const;
    std::int64_t framesRead() const;  // since opening or the last seek

    // The sound track's format for a writer that stores its samples unchanged (null without
    // sound), and its compressed samples in order (false at the end). The sound is read apart
    // from the frames, so the two can be pulled at their own pace.
    std::shared_ptr<const PassThroughFormat> soundFormat();
    bool readSound(CompressedSample& sample);
    // Starts the sound over from its first sample.
    void rewindSound();

private:
    struct State;
    explicit VideoSource(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A width x height frame brought within the box (turned to the frame's orientation), its sides
// even; the frame's own size when it fits or without a box.
std::pair<int, int> sizeWithinBox(int width, int height, int boxWidth, int boxHeight);

// The seconds of a media time (0 for an invalid one).
double videoFrameSeconds(const DecodedFrame& frame);

}  // namespace media
