/*
 * Adapts a platform capture source to the camera interface the session uses. Device objects hold a
 * copy of the source's settings: refresh reads them in, callers edit the fields between lock and
 * unlock, and unlockForConfiguration sends back the differences. The source drives one camera at a
 * time, so both steps do nothing for a device that is not current. Frames, adjusting changes and
 * errors come in through handlers set in the constructor and detached in the destructor. Stills
 * are copied into a bitmap and handed over as providers that encode on request.
 */
#include "library/camera/CaptureSourceCamera.h"

#include <QTransform>

#include <cmath>
#include <cstring>

#include "library/screens/MediaImages.h"
#include "media/ImageFiles.h"
#include "render_view/widgets/QtSupport.h"

namespace library {

namespace cap = platform::capture;

namespace {

cap::PointOfInterest toCapture(QPointF point) { return {point.x(), point.y()}; }
QPointF fromCapture(cap::PointOfInterest point) { return {point.x, point.y}; }

}  // namespace

// The low two bits of the orientation choose the turn and values from 4 up add a left-right flip,
// applied after the turn. Orientation 6, for example, has low bits 2: a 640 by 480 frame is turned
// a quarter counterclockwise to 480 by 640, then flipped. A frame without pixels or with an empty
// size gives a null image.
QImage imageFromVideoFrame(const cap::VideoFrame& frame) {
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0) return {};
    // B, G, R, A bytes are Qt's 32-bit ARGB on this little-endian machine.
    QImage image(frame.width, frame.height, QImage::Format_ARGB32);
    // Rows are copied one by one because the source's stride, bytesPerRow, may be longer than the
    // width times 4.
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(image.scanLine(y), frame.pixels + static_cast<std::size_t>(y) * frame.bytesPerRow, row);
    QTransform turn;
    switch (frame.orientation & 3) {
        case 1: turn.rotate(180); break;
        case 2: turn.rotate(-90); break;
        case 3: turn.rotate(90); break;
        default: break;
    }
    if (!turn.isIdentity()) image = image.transformed(turn);
    if (frame.orientation >= 4) image = image.mirrored(true, false);
    return image;
}

// ---- devices ----

CaptureCameraDevice::CaptureCameraDevice(CameraPosition position, CaptureSourceCamera& owner)
    : CameraDevice(position), owner_(owner) {
    lowLightBoostSupported = false;
}

// Overwrites every field it reads, so edits not yet sent by unlockForConfiguration are lost.
void CaptureCameraDevice::refresh() {
    if (!owner_.isCurrent(this)) return;
    const cap::CaptureSource& s = owner_.captureSource();
    hasFlash = s.hasFlash();
    flashMode = s.flashMode();
    focusPointOfInterestSupported = s.isFocusPointOfInterestSupported();
    exposurePointOfInterestSupported = s.isExposurePointOfInterestSupported();
    // The lists are rebuilt on each refresh; without clearing, a second one would add the same
    // modes again.
    focusModes.clear();
    exposureModes.clear();
    for (auto mode : {cap::FocusMode::Locked, cap::FocusMode::AutoFocus, cap::FocusMode::ContinuousAutoFocus})
        if (s.isFocusModeSupported(mode)) focusModes.push_back(mode);
    for (auto mode : {cap::ExposureMode::Locked, cap::ExposureMode::AutoExpose, cap::ExposureMode::ContinuousAutoExposure})
        if (s.isExposureModeSupported(mode)) exposureModes.push_back(mode);
    focusMode = s.focusMode();
    exposureMode = s.exposureMode();
    focusPointOfInterest = fromCapture(s.focusPointOfInterest());
    exposurePointOfInterest = fromCapture(s.exposurePointOfInterest());
    minExposureTargetBias = s.minExposureTargetBias();
    maxExposureTargetBias = s.maxExposureTargetBias();
    exposureTargetBias = s.exposureTargetBias();
    videoZoomFactor = s.zoomFactor();
}

void CaptureCameraDevice::unlockForConfiguration() {
    CameraDevice::unlockForConfiguration();
    if (!owner_.isCurrent(this)) return;
    cap::CaptureSource& s = owner_.captureSource();
    // Only what changed goes to the camera: a setting sent again would start it adjusting anew.
    if (hasFlash && s.flashMode() != flashMode) s.setFlashMode(flashMode);
    // Point and mode travel in one call, so a change to either sends both. A camera without focus
    // points gets no point, only the mode.
    if (fromCapture(s.focusPointOfInterest()) != focusPointOfInterest || s.focusMode() != focusMode)
        s.setFocus(focusPointOfInterestSupported ? std::optional(toCapture(focusPointOfInterest)) : std::nullopt,
                   focusMode);
    if (fromCapture(s.exposurePointOfInterest()) != exposurePointOfInterest ||
        s.exposureMode() != exposureMode)
        s.setExposure(exposurePointOfInterestSupported ? std::optional(toCapture(exposurePointOfInterest)) : std::nullopt,
                      exposureMode);
    // NaN compares unequal to everything, so without the finite check it would be sent to the
    // camera.
    if (std::isfinite(exposureTargetBias) && s.exposureTargetBias() != exposureTargetBias)
        s.setExposureTargetBias(exposureTargetBias);
    if (std::isfinite(videoZoomFactor) && s.zoomFactor() != videoZoomFactor) s.setZoomFactor(videoZoomFactor);
    // What the camera made of it (its ranges clamp).
    exposureTargetBias = s.exposureTargetBias();
    // Reading the values back keeps the next comparison true. If a zoom of 10 is clamped to 4, the
    // field becomes 4 and the next unlock sends nothing; left at 10, it would be sent again at
    // every unlock.
    videoZoomFactor = s.zoomFactor();
}

// ---- the source ----

CaptureSourceCamera::CaptureSourceCamera(std::unique_ptr<cap::CaptureSource> source) : source_(std::move(source)) {
    // The capture source answers on the main queue, which runs on Qt's event loop.
    render_view::QtMainLoop::install();
    if (source_->hasCamera(cap::CameraPosition::Back))
        back_ = std::make_shared<CaptureCameraDevice>(CameraPosition::Back, *this);
    if (source_->hasCamera(cap::CameraPosition::Front))
        front_ = std::make_shared<CaptureCameraDevice>(CameraPosition::Front, *this);
    const cap::CameraPosition position = source_->position();
    // The source's front position wins if that camera exists, then the back camera, then the
    // front. With neither, current_ stays null.
    if (position == cap::CameraPosition::Front && front_)
        current_ = front_;
    else if (back_)
        current_ = back_;
    else
        current_ = front_;
    // Must follow the choice of current_, since refresh ignores a device that is not current. The
    // cast gives null when there is no camera.
    if (auto* device = dynamic_cast<CaptureCameraDevice*>(current_.get())) device->refresh();

    // The handlers hold only a weak reference to this token, so a call arriving after the
    // destructor has reset it returns before touching the object.
    std::weak_ptr<bool> alive = alive_;
    source_->setFrameHandler([this, alive](const cap::VideoFrame& frame) {
        if (!alive.expired()) frameArrived(frame);
    });
    source_->setAdjustingHandler([this, alive](bool focus, bool adjusting) {
        if (alive.expired() || !current_) return;
        if (focus)
            current_->setAdjustingFocus(adjusting);
        else
            current_->setAdjustingExposure(adjusting);
    });
    source_->setErrorHandler([this, alive](const cap::CaptureError& error) {
        if (alive.expired()) return;
        // Only a disconnection, or any error once the source is no longer connected, is passed on
        // as a failure; other errors are dropped here.
        if (error.kind == cap::CaptureErrorKind::Disconnected || !source_->isConnected())
            if (failureHandler) failureHandler(QString::fromStdString(error.message));
    });
}

CaptureSourceCamera::~CaptureSourceCamera() {
    // Reset first, so that a handler called while the rest is being detached and stopped already
    // finds the token expired.
    alive_.reset();
    source_->setFrameHandler(nullptr);
    source_->setAdjustingHandler(nullptr);
    source_->setErrorHandler(nullptr);
    source_->stop();
}

std::vector<std::shared_ptr<CameraDevice>> CaptureSourceCamera::devices() const {
    std::vector<std::shared_ptr<CameraDevice>> list;
    if (front_) list.push_back(front_);
    if (back_) list.push_back(back_);
    return list;
}

bool CaptureSourceCamera::setCurrentDevice(const std::shared_ptr<CameraDevice>& device) {
    // Only the two devices made in the constructor are accepted, which is what makes the
    // static_cast below valid.
    if (!device || !source_->isConnected() || (device != back_ && device != front_)) return false;
    const cap::CameraPosition wanted = device->position();
    // The source is asked to switch only when it is on the other camera. If it refuses, current_
    // is left as it was.
    if (source_->position() != wanted && !source_->setPosition(wanted)) return false;
    current_ = device;
    static_cast<CaptureCameraDevice*>(device.get())->refresh();
    return true;
}

bool CaptureSourceCamera::isPreviewMirrored() const {
    return current_ && current_->position() == CameraPosition::Front;
}

void CaptureSourceCamera::startRunning() { source_->start(); }
void CaptureSourceCamera::stopRunning() { source_->stop(); }

void CaptureSourceCamera::frameArrived(const cap::VideoFrame& frame) {
    // Low bits 2 and 3 are quarter turns, which swap the sides: a 1920 by 1080 frame with
    // orientation 2 gives an aperture of 1080 by 1920.
    const bool turned = (frame.orientation & 3) >= 2;
    aperture_ = turned ? QSizeF(frame.height, frame.width) : QSizeF(frame.width, frame.height);
    // The aperture is updated even with the preview off; only the copying and turning of pixels is
    // skipped.
    if (previewEnabled_ && frameHandler) frameHandler(imageFromVideoFrame(frame));
}

void CaptureSourceCamera::captureJPEGStillImageAsynchronously(StillCaptureHandler handler) {
    if (!handler) return;
    // The connection is always set upright; the still's own orientation says how it lies.
    std::weak_ptr<bool> alive = alive_;
    source_->captureStill(1, scaleAndCrop_, [handler, alive](cap::StillImage still) {
        // On failure both providers are empty and the message is set; on success the message is
        // empty.
        if (!still.ok()) {
            handler({}, {}, QString::fromStdString(still.error.empty() ? "The camera took no picture." : still.error));
            return;
        }
        auto bitmap = media::Bitmap::create(still.width, still.height);
        if (!bitmap) {
            handler({}, {}, QStringLiteral("The still is too large."));
            return;
        }
        // The still's rows are read as tightly packed, width times 4 bytes each, unlike a video
        // frame's.
        const std::size_t row = static_cast<std::size_t>(still.width) * 4;
        for (int y = 0; y < still.height; ++y)
            std::memcpy(bitmap->row(y), still.pixels.data() + static_cast<std::size_t>(y) * row, row);
        const media::ImageRef image = media::Image::create(bitmap);
        auto metadata = std::make_shared<media::Metadata>();
        if (!still.make.empty() || !still.model.empty()) metadata->setMake(still.make, still.model);
        // The pixels are not turned; the orientation goes into the metadata that the JPEG is
        // written with.
        metadata->setOrientation(still.exifOrientation);
        // Encoding waits until the provider is called, and each call encodes again. The captured
        // pointers keep the image and metadata alive until then.
        StillDataProvider data = [image, metadata] { return media::jpegRepresentation(*image, 0.9, metadata.get()); };
        // Returns a fresh copy, so a caller's edits do not reach the metadata that the JPEG
        // provider uses.
        StillMetadataProvider meta = [metadata] { return std::make_shared<media::Metadata>(*metadata); };
        handler(data, meta, {});
    });
}

}  // namespace library
