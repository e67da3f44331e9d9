/*
 * Draws a moving scene, or a given photograph, and plays it as a camera: a timer hands out preview
 * frames, and stills are rendered on request. One counter, frameNumber_, drives all the movement,
 * so a frame and a still made between two ticks show the same moment at different sizes. Preview
 * needs startRunning(), while a still can be asked for whether or not the timer runs. unplug() is
 * final: connected_ is not set again, and starting, switching devices and stills are refused from
 * then on.
 */
#include "library/camera/PatternCameraSource.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTransform>

#include <cmath>

#include "library/screens/MediaImages.h"
#include "media/ImageFiles.h"

namespace library {

void PatternCameraDevice::focusSettingsChanged() { settle(true); }
void PatternCameraDevice::exposureSettingsChanged() { settle(false); }

void PatternCameraDevice::settle(bool focus) {
    if (focus)
        setAdjustingFocus(true);
    else
        setAdjustingExposure(true);
    if (settleMilliseconds < 0) return;
    // The device outlives no one here: the stand-in's devices live as long as the source.
    std::weak_ptr<bool> alive = alive_;
    // The timer has no context object, so it fires even after the device is destroyed. alive_ goes
    // with the device, and the expired weak pointer stops the lambda before it uses a dangling
    // this.
    QTimer::singleShot(settleMilliseconds, [this, focus, alive] {
        if (alive.expired()) return;
        if (focus)
            setAdjustingFocus(false);
        else
            setAdjustingExposure(false);
    });
}

PatternCameraSource::PatternCameraSource() : PatternCameraSource(Options{}) {}

PatternCameraSource::PatternCameraSource(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    if (options_.back) {
        back_ = std::make_shared<PatternCameraDevice>(CameraPosition::Back, QStringLiteral("Stand-in back camera"));
        back_->hasFlash = options_.backFlash;
        back_->lowLightBoostSupported = true;
    }
    if (options_.front)
        front_ = std::make_shared<PatternCameraDevice>(CameraPosition::Front, QStringLiteral("Stand-in front camera"));
    // The back camera is current when there is one, else the front. With both switched off in the
    // options current_ is null, which isPreviewMirrored() allows for.
    current_ = back_ ? std::static_pointer_cast<CameraDevice>(back_) : front_;
    // Whole milliseconds between frames: 15 a second gives 1000 / 15 = 66.7, cut to 66. A rate of
    // zero or less falls back to 15, which also avoids dividing by zero.
    timer_.setInterval(static_cast<int>(1000 / (options_.framesPerSecond > 0 ? options_.framesPerSecond : 15)));
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { deliverFrame(); });
}

PatternCameraSource::~PatternCameraSource() = default;

std::vector<std::shared_ptr<CameraDevice>> PatternCameraSource::devices() const {
    std::vector<std::shared_ptr<CameraDevice>> list;
    if (front_) list.push_back(front_);
    if (back_) list.push_back(back_);
    return list;
}

bool PatternCameraSource::setCurrentDevice(const std::shared_ptr<CameraDevice>& device) {
    // The device must be one that this source made, compared by pointer. The null test is needed
    // because a camera left out by the options is itself null and would match.
    if (!connected_ || !device || (device != back_ && device != front_)) return false;
    current_ = device;
    return true;
}

bool PatternCameraSource::isPreviewMirrored() const { return current_ && current_->position() == CameraPosition::Front; }

void PatternCameraSource::startRunning() {
    if (!connected_ || running_) return;
    running_ = true;
    timer_.start();
    // The first frame goes out at once instead of one interval later. running_ must be true by
    // now, or deliverFrame() would drop it.
    deliverFrame();
}

void PatternCameraSource::stopRunning() {
    running_ = false;
    timer_.stop();
}

void PatternCameraSource::unplug() {
    if (!connected_) return;
    // The state changes before the handler runs, so a handler that asks isConnected() or
    // isRunning() gets false, and a second unplug() reports nothing.
    connected_ = false;
    stopRunning();
    if (failureHandler) failureHandler(QStringLiteral("The camera was disconnected."));
}

QImage PatternCameraSource::frame(QSize size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    // Each frame adds 0.08 radians, so the sun's circuit takes about 79 frames, some five seconds
    // at the default rate.
    const double phase = frameNumber_ * 0.08;
    if (!options_.photo.isNull()) {
        // The photograph fills the frame, drifting a little as a hand-held camera does.
        const QSizeF photo = options_.photo.size();
        // Enough to cover the frame, plus 5 percent so that the drift uncovers no edge: a frame
        // 640 wide gets a picture at least 672 wide, 16 to spare on each side, and the drift is at
        // most 12.8.
        const double scale = std::max(w / photo.width(), h / photo.height()) * 1.05;
        const QSizeF drawn = photo * scale;
        const QPointF origin((w - drawn.width()) / 2 + std::sin(phase) * w * 0.02,
                             (h - drawn.height()) / 2 + std::cos(phase * 0.7) * h * 0.02);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(origin, drawn), options_.photo);
        return image;
    }
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(96, 150, 205));
    sky.setColorAt(0.62, QColor(206, 224, 236));
    // The stops at 0.62 and 0.63 lie so close together that the sky meets the ground in a nearly
    // sharp horizon.
    sky.setColorAt(0.63, QColor(92, 128, 76));
    sky.setColorAt(1, QColor(58, 84, 48));
    p.fillRect(QRectF(0, 0, w, h), sky);
    // The corners tell which way up a picture is: red top left, green top right, blue bottom
    // left, yellow bottom right.
    const double c = std::min(w, h) * 0.12;
    p.fillRect(QRectF(0, 0, c, c), QColor(220, 30, 30));
    p.fillRect(QRectF(w - c, 0, c, c), QColor(30, 200, 60));
    p.fillRect(QRectF(0, h - c, c, c), QColor(40, 60, 220));
    p.fillRect(QRectF(w - c, h - c, c, c), QColor(240, 220, 30));
    // A house and a sun that moves, so the live picture is seen to be live.
    p.setPen(QPen(QColor(40, 30, 30), std::max(2.0, w / 200)));
    p.setBrush(QColor(230, 200, 160));
    p.drawRect(QRectF(w * 0.38, h * 0.45, w * 0.24, h * 0.25));
    p.setBrush(QColor(170, 60, 50));
    const QPointF roof[3] = {{w * 0.35, h * 0.45}, {w * 0.5, h * 0.3}, {w * 0.65, h * 0.45}};
    p.drawPolygon(roof, 3);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(w * (0.5 + 0.3 * std::cos(phase)), h * (0.2 + 0.05 * std::sin(phase))), c * 0.6, c * 0.6);
    return image;
}

void PatternCameraSource::deliverFrame() {
    if (!running_) return;
    // Counted with the preview switched off too, so the scene moves on and a later still shows a
    // later moment.
    ++frameNumber_;
    if (previewEnabled_ && frameHandler) frameHandler(frame(options_.frameSize));
}

void PatternCameraSource::captureJPEGStillImageAsynchronously(StillCaptureHandler handler) {
    if (!handler) return;
    if (!connected_ || options_.stillFails) {
        const QString error = connected_ ? QStringLiteral("The camera took no picture.")
                                         : QStringLiteral("The camera was disconnected.");
        // Answers come from the event loop, after this method has returned to its caller. With
        // this as the context they are dropped if the source is destroyed first.
        QTimer::singleShot(0, this, [handler, error] { handler({}, {}, error); });
        return;
    }
    ++stills_;
    if (options_.stillNeverArrives) return;
    // The picture of this moment, cropped about the centre by the zoom, then stored as the
    // sensor stores it.
    QImage upright = frame(options_.stillSize);
    // A factor of 2 on a 1280 by 960 still keeps the 640 by 480 part that starts at (320, 240) and
    // scales it back to 1280 by 960.
    if (scaleAndCrop_ > 1) {
        const QSizeF part = QSizeF(upright.size()) / scaleAndCrop_;
        const QRectF crop(QPointF((upright.width() - part.width()) / 2, (upright.height() - part.height()) / 2), part);
        upright = upright.copy(crop.toAlignedRect()).scaled(options_.stillSize, Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation);
    }
    const media::ImageOrientation stored = options_.stillOrientation;
    QTransform turn;
    // The pixels turn opposite to the turn the tag asks of a viewer, so the two cancel out. Tagged
    // Right, a 1280 by 960 picture is stored as 960 by 1280.
    switch (stored) {
        case media::ImageOrientation::Right: turn.rotate(-90); break;
        case media::ImageOrientation::Left: turn.rotate(90); break;
        case media::ImageOrientation::Down: turn.rotate(180); break;
        default: break;
    }
    const QImage pixels = upright.transformed(turn);
    auto metadata = std::make_shared<media::Metadata>();
    metadata->setMake("Quillora", "Stand-in camera");
    metadata->setImageOrientation(stored);
    // The sizes are those of the stored pixels, after the turn, not of the upright picture.
    auto& exif = metadata->dictionaryForKey(media::kMetadataExif);
    exif["PixelXDimension"] = static_cast<std::int64_t>(pixels.width());
    exif["PixelYDimension"] = static_cast<std::int64_t>(pixels.height());
    const media::ImageRef image = mediaImageFromQImage(pixels);
    // The providers compute their answers only when called, holding the picture until then.
    StillDataProvider data = [image, metadata] { return media::jpegRepresentation(*image, 0.9, metadata.get()); };
    // Each call gives a fresh copy, so a caller that edits its metadata does not change what the
    // JPEG provider writes later.
    StillMetadataProvider meta = [metadata] { return std::make_shared<media::Metadata>(*metadata); };
    QTimer::singleShot(0, this, [handler, data, meta] { handler(data, meta, {}); });
}

}  // namespace library
