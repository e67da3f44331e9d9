// GraphicsView: the one render view, through which every screen reaches the engine. It shows
// frames (it draws into a platform::DrawableLayer whose presented frames the Qt view,
// widgets/GraphicsViewWidget, paints, and a still picture's line-boil sequence plays in its output
// image view), takes pictures, faces and drawing modes, runs the frame ticker, makes full-size
// renders and follows the application's state changes. Its jobs are parts it owns and hands out:
// - renderer(): the renderer queue, the graphics device, the engine, parameters by name;
// - lineBoil(): the line-boil sequence, its live preview and the output image view;
// - videoPlayback(): the stored video of the picture shown;
// - videoAssetOutputController(): the re-render of a video into a movie.
// It is the parameter models' render view (parameters::AdjustmentTarget) and passes their calls on.
//
// Threads: every public operation is called on the main thread unless it says otherwise; engine
// work runs on the renderer queue. The main thread may wait for the renderer queue; the renderer
// queue never waits for the main thread: what it hands to the main thread goes through the main
// queue without waiting, and view work never runs inside a renderer block.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FaceFeature.h"
#include "graphics/Vector.h"
#include "media/Geometry.h"
#include "parameters/AdjustmentTarget.h"
#include "platform/gl/Context.h"
#include "render_view/FaceDetector.h"
#include "render_view/FrameClock.h"
#include "render_view/LineBoilSequence.h"
#include "render_view/OutputImageView.h"
#include "render_view/RendererCore.h"
#include "render_view/VideoAssetOutputController.h"
#include "render_view/VideoPlayback.h"

namespace parameters {
class AdjustmentAnimationController;
class AdjustmentController;
}  // namespace parameters

namespace render_view {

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

    // Sets the view up: the renderer core (queue, device on the view's layer, engine and its first
    // settings) and the parts; all exist when this returns (the device may be missing when no GL
    // context can be made: the view then draws nothing).
    explicit GraphicsView(Options options);
    GraphicsView() : GraphicsView(Options{}) {}
    // Runs every block still queued for the renderer, then deletes the engine and the device on the
    // renderer queue, then ends the queue.
    ~GraphicsView() override;
    GraphicsView(const GraphicsView&) = delete;
    GraphicsView& operator=(const GraphicsView&) = delete;

    // The render view that finished set-up last and is still alive, or null.
    static GraphicsView* sharedInstance();

    // ---- The parts ----
    RendererCore& renderer() const { return *core_; }
    LineBoilSequence& lineBoil() const { return *lineBoil_; }
    VideoPlayback& videoPlayback() const { return *playback_; }
    VideoAssetOutputController& videoAssetOutputController() const { return *videoRender_; }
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
    double filterScaleForImageSize(media::Size size) const;
    double normalizedFilterScaleDimension() const { return normalizedFilterScaleDimension_; }
    void setNormalizedFilterScaleDimension(double dimension) { normalizedFilterScaleDimension_ = dimension; }
    // The bound of the engine's working images, by the device's memory: 768 with much memory, else
    // 384 (DeviceUtility::hasHighMemory). A Live Photo frame is rendered with it raised to the
    // frame's longer side and put back after. No engine operation reads it.
    int maximumProcessingDimension() const { return maximumProcessingDimension_; }
    void setMaximumProcessingDimension(int dimension) { maximumProcessingDimension_ = dimension; }

    // ---- Stills of the live camera, and the old brightness and contrast controls ----
    // On after set-up: a still taken and saved from the live camera is saved styled (library::LiveCamera).
    bool hdrEnabled() const { return hdrEnabled_; }
    void setHdrEnabled(bool enabled) { hdrEnabled_ = enabled; }
    void toggleHDR() { hdrEnabled_ = !hdrEnabled_; }
    // The ranges of the old brightness and contrast controls: (0, 1) after set-up; nothing else
    // reads or writes them.
    struct ValueRange {
        float minimum = 0;
        float maximum = 1;
    };
    ValueRange contrastRange() const { return contrastRange_; }
    void setContrastRange(ValueRange range) { contrastRange_ = range; }
    ValueRange brightnessRange() const { return brightnessRange_; }
    void setBrightnessRange(ValueRange range) { brightnessRange_ = range; }

    // ---- The output image view (the line-boil sequence's player) ----
    void setUseRenderOutputImageView(bool use) { lineBoil_->setUseOutputImageView(use); }
    bool useRenderOutputImageView() const { return renderOutputImageView() != nullptr; }
    OutputImageView* renderOutputImageView() const { return lineBoil_->outputImageView(); }

    // ---- The parameter models' render view (AdjustmentTarget), passed on to the parts ----
    float getAdjustment(const std::string& key) override { return core_->getAdjustment(key); }
    void setAdjustment(const std::string& key, float value) override { core_->setAdjustment(key, value, true); }
    void setAdjustmentRecord(const parameters::AdjustmentRecord& record) override {
        core_->setAdjustmentRecord(record);
    }
    // (setAdjustmentWithDescription and setAdjustments come from AdjustmentTarget.)
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) override {
        return core_->adjustmentValueDescription(key, value);
    }
    float adjustmentValueForDescription(const std::string& key, const std::string& text) override {
        return core_->adjustmentValueForDescription(key, text);
    }
    const parameters::AdjustmentDefaults& adjustmentDefaults() override { return core_->adjustmentDefaults(); }
    void beginAdjustmentRecord() override { core_->beginCachingAdjustments(); }
    // Ends the record and makes the master-adjustment table.
    void endAdjustmentRecord() override;
    // The master-adjustment table: "contrast", "brightness" and "filmicStrength" with the values of
    // the operations of those names (the old controls below, all 0), made after each cached
    // dictionary application. A name's value from the table once there is one (0 for a name it
    // does not hold), before that the operation's own answer (0).
    void cacheMasterAdjustments();
    double getCachedMasterAdjustment(std::string_view name) const;
    // Redraw after a change: the frame, then the graphicsChanged hook, on the renderer queue,
    // inside the texture-cache bracket (state 1 with useCache, 0 without).
    void reconstructAndDrawView(bool useCache) override;
    // The texture-cache bracket: without waiting, on the renderer queue, the engine's texture-cache
    // state is set to 3, the block runs (when given) and the state is set to 3 again. The state
    // asked for does not change that: every caller's drawing runs in state 3, through all its passes.
    void useCachedTextureState(int state, Block block);
    void cache(Block block) { useCachedTextureState(0, std::move(block)); }
    void useCache(Block block) { useCachedTextureState(1, std::move(block)); }
    static bool shouldCreateCachedTextures() { return true; }
    void setGraphicsChanged(Block hook);
    // The frame hooks (renderer queue) of the latest-only update queue.
    void setGraphicsWillBeginRender(Block hook) override;
    void setGraphicsDidFinishRender(Block hook) override;
    void setSquiggleFramerate(double framesPerSecond) override { lineBoil_->setSquiggleFramerate(framesPerSecond); }
    void squiggleCacheShouldUpdate() override { lineBoil_->squiggleCacheShouldUpdate(); }
    // The old value controls: their setters change nothing and their getters answer 0.
    float strength() override { return 0.0f; }
    void setStrength(float) {}
    void setBrightness(float) {}
    void setContrast(float) {}
    void setNoise(float) {}
    void setColorStrength(float) {}
    void setFilmicStrength(float) {}
    void setSaturation(float) {}
    void setTemperature(float) {}
    void setShadows(float) {}
    void setHighlights(float) {}
    void setAlgContrast(float) {}
    void setSharpen(float) {}
    void setVibrancy(float) {}
    float brightness() const { return 0.0f; }
    float contrast() const { return 0.0f; }
    float noise() const { return 0.0f; }
    float defaultNoise() const { return 0.0f; }
    float colorStrength() const { return 0.0f; }
    float defaultColorStrength() const { return 0.0f; }
    float filmicStrength() const { return 0.0f; }
    float saturation() const { return 0.0f; }
    float temperature() const { return 0.0f; }
    float shadows() const { return 0.0f; }
    float highlights() const { return 0.0f; }
    float algContrast() const { return 0.0f; }
    float sharpen() const { return 0.0f; }
    float vibrancy() const { return 0.0f; }
    void adjustmentWillBeginChange() {}
    void adjustmentWillFinishChange() {}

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

    // Faces: `detectFeatures` asks that the next picture set is searched with the detector below
    // (on the renderer queue, with the picture being set); the faces found, in the picture's own
    // frame, are handed to the engine, which places them in its viewport (and again whenever that
    // changes).
    void setDetectFeatures(bool detect) { detectFeatures_ = detect; }
    bool detectFeatures() const { return detectFeatures_; }
    using FaceDetector = std::function<FaceDetection(const media::ImageRef& picture)>;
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

    // ---- Full-size renders ----
    // The engine's current output read back (waits); null without a picture.
    media::ImageRef drawCurrentImageToImage(bool useCache = true);
    // Renders the record's picture at its own size and then puts `restore` back into the engine
    // (none: the rendered picture stays). A picture that carries a video re-renders the whole
    // video while the caller waits (videoAssetOutputController().drawVideoToImage); a Live Photo's
    // still gets a new Live Photo context whose callbacks style the Live Photo's frames and movie
    // through this view when the edited Live Photo is written.
    FullSizeResult drawImageDataToImage(const std::shared_ptr<media::ImageData>& record,
                                        const media::ImageRef& restore = nullptr);
    FullSizeResult drawImageToImage(const media::ImageRef& image, const media::ImageRef& restore = nullptr);
    // The record's picture put into the engine and rendered at its own size (waits); null when it
    // cannot be.
    media::ImageRef renderImageAtItsSize(const std::shared_ptr<media::ImageData>& record);

    // ---- Application state ----
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive();

private:
    // Renderer-queue parts.
    void drawFrame();
    // Takes the picture of that showing (showImageWithImage) into the engine, searches it for faces
    // and draws it; nothing when a later showing replaced it, or when the view goes.
    void takeWaitingPicture(std::uint64_t showing);
    void applyContentScale(double scale);

    std::shared_ptr<FrameClock> clock_;
    bool registered_ = false;

    std::unique_ptr<platform::DrawableLayer> layer_;
    std::unique_ptr<RendererCore> core_;
    std::unique_ptr<LineBoilSequence> lineBoil_;
    std::unique_ptr<VideoPlayback> playback_;
    std::unique_ptr<VideoAssetOutputController> videoRender_;

    // Main thread.
    media::Rect frame_;
    double contentScale_ = 1.0;
    std::optional<media::Rect> appliedBounds_;
    double normalizedFilterScaleDimension_ = 1280.0;
    int maximumProcessingDimension_ = 384;
    bool hdrEnabled_ = true;
    ValueRange contrastRange_, brightnessRange_;
    std::optional<std::map<std::string, double, std::less<>>> masterAdjustments_;
    std::unique_ptr<FrameTicker> ticker_;
    int animationFrameInterval_ = 1;
    bool wasAnimatingWhenResigningActive_ = false;
    bool showOriginal_ = false;
    bool detectFeatures_ = false;

    // Handed from the main thread to the renderer: the picture shown last that the renderer has
    // not taken yet. A newer one replaces it, so pictures shown in quick succession are not each
    // searched and drawn; only the last is (by the block of its own showing, in the queue's order).
    struct WaitingPicture {
        std::shared_ptr<media::ImageData> record;
        bool detect = false;
        std::uint64_t showing = 0;
        std::uint64_t picture = 0;  // its count among the pictures given to the line-boil sequence
    };
    std::uint64_t showings_ = 0;  // main thread
    std::mutex waitingMutex_;
    std::optional<WaitingPicture> waiting_;
    // Set when the view goes: the renderer takes no picture still waiting.
    std::atomic<bool> closing_{false};
    // The resizes so far: the renderer draws the faces' frames again for the last one only.
    std::atomic<std::uint64_t> resizes_{0};

    // Renderer queue.
    std::atomic<bool> ignoringUpdates_{false};
    std::atomic<bool> capturingSnap_{false};
    FaceDetector faceDetector_;
    Block graphicsChanged_, willBeginRender_, didFinishRender_;
};

}  // namespace render_view
