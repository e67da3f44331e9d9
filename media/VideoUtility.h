// The video paths' shared pieces: picture objects that stand for a video, the image-sequence
// movie (the edit screen's five-second movie and the Live Photo's movie half), the transcode of
// oversized input videos, the pass-through export of a video-backed picture with the still's
// software and keywords, and a GIF made from a video.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/AnimatedGif.h"
#include "media/Metadata.h"
#include "media/Image.h"
#include "media/VideoAsset.h"

namespace media {

// Whether the picture's associated object is a video asset, and that asset.
bool hasAssociatedVideoAsset(const Image& image);
VideoAssetRef associatedVideoAsset(const Image& image);
void setAssociatedVideoAsset(Image& image, VideoAssetRef asset);

// "Image" / "image" (or "Photo" / "photo") replaced by "Video" / "video".
std::string imageStringToVideoString(const std::string& text);
std::string photoStringToVideoString(const std::string& text);

// The movie's size for frames of the size: each side rounded to a multiple of 16.
std::pair<int, int> imageSequenceMovieSize(Size size);
// How often the image list is repeated: round(movie duration / (count x frame duration)) in
// single precision, at least once.
int imageSequenceRepetitions(std::size_t imageCount, double videoDuration, double frameDuration);

struct MovieResult {
    std::optional<std::filesystem::path> url;  // the complete movie; none on failure
    std::string error;
    bool ok() const { return url.has_value(); }
};
using MovieCompletion = std::function<void(const MovieResult&)>;

// Writes the pictures as an H.264 QuickTime movie of `videoDuration` seconds, one picture per
// `frameDuration`, the list repeated to fill the duration; sides rounded to multiples of 16
// (each picture cropped and scaled to fill), times at timescale 10,000. The file gets a name
// of its own ("QuilloraVideo.mov" or a numbered form) in the private temporary folder. Blocks
// the caller; the completion runs on the main queue (or at once with `completionOnMainQueue`
// false). A failure reaches the completion as a failure and leaves no file.
void imagesToVideo(const std::vector<ImageRef>& images, Size size, double videoDuration, double frameDuration,
                   const MovieCompletion& completion, bool completionOnMainQueue = true);
// What else an image-sequence movie takes: its metadata items, and a hook told the share of the
// frames written (0 to 1) after every frame; the hook answers false to stop, which leaves no file
// and fails as "stopped".
struct ImageSequenceOptions {
    std::vector<MovieMetadataItem> items;
    std::function<bool(double)> progress;
};
// The same, answering the result directly.
MovieResult imagesToVideoFile(const std::vector<ImageRef>& images, Size size, double videoDuration,
                              double frameDuration, const std::filesystem::path& destination = {},
                              const ImageSequenceOptions& options = {});

// The 32-bit B, G, R, A pixels of a picture, upright (its orientation applied), premultiplied
// alpha first, as the movie writer takes them.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;
};
std::optional<PixelBuffer> pixelBufferFromImage(const Image& image);

// Export presets of the transcode: the largest size a video is brought down to (its sides
// fitted inside, aspect kept).
struct ExportPreset {
    const char* name;
    int width;
    int height;
};
inline constexpr ExportPreset kExportPreset1280x720{"AVAssetExportPreset1280x720", 1280, 720};
inline constexpr ExportPreset kExportPreset1920x1080{"AVAssetExportPreset1920x1080", 1920, 1080};
inline constexpr ExportPreset kExportPreset3840x2160{"AVAssetExportPreset3840x2160", 3840, 2160};

struct TranscodeResult {
    VideoAssetRef asset;  // the transcoded video; on failure the source, untouched
    std::string error;    // empty on success
    bool ok() const { return error.empty(); }
};

// Transcodes a video for the render view: upright (the rotation applied) at 15 frames a second
// (a time-lapse keeps its rotation as a transform and its frames), fitted into the preset's
// size, sound copied as it is stored. The result goes to a temporary name and is moved to the
// controller's path only when complete; a failed export keeps the source and says why.
class VideoAssetExportController {
public:
    explicit VideoAssetExportController(ExportPreset preset = kExportPreset1280x720);
    ~VideoAssetExportController();

    using Completion = std::function<void(const TranscodeResult&)>;
    using Progress = std::function<void(float)>;
    // Runs on a thread of its own; the completion and the progress come on that thread.
    static std::shared_ptr<VideoAssetExportController> exportAsset(VideoAssetRef asset, ExportPreset preset,
                                                                   Completion completion, Progress progress = {},
                                                                   const std::string& assetName = "Quillora");
    // Synchronous form.
    TranscodeResult exportAssetNow(VideoAssetRef asset, const std::string& assetName = "Quillora",
                                   const Progress& progress = {});
    void exportAsset(VideoAssetRef asset, const std::string& assetName, Completion completion, Progress progress);
    // Waits for a running export.
    void wait();
    void clearExport();
    static void clearLastExport();

    ExportPreset exportPreset() const { return preset_; }
    std::filesystem::path exportedVideoPath() const;
    bool exportedVideoAvailable() const;
    VideoAssetRef exportedVideo() const;

private:
    ExportPreset preset_;
    mutable std::mutex mutex_;
    std::filesystem::path exportedPath_;
    bool available_ = false;
    VideoAssetRef exported_;
    std::shared_ptr<void> worker_;
};

// The movie of a video-backed picture: its samples copied unchanged into a QuickTime file that
// carries the still metadata's software and keywords. Nullopt (and no file) on failure.
std::optional<std::filesystem::path> writeAVAssetToUrl(const VideoAsset& asset, const std::filesystem::path& url,
                                                       const Metadata* metadata, std::string* error = nullptr);
// The same into a name of its own ("Quillora.mov") in the private temporary folder.
std::optional<std::filesystem::path> writeAVAssetWithMetadata(const VideoAsset& asset, const Metadata* metadata,
                                                              std::string* error = nullptr);

// A GIF of the video: frames grabbed every `timeIncrement` seconds (frame count = integer part
// of duration / step), shown upright, `gifWidth` wide.
void gifFromAsset(VideoAssetRef asset, float timeIncrement, double gifWidth, GifCompletion completion,
                  bool synchronous = false);
// The same, telling the completion why no GIF was made (empty when one was): a movie that cannot
// be read through (cut short, damaged) fails with the decoder's cause, never as a shorter GIF.
void gifFromAsset(VideoAssetRef asset, float timeIncrement, double gifWidth, GifResultCompletion completion,
                  bool synchronous = false);
inline void gifFromAsset(VideoAssetRef asset, float timeIncrement, GifCompletion completion) {
    gifFromAsset(std::move(asset), timeIncrement, 320, std::move(completion));
}

}  // namespace media
