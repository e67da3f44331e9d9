// A movie file as the media code sees it: its facts (size, duration, frame rate, orientation,
// sound), the photo library's media subtypes remembered on it, its metadata items, and a reader
// that hands out its compressed sound samples (its frames are read through VideoSource).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/MediaTime.h"
#include "media/Bitmap.h"
#include "media/Geometry.h"
#include "media/Metadata.h"
#include "media/MovieFile.h"

namespace media {

struct VideoAssetFacts {
    bool hasVideo = false;
    bool hasAudio = false;
    int pixelWidth = 0;  // of the first video track's frames
    int pixelHeight = 0;
    AffineTransform preferredTransform;
    double duration = 0;   // seconds
    double frameRate = 0;  // frames per second of the first video track
    std::int64_t frameCount = 0;  // as the file declares it (0 when unknown)
};

// Media subtype bits remembered on a video.
inline constexpr std::uint64_t kMediaSubtypeHighFrameRate = 1ull << 17;
inline constexpr std::uint64_t kMediaSubtypeTimelapse = 1ull << 18;

enum class AudioTimePitchAlgorithm { Varispeed, Spectral };

class VideoAsset;
using VideoAssetRef = std::shared_ptr<VideoAsset>;

class VideoAsset {
public:
    // Null when the file is no movie libavformat can read.
    static VideoAssetRef open(const std::filesystem::path& path);

    const std::filesystem::path& url() const { return path_; }
    const VideoAssetFacts& facts() const { return facts_; }

    // The natural size turned by the preferred transform: |a w + c h| x |b w + d h|; zero
    // without video.
    Size normalizedVideoDimensions() const;
    Size pixelVideoDimensions() const;
    bool isPortrait() const;  // the preferred transform is a quarter turn

    std::uint64_t mediaSubtypes() const;
    void setMediaSubtypes(std::uint64_t bits);
    bool isTimelapse() const { return (mediaSubtypes() & kMediaSubtypeTimelapse) != 0; }
    bool isHighFramerate() const { return (mediaSubtypes() & kMediaSubtypeHighFrameRate) != 0; }
    AudioTimePitchAlgorithm preferredAudioTimePitchAlgorithm() const;
    int defaultPreviewFramerate() const { return isTimelapse() ? 30 : 15; }
    int defaultOutputFramerate() const { return defaultPreviewFramerate(); }

    // The movie's metadata items (QuickTime items; the software and keywords keys read back in
    // the common key space).
    std::vector<MovieMetadataItem> metadata() const;
    std::shared_ptr<Metadata> imageMetadata() const;
    std::optional<std::string> livePhotoIdentifier() const;
    bool isLivePhotoVideo() const { return livePhotoIdentifier().has_value(); }
    std::vector<MovieMetadataItem> metadataWithLivePhotoIdentifier(const std::string& identifier) const;

private:
    std::filesystem::path path_;
    VideoAssetFacts facts_;
    mutable std::mutex mutex_;
    std::optional<std::uint64_t> subtypes_;
};

// One decoded frame: B, G, R, A rows (opaque) of the requested size.
struct DecodedFrame {
    MediaTime time;
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;
};

// Hands out the compressed samples of the first sound track unchanged.
class SoundSampleReader {
public:
    static std::unique_ptr<SoundSampleReader> open(const std::filesystem::path& path);
    ~SoundSampleReader();
    std::shared_ptr<const PassThroughFormat> format() const;
    bool next(CompressedSample& sample);

private:
    struct State;
    explicit SoundSampleReader(std::unique_ptr<State> s);
    std::unique_ptr<State> state_;
};

// The frame as a bitmap in the engine's layout (B, G, R and an unused byte).
BitmapRef bitmapFromFrame(const DecodedFrame& frame);

// A picture turned by a quarter-turn transform (the four rotations of a track's preferred
// transform); other transforms leave it as it is.
DecodedFrame applyQuarterTurn(const DecodedFrame& frame, const AffineTransform& transform);

}  // namespace media
