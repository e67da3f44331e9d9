// The camera screen's session: the source, its front and back cameras and the one in use, the
// session's start and stop, the swap between the cameras and the flash mode of the one in use. What
// happens to the camera reaches every part of the screen that listens: its frames, a report of one
// of its cameras (focus or exposure moving), the camera in use changed, the camera gone. Every
// call runs on the main thread.
#pragma once

#include <QObject>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "library/camera/CameraSource.h"

namespace library {

class CameraSession : public QObject {
    Q_OBJECT
public:
    explicit CameraSession(QObject* parent = nullptr);
    ~CameraSession() override;

    void setSource(std::shared_ptr<CameraSource> source);
    CameraSource* source() const { return source_.get(); }

    // Chooses the camera (the back one, or the front one when asked for or when it is the only
    // one) and opens it; false when there is none or it cannot be opened, without a source or
    // after a failure. Once open it stays open (and answers true) until closed.
    bool open(bool frontFacing);
    void close();
    bool isOpen() const { return open_; }
    // Whether `start` would start the camera (open, not failed, not running).
    bool canStart() const;
    void start();
    // Whether the camera ran (and is stopped now).
    bool stop();
    bool isRunning() const;
    bool isPreviewMirrored() const;

    std::shared_ptr<CameraDevice> currentDevice() const { return current_; }
    std::shared_ptr<CameraDevice> cameraWithPosition(CameraPosition position) const;
    bool frontFacing() const;
    bool hasBothCameras() const { return front_ && back_; }
    // To the other side's camera; false when there is none or it cannot be opened.
    bool swapFrontAndBack();

    // The flash mode of the camera in use; none without a flash.
    std::optional<FlashMode> flashMode() const;
    void setFlashMode(FlashMode mode);
    void toggleFlashMode();

    bool failed() const { return failed_; }
    QString failureMessage() const { return failure_; }

signals:
    void frameArrived(const QImage& frame);
    // A camera's report: "adjustingFocus" or "adjustingExposure" and its new value.
    void deviceReported(const std::string& key, bool value);
    // The camera stopped working (once); the source delivers nothing more.
    void failedWith(const QString& message);

private:
    void cameraFailed(const QString& message);

    std::shared_ptr<CameraSource> source_;
    std::shared_ptr<CameraDevice> front_, back_, current_;
    bool open_ = false, failed_ = false;
    QString failure_;
};

}  // namespace library
