// GraphicsView: the one render view. It owns the renderer queue (one thread that holds the GL
// context for its whole life), the graphics device on the view's drawable layer and the engine,
// and every screen reaches the engine through it: parameters by name, pictures, frames, the
// line-boil frame sequence and its live preview, full-size renders, and the application's state
// changes.
//
// This is the headless core: it draws into a platform::DrawableLayer whose presented frames the
// Qt view (widgets/GraphicsViewWidget) paints, and it hands line-boil sequences to an
// OutputImageView. Threads: every public operation is called on the main thread unless it says
// otherwise; engine work runs on the renderer queue. The main thread may wait for the renderer
// queue; the renderer queue never waits for the main thread: what it hands to the main thread goes
// through the main queue without waiting, and view work never runs inside a renderer block.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/FaceFeature.h"
#include "engine/MediaTime.h"
#include "engine/RenderedImage.h"
#include "graphics/Vector.h"
#include "media/Geometry.h"
#include "media/Image.h"
#include "media/ImageData.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentTarget.h"
#include "media/Metadata.h"
#include "platform/capture/CaptureSource.h"
#include "platform/dispatch/RendererQueue.h"
#include "platform/gl/Context.h"
#include "render_view/FrameClock.h"
#include "render_view/LineBoilClock.h"
#include "render_view/OutputImageView.h"
#include "render_view/VideoAssetController.h"
#include "render_view/VideoAssetOutputController.h"

class MoxelGraphicsController;

namespace HM::Graphics {
class IDevice;
}

namespace parameters {
class AdjustmentAnimationController;
class AdjustmentController;
}  // namespace parameters

namespace render_view {

using Block = std::function<void()>;

// What the full-size render answers: the picture, or why there is none.
struct FullSizeResult {
    media::ImageRef image;
    std::string error;  // empty on success
};

class GraphicsView : public parameters::AdjustmentTarget {
public:
    struct Options {
        // The view's frame (points) and content scale: the drawable is frame x scale pixels.
        media::Rect frame{0, 0, 2, 2};
        double contentScale = 1.0;
        // The colour the engine shows without a picture (red, green, blue; alpha 1).
        std::optional<CVector3> backgroundColor;
        // Time and frame tickers (a ManualFrameClock when none is given).
        std::shared_ptr<FrameClock> clock;
        // The line-boil settings and the latest-only update queue (the process-wide ones when null).
        parameters::AdjustmentAnimationController* animationSettings = nullptr;
        parameters::AdjustmentController* updateQueue = nullptr;
        // Makes the output image view when one is switched on (a HeadlessOutputImageView when null).
        std::function<std::unique_ptr<OutputImageView>()> outputImageViewFactory;
        // Registers the view as the style models' render view (parameters::setAdjustmentTarget).
        bool registerAsAdjustmentTarget = true;
    };

    // Sets the view up: the renderer queue, the device on the view's layer, the engine and its first
    // settings; all exist when this returns (the device may be missing when no GL context can be
    // made: the view then draws nothing).
    explicit GraphicsView(Options options);
    GraphicsView() : GraphicsView(Options{}) {}
    // Runs every block still queued for the renderer, then deletes the engine and the device on the
    // renderer queue, then ends the queue.
    ~GraphicsView() override;
    GraphicsView(const GraphicsView&) = delete;
    GraphicsView& operator=(const GraphicsView&) = delete;

    // The render view that finished set-up last and is still alive, or null.
    static GraphicsView* sharedInstance();

    // ---- The renderer queue ----
    // Runs the block on the renderer queue without waiting (at once when already there).
    void executeBlock(Block block);
    // Runs the block on the renderer queue and returns when it has finished (inline when there).
    void executeBlockAndWaitForCompletion(Block block);
    bool isOnRendererQueue() const;
    bool hasDevice() const { return device_ != nullptr; }
    // The engine and the device: renderer queue only.
    MoxelGraphicsController* engine() const { return engine_; }
    HM::Graphics::IDevice* device() const { return device_.get(); }
    // The drawable layer (its consumer receives every presented frame on the renderer thread).
    platform::DrawableLayer& layer() { return *layer_; }
    FrameClock& clock() { return *clock_; }

    // ---- Geometry ----
    media::Rect frame() const { return frame_; }
    media::Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }
    double contentScale() const { return contentScale_; }
    void setFrame(media::Rect frame) { setFrame(frame, contentScale_); }
    void setFrame(media::Rect frame, double contentScale);
    void resetContentScaleFactor(double scale);
    // The drawable-size check after a layout (without waiting).
    void layoutSubviews();
    // Sets the engine's camera viewport to the rectangle scaled to pixels (without waiting).
    void setCameraViewport(media::Rect rect, double scale);
    media::Rect cameraViewport();
    media::Rect currentDisplayFrame();
    double frameRate();
    int maxTextureSize();
    double filterScaleForImageSize(media::Size size) const;
    double normalizedFilterScaleDimension() const { return normalizedFilterScaleDimension_; }

    // ---- The output image view ----
    void setUseRenderOutputImageView(bool use);
    bool useRenderOutputImageView() const { return output_ != nullptr; }
    OutputImageView* renderOutputImageView() const { return output_.get(); }

    // ---- Parameters by name (AdjustmentTarget) ----
    float getAdjustment(const std::string& key) override;
    std::string getAdjustmentString(const std::string& key);
    void setAdjustment(const std::string& key, float value) override { setAdjustment(key, value, true); }
    void setAdjustment(const std::string& key, float value, bool reconstructOutput);
    // (setAdjustmentWithDescription and setAdjustments come from AdjustmentTarget.)
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) override;
    float adjustmentValueForDescription(const std::string& key, const std::string& text) override;
    // Called on the main thread after each write with the name (the tuning panel's row refresh).
    void setAdjustmentObserver(std::function<void(const std::string&)> observer) {
        adjustmentObserver_ = std::move(observer);
    }

    // The defaults: every catalogue parameter's value on the engine before the first access made
    // through the view, captured once.
    void ensureAdjustmentDefaultsAreInitialized();
    const parameters::AdjustmentDefaults& adjustmentDefaults() override;
    const std::map<std::string, float, std::less<>>& defaultAdjustmentsDictionary();
    double getAdjustmentDefault(const std::string& key);  // 0 for an unknown name
    void setAdjustmentDefault(const std::string& key);
    void setAdjustmentDefaults();
    void setAdjustmentDefaultsExcludingAdjustments(const parameters::AdjustmentNameSet& excluded);

    // The values written between begin and end (a cached dictionary application records them).
    void beginCachingAdjustments();
    std::map<std::string, float, std::less<>> endCachingAdjustments();
    const std::map<std::string, float, std::less<>>& cachedAdjustmentsDictionary() const { return cache_; }
    double getCachedAdjustment(const std::string& key) const;  // 0 when none
    void beginAdjustmentRecord() override { beginCachingAdjustments(); }
    void endAdjustmentRecord() override { endCachingAdjustments(); }

    // Redraw after a change: the frame, then the graphicsChanged hook, on the renderer queue.
    void reconstructAndDrawView(bool useCache) override;
    void setGraphicsChanged(Block hook);
    // The frame hooks (renderer queue) of the latest-only update queue.
    void setGraphicsWillBeginRender(Block hook) override;
    void setGraphicsDidFinishRender(Block hook) override;
    float strength() override { return 0.0f; }  // the old strength control no longer exists

    // Effect colours and vignette.
    void enableEffectColors(bool enable);
    // Colours as red, green, blue in 0..1; the foreground goes to stop 0, the background to stop 1.
    void setEffectBackgroundColor(CVector3 background, CVector3 foreground);
    void setVignette(float value);
    float vignette();

    // ---- Pictures ----
    // Puts the picture into the engine and draws it (returns when both are done). A picture that
    // carries a video asset switches the output image view off; nil clears the engine's input.
    void setImageWithImage(const media::ImageRef& image);
    void setImageWithImageData(const std::shared_ptr<media::ImageData>& record);
    // The same for a still picture without waiting for the drawing: the picture itself shows
    // unstyled in the output image view until the first frame of its line-boil sequence replaces
    // it. A picture that carries a video, or none, goes through setImageWithImage.
    void showImageWithImage(const media::ImageRef& image);
    // Puts a picture back into the engine and draws it, leaving the output view and faces alone.
    void restoreImageWithImage(const media::ImageRef& image);
    void restoreImageWithImageData(const std::shared_ptr<media::ImageData>& record);
    // The record's pixels, on the renderer queue (waits): (width, height, orientation, engine pixel
    // layout: 1 B-G-R-A or 2 R-G-B-A, colour-space flag, pixels). The pixels are valid only during
    // the call. A missing or empty record calls the block on this thread with zeros and null.
    using PixelBlock = std::function<void(int, int, int, int, bool, const std::uint8_t*)>;
    void processImageData(const std::shared_ptr<media::ImageData>& record, const PixelBlock& block);
    media::Size currentImageSize() const;
    int currentImageOrientation() const;
    bool currentImageOrientationIsLandscape() const { return imageOrientationIsLandscape(currentImageOrientation()); }
    static bool imageOrientationIsLandscape(int orientation);

    // Faces: `detectFeatures` asks that the next picture set is searched with the detector below
    // (on the renderer queue, with the picture being set); the features are handed to the engine.
    void setDetectFeatures(bool detect) { detectFeatures_ = detect; }
    bool detectFeatures() const { return detectFeatures_; }
    using FaceDetector = std::function<std::vector<FaceFeature>(const media::ImageRef& picture)>;
    void setFaceDetector(FaceDetector detector);
    // Hands the engine a face list (in its convention; empty: no faces), without waiting.
    void setFaceFeatures(std::vector<FaceFeature> faces);

    // ---- Drawing ----
    void beginIgnoringUpdates();
    void endIgnoringUpdates();
    // Draws one frame on the renderer queue without waiting.
    void drawView();
    void drawBlackImage();
    void setShowOriginal(bool show);
    bool showOriginal() const { return showOriginal_; }
    // Angle in radians, point in view coordinates.
    void setCompareShowing(bool showing, double angle, media::Point point);
    void setCapturingSnap(bool capturing) { capturingSnap_ = capturing; }

    // The frame ticker that drives drawing while a video plays or the camera runs.
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return ticker_ != nullptr; }
    int animationFrameInterval() const { return animationFrameInterval_; }
    void setAnimationFrameInterval(int interval);  // below 1: refused

    // ---- The line-boil frame sequence and live preview ----
    void squiggleCacheShouldUpdate() override;
    // The sequence installed last (empty while none).
    std::vector<media::ImageRef> squiggleImages() const;
    void setSquiggleFramerate(double framesPerSecond) override;
    void beginLiveSquiggleImageUpdates();
    void updateLiveSquiggleImage();
    void finishLiveSquiggleImageUpdates();
    bool isLiveSquiggleUpdating() const { return squiggleLiveUpdate_.load(); }
    unsigned squiggleLiveFrameNumber() const { return squiggleLiveFrameNumber_; }
    void setSquiggleLiveFrameNumber(unsigned frame) { squiggleLiveFrameNumber_ = frame; }
    // Hooks run on the main thread with the output image view around each sequence build.
    void setSquiggleWillBeginRender(std::function<void(OutputImageView*)> hook) { squiggleWillBegin_ = std::move(hook); }
    void setSquiggleWillFinishRender(std::function<void(OutputImageView*)> hook) {
        squiggleWillFinish_ = std::move(hook);
    }
    // The clock that paces line-boil steps of streamed frames (renderer queue); restarted with
    // every new picture.
    LineBoilClock& lineBoilClock() { return lineBoilClock_; }

    // ---- Full-size renders ----
    // The engine's current output read back (waits); null without a picture.
    media::ImageRef drawCurrentImageToImage(bool useCache = true);
    // Renders the record's picture at its own size and then puts `restore` back into the engine
    // (none: the rendered picture stays). A picture that carries a video re-renders the whole
    // video while the caller waits (the progress display of setVideoRenderObserver shows it): the
    // result is a 1 x 1 black picture whose associated object is the new movie (none, with the
    // reason in `error`, when the re-render failed), or no picture with "cancelled" when it was
    // cancelled. A Live Photo's still gets a new Live Photo context whose callbacks style the
    // Live Photo's frames and movie through this view when the edited Live Photo is written.
    FullSizeResult drawImageDataToImage(const std::shared_ptr<media::ImageData>& record,
                                        const media::ImageRef& restore = nullptr);
    FullSizeResult drawImageToImage(const media::ImageRef& image, const media::ImageRef& restore = nullptr);

    // The full-size render's video and Live Photo parts.
    FullSizeResult drawVideoToImage(const std::shared_ptr<media::VideoAsset>& asset, const media::ImageRef& restore);
    void attachLivePhotoEditing(const std::shared_ptr<media::ImageData>& record, FullSizeResult& result,
                                const media::ImageRef& restore);

    // Counts every change submitted to the engine that can alter what it draws (parameters,
    // pictures, faces, modes); a picture read back is current while the count is unchanged.
    std::uint64_t contentGeneration() const { return contentGeneration_.load(); }

    // ---- Application state ----
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive();

    // ---- Stored videos (GraphicsViewVideo.cpp) ----
    // Makes the asset the view's video: the same asset again changes nothing; another stops
    // playback, clears the previous transcode, transcodes a video above 1920 x 1080 pixels down to
    // that size (waiting, with the progress reported) and prepares it; null removes the video.
    // Called with every picture set: its associated video asset, or null.
    void setVideoAsset(std::shared_ptr<media::VideoAsset> asset);
    // The video played (after the transcode); null without one.
    const std::shared_ptr<media::VideoAsset>& videoAsset() const { return videoAsset_; }
    bool videoAssetIsEqual(const std::shared_ptr<media::VideoAsset>& asset) const;
    // The frame size of the video played.
    media::Size videoAssetExportOutputSize() const { return videoAssetPostExportDimensions_; }
    // The transcode preset for a video whose pixels exceed 1920 x 1080 (none otherwise).
    static std::optional<media::ExportPreset> videoAssetExportDefaultPreset(const media::VideoAsset& asset);
    std::shared_ptr<media::VideoAsset> exportVideoAssetWithDefaultPresetIfApplicable(
        std::shared_ptr<media::VideoAsset> asset);
    // The transcode's progress display (main thread): begin, progress (0..1), finish.
    enum class VideoExportEvent { Begin, Progress, Finish };
    void setVideoExportObserver(std::function<void(VideoExportEvent, double)> observer) {
        videoExportObserver_ = std::move(observer);
    }

    // Plays the video through the engine (its frames paced on the view's clock, drawn by the frame
    // ticker) and stops it; a stop puts the first frame back as the still.
    void playVideoAsset();
    void stopVideoAsset();
    bool isPlayingVideoAsset() const { return playingVideoAsset_; }
    void seekVideoAsset(double fraction);
    // The play button's state changed (shown with a video, hidden while playing): the Qt view
    // follows it. Main thread.
    void setVideoPlaybackObserver(Block observer) { videoPlaybackObserver_ = std::move(observer); }
    bool hasVideoPlayButton() const { return videoAsset_ != nullptr; }
    // A tap on the picture while a video plays stops it.
    void videoTapped();
    // The video's first frame, upright, fitted into the content preview size; and that picture put
    // back into the engine and drawn.
    media::ImageRef restoredVideoAssetImage() const;
    void restoreVideoAssetImage();
    // One frame of the playing video handed to the engine (main thread; waits for the renderer).
    void setImageForAsset(const media::DecodedFrame& frame);
    VideoAssetController& videoAssetController();
    void setVideoSoundPlayer(std::shared_ptr<VideoSoundPlayer> player);

    // ---- Re-rendering a video into a movie (GraphicsViewVideo.cpp) ----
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
    VideoAssetOutputController& videoAssetOutputController();
    // The engine into and out of offline recording (waits).
    bool beginVideoAssetRecording();
    bool endVideoAssetRecording();
    // One frame of an offline recording (waits): the frame (null: a flush of the frames the engine
    // still holds) cropped to the output size centred in it, rendered, and the output frame of two
    // renders earlier read back at the scaled size into the destination with its time. True when
    // a new frame was written.
    bool renderForVideoAssetRecording(const media::DecodedFrame* frame, int outputWidth, int outputHeight,
                                      int scaledWidth, int scaledHeight, int orientationCode, void* destination,
                                      std::size_t destinationBytesPerRow, MediaTime* destinationTime);
    // The full-size render's progress display while a video is re-rendered (main thread): begin,
    // progress (0..1), finish. The display may offer a cancel that calls cancelVideoAssetProcessing.
    void setVideoRenderObserver(std::function<void(VideoExportEvent, double)> observer) {
        videoRenderObserver_ = std::move(observer);
    }

private:
    struct Life {};

    platform::dispatch::SerialQueue& rendererQueue() const;
    // Main-thread hand-off that is dropped once the view is gone.
    void onMain(Block block);
    void changed() { contentGeneration_.fetch_add(1); }
    // Renderer-queue parts.
    void drawFrame();
    void prepareSquiggle();
    void ensureSquiggleCacheState(const Block& block);
    media::ImageRef drawSquiggleFrame(unsigned frame);
    void renderLiveFrame();
    void setInputFromPixels(int width, int height, int orientation, int layout, const std::uint8_t* pixels);
    void installSequence(std::vector<media::ImageRef> frames, double framerate);
    void applyContentScale(double scale);
    unsigned squiggleFrameCount() const;
    double squiggleFramerate() const;
    bool squiggleUseCache() const;
    bool squiggleHasAnimation() const;

    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    std::shared_ptr<FrameClock> clock_;
    parameters::AdjustmentAnimationController* animationSettings_;
    parameters::AdjustmentController* updateQueue_;
    std::function<std::unique_ptr<OutputImageView>()> outputFactory_;
    bool registered_ = false;

    std::unique_ptr<platform::DrawableLayer> layer_;
    std::shared_ptr<platform::dispatch::RendererQueue> queue_;
    std::shared_ptr<platform::dispatch::SerialQueue> fallbackQueue_;
    std::unique_ptr<HM::Graphics::IDevice> device_;
    MoxelGraphicsController* engine_ = nullptr;

    // Main thread.
    media::Rect frame_;
    double contentScale_ = 1.0;
    std::optional<media::Rect> appliedBounds_;
    double normalizedFilterScaleDimension_ = 1280.0;
    std::unique_ptr<OutputImageView> output_;
    std::atomic<bool> outputPresent_{false};  // read by the renderer's frames
    std::unique_ptr<FrameTicker> ticker_;
    int animationFrameInterval_ = 1;
    bool wasAnimatingWhenResigningActive_ = false;
    bool showOriginal_ = false;
    bool detectFeatures_ = false;
    std::shared_ptr<media::VideoAsset> videoAsset_;
    const media::VideoAsset* videoAssetIdentifier_ = nullptr;  // the asset given (before a transcode)
    std::unique_ptr<VideoAssetController> videoController_;
    std::shared_ptr<media::VideoAssetExportController> videoExport_;
    media::Size videoAssetPostExportDimensions_;
    bool playingVideoAsset_ = false;
    bool processingVideoAsset_ = false;
    std::unique_ptr<VideoAssetOutputController> videoOutputController_;
    std::function<void(VideoExportEvent, double)> videoRenderObserver_;
    std::atomic<bool> offlineRecording_{false};  // the screen is not drawn meanwhile
    std::function<void(VideoExportEvent, double)> videoExportObserver_;
    Block videoPlaybackObserver_;
    std::function<void(const std::string&)> adjustmentObserver_;
    std::optional<parameters::AdjustmentDefaults> defaults_;
    std::map<std::string, float, std::less<>> defaultDictionary_;
    bool caching_ = false;
    std::map<std::string, float, std::less<>> cache_;
    std::unique_ptr<FrameTicker> liveTicker_;
    LineBoilClock liveClock_;  // paces the live preview's ticks
    unsigned squiggleLiveFrameNumber_ = 0;
    std::function<void(OutputImageView*)> squiggleWillBegin_;
    std::function<void(OutputImageView*)> squiggleWillFinish_;

    // Renderer queue.
    std::atomic<bool> ignoringUpdates_{false};
    std::atomic<bool> capturingSnap_{false};
    std::atomic<bool> squiggleLiveUpdate_{false};
    bool squiggleCacheNeedsUpdate_ = true;
    FaceDetector faceDetector_;
    Block graphicsChanged_, willBeginRender_, didFinishRender_;
    LineBoilClock lineBoilClock_;
    unsigned videoSquiggleFrame_ = 0;  // the line-boil frame of streamed video frames
    LineBoilClock offlineLineBoilClock_;  // the same for the frames of a re-render
    unsigned offlineSquiggleFrame_ = 0;
    mutable std::mutex imageMutex_;  // guards the two fields below (written on the renderer queue)
    media::Size currentImageSize_;
    int currentImageOrientation_ = 0;

    std::atomic<std::uint64_t> contentGeneration_{0};

    // The live camera drives the engine with camera frames (LiveCamera.cpp).
    friend class LiveCamera;
};

// The engine's read-back picture (B, G, R and an unused byte, little-endian) as a picture.
media::ImageRef imageFromRendered(RenderedImage rendered);

}  // namespace render_view
