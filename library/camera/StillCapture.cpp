#include "library/camera/StillCapture.h"

#include <QPointer>

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/AppConstants.h"
#include "library/AssetSaver.h"
#include "library/HandOff.h"
#include "library/camera/CameraFocusController.h"
#include "library/camera/CameraGeometry.h"
#include "library/camera/CameraSession.h"
#include "library/camera/CameraZoomController.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"

namespace library {

namespace {
// Auto-populated entries of a still: location, original date, product keyword and software,
// make and model.
constexpr std::uint32_t kStillAutoPopulateBits = 75;
}  // namespace

StillCapture::StillCapture(CameraSession& session, CameraFocusController& focus, const CameraZoomController& zoom,
                           QObject* parent)
    : QObject(parent), session_(session), focus_(focus), zoom_(zoom) {
    stillTimer_.setSingleShot(true);
    connect(&stillTimer_, &QTimer::timeout, this, [this] {
        // A still that never comes counts as a failed capture, once.
        if (!capturing_) return;
        ++captureToken_;
        stillArrived({}, {}, QStringLiteral("The camera took no picture."));
    });
    connect(&session_, &CameraSession::failedWith, this, &StillCapture::cameraFailed);
}

bool StillCapture::press() {
    if (capturing_ || session_.failed() || !session_.source() || !session_.isOpen()) return false;
    capturing_ = true;
    // Touches pause until focus has settled; they resume also when the wait is dropped unrun
    // (the screen goes first), since a pause never ended would hold every later touch back.
    auto pause = std::make_shared<foundation::InteractionPause>();
    QPointer<StillCapture> self(this);
    focus_.waitForFocus([self, pause](bool) {
        pause->end();
        if (!self) return;
        emit self->shutterFires();
        self->captureStillImage();
    });
    return true;
}

void StillCapture::cameraFailed(const QString& message) {
    if (!capturing_) return;
    ++captureToken_;
    stillArrived({}, {}, message);
}

void StillCapture::captureStillImage() {
    CameraSource* source = session_.source();
    if (!source || session_.failed()) {
        ++captureToken_;
        return stillArrived({}, {}, QStringLiteral("The camera is not available."));
    }
    source->setScaleAndCropFactor(zoom_.multiCamera.present ? 1 : zoom_.scale());
    // Without a flash to wait for, the picture freezes at once.
    if (!(flashShown && *flashShown != FlashMode::Off)) source->setPreviewEnabled(false);
    const int token = ++captureToken_;
    stillTimer_.start(static_cast<int>(stillTimeout * 1000));
    QPointer<StillCapture> self(this);
    source->captureJPEGStillImageAsynchronously(
        [self, token](StillDataProvider data, StillMetadataProvider meta, QString error) {
            // Only the answer of this capture counts, and only once.
            if (!self || token != self->captureToken_) return;
            ++self->captureToken_;
            self->stillArrived(std::move(data), std::move(meta), error);
        });
}

void StillCapture::stillArrived(StillDataProvider data, StillMetadataProvider meta, const QString&) {
    stillTimer_.stop();
    emit cameraAnswered();
    if (!data) return handOver(nullptr, nullptr);
    const Settings now = settings ? settings() : Settings{};
    std::shared_ptr<media::Metadata> metadata = meta ? meta() : nullptr;
    if (!metadata) metadata = std::make_shared<media::Metadata>();
    // The position goes in only while geotagging is on; one the camera wrote goes too when off.
    std::uint32_t bits = kStillAutoPopulateBits;
    if (!now.geotagging) {
        bits &= ~static_cast<std::uint32_t>(media::kAutoPopulateLocation);
        metadata->removeDictionary(media::kMetadataGPS);
    }
    metadata->autoPopulateMetadata(bits);
    const std::vector<std::uint8_t> bytes = data();
    const media::ImageRef decoded = bytes.empty() ? nullptr : media::imageWithData(bytes.data(), bytes.size());
    if (!decoded || !decoded->bitmap()) return handOver(nullptr, nullptr);

    stillOrientation_ = deviceOrientation ? deviceOrientation() : 1;
    const media::ImageOrientation g = library::stillImageOrientation(stillOrientation_, session_.frontFacing(), true,
                                                                     decoded->imageOrientation());
    // The stored pixels shown in orientation g: the still as the device was held. The kept
    // original and the handed-over picture are the same picture, the one as a file tagged g, the
    // other turned upright.
    const media::ImageRef oriented = media::Image::create(decoded->bitmap(), 1, g);
    if (now.saveOriginal && saver) {
        media::Metadata original = *metadata;
        original.setImageOrientation(g);
        saveToAlbum(*saver, oriented, &original, media::kAutoPopulateDateDigitized, {});
    }
    const media::ImageRef upright = media::normalize(oriented);
    // The picture handed on is upright; its metadata says so.
    metadata->setImageOrientation(media::ImageOrientation::Up);
    handOver(upright, metadata);
}

void StillCapture::handOver(media::ImageRef image, std::shared_ptr<media::Metadata> metadata) {
    capturing_ = false;
    if (image && square) {
        const QRectF crop = squareCropRectForImageSize(QSizeF(image->pixelWidth(), image->pixelHeight()),
                                                       image->imageOrientation());
        if (auto cropped = media::croppedImage(*image, {crop.x(), crop.y(), crop.width(), crop.height()}))
            image = cropped;
    }
    if (image) {
        metadata_ = metadata;
        image_ = image;
    }
    emit taken(image, metadata);
}

void StillCapture::clear(bool metadataToo) {
    image_ = nullptr;
    if (metadataToo) metadata_ = nullptr;
}

}  // namespace library
