// The live camera (LiveCamera.h): camera frames into the view's engine, the camera's controls,
// the mask and grid, stills and zoom; focus and exposure (CameraFocusExposure) and live recording
// with sound (CameraRecording) are parts of their own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/MoxelGraphicsController.h"
#include "foundation/AppConstants.h"
#include "library/camera/CameraFocusExposure.h"
#include "library/camera/CameraFocusIndicator.h"
#include "library/camera/CameraRecording.h"
#include "library/camera/LiveCamera.h"
#include "media/ImageGeometry.h"
#include "platform/capture/CameraControls.h"
#include "platform/dispatch/Queue.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"
#include "render_view/GraphicsView.h"

using engine::MoxelGraphicsController;

namespace library {

using platform::capture::CaptureError;

namespace {

// Converts fractional seconds into the clock's own ticks, dropping what is smaller than one tick;
// 0.5 becomes 500 milliseconds. snap hands its time-out to the main queue through it.
std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

constexpr double kExposureWaitTimeout = 2.0;
constexpr double kTapIndicatorDelay = 0.5;  // the tap indicator goes this long after its wait

}  // namespace

// The live camera's session as focus and exposure reach it.
class SessionFocusCamera : public FocusCamera {
public:
    // Only the reference is stored here: this object is built inside LiveCamera's own constructor,
    // before the camera's state is in place, so nothing may be asked of the camera yet.
    explicit SessionFocusCamera(LiveCamera& camera) : camera_(camera) {}

    bool present() const override { return running() != nullptr; }
    // A focus mode counts as supported only when the source can also focus at a point, since
    // configure sets the two together. Without a session the answer is no.
    bool focusSupported(platform::capture::FocusMode mode) const override {
        auto* source = running();
        return source && source->isFocusPointOfInterestSupported() && source->isFocusModeSupported(mode);
    }
    bool exposureSupported(platform::capture::ExposureMode mode) const override {
        auto* source = running();
        return source && source->isExposurePointOfInterestSupported() && source->isExposureModeSupported(mode);
    }
    // Each optional that is absent leaves the source's present setting alone, so exposure bias can
    // be changed without touching the focus or exposure point. Without a session the request is
    // dropped, not kept for later.
    void configure(const Settings& settings) override {
        auto* source = running();
        if (!source) return;
        if (settings.focus) source->setFocus(settings.point, *settings.focus);
        if (settings.exposure) source->setExposure(settings.point, *settings.exposure);
        if (settings.exposureTargetBias) source->setExposureTargetBias(*settings.exposureTargetBias);
    }
    // The two bias queries ask source() directly instead of going through running(), so they do
    // not depend on a session having been made before. No source gives an empty optional, which
    // callers must tell apart from a bias of 0.
    std::optional<BiasRange> exposureBiasRange() const override {
        auto* source = camera_.videoController().source();
        if (!source) return std::nullopt;
        return BiasRange{source->minExposureTargetBias(), source->maxExposureTargetBias()};
    }
    std::optional<double> exposureTargetBias() const override {
        auto* source = camera_.videoController().source();
        return source ? std::optional(source->exposureTargetBias()) : std::nullopt;
    }
    bool adjustingFocus() const override {
        auto* source = running();
        return source && source->isAdjustingFocus();
    }
    // Both the mode and the exact centre must match: continuous focus at a point such as (0.5,
    // 0.4) answers false.
    bool continuousFocusAtCentre() const override {
        auto* source = running();
        return source && source->focusMode() == platform::capture::FocusMode::ContinuousAutoFocus &&
               source->focusPointOfInterest() == platform::capture::PointOfInterest{0.5, 0.5};
    }

private:
    // The session is made on first use.
    platform::capture::CaptureSource* running() const {
        // hasSession is asked before source(), so that a mere question about the camera does not
        // bring a session into being. The controller itself is still made here when there is none.
        VideoController& controller = camera_.videoController();
        return controller.hasSession() ? controller.source() : nullptr;
    }

    LiveCamera& camera_;
};

// Member order matters. focus keeps to focusCamera and is given a raw pointer to the indicator, so
// both are declared before it: they are built first and destroyed after it. The object is also the
// controller's delegate by address, so it has to stay where it is for as long as the controller
// knows it.
struct LiveCamera::State : VideoControllerDelegate {
    // Runs while LiveCamera is still being constructed, so apart from view->view() the camera is
    // not used here; the lambdas reach the rest of it when they are called later.
    explicit State(LiveCamera* view)
        : view(view),
          focusCamera(*view),
          focus(focusCamera,
                {.devicePoint = [this](media::Point point) { return devicePoint(point); },
                 .size =
                     [this] {
                         // The frame is read at each call, so a resized view is followed without
                         // telling focus about it.
                         const media::Rect frame = this->view->view().frame();
                         return media::Size{frame.width, frame.height};
                     }},
                {.timeouts = {.snapshotFocus = kFocusWaitTimeout,
                              .exposure = kExposureWaitTimeout,
                              .tapFocus = kFocusWaitTimeout},
                 .tapIndicatorDelay = kTapIndicatorDelay,
                 .scheduler = {}}),
          recording(
              view->view(), [view]() -> VideoController& { return view->videoController(); },
              // The grid shows in stills mode only.
              [this] { this->view->showGridView(gridShown); }) {}
    // Where a point of the view lies on the camera: the engine's picture fills the view
    // (stretched), and the point is scaled by the part of the camera's picture the engine shows.
    // Without a picture yet the two are taken to match.
    media::Point devicePoint(media::Point p) const {
        const render_view::GraphicsView& graphics = view->view();
        // The negated comparisons also catch a size that is not a number. A view without an area
        // has no place to map, so the camera's centre is the answer, and the division by the
        // view's size is never reached with zero.
        if (!(graphics.frame().width > 0) || !(graphics.frame().height > 0)) return {0.5, 0.5};
        const media::Size image = graphics.renderer().currentImageSize();
        const media::Rect display = graphics.renderer().currentDisplayFrame();
        // The share of the picture that is displayed, per axis. With an image 1440 wide of which
        // 1080 are displayed, rx is 0.75, and a mapped x of 0.8 ends as 0.6.
        const double rx = image.width > 0 && display.width > 0 ? display.width / image.width : 1.0;
        const double ry = image.height > 0 && display.height > 0 ? display.height / image.height : 1.0;
        const auto q = platform::capture::viewPointToDevicePointOfInterest(
            p.x, p.y,
            {.width = graphics.frame().width,
             .height = graphics.frame().height,
             .gravity = platform::capture::PreviewGravity::Resize,
             .mirrored = controller && controller->isFrontFacing(),
             .zoom = cameraZoomScale});
        return {rx * q.x, ry * q.y};
    }
    ~State() override {
        // The shared volume-key shutter must not call into a view that is gone.
        if (cameraSnapRequestBlock) {
            // The volume-button controller is shared by the process, so only a camera that set a
            // shutter block of its own clears the action; one that never did leaves the shared
            // controller as it is.
            auto& volume = platform::sensors::VolumeButtonController::sharedInstance();
            volume.disable();
            volume.setAction(nullptr);
        }
    }
    // Both branches pass through resetZoom, so a swap in either direction begins at zoom 1;
    // pinching is then possible on the back camera only.
    void videoControllerDidSwapFrontAndBack(VideoController& controller, bool front) override {
        if (front)
            view->disableZoom();
        else
            view->enableZoom();
        // In video mode the controller's torch mode, when it has one, is set again after the swap,
        // so that it is applied with the other camera in use.
        if (recording.videoCaptureEnabled())
            if (const auto torch = controller.torchMode()) controller.setTorchMode(*torch);
        view->setFrontFacing(front);
        // A copy is called, so the block may replace itself through setCameraSwappedBlock without
        // destroying the function that is still running.
        if (cameraSwappedBlock) {
            auto block = cameraSwappedBlock;
            block();
        }
    }

    LiveCamera* view;
    std::unique_ptr<VideoController> controller;

    // Frames.
    bool frameTaken = false;
    // Cleared by a new controller and by a stop, but not by a pause.
    bool imageSetFromSampleBuffer = false;
    // Never cleared, so didGetImage runs once in the life of this camera, however often it is
    // started.
    bool initialImageSetFromSampleBuffer = false;
    // Armed by start and resume; the next accepted frame clears it and runs didGetNextImage and
    // cameraStartedBlock.
    bool notifyNextImage = false;
    media::Size nativeVideoDimensions;  // main thread (written after each frame's wait)
    // Kept in the frames' own time, in seconds, not in wall-clock time.
    double lastStepTime = 0;            // renderer queue
    bool stepReset = true;              // renderer queue
    render_view::Block didGetImage, didGetNextImage, cameraStartedBlock, cameraSwappedBlock, cameraSnapRequestBlock;
    std::function<void(const CaptureError&)> errorHandler;

    // Square mask and grid.
    bool square = false;
    // The mask was on when it was hidden and is to come back. While this is set by hiding, square
    // itself is false, so stills are not cropped either.
    bool restoreSquare = false;
    std::function<void(bool, bool)> maskHandler;
    bool gridSetting = false;
    bool gridShown = false;

    // Stills.
    AlbumSaver albumSaver;
    bool saveOriginal = false;

    // Zoom.
    bool zoomEnabled = false;
    // The zoom that the pinch and the still capture work from. resetZoom and handlePinch store it
    // and then send the same value to the engine through setZoom; a new path has to do both, or
    // preview and stills drift apart.
    double cameraZoomScale = 1.0;
    // The zoom when the pinch began; a pinch reports its scale relative to that moment.
    double pinchStart = 0.0;
    double maximumZoom = 5.0;
    bool maximumComputed = false;

    // Owns the indicator; focus only gets the raw pointer.
    std::shared_ptr<CameraFocusIndicator> indicator;
    SessionFocusCamera focusCamera;
    CameraFocusExposure focus;
    CameraRecording recording;
};

LiveCamera::LiveCamera(render_view::GraphicsView& view) : view_(view), camera_(std::make_unique<State>(this)) {}

// reset() empties camera_ before it destroys the state, so members that test camera_ first, such
// as setAudio and squareAspectRatio, give their empty answer if they are reached during the
// teardown.
LiveCamera::~LiveCamera() {
    // The camera stops before the view goes.
    camera_.reset();
}

// ---- The camera session ----

VideoController& LiveCamera::videoController() {
    auto& c = camera();
    // Going through setVideoController gives a controller made on demand the same delegate,
    // targets and handlers as one passed in from outside.
    if (!c.controller) setVideoController(std::make_unique<VideoController>());
    return *c.controller;
}

// Asks without making a controller, unlike videoController().
bool LiveCamera::hasVideoController() const { return camera_ && camera_->controller; }

// Takes ownership; null takes the camera away without putting another in its place. The old
// controller is first stopped and then cut off from its callbacks, which hold this object, and
// only the assignment below destroys it.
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
    c.imageSetFromSampleBuffer = false;
    if (!c.controller) return;
    c.controller->setDelegate(&c);
    c.controller->setTarget([this](const platform::capture::VideoFrame& frame) { setImage(frame); });
    c.controller->setAudioTarget([this](const platform::capture::AudioBuffer& audio) { setAudio(audio); });
    // The owner's handler comes last, so that it finds the display link stopped, the gestures off
    // and a running recording already told to end. The controller stays in place: it is neither
    // stopped nor replaced here. Once a first frame has been taken, later frames are dropped by
    // setImage because the view no longer animates.
    c.controller->setErrorHandler([this](const CaptureError& error) {
        // The camera is gone: no display link, no gestures, no shutter; the last frame stays.
        view_.stopAnimation();
        camera_->focus.cameraGone();
        camera_->focus.disableFocus();
        disableZoom();
        cameraSnapRequestsEnabled(false);
        if (camera_->recording.capturingVideo()) (void)camera_->recording.endVideoCapture();
        if (camera_->errorHandler) camera_->errorHandler(error);
    });
    if (auto* source = c.controller->source())
        source->setAdjustingHandler([this](bool focus, bool adjusting) { camera_->focus.adjustingChanged(focus, adjusting); });
}

void LiveCamera::setCameraErrorHandler(std::function<void(const CaptureError&)> handler) {
    camera().errorHandler = std::move(handler);
}

// Gives one frame to the engine and waits for it; the camera's state changes and the waiting
// blocks run only when the engine took the frame.
void LiveCamera::setImage(const platform::capture::VideoFrame& frame) {
    auto& c = camera();
    if (!frame.pixels || frame.width < 1 || frame.height < 1) return;
    // Without the display link nothing draws the frame: after the first one, frames are dropped.
    if (!view_.isAnimating() && c.frameTaken) return;
    // Written on the renderer queue and read here after ask has returned. The wait is what makes
    // this, and the capture by reference, work without a lock.
    bool accepted = false;
    const double rate = view_.lineBoil().squiggleFramerate();
    render_view::RendererCore& core = view_.renderer();
    // Waits: the frame's pixels belong to the capture and are valid during this call only.
    core.ask([&](MoxelGraphicsController& engine) {
        // The previous frame not drawn yet: this one is dropped rather than queued.
        if (engine.hasInputPicture() && engine.needsRender() && c.frameTaken) return;
        accepted = true;
        processCameraFrame(engine, frame);
        // Line boil steps at its own rate in frame time.
        const double t = frame.time.seconds();
        // A frame time of zero is taken as a new start of the clock; the old lastStepTime could
        // otherwise lie far ahead and hold back the next steps.
        if (t == 0) c.stepReset = true;
        // With a rate of 10 and the last step at 2.0 s, a frame at 2.05 s keeps the lines and one
        // at 2.125 s steps them. A rate of 0 never steps by time and also keeps the division from
        // being reached; only a reset steps then.
        if (c.stepReset || (rate > 0 && t - c.lastStepTime >= 1.0 / rate)) {
            engine.setSquiggleFrameNumber(0);
            c.lastStepTime = t;
            c.stepReset = false;
        }
    });
    // A dropped frame leaves the flags as they were, so blocks waiting for the next image run on
    // the next frame that is accepted.
    if (!accepted) return;
    view_.renderer().changed();
    // The first camera frame of the process sets the filter scale's reference size.
    static bool firstCameraFrameOfProcess = true;
    // Static, so it is shared by all live cameras, and dropped frames do not use it up. A frame of
    // 1080 by 1920 gives 1920, whichever way it lies.
    if (firstCameraFrameOfProcess) {
        firstCameraFrameOfProcess = false;
        view_.setNormalizedFilterScaleDimension(std::max(frame.width, frame.height));
    }
    c.frameTaken = true;
    // The buffer's own width and height, before the orientation turns them and without the crop
    // made for the view.
    c.nativeVideoDimensions = {static_cast<double>(frame.width), static_cast<double>(frame.height)};
    if (!c.imageSetFromSampleBuffer) {
        c.imageSetFromSampleBuffer = true;
        if (!c.initialImageSetFromSampleBuffer) {
            c.initialImageSetFromSampleBuffer = true;
            if (c.didGetImage) c.didGetImage();
        }
    }
    if (c.notifyNextImage) {
        // Cleared before the blocks run, so that a block which restarts the camera arms it again
        // and is not undone here.
        c.notifyNextImage = false;
        if (c.didGetNextImage) c.didGetNextImage();
        if (c.cameraStartedBlock) {
            // Called through a copy for the same reason as the swap block: it may replace itself
            // while it runs.
            auto block = c.cameraStartedBlock;
            block();
        }
    }
}

void LiveCamera::processCameraFrame(MoxelGraphicsController& engine, const platform::capture::VideoFrame& frame) {
    // Renderer queue.
    auto& c = *camera_;
    const int w = frame.width, h = frame.height;
    // The visible part: the view's shape fitted into the frame and centred (the frame lies on its
    // side when its orientation turns it a quarter); in video mode the whole frame.
    double cw = w, ch = h, cx = 0, cy = 0;
    // A view without an area yet has no shape to fit, so the whole frame is used rather than
    // dividing by zero.
    if (!c.recording.videoCaptureEnabled() && view_.frame().width > 0 && view_.frame().height > 0) {
        const bool sideways = frame.orientation == 2 || frame.orientation == 3 || frame.orientation == 6 ||
                              frame.orientation == 7;
        // The crop is worked out in the buffer's axes, so for a frame on its side the view's width
        // and height change places.
        const double vw = sideways ? view_.frame().height : view_.frame().width;
        const double vh = sideways ? view_.frame().width : view_.frame().height;
        // The smaller ratio keeps the crop inside the frame. A frame of 1920 by 1080 on its side
        // in a view of 400 by 800 gives vw 800 and vh 400, ratios 2.4 and 2.7, so a crop of 1920
        // by 960 starting at (0, 60).
        const double scale = std::min(w / vw, h / vh);
        // Rounding down could leave 0 for a very narrow view; the lower bound keeps at least one
        // pixel, the upper one keeps rounding from passing the frame's edge.
        cw = std::clamp(std::floor(vw * scale), 1.0, static_cast<double>(w));
        ch = std::clamp(std::floor(vh * scale), 1.0, static_cast<double>(h));
        // Whole pixels only: with 5 columns to spare, 2 are left out on the left and 3 on the
        // right.
        cx = std::floor((w - cw) / 2);
        cy = std::floor((h - ch) / 2);
    }
    const auto* pixels = frame.pixels;
    // Declared outside the condition because pixels may point into it when the engine is called
    // below.
    std::vector<std::uint8_t> packed;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // The engine is told the width but no row length, so padded rows are packed first. A frame 100
    // wide with 448 bytes a row loses 48 bytes of padding from each; without this the picture
    // would shear.
    if (frame.bytesPerRow != row) {
        packed.resize(row * h);
        for (int y = 0; y < h; ++y) std::memcpy(&packed[row * y], frame.pixels + frame.bytesPerRow * y, row);
        pixels = packed.data();
    }
    const int icw = static_cast<int>(cw), ich = static_cast<int>(ch);
    // The whole buffer goes in with the crop beside it. The output has the crop's size, so this
    // step cuts but does not scale.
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
    // The recorded size is the crop's, still in the buffer's axes; the orientation goes along to
    // say how it is turned.
    view_.renderer().recordInput({cw, ch}, frame.orientation);
}

void LiveCamera::setAudio(const platform::capture::AudioBuffer& audio) {
    if (camera_) camera_->recording.setAudio(audio);
}

media::Size LiveCamera::nativeVideoDimensions() const {
    return camera_ ? camera_->nativeVideoDimensions : media::Size{};
}

// Everything a frame may touch is ready before the controller starts: notifyNextImage is armed
// first, so that the first frame accepted after this start is the one that runs the blocks.
void LiveCamera::startVideoController() {
    auto& c = camera();
    VideoController& controller = videoController();
    view_.setUseRenderOutputImageView(false);
    c.notifyNextImage = true;
    // The controller may already be set to the front camera, so the engine follows it rather than
    // assuming the back one.
    setFrontFacing(controller.isFrontFacing());
    enableFocus();
    enableZoom();
    setSquareAspectRatioHidden(false);
    cameraSnapRequestsEnabled(true);
    controller.start();
    c.recording.videoControllerWillStart();
    view_.startAnimation();
}

// A full stop. Beyond what a pause does, it hides the square mask, lets the next frame count as a
// first one, returns the engine to the back camera's setting and tells the recording. The
// animation ends first, so frames still arriving are dropped.
void LiveCamera::stopVideoController() {
    auto& c = camera();
    view_.stopAnimation();
    c.focus.disableFocus();
    disableZoom();
    setSquareAspectRatioHidden(true);
    cameraSnapRequestsEnabled(false);
    // The member is used directly, since videoController() would make a controller only to stop
    // it.
    if (c.controller) c.controller->stop();
    c.imageSetFromSampleBuffer = false;
    setFrontFacing(false);
    c.recording.videoControllerWillStop();
}

// Leaves the mask, the facing and the recording as they are, because resumeVideoController does
// not set them up again. A pause has to be matched by a resume, not mixed up with the fuller stop.
void LiveCamera::pauseVideoController() {
    auto& c = camera();
    view_.stopAnimation();
    c.focus.disableFocus();
    disableZoom();
    cameraSnapRequestsEnabled(false);
    if (c.controller) c.controller->stop();
}

// The zoom starts again at 1, as enableZoom resets it; the zoom from before the pause is not kept.
// cameraStartedBlock runs again on the next accepted frame.
void LiveCamera::resumeVideoController() {
    auto& c = camera();
    c.notifyNextImage = true;
    enableFocus();
    enableZoom();
    cameraSnapRequestsEnabled(true);
    videoController().start();
    view_.startAnimation();
}

// Zoom, torch and mirroring are not handled here but in videoControllerDidSwapFrontAndBack, which
// the controller calls as its delegate.
void LiveCamera::swapFrontAndBackFacing() {
    videoController().swapFrontAndBackCameras(videoCaptureEnabled());
    camera().focus.resetFocusView();
}

void LiveCamera::setFrontFacing(bool front) {
    render_view::RendererCore& core = view_.renderer();
    core.changed();
    // The engine's setting is the opposite: it mirrors what the back camera sees.
    core.post([front](MoxelGraphicsController& engine) { engine.setFrontFacing(!front); });
}


// Sends the factor to the engine only. Zero, negative and non-finite factors are ignored, so the
// engine keeps its last zoom. cameraZoomScale is not changed here; the caller stores it.
void LiveCamera::setZoom(double factor) {
    // Desktop cameras are single cameras: the zoom is the engine's, about the picture's centre.
    if (!std::isfinite(factor) || factor <= 0) return;
    render_view::RendererCore& core = view_.renderer();
    core.changed();
    core.post([factor](MoxelGraphicsController& engine) { engine.setZoom(static_cast<float>(factor)); });
}

// In video mode the flash is the torch. setFlashMode and flashSupported make the same choice, so
// what is shown, set and offered always concerns the same light. An empty result means that the
// controller has no mode to give.
std::optional<platform::capture::FlashMode> LiveCamera::flashMode() {
    auto& controller = videoController();
    return videoCaptureEnabled() ? controller.torchMode() : controller.flashMode();
}

void LiveCamera::setFlashMode(platform::capture::FlashMode mode) {
    auto& controller = videoController();
    if (videoCaptureEnabled())
        controller.setTorchMode(mode);
    else
        controller.setFlashMode(mode);
}

bool LiveCamera::flashSupported() {
    auto& controller = videoController();
    return videoCaptureEnabled() ? controller.torchSupported() : controller.flashSupported();
}

// ---- Square mask and grid ----

void LiveCamera::setSquareAspectRatio(bool square, bool animated) {
    auto& c = camera();
    c.square = square;
    // Turning the mask off while it is hidden also cancels its return; otherwise the next start
    // would bring back a mask that was switched off.
    if (!square) c.restoreSquare = false;
    if (c.maskHandler) c.maskHandler(square, animated);
}

void LiveCamera::setSquareMaskHandler(std::function<void(bool, bool)> handler) {
    camera().maskHandler = std::move(handler);
}

bool LiveCamera::squareAspectRatio() const { return camera_ && camera_->square; }

// Hiding twice is harmless: the second call finds square already false and leaves restoreSquare
// set. Showing without an earlier hide does nothing, which is the case on a first start.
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

// Hiding dismisses the focus indicator at once, without animation; showing brings back the grid
// only, not the indicator.
void LiveCamera::showSupplementaryViews(bool show) {
    auto& c = camera();
    if (CameraFocusIndicator* indicator = c.focus.focusIndicator(); indicator && !show)
        indicator->dismissFocusView(false);
    showGridView(show);
}

void LiveCamera::showGridView(bool show) {
    auto& c = camera();
    // Worked out at the moment of the call. A later change of the setting or of video mode shows
    // only when showGridView is called again.
    c.gridShown = show && c.gridSetting && !c.recording.videoCaptureEnabled();
}

bool LiveCamera::gridShown() const { return camera_ && camera_->gridShown; }

// Stores the wish only; gridShown follows at the next showGridView.
void LiveCamera::setGridSetting(bool on) { camera().gridSetting = on; }

// Neither block is called for frames already taken, so both should be set before the start they
// are meant for. didGetImage comes once for this camera, didGetNextImage after every start or
// resume.
void LiveCamera::setCameraImageHandlers(render_view::Block didGetImage, render_view::Block didGetNextImage) {
    auto& c = camera();
    c.didGetImage = std::move(didGetImage);
    c.didGetNextImage = std::move(didGetNextImage);
}

void LiveCamera::setCameraStartedBlock(render_view::Block block) { camera().cameraStartedBlock = std::move(block); }
void LiveCamera::setCameraSwappedBlock(render_view::Block block) { camera().cameraSwappedBlock = std::move(block); }

// ---- Stills ----

void LiveCamera::captureSnap(render_view::Block willSnap, SnapBlock snapped, render_view::Block completion) {
    // Touch delivery pauses until focus has settled; it resumes also when the wait is dropped
    // unrun (the view goes first).
    auto pause = std::make_shared<foundation::InteractionPause>();
    // The wait can outlast this camera; the weak reference lets the block below notice that before
    // it touches any member.
    std::weak_ptr<Life> life = life_;
    // Whether focus settled is ignored: the picture is taken either way.
    camera().focus.waitForFocus([this, life, pause, willSnap = std::move(willSnap), snapped = std::move(snapped),
                  completion = std::move(completion)](bool) {
        // Ended before the life test, so touch delivery comes back at once even when the camera
        // has gone meanwhile.
        pause->end();
        if (life.expired()) return;
        if (willSnap) willSnap();
        view_.setCapturingSnap(true);
        snap(
            [this, snapped](const media::ImageRef& image, const media::Metadata& metadata) {
                view_.setCapturingSnap(false);
                if (snapped) snapped(image, metadata);
            },
            completion);
    });
}

// Turns the controller's asynchronous capture into a blocking call: it runs the main queue until
// the picture arrives or kSnapTimeout passes. Other main-queue work therefore runs inside this
// call, and callers must expect their state to change meanwhile. Both blocks have run by the time
// it returns, on a time-out too.
void LiveCamera::snap(SnapBlock completion, render_view::Block snapCompletion) {
    struct Result {
        bool done = false;
        StillImageCapture capture;
    };
    // Shared with the delivery callback, which may still be called after this function has
    // returned; a local variable would be gone by then.
    auto result = std::make_shared<Result>();
    auto& controller = videoController();
    const int orientation = platform::sensors::MotionUtility::sharedInstance().deviceOrientation();
    auto deliver = [result](StillImageCapture capture) {
        if (result->done) return;  // arrived after the time-out: nobody waits for it any more
        result->capture = std::move(capture);
        result->done = true;
    };
    if (foundation::AppConstants::useImageCaptureJPEG())
        controller.captureStillImageJPEG(deliver, orientation, scaleAndCropFactor());
    else
        controller.captureStillImage(deliver, orientation, scaleAndCropFactor());
    // Touches are held back while the main queue runs inside this call, so that they do not start
    // other actions halfway through a snapshot; the matching end follows on both outcomes.
    foundation::ApplicationUtility::beginIgnoringInteractionEvents();
    const bool arrived = platform::dispatch::mainQueue().runUntil([result] { return result->done; }, seconds(kSnapTimeout));
    foundation::ApplicationUtility::endIgnoringInteractionEvents();
    if (!arrived) {
        // Marks the result as closed, so that a picture arriving later is ignored by deliver.
        result->done = true;
        result->capture = StillImageCapture{};
        result->capture.error = "The camera did not deliver the picture in time.";
    }
    // Runs before the picture is cropped and handed on, and also when none arrived; it says that
    // the capture is over, not that it worked.
    if (snapCompletion) snapCompletion();
    finishSnap(result->capture.image, result->capture.metadata, completion);
}

// A missing image skips both steps but still reaches the completion, so callers have to test it.
// captureSnap relies on that call to clear the view's capturing flag.
void LiveCamera::finishSnap(const media::ImageRef& captured, const media::Metadata& metadata,
                              const SnapBlock& completion) {
    media::ImageRef image = captured;
    if (image && squareAspectRatio()) {
        const media::Size size = image->size();
        // The largest centred square: 4032 by 3024 gives a side of 3024 starting at (504, 0). It
        // can be cut before the picture is turned upright, because a centred square covers the
        // same part whichever way the picture lies.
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

// snapDone tells whether there is a picture, saveDone whether it was saved. Their order is not
// fixed: the styled path reports the snap before saving, the plain path after the saver has been
// called, so saveDone may come first there.
void LiveCamera::snapAndSave(std::function<void(bool)> snapDone, std::function<void(bool)> saveDone) {
    snap(
        [this, snapDone, saveDone](const media::ImageRef& image, const media::Metadata& metadata) {
            auto& c = camera();
            // A snapshot that gave no picture, or nowhere to save it, is reported as failed.
            if (!image || !c.albumSaver) {
                // A good picture without a saver reports true here and false for the save.
                if (snapDone) snapDone(image != nullptr);
                if (saveDone) saveDone(false);
                return;
            }
            // saveDone may be empty, so the saver gets this wrapper, which can be called in either
            // case.
            auto finished = [saveDone](bool ok) {
                if (saveDone) saveDone(ok);
            };
            // The render view's HDR flag (on after its set-up) asks for the styled still.
            if (view_.hdrEnabled()) {
                // Saved without a completion: its outcome is not reported, and saveDone speaks for
                // the styled picture alone. It goes out before the styling, so the original is
                // handed over even when the styling fails.
                if (c.saveOriginal) c.albumSaver(image, metadata, nullptr);
                render_view::FullSizeResult styled = view_.drawImageToImage(image);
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

// The preview's zoom is passed to the still capture, so that the still is asked for with the same
// zoom that the engine shows.
double LiveCamera::scaleAndCropFactor() { return camera().cameraZoomScale; }

void LiveCamera::setCameraSnapRequestBlock(render_view::Block block) {
    // The copy kept here is what later tells the state's destructor that the shared action is this
    // camera's to clear.
    camera().cameraSnapRequestBlock = block;
    platform::sensors::VolumeButtonController::sharedInstance().setAction(std::move(block));
}

// Switches the shared controller for the whole process, so the last call counts, whichever camera
// made it. The action itself is set separately by setCameraSnapRequestBlock.
void LiveCamera::cameraSnapRequestsEnabled(bool enabled) {
    auto& volume = platform::sensors::VolumeButtonController::sharedInstance();
    if (enabled)
        volume.enable();
    else
        volume.disable();
}

// ---- Focus and exposure ----

CameraFocusExposure& LiveCamera::focus() { return camera().focus; }

void LiveCamera::setFocusIndicator(std::shared_ptr<CameraFocusIndicator> indicator) {
    auto& c = camera();
    c.indicator = std::move(indicator);
    c.focus.setFocusIndicator(c.indicator.get());
}

void LiveCamera::enableFocus() {
    // A view that draws no indicator keeps the state of one.
    if (!camera().indicator) setFocusIndicator(std::make_shared<HeadlessFocusIndicator>());
    camera().focus.enableFocus();
}

void LiveCamera::handleFocusPan(media::Point translation, media::Size viewSize) {
    // The measured frame rate scales the step; before any is measured, the default rate's step.
    const double gain = platform::capture::ExposureDrag::liveGain(foundation::AppConstants::defaultRealtimeFramerate(),
                                                                  view_.renderer().frameRate());
    camera().focus.handleFocusPan(translation, viewSize, foundation::AppConstants::orientation(), gain);
}

// ---- Zoom ----

void LiveCamera::resetZoom() {
    camera().cameraZoomScale = 1.0;  // single cameras start unzoomed, front or back
    setZoom(1.0);
}

// Enabling and disabling both return to zoom 1, so a zoom never survives a start, a pause or a
// camera swap.
void LiveCamera::enableZoom() {
    resetZoom();
    camera().zoomEnabled = true;
}

void LiveCamera::disableZoom() {
    resetZoom();
    camera().zoomEnabled = false;
}

bool LiveCamera::zoomEnabled() const { return camera_ && camera_->zoomEnabled; }

double LiveCamera::cameraZoomScale() const { return camera_ ? camera_->cameraZoomScale : 1.0; }

// The scale is relative to the pinch's start: begun at zoom 2, a scale of 1.5 asks for 3, which is
// then limited. Multiplying the current zoom instead would compound with every update of the
// gesture.
void LiveCamera::handlePinch(double scale, bool began) {
    auto& c = camera();
    if (!c.zoomEnabled) return;
    // Taken before the scale is checked, so a pinch whose first scale is not finite still has its
    // starting zoom for the updates that follow.
    if (began) c.pinchStart = c.cameraZoomScale;
    if (!std::isfinite(scale)) return;
    // Asked on the first pinch and then kept, so later pinches do not query the controller again.
    if (!c.maximumComputed) {
        c.maximumComputed = true;
        // A camera that reports no usable still crop leaves the zoom at 1 rather than sending the
        // engine a zoom of 0.
        c.maximumZoom = platform::capture::maxZoomScale(videoController().stillImageMaxScaleAndCropFactor());
    }
    const bool front = c.controller && c.controller->isFrontFacing();
    const double zoom = platform::capture::limitedZoomScale(c.pinchStart * scale, c.cameraZoomScale, c.maximumZoom,
                                                            front, false);
    c.cameraZoomScale = zoom;
    setZoom(zoom);
}

// ---- Live recording ----

CameraRecording& LiveCamera::recording() { return camera().recording; }
// Tells that video mode is on, not that a recording is running. The mode decides between torch and
// flash, whole frame and crop, and whether the grid may show.
bool LiveCamera::videoCaptureEnabled() const { return camera_ && camera_->recording.videoCaptureEnabled(); }

}  // namespace library
