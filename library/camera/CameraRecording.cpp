/*
 * Switches the camera session between its photo and video set-ups, and starts, feeds and ends the
 * engine's recording. beginVideoCapture and endVideoCapture bracket a recording, and sound passes
 * through setAudio only between them. Requests whose result or completion matters wait on the
 * renderer through ask, while the landscape flag is only posted. The chosen mode outlives a stop
 * of the session: the will-stop and will-start hooks undo the video set-up and apply it again.
 */
#include "library/camera/CameraRecording.h"

#include <chrono>
#include <utility>

#include "engine/MoxelGraphicsController.h"
#include "foundation/AppConstants.h"
#include "library/camera/VideoController.h"
#include "media/MovieFile.h"
#include "platform/dispatch/Queue.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"
#include "render_view/GraphicsView.h"

using engine::MoxelGraphicsController;

namespace library {

CameraRecording::CameraRecording(render_view::GraphicsView& view, std::function<VideoController&()> controller,
                                 std::function<void()> modeChanged)
    : view_(view), controller_(std::move(controller)), modeChanged_(std::move(modeChanged)) {}

// Devices 3 and 4, which beginVideoCapture treats as landscape, give 0 and 1. A value outside 1 to
// 4 gives 2, the same as device orientation 2.
int CameraRecording::videoOrientationForOrientation(int deviceOrientation) {
    switch (deviceOrientation) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 0;
    case 4: return 1;
    default: return 2;
    }
}

void CameraRecording::enableVideoCapture(bool on) {
    auto& controller = controller_();
    // Set before anything else, so that modeChanged_ at the end already reads the new mode.
    videoCaptureEnabled_ = on;
    if (on) {
        platform::sensors::VolumeButtonController::sharedInstance().delayEventsForDuration(1);
        foundation::ApplicationUtility::beginIgnoringInteractionEvents();
        // Balances the begin above after one second. The lambda captures nothing, so it does not
        // depend on this object still existing.
        platform::dispatch::mainQueue().asyncAfter(std::chrono::seconds(1),
                                                  [] { foundation::ApplicationUtility::endIgnoringInteractionEvents(); });
        controller.setSessionPresetAndEnableAudio(
            VideoController::defaultVideoSessionPreset(controller.videoDevicePosition()), true);
        controller.setDeviceColorSpace(0);
        // The torch mode the controller reports is sent to it again after the preset and colour
        // space have changed; with none reported, nothing is sent.
        if (const auto torch = controller.torchMode()) controller.setTorchMode(*torch);
        foundation::ApplicationUtility::setIdleTimerDisabled(true);
    } else {
        controller.setSessionPresetAndEnableAudio(
            VideoController::defaultSnapSessionPreset(controller.videoDevicePosition()), false);
        controller.setDeviceColorSpace(VideoController::defaultDeviceColorSpace());
        foundation::ApplicationUtility::setIdleTimerDisabled(false);
        platform::sensors::VolumeButtonController::sharedInstance().reset();
    }
    if (modeChanged_) modeChanged_();
}

void CameraRecording::videoControllerWillStart() {
    if (videoCaptureEnabled_) enableVideoCapture(true);
}

void CameraRecording::videoControllerWillStop() {
    if (!videoCaptureEnabled_) return;
    // This clears the flag, and modeChanged_ runs while it reads false; setting it back below
    // makes no second call. videoControllerWillStart then finds it true and repeats the whole
    // set-up, the one-second pause included.
    enableVideoCapture(false);
    videoCaptureEnabled_ = true;  // the mode is remembered while the camera is stopped
}

void CameraRecording::beginVideoCapture() {
    // Stays true until endVideoCapture, whether or not the engine began, so each begin needs its
    // end.
    capturingVideo_ = true;
    const int o = platform::sensors::MotionUtility::sharedInstance().deviceOrientation();
    // Queued ahead of the request to begin, so the engine is told the orientation before it starts
    // recording.
    setLandscape(o == 3 || o == 4);
    beginVideoRecordingWithOrientation(videoOrientationForOrientation(o));
}

std::optional<std::filesystem::path> CameraRecording::endVideoCapture() {
    capturingVideo_ = false;
    auto path = finishVideoRecording();
    // Goes back to portrait only after the movie is finished, so the flag does not change under a
    // recording still being written.
    setLandscape(false);
    return path;
}

bool CameraRecording::beginVideoRecordingWithOrientation(int orientation) {
    // Waits: the caller learns whether the recording began.
    return view_.renderer().ask([orientation](MoxelGraphicsController& engine) {
        // Without an input picture the second call is not made: the engine is left idle and the
        // caller gets false.
        return engine.hasInputPicture() && engine.beginVideoRecordingWithOrientation(orientation, true);
    });
}

std::optional<std::filesystem::path> CameraRecording::finishVideoRecording() {
    // Waits: the caller takes the finished movie's path.
    return view_.renderer().ask(
        [](MoxelGraphicsController& engine) -> std::optional<std::filesystem::path> { return engine.finishVideoRecording(); });
}

void CameraRecording::setVideoOutputSize(media::Size size) {
    // Waits: a recording begun after this takes the size.
    view_.renderer().ask(
        [size](MoxelGraphicsController& engine) { engine.setVideoOutputSize(CVector2<double>{size.width, size.height}); });
}

void CameraRecording::setLandscape(bool landscape) {
    view_.renderer().post([landscape](MoxelGraphicsController& engine) { engine.setLandscape(landscape); });
}

void CameraRecording::setAudio(const platform::capture::AudioBuffer& audio) {
    if (!capturingVideo_) return;  // the engine ignores sound outside a recording
    // A local that the lambda below takes by reference, which holds only because ask does not
    // return before the engine has run it.
    media::AudioSampleBuffer buffer;
    buffer.time = MediaTime{audio.time.value, audio.time.timescale, true};
    buffer.sampleRate = audio.sampleRate;
    buffer.channels = audio.channels;
    buffer.samples = audio.samples;
    // Waits: the engine takes the samples from the buffer during the call.
    view_.renderer().ask([&](MoxelGraphicsController& engine) { engine.recordAudio(&buffer); });
}

}  // namespace library
