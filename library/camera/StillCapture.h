// The camera screen's shutter and what a still becomes: the shutter waits for focus (touches pause
// meanwhile), takes a JPEG still (the preview freezes at once unless a flash is to fire), and gives
// up after `stillTimeout`; the still gets its metadata (the position only while geotagging is
// on), is kept as an original when asked, turned upright and, with the square frame on, cropped to
// its centred square. Only the answer of the latest capture counts, and only once.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "library/camera/CameraSource.h"
#include "media/Image.h"
#include "media/Metadata.h"

namespace library {

class AssetSaver;
class CameraFocusController;
class CameraSession;
class CameraZoomController;

class StillCapture : public QObject {
    Q_OBJECT
public:
    // What the shutter reads of the settings at the moment it uses them.
    struct Settings {
        bool saveOriginal = false;  // keep the camera's original in the album as well
        bool geotagging = false;    // stills may carry the position
    };

    StillCapture(CameraSession& session, CameraFocusController& focus, const CameraZoomController& zoom,
                 QObject* parent = nullptr);

    std::function<Settings()> settings;
    AssetSaver* saver = nullptr;  // where an original goes (none: not kept)
    // The device's orientation at the moment the still arrives.
    std::function<int()> deviceOrientation;
    double stillTimeout = 10;  // how long a still may take
    // What the flash button shows (none: no flash); a flash that fires keeps the preview live.
    std::optional<FlashMode> flashShown;
    bool square = false;  // the square frame is on: the still is cropped to it

    // The shutter: false when a still is under way or the camera cannot take one.
    bool press();
    bool capturing() const { return capturing_; }
    // The camera failed: a still under way ends without a picture.
    void cameraFailed(const QString& message);

    media::ImageRef image() const { return image_; }
    std::shared_ptr<media::Metadata> metadata() const { return metadata_; }
    int stillImageOrientation() const { return stillOrientation_; }
    // Forgets the still (and with `metadataToo` its metadata).
    void clear(bool metadataToo = true);

signals:
    // Focus has settled: the still is taken now.
    void shutterFires();
    // The camera answered (with a still or not): it may stop.
    void cameraAnswered();
    // The still, upright (and square with the square frame); null when there is none.
    void taken(const media::ImageRef& image, const std::shared_ptr<media::Metadata>& metadata);

private:
    void captureStillImage();
    void stillArrived(StillDataProvider data, StillMetadataProvider meta, const QString& error);
    void handOver(media::ImageRef image, std::shared_ptr<media::Metadata> metadata);

    CameraSession& session_;
    CameraFocusController& focus_;
    const CameraZoomController& zoom_;
    bool capturing_ = false;
    int captureToken_ = 0;
    QTimer stillTimer_;
    media::ImageRef image_;
    std::shared_ptr<media::Metadata> metadata_;
    int stillOrientation_ = 0;
};

}  // namespace library
