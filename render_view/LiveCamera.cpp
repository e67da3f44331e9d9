// The live camera (LiveCamera.h): camera frames into the view's engine, the camera's controls,
// stills, focus, exposure and zoom, and live recording with sound.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/MoxelGraphicsController.h"
#include "foundation/AppConstants.h"
#include "media/ImageGeometry.h"
#include "media/MovieFile.h"
#include "platform/capture/CameraControls.h"
#include "platform/dispatch/Queue.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"
#include "render_view/CameraFocusIndicator.h"
#include "render_view/FocusExposureWait.h"
#include "render_view/GraphicsView.h"
#include "render_view/LiveCamera.h"

using engine::MoxelGraphicsController;

namespace render_view {

using platform::capture::CaptureError;
using platform::capture::ExposureMode;
using platform::capture::FocusMode;
using platform::capture::PointOfInterest;

namespace {

// The cast is needed because fractional seconds don't convert implicitly to the steady clock's
// whole ticks; anything finer than a tick is cut off. With nanosecond ticks 2.5 becomes
// 2,500,000,000.
std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// What exposureValue() returns while the pan holds no value. It is FLT_MAX widened to double, so a
// caller testing for it must compare with FLT_MAX, not DBL_MAX.
constexpr double kUnsetExposure = static_cast<double>(FLT_MAX);
constexpr double kExposureWaitTimeout = 2.0;
constexpr double kTurnedAwayThreshold = 0.94;

}  // namespace

// Everything the camera keeps between calls, owned by the LiveCamera through camera_. It is also
// the controller's delegate, so the controller reports a camera swap straight to it.
struct LiveCamera::State : VideoControllerDelegate {
    explicit State(LiveCamera* view) : view(view) {
        wait.timeouts = {.snapshotFocus = kFocusWaitTimeout, .exposure = kExposureWaitTimeout, .tapFocus = kFocusWaitTimeout};
    }
    // Only a state that registered a shutter block clears the shared controller's action; a view
    // without one leaves another view's shutter in place.
    ~State() override {
        // The shared volume-key shutter must not call into a view that is gone.
        if (cameraSnapRequestBlock) {
            auto& volume = platform::sensors::VolumeButtonController::sharedInstance();
            volume.disable();
            volume.setAction(nullptr);
        }
    }
    void videoControllerDidSwapFrontAndBack(VideoController& controller, bool front) override {
        // Both branches put the zoom back to 1, since enabling and disabling each go through
        // resetZoom(); they differ in whether pinches are taken afterwards. The front camera takes
        // none.
        if (front)
            view->disableZoom();
        else
            view->enableZoom();
        // In video mode the torch mode just read is written back, so that the setting is applied
        // again after the swap.
        if (videoCaptureEnabled)
            if (const auto torch = controller.torchMode()) controller.setTorchMode(*torch);
        view->setFrontFacing(front);
        if (cameraSwappedBlock) {
            // Called through a copy: the block may call setCameraSwappedBlock(), which would
            // otherwise destroy the function while it runs.
            auto block = cameraSwappedBlock;
            block();
        }
    }

    LiveCamera* view;
    // Null until videoController() is first called or setVideoController() gives one.
    std::unique_ptr<VideoController> controller;

    // Frames.
    bool frameTaken = false;
    // Cleared by a new controller and by stopVideoController(), but not by a pause.
    bool imageSetFromSampleBuffer = false;
    // Never cleared, so didGetImage runs at most once in the life of this state. A handler set
    // after the first accepted frame is not called for it later.
    bool initialImageSetFromSampleBuffer = false;
    // Set by start and resume and used up by the next accepted frame, which runs didGetNextImage
    // and cameraStartedBlock.
    bool notifyNextImage = false;
    media::Size nativeVideoDimensions;  // main thread (written after each frame's wait)
    // Frame time of the last line-boil step, in the capture's own clock rather than wall time.
    double lastStepTime = 0;            // renderer queue
    bool stepReset = true;              // renderer queue
    Block didGetImage, didGetNextImage, cameraStartedBlock, cameraSwappedBlock, cameraSnapRequestBlock;
    std::function<void(const CaptureError&)> errorHandler;

    // Square mask and grid.
    bool square = false;
    // The square mask was on when it was hidden and is due back when the camera is shown again.
    bool restoreSquare = false;
    std::function<void(bool, bool)> maskHandler;
    // The user's wish for a grid; gridShown is the outcome once visibility and video mode are
    // counted in.
    bool gridSetting = false;
    bool gridShown = false;

    // Stills.
    AlbumSaver albumSaver;
    // Read only when the styled still is saved; without styling the picture saved is the original
    // anyway.
    bool saveOriginal = false;

    // Focus and exposure.
    std::shared_ptr<CameraFocusIndicator> indicator;
    bool focusEnabled = false;
    // While false, adjustingChanged() drops focus reports; exposure reports are gated by the wait
    // instead.
    bool focusObserver = false;  // focus adjustments are observed
    FocusExposureWait wait;      // the waits of taps and snapshots
    std::uint64_t unlockGeneration = 0;  // cancels the turned-away observation's effect
    platform::capture::ExposureDrag exposureDrag;  // the pan's exposure value

    // Zoom.
    bool zoomEnabled = false;
    // The zoom as last set by a pinch or a reset. It is sent both to the engine for the preview
    // and to the camera for stills, so the two show the same part.
    double cameraZoomScale = 1.0;
    // The zoom at the moment the pinch began; the gesture's scale is multiplied onto it.
    double pinchStart = 0.0;
    double maximumZoom = 5.0;
    bool maximumComputed = false;

    // Recording.
    bool videoCaptureEnabled = false;
    // Lets setAudio() pass sound on to the engine.
    bool capturingVideo = false;
};

// Makes the state only; the controller is created when something first needs it.
LiveCamera::LiveCamera(GraphicsView& view) : view_(view), camera_(std::make_unique<State>(this)) {}

// unique_ptr::reset() clears the pointer before it deletes, so while the state is being destroyed
// camera_ is already null and the const queries that test it answer with their defaults.
LiveCamera::~LiveCamera() {
    // The camera stops before the view goes.
    camera_.reset();
}

// ---- The camera session ----

VideoController& LiveCamera::videoController() {
    auto& c = camera();
    // Goes through setVideoController() so that a controller made on demand gets the same
    // delegate, targets and error handler as one passed in. The returned reference holds until the
    // controller is replaced.
    if (!c.controller) setVideoController(std::make_unique<VideoController>());
    return *c.controller;
}

// Asks without creating a controller, unlike videoController().
bool LiveCamera::hasVideoController() const { return camera_ && camera_->controller; }

// Takes ownership of the controller; null just removes the present one. The old controller is
// stopped and then detached from every callback before it is destroyed, so it can no longer reach
// this view.
void LiveCamera::setVideoController(std::unique_ptr<VideoController> controller) {
    auto& c = camera();
    if (c.controller) {
        c.controller->stop();
        c.controller->setTarget(nullptr);
        c.controller->setAudioTarget(nullptr);
        c.controller->setDelegate(nullptr);
        c.controller->setErrorHandler(nullptr);
        if (c.controller->source()) c.controller->source()->setAdjustingHandler(nullptr);
    }
    c.controller = std::move(controller);
    // The new camera's first frame counts as a first frame again.
    c.imageSetFromSampleBuffer = false;
    if (!c.controller) return;
    c.controller->setDelegate(&c);
    // The callbacks hold a plain this without a life check, because the controller belongs to the
    // state and the state belongs to this object. A controller handed elsewhere would have to be
    // detached first, as above.
    c.controller->setTarget([this](const platform::capture::VideoFrame& frame) { setImage(frame); });
    c.controller->setAudioTarget([this](const platform::capture::AudioBuffer& audio) { setAudio(audio); });
    c.controller->setErrorHandler([this](const CaptureError& error) {
        // The camera is gone: no display link, no gestures, no shutter; the last frame stays.
        view_.stopAnimation();
        disableFocus();
        disableZoom();
        cameraSnapRequestsEnabled(false);
        // A running recording is finished so that its movie is closed; the path is dropped, as
        // nobody is waiting for it here.
        if (camera_->capturingVideo) (void)endVideoCapture();
        // Called last, when the display link, gestures and shutter are already off, so the handler
        // finds the camera shut down.
        if (camera_->errorHandler) camera_->errorHandler(error);
    });
    if (auto* source = c.controller->source())
        source->setAdjustingHandler([this](bool focus, bool adjusting) { adjustingChanged(focus, adjusting); });
}

void LiveCamera::setCameraErrorHandler(std::function<void(const CaptureError&)> handler) {
    camera().errorHandler = std::move(handler);
}

// Hands one camera frame to the engine and waits for it, then does the bookkeeping and runs the
// one-time blocks on the calling thread. A frame is either taken whole or dropped; a dropped one
// changes no flag, so the blocks wait for the next.
void LiveCamera::setImage(const platform::capture::VideoFrame& frame) {
    auto& c = camera();
    // A frame without pixels or size would give the crop below nothing to work on.
    if (!frame.pixels || frame.width < 1 || frame.height < 1) return;
    // Without the display link nothing draws the frame: after the first one, frames are dropped.
    if (!view_.isAnimating() && c.frameTaken) return;
    // Written by the closure on the renderer queue and read here afterwards; capturing locals by
    // reference works only because ask() waits.
    bool accepted = false;
    // Read before the hop, so the closure carries a plain number to the renderer queue.
    const double rate = view_.lineBoil().squiggleFramerate();
    RendererCore& core = view_.renderer();
    // Waits: the frame's pixels belong to the capture and are valid during this call only.
    core.ask([&](MoxelGraphicsController& engine) {
        // The previous frame not drawn yet: this one is dropped rather than queued.
        if (engine.hasInputPicture() && engine.needsRender() && c.frameTaken) return;
        accepted = true;
        processCameraFrame(engine, frame);
        // Line boil steps at its own rate in frame time.
        const double t = frame.time.seconds();
        // A frame time of 0 is taken as a restarted stream: the old step time would mean nothing
        // against it.
        if (t == 0) c.stepReset = true;
        // At 8 steps a second a step is due every 0.125 s. With frames at 30 a second and a step
        // at 0, those at 0.033, 0.067 and 0.1 are passed over and the one at 0.133 steps; the next
        // is then due from 0.258. A rate of 0, meaning no division, leaves only the reset step.
        if (c.stepReset || (rate > 0 && t - c.lastStepTime >= 1.0 / rate)) {
            engine.setSquiggleFrameNumber(0);
            c.lastStepTime = t;
            c.stepReset = false;
        }
    });
    if (!accepted) return;
    view_.renderer().changed();
    // The first camera frame of the process sets the filter scale's reference size.
    static bool firstCameraFrameOfProcess = true;
    // The flag is a function static, shared by every LiveCamera in the process. The longer side is
    // used, so 1920 by 1080 and 1080 by 1920 both give 1920.
    if (firstCameraFrameOfProcess) {
        firstCameraFrameOfProcess = false;
        view_.setNormalizedFilterScaleDimension(std::max(frame.width, frame.height));
    }
    // Stays set from here on. It is what lets the very first frame in while the display link is
    // off or a render is still due; later frames are dropped in those cases.
    c.frameTaken = true;
    // The whole frame's size, not the part cropped for the view.
    c.nativeVideoDimensions = {static_cast<double>(frame.width), static_cast<double>(frame.height)};
    if (!c.imageSetFromSampleBuffer) {
        c.imageSetFromSampleBuffer = true;
        if (!c.initialImageSetFromSampleBuffer) {
            c.initialImageSetFromSampleBuffer = true;
            if (c.didGetImage) c.didGetImage();
        }
    }
    // The flag is cleared before the blocks run, so a block that pauses and resumes the camera can
    // ask for another notice without losing it. The order on a first frame is didGetImage,
    // didGetNextImage, cameraStartedBlock.
    if (c.notifyNextImage) {
        c.notifyNextImage = false;
        if (c.didGetNextImage) c.didGetNextImage();
        if (c.cameraStartedBlock) {
            // Copied for the same reason as the swap block: it may replace itself while running.
            auto block = c.cameraStartedBlock;
            block();
        }
    }
}

// Works out which part of the frame the view can show, makes the rows contiguous if they are
// padded, and gives both to the engine. Runs inside setImage()'s waiting call, so the frame's
// pixels are still valid.
void LiveCamera::processCameraFrame(MoxelGraphicsController& engine, const platform::capture::VideoFrame& frame) {
    // Renderer queue.
    auto& c = *camera_;
    const int w = frame.width, h = frame.height;
    // The visible part: the view's shape fitted into the frame and centred (the frame lies on its
    // side when its orientation turns it a quarter); in video mode the whole frame.
    double cw = w, ch = h, cx = 0, cy = 0;
    if (!c.videoCaptureEnabled && view_.frame().width > 0 && view_.frame().height > 0) {
        // The crop is measured in the frame's own pixels, before the orientation is applied, so
        // for a frame on its side the view's width and height change places.
        const bool sideways = frame.orientation == 2 || frame.orientation == 3 || frame.orientation == 6 ||
                              frame.orientation == 7;
        const double vw = sideways ? view_.frame().height : view_.frame().width;
        const double vh = sideways ? view_.frame().width : view_.frame().height;
        // The smaller ratio makes the view's shape as large as fits. A view of 480 by 960 and a
        // sideways frame of 1920 by 1080 give vw 960 and vh 480, ratios 2 and 2.25, so scale 2:
        // the crop is 1920 by 960, at x 0 and y 60.
        const double scale = std::min(w / vw, h / vh);
        // The clamp keeps at least one pixel for an extremely narrow view and never lets rounding
        // push the crop past the frame.
        cw = std::clamp(std::floor(vw * scale), 1.0, static_cast<double>(w));
        ch = std::clamp(std::floor(vh * scale), 1.0, static_cast<double>(h));
        // Rounded down to a whole pixel: with 5 columns to spare the crop starts at 2, leaving 3
        // on the other side.
        cx = std::floor((w - cw) / 2);
        cy = std::floor((h - ch) / 2);
    }
    const auto* pixels = frame.pixels;
    std::vector<std::uint8_t> packed;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // The engine call below takes no row length, so padded rows must be closed up first. For a
    // width of 1000 a row is 4000 bytes; with 4032 bytes per row the last 32 of each are left out.
    // Frames without padding are passed on uncopied.
    if (frame.bytesPerRow != row) {
        packed.resize(row * h);
        for (int y = 0; y < h; ++y) std::memcpy(&packed[row * y], frame.pixels + frame.bytesPerRow * y, row);
        pixels = packed.data();
    }
    const int icw = static_cast<int>(cw), ich = static_cast<int>(ch);
    // Output size equals crop size, so the picture is not scaled here. The pixel pointer leads
    // into the capture's memory or into packed, and packed ends with this function.
    engine.setInputPixels({.time = MediaTime{frame.time.value, frame.time.timescale, true},
                           .bufferWidth = w,
                           .bufferHeight = h,
                           .cropX = static_cast<int>(cx),
                           .cropY = static_cast<int>(cy),
                           .cropWidth = icw,
                           .cropHeight = ich,
                           .outputWidth = icw,
                           .outputHeight = ich,
                           .orientation = frame.orientation,
                           .pixelLayout = 1,
                           .pixels = pixels});
    // The size recorded is that of the crop, matching what the engine was given.
    view_.renderer().recordInput({cw, ch}, frame.orientation);
}

void LiveCamera::setAudio(const platform::capture::AudioBuffer& audio) {
    if (!camera_ || !camera_->capturingVideo) return;  // the engine ignores sound outside a recording
    media::AudioSampleBuffer buffer;
    buffer.time = MediaTime{audio.time.value, audio.time.timescale, true};
    buffer.sampleRate = audio.sampleRate;
    buffer.channels = audio.channels;
    buffer.samples = audio.samples;
    // Waits: the engine takes the samples from the buffer during the call.
    view_.renderer().ask([&](MoxelGraphicsController& engine) { engine.recordAudio(&buffer); });
}

media::Size LiveCamera::nativeVideoDimensions() const {
    return camera_ ? camera_->nativeVideoDimensions : media::Size{};
}

// Sets the view up for the camera before any frame can arrive: rendering goes to the drawable
// instead of the output image view, and focus, zoom, mask and shutter come on. Video mode is
// entered again once the controller runs, and the display link starts last.
void LiveCamera::startVideoController() {
    auto& c = camera();
    VideoController& controller = videoController();
    view_.setUseRenderOutputImageView(false);
    c.notifyNextImage = true;
    setFrontFacing(controller.isFrontFacing());
    enableFocus();
    enableZoom();
    setSquareAspectRatioHidden(false);
    cameraSnapRequestsEnabled(true);
    controller.start();
    videoControllerWillStart();
    view_.startAnimation();
}

// The display link stops first, so nothing is drawn while zoom, mask and facing go back to their
// resting state. The mask and video mode are remembered for the next start.
void LiveCamera::stopVideoController() {
    auto& c = camera();
    view_.stopAnimation();
    disableFocus();
    disableZoom();
    setSquareAspectRatioHidden(true);
    cameraSnapRequestsEnabled(false);
    if (c.controller) c.controller->stop();
    c.imageSetFromSampleBuffer = false;
    setFrontFacing(false);
    videoControllerWillStop();
}

// A lighter stop: the square mask, the facing, video mode and the first-frame flag stay as they
// are, and resumeVideoController() relies on that.
void LiveCamera::pauseVideoController() {
    auto& c = camera();
    view_.stopAnimation();
    disableFocus();
    disableZoom();
    cameraSnapRequestsEnabled(false);
    if (c.controller) c.controller->stop();
}

// Counterpart of the pause. The started and next-image blocks run again at the first frame
// accepted after it, and the zoom begins at 1.
void LiveCamera::resumeVideoController() {
    auto& c = camera();
    c.notifyNextImage = true;
    enableFocus();
    enableZoom();
    cameraSnapRequestsEnabled(true);
    videoController().start();
    view_.startAnimation();
}

void LiveCamera::swapFrontAndBackFacing() {
    videoController().swapFrontAndBackCameras(camera().videoCaptureEnabled);
    // Waits, indicator and locked focus belonged to the camera just left, so they are dropped and
    // the defaults restored.
    resetFocusView();
}

void LiveCamera::setFrontFacing(bool front) {
    RendererCore& core = view_.renderer();
    core.changed();
    // The engine's setting is the opposite: it mirrors what the back camera sees.
    core.post([front](MoxelGraphicsController& engine) { engine.setFrontFacing(!front); });
}

void LiveCamera::setLandscape(bool landscape) {
    // Captured by value, since post() does not wait for the closure to run.
    view_.renderer().post([landscape](MoxelGraphicsController& engine) { engine.setLandscape(landscape); });
}

void LiveCamera::setZoom(double factor) {
    // Desktop cameras are single cameras: the zoom is the engine's, about the picture's centre.
    if (!std::isfinite(factor) || factor <= 0) return;
    RendererCore& core = view_.renderer();
    core.changed();
    core.post([factor](MoxelGraphicsController& engine) { engine.setZoom(static_cast<float>(factor)); });
}

std::optional<platform::capture::FlashMode> LiveCamera::flashMode() {
    auto& controller = videoController();
    // In video mode the lamp burns steadily as a torch, so all three flash methods turn to the
    // torch there and to the still flash otherwise.
    return camera().videoCaptureEnabled ? controller.torchMode() : controller.flashMode();
}

void LiveCamera::setFlashMode(platform::capture::FlashMode mode) {
    auto& controller = videoController();
    if (camera().videoCaptureEnabled)
        controller.setTorchMode(mode);
    else
        controller.setFlashMode(mode);
}

bool LiveCamera::flashSupported() {
    auto& controller = videoController();
    return camera().videoCaptureEnabled ? controller.torchSupported() : controller.flashSupported();
}

// ---- Square mask and grid ----

void LiveCamera::setSquareAspectRatio(bool square, bool animated) {
    auto& c = camera();
    c.square = square;
    // Turning the square off by hand also cancels a pending restore, so a mask switched off while
    // hidden does not come back with the next start.
    if (!square) c.restoreSquare = false;
    if (c.maskHandler) c.maskHandler(square, animated);
}

void LiveCamera::setSquareMaskHandler(std::function<void(bool, bool)> handler) {
    camera().maskHandler = std::move(handler);
}

bool LiveCamera::squareAspectRatio() const { return camera_ && camera_->square; }

// Hides the mask without forgetting it. With the square on, hiding sets restoreSquare and clears
// square; showing reverses both. A second hide finds square already false and leaves the memory
// intact.
void LiveCamera::setSquareAspectRatioHidden(bool hidden) {
    auto& c = camera();
    // The mask goes and comes back without animation.
    if (hidden && c.square) {
        c.restoreSquare = true;
        c.square = false;
        if (c.maskHandler) c.maskHandler(false, false);
    } else if (!hidden && c.restoreSquare) {
        c.square = true;
        c.restoreSquare = false;
        if (c.maskHandler) c.maskHandler(true, false);
    }
}

bool LiveCamera::squareMaskShown() const { return squareAspectRatio(); }

void LiveCamera::showSupplementaryViews(bool show) {
    auto& c = camera();
    // Hiding dismisses the focus indicator, but showing does not bring it back; that takes a new
    // tap or a refocus.
    if (c.indicator && !show) c.indicator->dismissFocusView(false);
    showGridView(show);
}

void LiveCamera::showGridView(bool show) {
    auto& c = camera();
    // All three must hold: the caller wants it, the setting is on, and the camera is not in video
    // mode. It is worked out only here, so a changed setting shows at the next call.
    c.gridShown = show && c.gridSetting && !c.videoCaptureEnabled;
}

bool LiveCamera::gridShown() const { return camera_ && camera_->gridShown; }

void LiveCamera::setGridSetting(bool on) { camera().gridSetting = on; }

void LiveCamera::setCameraImageHandlers(Block didGetImage, Block didGetNextImage) {
    auto& c = camera();
    c.didGetImage = std::move(didGetImage);
    c.didGetNextImage = std::move(didGetNextImage);
}

void LiveCamera::setCameraStartedBlock(Block block) { camera().cameraStartedBlock = std::move(block); }
void LiveCamera::setCameraSwappedBlock(Block block) { camera().cameraSwappedBlock = std::move(block); }

// ---- Stills ----

void LiveCamera::captureSnap(Block willSnap, SnapBlock snapped, Block completion) {
    // Touch delivery pauses until focus has settled; it resumes also when the wait is dropped
    // unrun (the view goes first).
    auto pause = std::make_shared<foundation::InteractionPause>();
    // The wait may end after the view is gone; this token tells the closure whether this may still
    // be used.
    std::weak_ptr<Life> life = life_;
    // The wait's result is ignored: the picture is taken however the wait ended.
    waitForFocus([this, life, pause, willSnap = std::move(willSnap), snapped = std::move(snapped),
                  completion = std::move(completion)](bool) {
        // Ended before the life check, so touches come back even when the view has gone.
        pause->end();
        if (life.expired()) return;
        if (willSnap) willSnap();
        // Cleared in the callback below. snap() reaches that callback on every path, including a
        // time-out, so the flag cannot stay set.
        view_.setCapturingSnap(true);
        snap(
            [this, snapped](const media::ImageRef& image, const media::Metadata& metadata) {
                view_.setCapturingSnap(false);
                if (snapped) snapped(image, metadata);
            },
            completion);
    });
}

// Takes a still and does not return until it has arrived or the time is up, keeping the main queue
// running meanwhile; other main-queue work can therefore run inside this call. snapCompletion runs
// first, then completion with the finished picture, which is null on failure.
void LiveCamera::snap(SnapBlock completion, Block snapCompletion) {
    struct Result {
        bool done = false;
        StillImageCapture capture;
    };
    // Shared with the delivery callback, because a late picture may arrive after this function has
    // returned.
    auto result = std::make_shared<Result>();
    auto& controller = videoController();
    const int orientation = platform::sensors::MotionUtility::sharedInstance().deviceOrientation();
    auto deliver = [result](StillImageCapture capture) {
        if (result->done) return;  // arrived after the time-out: nobody waits for it any more
        result->capture = std::move(capture);
        // Set after the capture is stored, since it is what ends the wait.
        result->done = true;
    };
    if (foundation::AppConstants::useImageCaptureJPEG())
        controller.captureStillImageJPEG(deliver, orientation, scaleAndCropFactor());
    else
        controller.captureStillImage(deliver, orientation, scaleAndCropFactor());
    // Touches are ignored while the main queue is pumped, so a second tap cannot start another
    // snapshot inside this one.
    foundation::ApplicationUtility::beginIgnoringInteractionEvents();
    const bool arrived = platform::dispatch::mainQueue().runUntil([result] { return result->done; }, seconds(kSnapTimeout));
    foundation::ApplicationUtility::endIgnoringInteractionEvents();
    if (!arrived) {
        // Marks the request closed, so that a late delivery is discarded instead of overwriting
        // the result.
        result->done = true;
        result->capture = StillImageCapture{};
        result->capture.error = "The camera did not deliver the picture in time.";
    }
    if (snapCompletion) snapCompletion();
    finishSnap(result->capture.image, result->capture.metadata, completion);
}

void LiveCamera::finishSnap(const media::ImageRef& captured, const media::Metadata& metadata,
                              const SnapBlock& completion) {
    media::ImageRef image = captured;
    // Crops to the centred square before turning the picture upright. A 4000 by 3000 still gives
    // side 3000 with origin 500, 0; a centred square covers the same area whichever way the
    // picture is turned.
    if (image && squareAspectRatio()) {
        const media::Size size = image->size();
        const double side = std::min(size.width, size.height);
        image = media::croppedImage(*image, {std::floor((size.width - side) / 2), std::floor((size.height - side) / 2),
                                             side, side});
    }
    if (image && image->imageOrientation() != media::ImageOrientation::Up) image = media::normalizeOrientation(image);
    if (completion) completion(image, metadata);
}

void LiveCamera::setAlbumSaver(AlbumSaver saver) { camera().albumSaver = std::move(saver); }
void LiveCamera::setSaveOriginal(bool keep) {
    camera().saveOriginal = keep;
}

void LiveCamera::snapAndSave(std::function<void(bool)> snapDone, std::function<void(bool)> saveDone) {
    snap(
        [this, snapDone, saveDone](const media::ImageRef& image, const media::Metadata& metadata) {
            auto& c = camera();
            // A snapshot that gave no picture, or nowhere to save it, is reported as failed.
            if (!image || !c.albumSaver) {
                // The two reports differ here: a picture without a saver counts as snapped but not
                // as saved.
                if (snapDone) snapDone(image != nullptr);
                if (saveDone) saveDone(false);
                return;
            }
            auto finished = [saveDone](bool ok) {
                if (saveDone) saveDone(ok);
            };
            // The render view's HDR flag (on after its set-up) asks for the styled still.
            if (view_.hdrEnabled()) {
                // The original is saved without a callback; only the styled picture's outcome
                // reaches saveDone.
                if (c.saveOriginal) c.albumSaver(image, metadata, nullptr);
                FullSizeResult styled = view_.drawImageToImage(image);
                // Reported after rendering and before saving, so snapDone tells whether there is a
                // styled picture, not whether it was stored.
                if (snapDone) snapDone(styled.image != nullptr);
                if (!styled.image) {
                    finished(false);
                    return;
                }
                c.albumSaver(styled.image, metadata, finished);
            } else {
                c.albumSaver(image, metadata, finished);
                if (snapDone) snapDone(true);
            }
        },
        nullptr);
}

double LiveCamera::scaleAndCropFactor() { return camera().cameraZoomScale; }

void LiveCamera::setCameraSnapRequestBlock(Block block) {
    // The copy kept here is never called; it records that this view owns the shared action, which
    // the state's destructor checks. An empty block gives up both.
    camera().cameraSnapRequestBlock = block;
    platform::sensors::VolumeButtonController::sharedInstance().setAction(std::move(block));
}

void LiveCamera::cameraSnapRequestsEnabled(bool enabled) {
    auto& volume = platform::sensors::VolumeButtonController::sharedInstance();
    if (enabled)
        volume.enable();
    else
        volume.disable();
}

// ---- Focus and exposure ----

void LiveCamera::setFocusIndicator(std::shared_ptr<CameraFocusIndicator> indicator) {
    camera().indicator = std::move(indicator);
}

CameraFocusIndicator* LiveCamera::focusIndicator() const { return camera_ ? camera_->indicator.get() : nullptr; }

void LiveCamera::enableFocus() {
    auto& c = camera();
    platform::sensors::MotionUtility::sharedInstance().startDeviceMotionUpdates();
    if (!c.indicator) c.indicator = std::make_shared<HeadlessFocusIndicator>();
    resetFocusView();
    c.focusEnabled = true;
    c.focusObserver = true;
}

void LiveCamera::disableFocus() {
    auto& c = camera();
    if (c.indicator) c.indicator->dismissFocusView(false);
    c.focusEnabled = false;
    removeFocusObserver();
    platform::sensors::MotionUtility::sharedInstance().stopDeviceMotionUpdates();
}

bool LiveCamera::focusEnabled() const { return camera_ && camera_->focusEnabled; }

void LiveCamera::removeFocusObserver() {
    auto& c = camera();
    // From now on focus reports are ignored until focus is enabled again or a wait finds the
    // camera focusing.
    c.focusObserver = false;
}

void LiveCamera::handleFocusTap(media::Point point) {
    auto& c = camera();
    if (!c.focusEnabled || !c.indicator) return;
    // Focus comes first; the exposure offset then returns to the middle, so a correction dragged
    // for the last point does not carry over to the new one.
    focusAtPoint(point, true);
    c.indicator->resetExposureViewMidpointAndValue();
    resetExposureTargetBias();
}

void LiveCamera::focusAtPoint(media::Point point, bool lockAfterFocus) {
    auto& c = camera();
    if (c.indicator) {
        if (c.indicator->isFocusViewActive()) c.indicator->dismissFocusView(false);
        c.indicator->presentPointFocusView(point);
    }
    // Must come before the wait is set up, which asks the camera whether it is already adjusting.
    focusAndExposureAtPoint(viewPointToDevicePointOfInterest(point), lockAfterFocus);
    std::weak_ptr<Life> life = life_;
    waitForPendingFocusAndExposure([this, life](bool) {
        if (life.expired()) return;
        if (camera_->indicator) camera_->indicator->dismissPointFocusViewAfterDelay(0.5);
        // Only once focus has settled is the turned-away watch armed; setting up the wait had
        // cancelled any earlier one, so the camera cannot unlock halfway.
        delayUnlockFocusAndExposureMode();
    });
}

// Takes a point in device coordinates, not view coordinates. Locking asks for a single adjustment,
// otherwise the camera keeps adjusting. Focus and exposure are tested separately, so a camera that
// supports only one still gets that one.
void LiveCamera::focusAndExposureAtPoint(media::Point d, bool lockAfterFocus) {
    auto* source = videoController().source();
    if (!source || !videoController().hasSession()) return;
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
    const PointOfInterest point{d.x, d.y};
    const FocusMode focus = lockAfterFocus ? FocusMode::AutoFocus : FocusMode::ContinuousAutoFocus;
    const ExposureMode exposure = lockAfterFocus ? ExposureMode::AutoExpose : ExposureMode::ContinuousAutoExposure;
    if (source->isFocusPointOfInterestSupported() && source->isFocusModeSupported(focus)) source->setFocus(point, focus);
    if (source->isExposurePointOfInterestSupported() && source->isExposureModeSupported(exposure))
        source->setExposure(point, exposure);
}

media::Point LiveCamera::viewPointToDevicePointOfInterest(media::Point p) {
    auto& c = camera();
    // Written as a negated comparison so that a NaN size also falls back to the centre.
    if (!(view_.frame().width > 0) || !(view_.frame().height > 0)) return {0.5, 0.5};
    const media::Size image = view_.renderer().currentImageSize();
    const media::Rect display = view_.renderer().currentDisplayFrame();
    // The engine's picture fills the view (stretched); the point is scaled by the part of the
    // camera's picture the engine shows. Without a picture yet the two are taken to match.
    const double rx = image.width > 0 && display.width > 0 ? display.width / image.width : 1.0;
    const double ry = image.height > 0 && display.height > 0 ? display.height / image.height : 1.0;
    const auto q = platform::capture::viewPointToDevicePointOfInterest(
        p.x, p.y,
        {.width = view_.frame().width,
         .height = view_.frame().height,
         .gravity = platform::capture::PreviewGravity::Resize,
         .mirrored = c.controller && c.controller->isFrontFacing(),
         .zoom = c.cameraZoomScale});
    return {rx * q.x, ry * q.y};
}

// From the device's bias to the 0.5-centred value the slider uses. Needs a controller with a
// source, as the pointer is not tested; the next method, with nearly the same name, goes the other
// way.
double LiveCamera::normalizedExposureTargetBias(double bias) {
    auto* source = videoController().source();
    return platform::capture::normalizedExposureTargetBias(bias, source->minExposureTargetBias(),
                                                           source->maxExposureTargetBias());
}

// From the slider's value to the device's bias, within the range the source reports. Same
// precondition as above; setters here check for a session first.
double LiveCamera::normalizeExposureTargetBias(double value) {
    auto* source = videoController().source();
    return platform::capture::normalizeExposureTargetBias(value, source->minExposureTargetBias(),
                                                          source->maxExposureTargetBias());
}

double LiveCamera::currentExposureTargetBias() {
    return normalizedExposureTargetBias(videoController().source()->exposureTargetBias());
}

void LiveCamera::setExposureTargetBias(double value) {
    // Arms the turned-away watch anew even when the value is then refused: touching the exposure
    // counts as use of the locked point.
    delayUnlockFocusAndExposureMode();
    if (!videoController().hasSession() || !std::isfinite(value)) return;
    videoController().source()->setExposureTargetBias(normalizeExposureTargetBias(value));
}

void LiveCamera::resetExposureTargetBias() {
    // The drag starts afresh even without a session, so the next pan does not go on from an old
    // value.
    camera().exposureDrag.restart();
    if (!videoController().hasSession()) return;
    videoController().source()->setExposureTargetBias(normalizeExposureTargetBias(0.5));
}

void LiveCamera::restoreFocusAndExposureToDefault() {
    auto& controller = videoController();
    if (!controller.hasSession()) return;
    auto* source = controller.source();
    const bool focus = source->isFocusPointOfInterestSupported() &&
                       source->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    const bool exposure = source->isExposurePointOfInterestSupported() &&
                          source->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    // A camera that supports neither is left untouched, its exposure offset included.
    if (!focus && !exposure) return;
    if (focus) source->setFocus(PointOfInterest{0.5, 0.5}, FocusMode::ContinuousAutoFocus);
    if (exposure) {
        source->setExposure(PointOfInterest{0.5, 0.5}, ExposureMode::ContinuousAutoExposure);
        source->setExposureTargetBias(normalizeExposureTargetBias(0.5));
    }
}

void LiveCamera::resetFocusView() {
    auto& c = camera();
    // Both cancellations come before the restore, so that an old watch or wait cannot act on the
    // state set up below.
    cancelUnlockFocusAndExposureMode();
    cancelWaitForPendingFocusAndExposure();
    if (c.indicator) c.indicator->dismissFocusView(true);
    restoreFocusAndExposureToDefault();
}

bool LiveCamera::isAdjustingFocus() {
    auto& controller = videoController();
    return controller.hasSession() && controller.source()->isAdjustingFocus();
}

// Cancels by number: a watch armed at 5 finds 6 when it fires and does nothing. The motion
// observation itself goes on.
void LiveCamera::cancelUnlockFocusAndExposureMode() { ++camera().unlockGeneration; }

void LiveCamera::delayUnlockFocusAndExposureMode() {
    auto& c = camera();
    cancelUnlockFocusAndExposureMode();
    // Taken after the cancel above, so only the latest arming matches; earlier ones are void.
    const std::uint64_t generation = c.unlockGeneration;
    std::weak_ptr<Life> life = life_;
    // Once the user turns the device away, the camera goes back to continuous focus and exposure
    // at the centre. The motion service calls on its own thread: the work moves to the main one.
    platform::sensors::MotionUtility::sharedInstance().beginObservingDeviceMotionWithThreshold(
        kTurnedAwayThreshold, [this, life, generation] {
            platform::dispatch::mainQueue().asyncAfter(std::chrono::milliseconds(1), [this, life, generation] {
                // The life token comes first, because camera_ may be read only while this exists.
                // The number is compared on the main thread, where it is also changed.
                if (life.expired() || camera_->unlockGeneration != generation) return;
                restoreFocusAndExposureToDefault();
            });
        });
}

void LiveCamera::waitForPendingFocusAndExposure(std::function<void(bool)> block) {
    auto& c = camera();
    cancelUnlockFocusAndExposureMode();
    auto& controller = videoController();
    // Without a session the source stays null and every watch flag false, so there is nothing to
    // wait on.
    auto* source = controller.hasSession() ? controller.source() : nullptr;
    FocusExposureWait::Watch watch;
    watch.focus = source && source->isFocusPointOfInterestSupported() &&
                  source->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    watch.exposure = source && source->isExposurePointOfInterestSupported() &&
                     source->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    watch.focusAdjusting = watch.focus && source->isAdjustingFocus();
    // The wait hears of focus ending only through adjustingChanged(), which drops focus reports
    // unless the observer is on.
    if (watch.focusAdjusting) c.focusObserver = true;
    c.wait.waitForPendingFocusAndExposure(watch, std::move(block));
}

void LiveCamera::waitForFocus(std::function<void(bool)> block) {
    auto& c = camera();
    cancelUnlockFocusAndExposureMode();
    // With a wait already pending the camera is not asked again and false is passed.
    const bool adjusting = !c.wait.pending() && isAdjustingFocus();
    if (adjusting) c.focusObserver = true;
    c.wait.waitForFocus(adjusting, std::move(block));
}

void LiveCamera::adjustingChanged(bool focus, bool adjusting) {
    auto& c = camera();
    // Focus and exposure reports have separate gates: the observer flag for focus, and for
    // exposure whether a wait still needs it.
    const bool observed = focus ? c.focusObserver : c.wait.waitingForExposure();
    if (!observed) return;
    // The wait is told first, since the indicator part below returns early for exposure, a missing
    // session and focus away from the centre.
    c.wait.adjustingChanged(focus, adjusting);
    // Continuous focus at the centre refocusing by itself shows the auto-focus indicator.
    auto& controller = videoController();
    if (!focus || !controller.hasSession() || !c.indicator) return;
    auto* source = controller.source();
    // After a tap the mode is a single adjustment at the tapped point, whose own indicator is
    // showing, so such reports end here.
    if (source->focusMode() != FocusMode::ContinuousAutoFocus || !(source->focusPointOfInterest() == PointOfInterest{0.5, 0.5}))
        return;
    if (adjusting) {
        if (!c.indicator->isAutoFocusViewActive())
            c.indicator->presentAutoFocusView({view_.frame().width / 2, view_.frame().height / 2});
        // A scene that made the camera refocus also makes an earlier exposure correction out of
        // date.
        resetExposureTargetBias();
    } else if (c.indicator->isAutoFocusViewActive()) {
        std::weak_ptr<Life> life = life_;
        // The indicator stays half a second after focus settles. It is looked up again when the
        // time comes, as it may have been replaced by then.
        platform::dispatch::mainQueue().asyncAfter(std::chrono::milliseconds(500), [this, life] {
            if (!life.expired() && camera_->indicator) camera_->indicator->dismissFocusView(true);
        });
    }
}

void LiveCamera::cancelWaitForPendingFocusAndExposure() { camera().wait.cancelWaitForPendingFocusAndExposure(); }

void LiveCamera::handleFocusPan(media::Point translation, media::Size viewSize) {
    auto& c = camera();
    // Exposure can be dragged only while a tapped point is shown; other pans are ignored.
    if (!c.indicator || !c.indicator->isPointFocusViewActive()) return;
    // The measured frame rate scales the step; before any is measured, the default rate's step.
    const double gain = platform::capture::ExposureDrag::liveGain(foundation::AppConstants::defaultRealtimeFramerate(),
                                                                  view_.renderer().frameRate());
    const auto step = c.exposureDrag.report(translation.x, translation.y, viewSize.width, viewSize.height,
                                            foundation::AppConstants::orientation(), gain);
    // No step means this movement does not change the exposure.
    if (!step) return;
    // A new drag first puts the indicator's midpoint and value at 0.5, so the step's value is
    // shown relative to the middle.
    if (step->restarted) {
        c.indicator->setExposureViewMidpointValue(0.5);
        c.indicator->setExposureViewValue(0.5);
    }
    c.indicator->setExposureViewValue(step->value);
    setExposureTargetBias(step->value);
}

double LiveCamera::exposureValue() const {
    return camera_ ? camera_->exposureDrag.value().value_or(kUnsetExposure) : kUnsetExposure;
}

// ---- Zoom ----

void LiveCamera::resetZoom() {
    // The kept scale and the engine's zoom are set together; with only one changed, stills and
    // preview would differ.
    camera().cameraZoomScale = 1.0;  // single cameras start unzoomed, front or back
    setZoom(1.0);
}

void LiveCamera::enableZoom() {
    resetZoom();
    camera().zoomEnabled = true;
}

void LiveCamera::disableZoom() {
    // The zoom returns to 1 before pinches are shut off, so a disabled zoom cannot stay magnified.
    resetZoom();
    camera().zoomEnabled = false;
}

bool LiveCamera::zoomEnabled() const { return camera_ && camera_->zoomEnabled; }

double LiveCamera::cameraZoomScale() const { return camera_ ? camera_->cameraZoomScale : 1.0; }

void LiveCamera::handlePinch(double scale, bool began) {
    auto& c = camera();
    if (!c.zoomEnabled) return;
    // Recorded before the scale is checked, so a gesture that opens with an unusable scale still
    // has its starting point.
    if (began) c.pinchStart = c.cameraZoomScale;
    if (!std::isfinite(scale)) return;
    // The limit is asked for once, at the first pinch, because it needs the controller.
    if (!c.maximumComputed) {
        c.maximumComputed = true;
        // A camera that reports no usable still crop leaves the zoom at 1 rather than sending the
        // engine a zoom of 0.
        c.maximumZoom = platform::capture::maxZoomScale(videoController().stillImageMaxScaleAndCropFactor());
    }
    const bool front = c.controller && c.controller->isFrontFacing();
    // The gesture's scale counts from its beginning, not from the last report: starting at zoom 2,
    // a scale of 1.5 asks for 3. The result is then limited by the camera's maximum and by the
    // facing.
    const double zoom = platform::capture::limitedZoomScale(c.pinchStart * scale, c.cameraZoomScale, c.maximumZoom,
                                                            front, false);
    c.cameraZoomScale = zoom;
    setZoom(zoom);
}

// ---- Live recording ----

int LiveCamera::videoOrientationForOrientation(int deviceOrientation) {
    // Device orientations 3 and 4, which beginVideoCapture() treats as landscape, give 0 and 1. A
    // value outside 1 to 4 is recorded like 2.
    switch (deviceOrientation) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 0;
    case 4: return 1;
    default: return 2;
    }
}

void LiveCamera::enableVideoCapture(bool on) {
    auto& c = camera();
    auto& controller = videoController();
    // Set first, because the flash methods, the crop and showGridView() below all go by it.
    c.videoCaptureEnabled = on;
    if (on) {
        // Volume keys and touches are held off for a second while the session changes over. The
        // timer's closure captures nothing, so touches are given back even if the view goes in the
        // meantime.
        platform::sensors::VolumeButtonController::sharedInstance().delayEventsForDuration(1);
        foundation::ApplicationUtility::beginIgnoringInteractionEvents();
        platform::dispatch::mainQueue().asyncAfter(std::chrono::seconds(1),
                                                  [] { foundation::ApplicationUtility::endIgnoringInteractionEvents(); });
        controller.setSessionPresetAndEnableAudio(
            VideoController::defaultVideoSessionPreset(controller.videoDevicePosition()), true);
        controller.setDeviceColorSpace(0);
        if (const auto torch = controller.torchMode()) controller.setTorchMode(*torch);
        // The device must not go to sleep while filming without touches; leaving video mode allows
        // it again.
        foundation::ApplicationUtility::setIdleTimerDisabled(true);
    } else {
        controller.setSessionPresetAndEnableAudio(
            VideoController::defaultSnapSessionPreset(controller.videoDevicePosition()), false);
        controller.setDeviceColorSpace(VideoController::defaultDeviceColorSpace());
        foundation::ApplicationUtility::setIdleTimerDisabled(false);
        platform::sensors::VolumeButtonController::sharedInstance().reset();
    }
    // Works the grid out again under the new mode, which hides it on entering video mode.
    showGridView(c.gridShown);
}

bool LiveCamera::videoCaptureEnabled() const { return camera_ && camera_->videoCaptureEnabled; }
bool LiveCamera::capturingVideo() const { return camera_ && camera_->capturingVideo; }

void LiveCamera::videoControllerWillStart() {
    // Applies the video settings again when the mode was remembered across a stop.
    if (camera().videoCaptureEnabled) enableVideoCapture(true);
}

void LiveCamera::videoControllerWillStop() {
    if (!camera().videoCaptureEnabled) return;
    enableVideoCapture(false);
    // The call above cleared the flag along with the session settings. Putting it back makes the
    // next start enter video mode again through videoControllerWillStart().
    camera().videoCaptureEnabled = true;  // the mode is remembered while the camera is stopped
}

void LiveCamera::beginVideoCapture() {
    camera().capturingVideo = true;
    const int o = platform::sensors::MotionUtility::sharedInstance().deviceOrientation();
    // Posted before the waiting call below, so that it is queued ahead of the start of the
    // recording.
    setLandscape(o == 3 || o == 4);
    beginVideoRecordingWithOrientation(videoOrientationForOrientation(o));
}

std::optional<std::filesystem::path> LiveCamera::endVideoCapture() {
    // Cleared first, so no more sound is sent while the movie is being finished; landscape is
    // undone only after that.
    camera().capturingVideo = false;
    auto path = finishVideoRecording();
    setLandscape(false);
    return path;
}

bool LiveCamera::beginVideoRecordingWithOrientation(int orientation) {
    // Waits: the caller learns whether the recording began.
    return view_.renderer().ask([orientation](MoxelGraphicsController& engine) {
        // A recording needs a picture in the engine; before the first camera frame this gives
        // false without trying to begin.
        return engine.hasInputPicture() && engine.beginVideoRecordingWithOrientation(orientation, true);
    });
}

std::optional<std::filesystem::path> LiveCamera::finishVideoRecording() {
    // Waits: the caller takes the finished movie's path.
    return view_.renderer().ask(
        [](MoxelGraphicsController& engine) -> std::optional<std::filesystem::path> { return engine.finishVideoRecording(); });
}

void LiveCamera::setVideoOutputSize(media::Size size) {
    // Waits: a recording begun after this takes the size.
    view_.renderer().ask(
        [size](MoxelGraphicsController& engine) { engine.setVideoOutputSize(CVector2<double>{size.width, size.height}); });
}

}  // namespace render_view
