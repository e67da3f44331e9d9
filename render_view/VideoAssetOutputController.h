// The re-render of a whole stored video into a new movie: the offline movie writer pulls one
// styled frame at a time, and this controller reads the next source frames, drops those above
// the output frame rate (15 frames a second, 30 for a time-lapse), draws each kept frame through
// the render view's engine straight into the writer's buffer, and hands the source's sound
// samples over unchanged. It reports progress (0..1) and can be cancelled. The render view owns
// one: its full-size render of a picture that carries a video (or a Live Photo) goes through it.
//
// Every run ends with exactly one completion: the new movie, or none with `cancelled` or the
// reason of the failure; the engine is out of offline recording before it arrives. A cancelled
// or failed run leaves no file behind.
//
// Delegate calls come on the delegate queue (the main queue unless given) while the writer's own
// queue waits; the engine work runs on the render view's renderer queue. Everything else is called
// on the main thread.
#pragma once

#include <QObject>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/OfflineVideoRecorder.h"
#include "media/VideoAsset.h"
#include "media/ImageData.h"
#include "media/VideoSource.h"
#include "render_view/LineBoilClock.h"
#include "render_view/RendererCore.h"
#include "render_view/VideoAssetController.h"

namespace render_view {

class GraphicsView;

struct VideoRenderResult {
    std::optional<std::filesystem::path> movie;  // the complete movie
    bool cancelled = false;
    std::string error;  // why there is no movie (empty when cancelled)
};

// A part of a re-render: `count` of the frames the whole re-render draws (the source's frames at
// the output frame rate, numbered from 0 in their order), from the `first`. A part's movie holds
// those frames only, without the sound or the timed metadata, each frame as the whole re-render
// draws it: a frame's picture is made from its own source frame alone (the engine keeps no picture
// of the frames before it, and the line boil's step of a re-render always takes the same frame),
// so the frames before the part are read (their times decide which frames are drawn) but not drawn.
struct VideoSegment {
    std::int64_t first = 0;
    std::int64_t count = 0;
    bool operator==(const VideoSegment&) const = default;
};

// What the full-size render answers: the picture, or why there is none.
struct FullSizeResult {
    media::ImageRef image;
    std::string error;  // empty on success
};

class VideoAssetOutputController : public QObject, public media::HMVideoRecorderDelegate {
    Q_OBJECT

public:
    explicit VideoAssetOutputController(GraphicsView& view, platform::dispatch::Queue* delegateQueue = nullptr);
    ~VideoAssetOutputController() override;

    // ---- The view's re-render ----
    // Re-renders the whole video with the current look into a new movie (H.264 at 15 frames a
    // second, 30 for a time-lapse, the sound copied) of the size ((0, 0): the video's own). The
    // completion comes exactly once, on the main queue, after the engine is back in display mode;
    // a request while a run is under way is refused at once with an error.
    using VideoRenderCompletion = std::function<void(const VideoRenderResult&)>;
    void processVideoAsset(std::shared_ptr<media::VideoAsset> asset, media::Size outputSize,
                           std::optional<std::vector<media::MovieMetadataItem>> metadata,
                           VideoRenderCompletion completion, std::function<void(double)> progress = {});
    // The view's own video at its played size, without metadata.
    void processVideoAssetWithCompletion(VideoRenderCompletion completion, std::function<void(double)> progress = {});
    // Cancels the run; the view stays busy until the writer has stopped and the completion came.
    void cancelVideoAssetProcessing();
    bool isProcessingVideoAsset() const { return processingVideoAsset_; }

    // The full-size render of a picture that carries a video: re-renders the whole video while the
    // caller waits (renderProgress shows it) and puts `restore` back into the engine. The result is
    // a 1 x 1 black picture whose associated object is the new movie (none, with the reason in
    // `error`, when the re-render failed), or no picture with "cancelled" when it was cancelled.
    FullSizeResult drawVideoToImage(const std::shared_ptr<media::VideoAsset>& asset, const media::ImageRef& restore);
    // A Live Photo's still (`result`, rendered) gets a new Live Photo context whose callbacks style
    // the Live Photo's frames and movie through the view when the edited Live Photo is written.
    void attachLivePhotoEditing(const std::shared_ptr<media::ImageData>& record, FullSizeResult& result,
                                const media::ImageRef& restore);

    // The engine into and out of offline recording (waits); the view draws nothing on screen
    // meanwhile (isRecordingOffline, any thread).
    bool beginVideoAssetRecording();
    bool endVideoAssetRecording();
    bool isRecordingOffline() const { return offlineRecording_; }
    // Where one frame of an offline recording goes: the movie's size, its orientation code, the
    // pixels (BGRA rows of bytesPerRow bytes) and the frame's time.
    struct FrameDestination {
        int scaledWidth = 0;
        int scaledHeight = 0;
        int orientationCode = 0;
        void* pixels = nullptr;
        std::size_t bytesPerRow = 0;
        MediaTime* time = nullptr;
    };
    // One frame of an offline recording (waits): the frame (null: a flush of the frames the engine
    // still holds) cropped to the output size centred in it, rendered, and the output frame of two
    // renders earlier read back at the scaled size into the destination with its time. True when
    // a new frame was written.
    bool renderForVideoAssetRecording(const media::DecodedFrame* frame, int outputWidth, int outputHeight,
                                      const FrameDestination& destination);

    // ---- One run (the view's re-render sets these up) ----

    void setAsset(media::VideoAssetRef asset) { asset_ = std::move(asset); }
    const media::VideoAssetRef& asset() const { return asset_; }
    // The size of the written movie; (0, 0): the source's frame size.
    void setScaledOutputSize(media::Size size) { scaledOutputSize_ = size; }
    void setCompletion(std::function<void(const VideoRenderResult&)> block) { completion_ = std::move(block); }
    void setProgressBlock(std::function<void(double)> block) { progressBlock_ = std::move(block); }
    // The next runs render that part only (none: the whole video); the progress then goes from 0
    // to 1 over the part's frames.
    void setSegment(std::optional<VideoSegment> segment) { segment_ = segment; }
    const std::optional<VideoSegment>& segment() const { return segment_; }
    // Told each frame handed to the writer, on the delegate queue: its time and its pixels (the
    // movie's size, B, G, R, A rows of bytesPerRow bytes), valid during the call only.
    using FrameObserver = std::function<void(MediaTime time, const void* pixels, std::size_t bytesPerRow,
                                             int width, int height)>;
    void setFrameObserver(FrameObserver observer) { frameObserver_ = std::move(observer); }

    // Whether a source frame at `seconds` is drawn when the last one drawn was at `lastDrawn`
    // (60 before the first), at the output frame rate; when it is, `lastDrawn` becomes it.
    // Frames closer than 1 / (rate + 1) after the last drawn one are left out.
    static bool drawsSourceFrame(double seconds, double& lastDrawn, double outputFramerate);
    // The times of the source frames a re-render of the video at the path draws at the output
    // frame rate, in order; none, with the reason, when the video cannot be read to its end.
    static std::optional<std::vector<MediaTime>> drawnFrameTimes(const std::filesystem::path& path,
                                                                 double outputFramerate, std::string* error);
    // The source's timed-metadata track (a Live Photo movie's still-image time) with its samples,
    // which a re-render passes through; none when it has none.
    static std::optional<media::qt::TimedMetadataTrack> sourceMetadataTrack(const std::filesystem::path& path);

    // Starts a run (the first frame is rendered inside this call); the metadata items go into the
    // movie. A source that cannot be read or a writer that cannot start completes at once.
    void startWithMetadata(std::optional<std::vector<media::MovieMetadataItem>> metadata = std::nullopt);
    // Ends the run at the writer's next requests; the completion follows once the writer stopped.
    void cancel();
    // Stops the writer and leaves offline recording without a completion (teardown).
    void abandon();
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

signals:
    // The full-size render's progress while a video is re-rendered: begin, progress (0..1),
    // finish. The display may offer a cancel that calls cancelVideoAssetProcessing.
    void renderProgress(VideoProgressEvent event, double progress);

private:
    void setProgress(double value);
    void tellFrame(const media::VideoRecorderFrameRecord& record);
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
    std::optional<VideoSegment> segment_;
    std::int64_t drawnFrames_ = 0;  // the source frames at the output frame rate met so far
    FrameObserver frameObserver_;

    // The view's re-render.
    bool processingVideoAsset_ = false;
    std::atomic<bool> offlineRecording_{false};  // the screen is not drawn meanwhile
    StreamedLineBoil offlineLineBoil_;  // the line-boil steps of the frames of a re-render (renderer queue)
    MainHandOff main_;
};

}  // namespace render_view
