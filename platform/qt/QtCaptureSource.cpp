/*
 * Drives one camera and the default microphone through Qt Multimedia and turns what they give into
 * the capture interface's frames, sound buffers, stills and errors. A position is resolved to a
 * device id, and openCamera builds the session, camera, sink and still capture from that id, once
 * at construction and again at each change of camera. Frames hop from the sink's thread to the
 * main thread before delivery, while stills wait in a map by capture id until a picture, an error,
 * a timeout, an unplugging or the destructor answers them. The flags running_ and connected_ gate
 * the work: the first follows start and stop, the second falls when the device leaves the system.
 */
#include "platform/qt/QtCaptureSource.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QDebug>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/capture/StandInCaptureSource.h"
#include "platform/qt/HandOff.h"

namespace platform::qt {

using capture::CameraPosition;

namespace {

// Desktop cameras rarely say where they face: the first camera that is not a front one is the
// back camera, the first front one (else the second camera) the front camera.
std::optional<QCameraDevice> cameraAt(CameraPosition position) {
    // The pointers below point into this list, so it has to outlive them; the chosen device is
    // copied out on return. With two cameras A and B that state no position, A becomes the back
    // camera and B the front one. With A alone there is no front camera, and asking for one gives
    // none.
    const auto inputs = QMediaDevices::videoInputs();
    const QCameraDevice* back = nullptr;
    const QCameraDevice* front = nullptr;
    for (const auto& device : inputs) {
        if (device.position() == QCameraDevice::FrontFace) {
            if (!front) front = &device;
        } else if (!back) {
            back = &device;
        }
    }
    if (!front) {
        for (const auto& device : inputs)
            if (back && device.id() != back->id()) {
                front = &device;
                break;
            }
    }
    const QCameraDevice* chosen = position == CameraPosition::Front ? front : back;
    // With no position asked for, a back camera is preferred and a front one is taken only when it
    // is all there is.
    if (position == CameraPosition::Unspecified) chosen = back ? back : front;
    if (!chosen) return std::nullopt;
    return *chosen;
}

// Stills wait at most this long for the camera; then their handler hears an error.
constexpr int kStillTimeoutMs = 10000;

}  // namespace

// What belongs to Qt, plus the bookkeeping that its callbacks share. The device id is the key to
// the camera: openCamera and checkStillConnected look it up in the system's current list and keep
// no position in that list.
struct QtCaptureSource::State {
    std::unique_ptr<QMediaCaptureSession> session;
    std::unique_ptr<QCamera> camera;
    std::unique_ptr<QVideoSink> sink;
    std::unique_ptr<QImageCapture> imageCapture;
    std::unique_ptr<QAudioSource> audio;
    // Owned by `audio` and valid only as long as it is. setAudioEnabled takes a pointer that is
    // not null to mean that sound is already being read.
    QIODevice* audioDevice = nullptr;
    // Samples per channel delivered since the microphone was last opened, which makes it the time
    // of the next buffer in units of the sample rate.
    std::int64_t audioSamples = 0;
    QByteArray deviceId;
    QString deviceName;
    std::map<int, StillHandler> stills;
    std::map<int, double> stillFactors;  // the digital zoom each still is cropped by
    // Atomic because the sink may set it on a camera thread while the main thread clears it.
    std::atomic<bool> framePending{false};
    QObject context;  // owns the connections; destroyed first, so no signal reaches a dead source
};

QtCaptureSource::QtCaptureSource(CameraPosition position) : state_(std::make_unique<State>()) {
    auto device = cameraAt(position);
    // The other side is better than no camera: a request for the front on a machine with one
    // camera that is not a front one ends up with that camera.
    if (!device) device = cameraAt(position == CameraPosition::Front ? CameraPosition::Back : CameraPosition::Front);
    // Without any camera the object stays empty, `camera` null, and the methods below test for
    // that before they use it.
    if (!device) return;
    // The position recorded is that of the device found, which after the fallback above can differ
    // from the one asked for.
    const auto front = cameraAt(CameraPosition::Front);
    position_ = front && front->id() == device->id() ? CameraPosition::Front : CameraPosition::Back;
    state_->deviceId = device->id();
    state_->deviceName = device->description();
    // Needs deviceId set first, since the device is looked up by it.
    openCamera();

    // A camera that leaves the system (unplugged) while we hold it: stop and say so.
    QObject::connect(new QMediaDevices(&state_->context), &QMediaDevices::videoInputsChanged, &state_->context,
                     [this] { checkStillConnected(); });
}

// Clearing running_ first makes takeFrame drop whatever still arrives. The waiting handlers are
// moved to a local map before they run, so one that reaches back into this object does not disturb
// the loop.
QtCaptureSource::~QtCaptureSource() {
    running_ = false;
    if (state_->audio) state_->audio->stop();
    // Stills still waiting hear that the camera went away: their handlers run exactly once.
    auto stills = std::move(state_->stills);
    for (auto& [id, handler] : stills) {
        capture::StillImage still;
        still.error = "The camera was closed before the picture was taken.";
        if (handler) handler(std::move(still));
    }
}

// Replaces every Qt object of the camera with a new one for deviceId and leaves it stopped;
// starting it is up to the caller. The old objects' connections go with them, so all of them are
// made anew here and in connectCamera, with the same long-lived context.
void QtCaptureSource::openCamera() {
    auto& s = *state_;
    s.imageCapture.reset();
    s.camera.reset();
    s.sink.reset();
    s.session = std::make_unique<QMediaCaptureSession>();
    QCameraDevice device;
    for (const auto& input : QMediaDevices::videoInputs())
        if (input.id() == s.deviceId) device = input;
    s.camera = std::make_unique<QCamera>(device);
    s.sink = std::make_unique<QVideoSink>();
    s.imageCapture = std::make_unique<QImageCapture>();
    s.session->setCamera(s.camera.get());
    s.session->setVideoSink(s.sink.get());
    s.session->setImageCapture(s.imageCapture.get());
    applyFormat();
    connectCamera();

    // Frames may come on a thread of the camera; each is taken over on the main thread, and one
    // arriving while the last still waits there is dropped.
    QObject::connect(s.sink.get(), &QVideoSink::videoFrameChanged, &s.context, [this](const QVideoFrame& frame) {
        // This runs on the thread that emits the frame, because the connection is direct. The
        // exchange answers the earlier value: the first frame finds false and is posted, and those
        // after it find true and are dropped until the main thread has caught up.
        if (state_->framePending.exchange(true)) return;
        postTo(&state_->context, [this, frame] {
            // Cleared before the frame is converted, so the next one can queue meanwhile: at most
            // one is in work and one waiting.
            state_->framePending = false;
            takeFrame(frame);
        });
    }, Qt::DirectConnection);
}

// Runs on the main thread. A frame posted just before stop can arrive after it, hence the test of
// running_ here and not only where frames are posted.
void QtCaptureSource::takeFrame(const QVideoFrame& frame) {
    {
        if (!running_ || !frame.isValid()) return;
        QImage image = frame.toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) return;
        capture::VideoFrame out;
        out.width = image.width();
        out.height = image.height();
        out.bytesPerRow = static_cast<std::size_t>(image.bytesPerLine());
        // The pixels belong to the local image and last only until deliverFrame returns.
        out.pixels = image.constBits();  // ARGB32 is B, G, R, A in memory on little-endian machines
        // Qt gives the start time in microseconds, or a negative number when it has none, which
        // becomes 0. A start time of 40000 thus stands for 40000/1000000, or 0.04 seconds.
        out.time = capture::CaptureTime{frame.startTime() >= 0 ? frame.startTime() : 0, 1000000};
        out.orientation = 0;  // desktop cameras deliver upright frames
        deliverFrame(out);
    }
}

// Has to be called for each new camera and still capture. A still can be answered from several
// places, and whichever finds its id in `stills` first removes the entry and runs the handler;
// later ones find nothing, so no handler runs twice.
void QtCaptureSource::connectCamera() {
    auto& s = *state_;
    QObject::connect(s.camera.get(), &QCamera::errorOccurred, &s.context,
                     [this](QCamera::Error error, const QString& text) {
                         if (error == QCamera::NoError) return;
                         qWarning().noquote() << "onVideoError:" << text;
                         deliverError({capture::CaptureErrorKind::Failed, text.toStdString()});
                     });
    QObject::connect(s.imageCapture.get(), &QImageCapture::imageCaptured, &s.context,
                     [this](int id, const QImage& preview) {
                         auto it = state_->stills.find(id);
                         // The still was answered already, for instance by the timeout.
                         if (it == state_->stills.end()) return;
                         auto handler = std::move(it->second);
                         // Erased before the handler runs, so a handler that asks for the next
                         // still works on a map without this entry.
                         state_->stills.erase(it);
                         capture::StillImage still;
                         QImage image = preview.convertToFormat(QImage::Format_ARGB32);
                         const double factor = state_->stillFactors.count(id) ? state_->stillFactors[id] : 1.0;
                         state_->stillFactors.erase(id);
                         if (!image.isNull() && factor > 1.0) {
                             // The camera zooms in software: the centre, scaled back to the full size.
                             const QSize full = image.size();
                             // At a factor of 2 a picture of 1920 by 1080 keeps its middle 960 by
                             // 540, taken from (480, 270), and is scaled back to 1920 by 1080. The
                             // lower bound of 1 keeps a small picture from being cropped to
                             // nothing.
                             const int w = std::max(1, static_cast<int>(full.width() / factor));
                             const int h = std::max(1, static_cast<int>(full.height() / factor));
                             image = image.copy((full.width() - w) / 2, (full.height() - h) / 2, w, h)
                                         .scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                         }
                         // Catches a missing preview as well as a conversion, crop or scaling that
                         // failed.
                         if (image.isNull()) {
                             still.error = "The camera gave no picture.";
                         } else {
                             still.width = image.width();
                             still.height = image.height();
                             // Packed rows of four bytes a pixel. Copying row by row keeps the
                             // result independent of the image's own row length.
                             still.pixels.resize(static_cast<std::size_t>(still.width) * still.height * 4);
                             for (int y = 0; y < still.height; ++y)
                                 std::memcpy(&still.pixels[static_cast<std::size_t>(y) * still.width * 4],
                                             image.constScanLine(y), static_cast<std::size_t>(still.width) * 4);
                             // The EXIF value for an upright picture, which needs no turning.
                             still.exifOrientation = 1;
                             still.model = state_->deviceName.toStdString();
                         }
                         if (handler) handler(std::move(still));
                     });
    QObject::connect(s.imageCapture.get(), &QImageCapture::errorOccurred, &s.context,
                     [this](int id, QImageCapture::Error, const QString& text) {
                         state_->stillFactors.erase(id);
                         auto it = state_->stills.find(id);
                         // An error for a capture that was refused with a negative id ends here
                         // too: captureStill answers that caller itself and stores only ids from 0
                         // up.
                         if (it == state_->stills.end()) return;
                         auto handler = std::move(it->second);
                         state_->stills.erase(it);
                         capture::StillImage still;
                         still.error = text.isEmpty() ? std::string("The picture could not be taken.") : text.toStdString();
                         if (handler) handler(std::move(still));
                     });
}

// Picks a camera format from the preset's frame size and the wanted frame rate. It runs when a
// camera is opened and when the preset changes; a camera that lists no formats keeps its own.
void QtCaptureSource::applyFormat() {
    auto& s = *state_;
    if (!s.camera) return;
    const auto wanted = capture::presetFrameSize(preset_);
    const auto formats = s.camera->cameraDevice().videoFormats();
    QCameraFormat best;
    long long bestScore = -1;
    for (const auto& format : formats) {
        const QSize size = format.resolution();
        const bool holdsRate = format.minFrameRate() <= frameRate_ && frameRate_ <= format.maxFrameRate();
        const long long area = static_cast<long long>(size.width()) * size.height();
        const long long wantedArea = static_cast<long long>(wanted.width) * wanted.height;
        // Holding the frame rate outweighs size, since 2^40 is far larger than the area of a real
        // frame. With 1280 by 720 at 30 frames wanted, an exact size that reaches only 15 scores
        // 0, while 1920 by 1080 at 30 scores 2^40 less 1152000 and is preferred. Only areas are
        // compared, not the shape of the frame.
        const long long score = (holdsRate ? 1LL << 40 : 0) - std::llabs(area - wantedArea);
        if (score > bestScore || bestScore < 0) {
            bestScore = score;
            best = format;
        }
    }
    if (!best.isNull()) s.camera->setCameraFormat(best);
}

// Called at every change in the system's list of cameras, so it first makes sure that ours is the
// one gone. Since connected_ is cleared and tested at the top, the loss is reported once, and
// start and setPosition refuse from then on.
void QtCaptureSource::checkStillConnected() {
    if (!connected_) return;
    for (const auto& input : QMediaDevices::videoInputs())
        if (input.id() == state_->deviceId) return;
    // Kept for the error's wording, as running_ is cleared before anyone is told. A handler that
    // asks for another still then gets an answer that the camera is not running.
    const bool wasRunning = running_;
    running_ = false;
    connected_ = false;
    if (state_->camera) state_->camera->stop();
    if (state_->audio) state_->audio->stop();
    auto stills = std::move(state_->stills);
    for (auto& [id, handler] : stills) {
        capture::StillImage still;
        still.error = "The camera was disconnected.";
        if (handler) handler(std::move(still));
    }
    deliverError({capture::CaptureErrorKind::Disconnected,
                  wasRunning ? "The camera was disconnected while in use." : "The camera was disconnected."});
}

std::string QtCaptureSource::name() const { return "Qt Multimedia: " + state_->deviceName.toStdString(); }

// Reads the system's list anew at each call, so the answer follows cameras being plugged in and
// removed.
bool QtCaptureSource::hasCamera(CameraPosition position) const { return cameraAt(position).has_value(); }

// Answers false and changes nothing when the camera is lost or none is found for the position.
// When the position leads to the camera already open, only the recorded position changes and the
// picture runs on.
bool QtCaptureSource::setPosition(CameraPosition position) {
    if (!connected_) return false;
    auto device = cameraAt(position);
    if (!device) return false;
    if (device->id() == state_->deviceId) {
        position_ = position;
        return true;
    }
    const bool wasRunning = running_;
    // running_ implies a camera, because start refuses without one. The old camera is stopped
    // before openCamera destroys it, and the new one is started only if the old one ran; running_
    // itself stays as it was.
    if (wasRunning) state_->camera->stop();
    state_->deviceId = device->id();
    state_->deviceName = device->description();
    position_ = position;
    openCamera();
    if (wasRunning) state_->camera->start();
    return true;
}

std::string QtCaptureSource::deviceModel() const { return state_->deviceName.toStdString(); }

void QtCaptureSource::start() {
    if (running_ || !connected_ || !state_->camera) return;
    // Set before the call to setAudioEnabled, which opens the microphone only while running. A
    // wish for sound made before the start is kept in audioEnabled_ and carried out here.
    running_ = true;
    state_->camera->start();
    if (audioEnabled_) setAudioEnabled(true);
}

void QtCaptureSource::stop() {
    if (!running_) return;
    running_ = false;
    state_->camera->stop();
    if (state_->audio) {
        state_->audio->stop();
        // Forgotten so that the next start opens the microphone again. audioEnabled_ is left
        // alone, so sound comes back with the picture.
        state_->audioDevice = nullptr;
    }
}

// The preset itself does not matter: applyFormat looks for a near size and needs no exact match.
bool QtCaptureSource::canSetSessionPreset(capture::SessionPreset) const { return connected_ && state_->camera; }

void QtCaptureSource::setSessionPreset(capture::SessionPreset preset) {
    if (!canSetSessionPreset(preset) || preset == preset_) return;
    preset_ = preset;
    applyFormat();
}

// Describes the format in use only, so the answer is one range, or none while the camera has no
// format set, and can change with the preset.
std::vector<capture::FrameRateRange> QtCaptureSource::frameRateRanges() const {
    std::vector<capture::FrameRateRange> ranges;
    if (!state_->camera) return ranges;
    const auto format = state_->camera->cameraFormat();
    if (!format.isNull()) ranges.push_back({format.minFrameRate(), format.maxFrameRate()});
    return ranges;
}

// Refuses zero, negative and non-finite rates. The rate chosen is stored, and it weighs in the
// choice of format the next time applyFormat runs.
void QtCaptureSource::setFrameRate(double framesPerSecond) {
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0) return;
    frameRate_ = capture::chooseFrameRate(frameRateRanges(), framesPerSecond);
}

bool QtCaptureSource::hasMicrophone() const { return !QMediaDevices::defaultAudioInput().isNull(); }

// Records the wish and, while running, acts on it. Without a microphone the wish is recorded as
// off, so a later start does not try again by itself.
void QtCaptureSource::setAudioEnabled(bool enabled) {
    audioEnabled_ = enabled && hasMicrophone();
    auto& s = *state_;
    if (!audioEnabled_ || !running_) {
        if (s.audio) s.audio->stop();
        s.audioDevice = nullptr;
        return;
    }
    // Already open: a second call must not restart the stream, which would set its clock back to
    // 0.
    if (s.audioDevice) return;
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    // The preferred format may have another rate, channel count or sample type. readAudio takes
    // all three from the source's format and does not assume the values above.
    if (!input.isFormatSupported(format)) format = input.preferredFormat();
    s.audio = std::make_unique<QAudioSource>(input, format);
    // Null when the microphone could not be opened; nothing is connected then, and a later call
    // tries again.
    s.audioDevice = s.audio->start();
    s.audioSamples = 0;
    if (s.audioDevice)
        QObject::connect(s.audioDevice, &QIODevice::readyRead, &s.context, [this] { readAudio(); });
}

void QtCaptureSource::readAudio() {
    auto& s = *state_;
    if (!s.audioDevice || !s.audio) return;
    const QByteArray bytes = s.audioDevice->readAll();
    const QAudioFormat format = s.audio->format();
    const int bytesPerSample = format.bytesPerSample();
    // Guards the two divisions below against an unusable format.
    if (bytesPerSample <= 0 || format.channelCount() <= 0) return;
    capture::AudioBuffer audio;
    audio.sampleRate = format.sampleRate();
    audio.channels = format.channelCount();
    // Counts the samples of all channels together. For 3840 bytes of 16-bit stereo that is 1920
    // samples, but the clock below advances by 960, which at 48000 a second is 20 milliseconds.
    const auto count = static_cast<std::size_t>(bytes.size() / bytesPerSample);
    audio.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        audio.samples[i] = format.normalizedSampleValue(bytes.constData() + i * bytesPerSample);
    // Taken before the count moves on, so it is the time of the buffer's first sample. It counts
    // from the opening of the microphone and not from the video's start times.
    audio.time = capture::CaptureTime{s.audioSamples, audio.sampleRate};
    s.audioSamples += static_cast<std::int64_t>(count / static_cast<std::size_t>(audio.channels));
    if (!audio.samples.empty()) deliverAudio(audio);
}

bool QtCaptureSource::isFocusPointOfInterestSupported() const {
    return state_->camera && state_->camera->supportedFeatures().testFlag(QCamera::Feature::CustomFocusPoint);
}

// Both automatic modes map to Qt's single automatic mode and so are supported together.
bool QtCaptureSource::isFocusModeSupported(capture::FocusMode mode) const {
    if (!state_->camera) return false;
    switch (mode) {
    case capture::FocusMode::Locked: return state_->camera->isFocusModeSupported(QCamera::FocusModeManual);
    case capture::FocusMode::AutoFocus:
    case capture::FocusMode::ContinuousAutoFocus: return state_->camera->isFocusModeSupported(QCamera::FocusModeAuto);
    }
    return false;
}

// Qt's mode cannot tell the two automatic ones apart, so AutoFocus, once set, reads back as
// ContinuousAutoFocus.
capture::FocusMode QtCaptureSource::focusMode() const {
    if (state_->camera && state_->camera->focusMode() == QCamera::FocusModeManual) return capture::FocusMode::Locked;
    return capture::FocusMode::ContinuousAutoFocus;
}

capture::PointOfInterest QtCaptureSource::focusPointOfInterest() const {
    if (!state_->camera) return {};
    const QPointF p = state_->camera->customFocusPoint();
    // Qt reports negative coordinates while no point has been set.
    if (p.x() < 0 || p.y() < 0) return {};
    return {p.x(), p.y()};
}

// Point and mode are applied independently, and either one is skipped silently where the camera
// does not support it. Coordinates are fractions of the frame, held to 0 to 1.
void QtCaptureSource::setFocus(std::optional<capture::PointOfInterest> point, capture::FocusMode mode) {
    if (!connected_ || !state_->camera) return;
    if (point && isFocusPointOfInterestSupported())
        state_->camera->setCustomFocusPoint(QPointF(std::clamp(point->x, 0.0, 1.0), std::clamp(point->y, 0.0, 1.0)));
    if (isFocusModeSupported(mode))
        state_->camera->setFocusMode(mode == capture::FocusMode::Locked ? QCamera::FocusModeManual : QCamera::FocusModeAuto);
}

bool QtCaptureSource::isExposureModeSupported(capture::ExposureMode mode) const {
    return state_->camera && mode != capture::ExposureMode::Locked &&
           state_->camera->isExposureModeSupported(QCamera::ExposureAuto);
}

// The point is ignored. Locked is refused by the support test, which also proves that there is a
// camera; the other modes all set Qt's automatic exposure, and exposureMode_ keeps which one was
// asked for.
void QtCaptureSource::setExposure(std::optional<capture::PointOfInterest>, capture::ExposureMode mode) {
    if (!connected_ || !isExposureModeSupported(mode)) return;
    exposureMode_ = mode;
    state_->camera->setExposureMode(QCamera::ExposureAuto);
}

bool QtCaptureSource::exposureSupported() const {
    return state_->camera && state_->camera->supportedFeatures().testFlag(QCamera::Feature::ExposureCompensation);
}

// Where compensation is not supported both limits are 0, so setExposureTargetBias can then set
// nothing but 0.
double QtCaptureSource::minExposureTargetBias() const {
    return exposureSupported() ? -2.0 : 0.0;
}

double QtCaptureSource::maxExposureTargetBias() const {
    return exposureSupported() ? 2.0 : 0.0;
}

double QtCaptureSource::exposureTargetBias() const {
    return state_->camera ? state_->camera->exposureCompensation() : 0.0;
}

// With support a bias of 3.5 becomes 2.0. NaN is turned away first, because clamping would let it
// through; infinities end at a limit.
void QtCaptureSource::setExposureTargetBias(double bias) {
    if (!connected_ || !state_->camera || std::isnan(bias)) return;
    state_->camera->setExposureCompensation(
        static_cast<float>(std::clamp(bias, minExposureTargetBias(), maxExposureTargetBias())));
}

double QtCaptureSource::minZoomFactor() const {
    return state_->camera ? std::max(1.0f, state_->camera->minimumZoomFactor()) : 1.0;
}

// Never below the minimum, which setZoomFactor relies on: std::clamp is undefined when its lower
// limit exceeds the upper one.
double QtCaptureSource::maxZoomFactor() const {
    return state_->camera ? std::max(minZoomFactor(), static_cast<double>(state_->camera->maximumZoomFactor())) : 1.0;
}

double QtCaptureSource::zoomFactor() const { return state_->camera ? state_->camera->zoomFactor() : 1.0; }

void QtCaptureSource::setZoomFactor(double factor) {
    if (!connected_ || !state_->camera || std::isnan(factor)) return;
    state_->camera->setZoomFactor(static_cast<float>(std::clamp(factor, minZoomFactor(), maxZoomFactor())));
}

bool QtCaptureSource::hasFlash() const {
    return state_->camera && state_->camera->isFlashModeSupported(QCamera::FlashOn);
}

capture::FlashMode QtCaptureSource::flashMode() const {
    if (!state_->camera) return capture::FlashMode::Off;
    switch (state_->camera->flashMode()) {
    case QCamera::FlashOn: return capture::FlashMode::On;
    case QCamera::FlashAuto: return capture::FlashMode::Auto;
    default: return capture::FlashMode::Off;
    }
}

void QtCaptureSource::setFlashMode(capture::FlashMode mode) {
    // Also the null check for the camera, since hasFlash is false without one.
    if (!hasFlash()) return;
    state_->camera->setFlashMode(mode == capture::FlashMode::On     ? QCamera::FlashOn
                                 : mode == capture::FlashMode::Auto ? QCamera::FlashAuto
                                                                    : QCamera::FlashOff);
}

bool QtCaptureSource::hasTorch() const {
    return state_->camera && state_->camera->isTorchModeSupported(QCamera::TorchOn);
}

capture::TorchMode QtCaptureSource::torchMode() const {
    if (!state_->camera) return capture::TorchMode::Off;
    switch (state_->camera->torchMode()) {
    case QCamera::TorchOn: return capture::TorchMode::On;
    case QCamera::TorchAuto: return capture::TorchMode::Auto;
    default: return capture::TorchMode::Off;
    }
}

void QtCaptureSource::setTorchMode(capture::TorchMode mode) {
    // As with the flash, this covers both a missing camera and one without a light.
    if (!hasTorch()) return;
    state_->camera->setTorchMode(mode == capture::TorchMode::On     ? QCamera::TorchOn
                                 : mode == capture::TorchMode::Auto ? QCamera::TorchAuto
                                                                    : QCamera::TorchOff);
}

// The handler is not called from within this call, even on an immediate failure: `fail` queues it
// for the event loop, so the caller has returned first. The still sits behind a shared pointer
// because the lambda's own captures are const, and through the pointer it can be moved out. The
// first argument is not used.
void QtCaptureSource::captureStill(int, double scaleAndCropFactor, StillHandler handler) {
    auto fail = [&](std::string text) {
        auto still = std::make_shared<capture::StillImage>();
        still->error = std::move(text);
        QTimer::singleShot(0, &state_->context, [handler = std::move(handler), still] {
            if (handler) handler(std::move(*still));
        });
    };
    if (!connected_ || !running_ || !state_->imageCapture) return fail("The camera is not running.");
    if (!state_->imageCapture->isReadyForCapture()) return fail("The camera is not ready to take a picture.");
    const int id = state_->imageCapture->capture();
    if (id < 0) return fail("The picture could not be taken.");
    // The id is known only once capture has returned; from here on the connections and the timer
    // find the handler by it.
    state_->stills[id] = std::move(handler);
    // Held between 1 and the largest factor allowed, with NaN and infinity read as no zoom, so the
    // crop later divides by a number of at least 1.
    state_->stillFactors[id] =
        std::isfinite(scaleAndCropFactor) ? std::clamp(scaleAndCropFactor, 1.0, stillMaxScaleAndCropFactor()) : 1.0;
    // A capture that never answers ends with an error, so its handler runs all the same.
    QTimer::singleShot(kStillTimeoutMs, &state_->context, [this, id] {
        // The timer is not cancelled when a picture comes, so it usually fires to find the entry
        // gone and does nothing.
        auto it = state_->stills.find(id);
        if (it == state_->stills.end()) return;
        auto h = std::move(it->second);
        state_->stills.erase(it);
        capture::StillImage still;
        still.error = "The camera did not deliver the picture in time.";
        if (h) h(std::move(still));
    });
}

// Makes this source the one the capture side creates. A null answer means that Qt has no camera to
// offer.
void installQtCaptureSourceFactory() {
    capture::setCaptureSourceFactory([](CameraPosition position) -> std::unique_ptr<capture::CaptureSource> {
        if (QMediaDevices::videoInputs().isEmpty()) return nullptr;  // the stand-in then
        auto source = std::make_unique<QtCaptureSource>(position);
        // Asked again after construction, because the constructor reads the list of cameras anew
        // and one seen above may have left in between.
        if (!source->available()) return nullptr;
        return source;
    });
}

}  // namespace platform::qt
