// The re-render of a whole stored video into a new movie: the offline movie writer pulls one
// styled frame at a time, and this controller reads the next source frames, drops those above
// the output frame rate (15 frames a second, 30 for a time-lapse), has the render view draw each
// kept frame through the engine straight into the writer's buffer, and hands the source's sound
// samples over unchanged. It reports progress (0..1) and can be cancelled.
//
// Every run ends with exactly one completion: the new movie, or none with `cancelled` or the
// reason of the failure; the engine is out of offline recording before it arrives. A cancelled
// or failed run leaves no file behind.
//
// Delegate calls come on the delegate queue (the main queue unless given) while the writer's own
// queue waits; the engine work runs on the render view's renderer queue.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/OfflineVideoRecorder.h"
#include "media/VideoAsset.h"
#include "media/VideoSource.h"

namespace render_view {

class GraphicsView;

struct VideoRenderResult {
    std::optional<std::filesystem::path> movie;  // the complete movie
    bool cancelled = false;
    std::string error;  // why there is no movie (empty when cancelled)
};

class VideoAssetOutputController : public media::HMVideoRecorderDelegate {
public:
    explicit VideoAssetOutputController(GraphicsView& view, platform::dispatch::Queue* delegateQueue = nullptr);
    ~VideoAssetOutputController() override;

    void setAsset(media::VideoAssetRef asset) { asset_ = std::move(asset); }
    const media::VideoAssetRef& asset() const { return asset_; }
    // The size of the written movie; (0, 0): the source's frame size.
    void setScaledOutputSize(media::Size size) { scaledOutputSize_ = size; }
    void setCompletion(std::function<void(const VideoRenderResult&)> block) { completion_ = std::move(block); }
    void setProgressBlock(std::function<void(double)> block) { progressBlock_ = std::move(block); }

    // Starts a run (the first frame is rendered inside this call); the metadata items go into the
    // movie. A source that cannot be read or a writer that cannot start completes at once.
    void startWithMetadata(std::optional<std::vector<media::MovieMetadataItem>> metadata = std::nullopt);
    // Ends the run at the writer's next requests; the completion follows once the writer stopped.
    void cancel();
    bool isCancelled() const { return cancelled_; }
    bool isRunning() const { return running_; }

    double progress() const { return progress_; }
    double outputFramerate() const { return outputFramerate_; }
    // "Calculating...", "Cancelling...", "Finishing...", "MM:SS remaining" or "HH:MM:SS remaining",
    // from the progress and the seconds since the first report (now: seconds on the same clock as
    // the reports, a steady clock).
    std::string progressDescription() const;
    static std::string progressDescription(double progress, double elapsedSeconds, bool cancelled);

    // The writer's requests.
    void getVideoFrame(media::VideoRecorderFrameRecord& record) override;
    bool doesHaveAudio() override { return hasAudioTrack_; }
    bool doesHaveMetadata() override { return metadataTrack_.has_value(); }
    std::shared_ptr<const media::PassThroughFormat> audioFormat() override;
    std::optional<media::qt::TimedMetadataTrack> metadataFormat() override;
    bool getAudioSample(media::CompressedSample& sample) override;
    bool getMetadataSample(media::CompressedSample& sample) override;
    void willFinishRecording() override;
    void didFinishRecording(const std::filesystem::path& path) override;

private:
    void setProgress(double value);
    void complete(VideoRenderResult result);
    void endRecording();

    GraphicsView& view_;
    platform::dispatch::Queue* delegateQueue_;
    media::VideoAssetRef asset_;
    std::unique_ptr<media::VideoSource> reader_;
    std::unique_ptr<media::HMVideoRecorder> recorder_;
    std::function<void(const VideoRenderResult&)> completion_;
    std::function<void(double)> progressBlock_;
    media::Size scaledOutputSize_;
    int outputWidth_ = 0, outputHeight_ = 0;
    int scaledWidth_ = 0, scaledHeight_ = 0;
    double outputFramerate_ = 15;
    double lastVideoTime_ = 60;
    double duration_ = 0;
    bool moreVideoTrackSamples_ = false;
    bool cancelled_ = false;
    bool running_ = false;
    bool recording_ = false;  // the engine is in offline recording
    bool hasAudioTrack_ = false;
    std::string failure_;  // a source that broke off while reading
    // The source's timed-metadata track (a Live Photo movie's still-image time), passed through.
    std::optional<media::qt::TimedMetadataTrack> metadataTrack_;
    std::size_t nextMetadataSample_ = 0;
    double progress_ = 0;
    std::optional<double> startTime_;
};

}  // namespace render_view
