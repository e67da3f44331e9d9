/*
 * Runs one camera at a time from a source and passes its frames, reports and failure on as
 * signals. setSource hooks the source's handlers; open then picks a device and hooks the observers
 * of both cameras; start runs only after a successful open. swapFrontAndBack changes the device in
 * use and keeps the old one if the source refuses. A failure latches failed_, which blocks open
 * and start until setSource is called again.
 */
#include "library/camera/CameraSession.h"

#include <QPointer>

#include <utility>

namespace library {

CameraSession::CameraSession(QObject* parent) : QObject(parent) {}

CameraSession::~CameraSession() {
    // The devices and the source are shared and can outlive the session, so their callbacks are
    // cut first; the stop comes last and reaches no handler here.
    for (auto& device : {front_, back_})
        if (device) device->observer = nullptr;
    if (source_) {
        source_->frameHandler = nullptr;
        source_->failureHandler = nullptr;
        source_->stopRunning();
    }
}

void CameraSession::setSource(std::shared_ptr<CameraSource> source) {
    if (source_) {
        source_->frameHandler = nullptr;
        source_->failureHandler = nullptr;
    }
    source_ = std::move(source);
    open_ = false;
    failed_ = false;
    if (!source_) return;
    // The handlers are kept in a shared source, so they hold a QPointer: a call after the session
    // is deleted finds null and emits nothing.
    QPointer<CameraSession> self(this);
    source_->frameHandler = [self](const QImage& frame) {
        if (self) emit self->frameArrived(frame);
    };
    source_->failureHandler = [self](const QString& message) {
        if (self) self->cameraFailed(message);
    };
}

std::shared_ptr<CameraDevice> CameraSession::cameraWithPosition(CameraPosition position) const {
    if (!source_) return nullptr;
    for (const auto& device : source_->devices())
        if (device && device->position() == position) return device;
    return nullptr;
}

bool CameraSession::open(bool frontFacing) {
    if (open_) return true;
    if (!source_ || failed_) return false;
    front_ = cameraWithPosition(CameraPosition::Front);
    back_ = cameraWithPosition(CameraPosition::Back);
    // With both cameras, frontFacing picks between them. With only one, that one is used whatever
    // was asked: a lone back camera is opened even when frontFacing is true.
    current_ = back_ ? back_ : front_;
    if (frontFacing && front_) current_ = front_;
    if (!current_ || !source_->setCurrentDevice(current_)) {
        close();
        return false;
    }
    QPointer<CameraSession> self(this);
    for (const auto& device : {front_, back_})
        if (device)
            device->observer = [self](const std::string& key, bool value) {
                if (self) emit self->deviceReported(key, value);
            };
    // Low-light boost can be switched on here, never off.
    if (current_->lowLightBoostSupported && !current_->automaticallyEnablesLowLightBoostWhenAvailable &&
        current_->lockForConfiguration()) {
        current_->automaticallyEnablesLowLightBoostWhenAvailable = true;
        current_->unlockForConfiguration();
    }
    open_ = true;
    return true;
}

void CameraSession::close() {
    open_ = false;
    current_ = nullptr;
}

// failed_ is tested besides open_ because a failure leaves open_ set.
bool CameraSession::canStart() const { return source_ && open_ && !failed_ && !source_->isRunning(); }

void CameraSession::start() {
    if (!canStart()) return;
    source_->startRunning();
    source_->setPreviewEnabled(true);
}

bool CameraSession::stop() {
    if (!isRunning()) return false;
    // The preview goes off before the source stops, the reverse of the order in start.
    source_->setPreviewEnabled(false);
    source_->stopRunning();
    return true;
}

bool CameraSession::isRunning() const { return source_ && source_->isRunning(); }

bool CameraSession::isPreviewMirrored() const { return source_ && source_->isPreviewMirrored(); }

bool CameraSession::frontFacing() const { return current_ && current_->position() == CameraPosition::Front; }

bool CameraSession::swapFrontAndBack() {
    if (!source_ || !current_) return false;
    // With a single camera `other` is null and the swap is refused.
    const auto other = current_ == back_ ? front_ : back_;
    if (!other || other == current_) return false;
    if (!source_->setCurrentDevice(other)) return false;
    current_ = other;
    return true;
}

std::optional<FlashMode> CameraSession::flashMode() const {
    if (!current_ || !current_->hasFlash) return std::nullopt;
    return current_->flashMode;
}

void CameraSession::setFlashMode(FlashMode mode) {
    if (!current_ || !current_->hasFlash || !current_->lockForConfiguration()) return;
    current_->flashMode = mode;
    if (current_->lowLightBoostSupported && !current_->automaticallyEnablesLowLightBoostWhenAvailable)
        current_->automaticallyEnablesLowLightBoostWhenAvailable = true;
    current_->unlockForConfiguration();
}

void CameraSession::toggleFlashMode() {
    if (const auto mode = flashMode()) setFlashMode(platform::capture::nextFlashMode(*mode));
}

void CameraSession::cameraFailed(const QString& message) {
    // Only the first failure is emitted. The flag and message are set before the signal, so a
    // listener can already read them.
    if (failed_) return;
    failed_ = true;
    failure_ = message;
    emit failedWith(message);
}

}  // namespace library
