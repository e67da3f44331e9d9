/*
 * Drives one capture source behind a session flag: it picks the camera and preset, starts and
 * stops the source, and passes frames, audio and errors on to handlers set from outside. The flag
 * is raised once a camera is connected and dropped when the camera is lost or cannot be switched
 * to; most operations check it first and do nothing without it. Stills take a separate path: the
 * source's raw pixels are copied into a bitmap, turned upright and given metadata before the
 * caller's block sees them. A camera swap is announced before it begins and again after the new
 * camera's first frame.
 */
#include "library/camera/VideoController.h"

#include <cstdio>
#include <cstring>

#include "foundation/AppConstants.h"
#include "media/Bitmap.h"
#include "media/ImageGeometry.h"
#include "media/Orientation.h"
#include "platform/dispatch/Queue.h"
#include "platform/sensors/LocationUtility.h"
#include "platform/sensors/MotionUtility.h"

namespace library {

using platform::capture::CameraPosition;
using platform::capture::SessionPreset;

namespace {
}  // namespace

// ---- Stills ----

void installLocationServiceForStills() {
    // Starts from a copy of the current environment and replaces just two entries, so whatever
    // else was installed there is kept.
    media::MetadataEnvironment environment = media::metadataEnvironment();
    // The service is asked at each call, not at installation, so turning location on or off later
    // takes effect for the next still. Disabled, or enabled without a fix yet, both give no
    // location.
    environment.location = []() -> std::optional<media::Location> {
        auto& service = platform::sensors::LocationUtility::sharedInstance();
        if (!service.enabled()) return std::nullopt;
        auto fix = service.currentLocation();
        if (!fix) return std::nullopt;
        return media::Location{fix->latitude, fix->longitude, fix->altitude, fix->horizontalAccuracy, fix->timestamp};
    };
    environment.trueHeading = []() -> std::optional<double> {
        auto& service = platform::sensors::LocationUtility::sharedInstance();
        if (!service.enabled()) return std::nullopt;
        return service.currentHeading();
    };
    media::setMetadataEnvironment(std::move(environment));
}

// Builds the result in order: check the still, copy its pixels, turn them upright, then write
// metadata. A failure leaves the image null and puts a text in the error, so a caller can test
// either one.
StillImageCapture StillImageCapture::fromStill(const platform::capture::StillImage& still, std::uint32_t bits) {
    StillImageCapture result;
    if (!still.ok()) {
        result.error = still.error.empty() ? std::string("The camera gave no picture.") : still.error;
        return result;
    }
    auto bitmap = media::Bitmap::create(still.width, still.height,
                                        media::PixelFormat{8, 32, media::AlphaInfo::NoneSkipFirst,
                                                           media::ByteOrder::Little32, false});
    // The copy below reads width * height * 4 bytes, so a shorter buffer has to be refused here: a
    // 640 x 480 still needs 1,228,800 bytes. The cast comes first so that the product is computed
    // in size_t and not in int.
    if (!bitmap || still.pixels.size() < static_cast<std::size_t>(still.width) * still.height * 4) {
        result.error = "The camera's picture is damaged.";
        return result;
    }
    // Rows are copied one by one because the source is tightly packed at width * 4 bytes per row,
    // while the bitmap steps by its own bytesPerRow, which may be larger.
    for (int y = 0; y < still.height; ++y)
        std::memcpy(bitmap->data.data() + static_cast<std::size_t>(y) * bitmap->bytesPerRow,
                    still.pixels.data() + static_cast<std::size_t>(y) * still.width * 4,
                    static_cast<std::size_t>(still.width) * 4);
    const media::ImageOrientation orientation =
        media::ImageMetadataUtility::imageOrientationFromMetadataOrientation(still.exifOrientation);
    media::ImageRef image = media::Image::create(bitmap, 1, orientation);
    // The pixels are turned upright here, so what is saved or handed on shows as the camera was
    // held in every program, and the metadata says so.
    if (orientation != media::ImageOrientation::Up) image = media::normalizeOrientation(image);
    result.image = image;
    // Orientation 1 means upright in EXIF. It has to match the turned pixels: a 4000 x 3000 still
    // tagged 6 becomes 3000 x 4000, and keeping the 6 would make viewers turn it a second time.
    result.metadata.setOrientation(1);
    result.metadata.autoPopulateMetadata(bits);
    // Written after the automatic entries, so the make and model reported by the camera have the
    // last word. With both empty, the automatic ones stay as they are.
    if (!still.make.empty() || !still.model.empty()) result.metadata.setMake(still.make, still.model);
    if (!result.image) result.error = "The camera's picture could not be turned upright.";
    return result;
}

// ---- Defaults ----

SessionPreset VideoController::defaultFrontFacingSnapSessionPreset() {
    return photoPresetCaptureSessionAvailable() ? SessionPreset::Photo : SessionPreset::VGA640x480;
}
SessionPreset VideoController::defaultBackFacingSnapSessionPreset() { return defaultFrontFacingSnapSessionPreset(); }
SessionPreset VideoController::defaultSnapSessionPreset(Position position) {
    return position == CameraPosition::Front ? defaultFrontFacingSnapSessionPreset()
                                             : defaultBackFacingSnapSessionPreset();
}
SessionPreset VideoController::defaultBackFacingVideoSessionPreset() { return SessionPreset::HD1920x1080; }
// The front camera gets 1080p only on the two models tested here and 720p on the rest, so in video
// mode a swap can change the preset as well as the camera.
SessionPreset VideoController::defaultFrontFacingVideoSessionPreset() {
    const auto& model = foundation::DeviceUtility::model();
    return model.is7() || model.is7Plus() ? SessionPreset::HD1920x1080 : SessionPreset::HD1280x720;
}
SessionPreset VideoController::defaultVideoSessionPreset(Position position) {
    return position == CameraPosition::Front ? defaultFrontFacingVideoSessionPreset()
                                             : defaultBackFacingVideoSessionPreset();
}
bool VideoController::photoPresetCaptureSessionAvailable() { return !foundation::DeviceUtility::model().is3GS(); }
// Follows from the snap preset: where the photo preset is not available this is false, and
// capture() then answers with an error and does not ask the source.
bool VideoController::useStillImageCaptureOutput() {
    return defaultBackFacingSnapSessionPreset() == SessionPreset::Photo;
}
bool VideoController::useVideoStabilization() { return foundation::AppConstants::useVideoCapture(); }

// ---- Creation ----

VideoController::VideoController() : VideoController(nullptr) {}

// A null source is replaced by one made for the wanted position. Without an explicit position the
// back camera is preferred and the front one is the fallback, decided only once the source exists
// and can be asked. An explicit position is kept even if that camera is missing, which leaves the
// controller without a session.
VideoController::VideoController(std::unique_ptr<platform::capture::CaptureSource> source,
                                 std::optional<Position> position) {
    Position wanted = position.value_or(CameraPosition::Back);
    if (!source) source = platform::capture::makeCaptureSource(wanted);
    source_ = std::move(source);
    if (!position) wanted = source_->hasCamera(CameraPosition::Back) ? CameraPosition::Back : CameraPosition::Front;
    configureNewSource(wanted);
}

// Clearing the alive flag makes a swap notice still queued on the main queue return without
// touching this object. The handlers capture this, so they are removed before the source is
// stopped.
VideoController::~VideoController() {
    *alive_ = false;
    if (source_) {
        source_->setFrameHandler(nullptr);
        source_->setAudioHandler(nullptr);
        source_->setErrorHandler(nullptr);
        source_->stop();
    }
}

// Sets up the source for a position. The preset goes straight to the source because sessionPreset_
// already holds it, and setSessionPreset() would return early on an equal value.
void VideoController::configureNewSource(Position position) {
    sessionPreset_ = defaultSnapSessionPreset(position);
    videoDevicePosition_ = position;
    if (!source_->hasCamera(position) || !source_->setPosition(position) || !source_->isConnected()) {
        // No camera input: no session; every later session operation does nothing.
        session_ = false;
        foundation::DeviceUtility::setHasCameraConnection(false);
        return;
    }
    // Must be set before the flash, frame rate and colour space calls below, since each of them
    // returns at once while there is no session.
    session_ = true;
    ++configurations_;
    source_->setSessionPreset(sessionPreset_);
    source_->setFrameHandler([this](const platform::capture::VideoFrame& frame) { handleFrame(frame); });
    source_->setAudioHandler([this](const platform::capture::AudioBuffer& audio) {
        if (audioTarget_) audioTarget_(audio);
    });
    source_->setErrorHandler([this](const platform::capture::CaptureError& error) { handleError(error); });
    setFlashMode(platform::capture::FlashMode::Off);
    setFramerate(foundation::AppConstants::defaultRealtimeFramerate());
    setDeviceColorSpace(defaultDeviceColorSpace());
}

// ---- Session ----

void VideoController::start() {
    // Calling start twice does nothing the second time, so the accelerometer updates are started
    // once per run; stop() mirrors this.
    if (!session_ || source_->isRunning()) return;
    source_->start();
    platform::sensors::MotionUtility::sharedInstance().startAccelerometerUpdates();
}

void VideoController::stop() {
    if (!session_ || !source_->isRunning()) return;
    source_->stop();
    platform::sensors::MotionUtility::sharedInstance().stopAccelerometerUpdates();
}

bool VideoController::isRunning() const { return session_ && source_->isRunning(); }

// An unchanged preset is skipped and does not count as a configuration. After a real change the
// default frame rate is applied again, following the preset as it does at setup.
void VideoController::setSessionPreset(Preset preset) {
    if (!session_ || preset == sessionPreset_) return;
    ++configurations_;
    source_->setSessionPreset(preset);
    source_->setFrameRate(foundation::AppConstants::defaultRealtimeFramerate());
    sessionPreset_ = preset;
}

// Audio is switched even when the preset is unchanged and the first call returns early.
void VideoController::setSessionPresetAndEnableAudio(Preset preset, bool audio) {
    setSessionPreset(preset);
    enableAudio(audio);
}

void VideoController::enableAudio(bool enable) {
    if (!session_) return;
    source_->setAudioEnabled(enable);
}

bool VideoController::audioEnabled() const { return session_ && source_->audioEnabled(); }

// The size is stored before the frame is handed over, so a target that asks the controller for it
// gets that of the current frame.
void VideoController::handleFrame(const platform::capture::VideoFrame& frame) {
    videoWidth_ = frame.width;
    videoHeight_ = frame.height;
    if (target_) target_(frame);
    if (swapPending_) {
        swapPending_ = false;
        // The delegate hears of the swap once the new camera's first frame has been handed over.
        std::weak_ptr<bool> alive = alive_;
        // Posted to the main queue, so the delegate is not called from inside frame delivery. The
        // controller may be gone by the time this runs, hence the check of the alive flag before
        // any member is used.
        platform::dispatch::mainQueue().async([this, alive] {
            if (alive.expired() || !*alive.lock()) return;
            if (delegate_) delegate_->videoControllerDidSwapFrontAndBack(*this, isFrontFacing());
        });
    }
}

// Every error is remembered, and capture() reuses its message when there is no session. Only a
// disconnection ends the session; other kinds are just passed on.
void VideoController::handleError(const platform::capture::CaptureError& error) {
    std::fprintf(stderr, "onVideoError: %s\n", error.message.c_str());
    error_ = error;
    if (error.kind == platform::capture::CaptureErrorKind::Disconnected) {
        session_ = false;
        swapPending_ = false;
        foundation::DeviceUtility::setHasCameraConnection(false);
        // Done here directly because stop() returns early once the session flag is down and would
        // leave the updates running.
        platform::sensors::MotionUtility::sharedInstance().stopAccelerometerUpdates();
    }
    // Called last, so a handler that queries the controller already sees the state after the
    // error.
    if (errorHandler_) errorHandler_(error);
}

// ---- Cameras ----

bool VideoController::hasBackFacingCamera() const { return source_ && source_->hasCamera(CameraPosition::Back); }
bool VideoController::hasFrontFacingCamera() const { return source_ && source_->hasCamera(CameraPosition::Front); }

// The position flips even without a session, and the delegate then gets both calls at once. With a
// session, the second call waits for handleFrame(). In snap mode both cameras share one default
// preset, so the swap usually leaves the preset alone; in video mode it may go from 1080p to 720p.
void VideoController::swapFrontAndBackCameras(bool videoMode) {
    if (delegate_) delegate_->videoControllerWillSwapFrontAndBack(*this, videoDevicePosition_ == CameraPosition::Back);
    const Position next = videoDevicePosition_ == CameraPosition::Back ? CameraPosition::Front : CameraPosition::Back;
    videoDevicePosition_ = next;
    if (session_) {
        const Preset preset = videoMode ? defaultVideoSessionPreset(next) : defaultSnapSessionPreset(next);
        if (!source_->setPosition(next)) {
            // The other camera is missing: the session is left without a camera input.
            source_->stop();
            session_ = false;
        } else {
            setSessionPreset(preset);
        }
    }
    // Marks that the next frame should trigger the second delegate call; without a session no
    // frame will come, so the mark is taken back below and the delegate is told directly.
    swapPending_ = true;
    if (!session_) {
        swapPending_ = false;
        if (delegate_) delegate_->videoControllerDidSwapFrontAndBack(*this, isFrontFacing());
    }
}

void VideoController::setFramerate(double rate) {
    if (!session_) return;
    // The wanted rate is matched against the ranges the source reports, so the rate set may differ
    // from the one asked for.
    source_->setFrameRate(platform::capture::chooseFrameRate(source_->frameRateRanges(), rate));
}

void VideoController::setDeviceColorSpace(int colorSpace) {
    if (!session_ || !foundation::DeviceUtility::supportsWideColor()) return;
    source_->setColorSpace(colorSpace);
}

// ---- Flash and torch ----

using platform::capture::FlashMode;
using platform::capture::TorchMode;

std::optional<FlashMode> VideoController::flashMode() const {
    if (!flashSupported()) return std::nullopt;
    return source_->flashMode();
}

void VideoController::setFlashMode(FlashMode mode) {
    if (flashSupported()) source_->setFlashMode(mode);
}

bool VideoController::flashSupported() const { return session_ && source_->hasFlash(); }

void VideoController::toggleFlashMode() {
    // No flash gives no mode, so there is nothing to advance and the toggle does nothing.
    if (const auto mode = flashMode()) setFlashMode(platform::capture::nextFlashMode(*mode));
}

std::optional<TorchMode> VideoController::torchMode() const {
    if (!torchSupported()) return std::nullopt;
    return lastTorchMode_;
}

void VideoController::setTorchMode(TorchMode mode) {
    if (!torchSupported()) return;
    source_->setTorchMode(mode);
    // Read back from the source, so torchMode() reports what the source took on and not merely
    // what was requested.
    lastTorchMode_ = source_->torchMode();
}

bool VideoController::torchSupported() const { return session_ && source_->hasTorch(); }

void VideoController::toggleTorchMode() {
    if (const auto mode = torchMode()) setTorchMode(platform::capture::nextFlashMode(*mode));
}

// Focus is locked even on a camera without a torch, since setTorchMode() then simply returns. No
// point is passed, only the mode; where locking is not supported the focus is left as it is.
// restoreFocusAndSetTorchMode() is the counterpart that returns to continuous focus.
void VideoController::lockFocusAndSetTorchMode(TorchMode mode) {
    if (!session_) return;
    setTorchMode(mode);
    if (source_->isFocusModeSupported(platform::capture::FocusMode::Locked))
        source_->setFocus(std::nullopt, platform::capture::FocusMode::Locked);
}

void VideoController::restoreFocusAndSetTorchMode(TorchMode mode) {
    if (!session_) return;
    setTorchMode(mode);
    if (source_->isFocusModeSupported(platform::capture::FocusMode::ContinuousAutoFocus))
        source_->setFocus(std::nullopt, platform::capture::FocusMode::ContinuousAutoFocus);
}

// ---- Stills ----

double VideoController::stillImageMaxScaleAndCropFactor() const {
    // A factor of 1 means no enlargement, which is a usable limit for callers while there is no
    // camera.
    return session_ ? source_->stillMaxScaleAndCropFactor() : 1.0;
}

void VideoController::captureStillImage(StillBlock block, int orientation, double factor) {
    capture(std::move(block), orientation, factor, kStillMetadataBits);
}

void VideoController::captureStillImageJPEG(StillBlock block, int orientation, double factor) {
    capture(std::move(block), orientation, factor, kCompressedStillMetadataBits);
}

// Shared end of both capture calls, which differ only in the metadata bits. The block travels by
// move into whichever path answers.
void VideoController::capture(StillBlock block, int orientation, double factor, std::uint32_t bits) {
    if (!session_ || !useStillImageCaptureOutput()) {
        // No camera, or no still output: the snapshot ends without a picture rather than never.
        StillImageCapture none;
        none.error = error_ ? error_->message : std::string("No camera is available.");
        // The failure is also delivered later through the main queue, so the block never runs
        // inside the caller's own call. The lambda is mutable because it moves the result out.
        platform::dispatch::mainQueue().async([block = std::move(block), none = std::move(none)]() mutable {
            if (block) block(std::move(none));
        });
        return;
    }
    source_->captureStill(orientation, factor, [block = std::move(block), bits](platform::capture::StillImage still) {
        if (block) block(StillImageCapture::fromStill(still, bits));
    });
}

}  // namespace library
