// The live camera's recording: video mode (the session's preset with sound, the torch, the idle
// timer and the volume keys), the recording of the styled camera frames and the microphone's sound
// through the engine's real-time writer, and the recording's orientation. Everything here is
// called on the main thread; the engine is asked on the renderer queue while the caller waits.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "media/Geometry.h"
#include "platform/capture/CaptureSource.h"

namespace render_view {
class GraphicsView;
}

namespace library {

class VideoController;

class CameraRecording {
public:
    // `controller`: the camera session, made on first use; `modeChanged`: told at the end of each
    // change of mode (what the camera shows over the picture follows the mode).
    CameraRecording(render_view::GraphicsView& view, std::function<VideoController&()> controller, std::function<void()> modeChanged);
    CameraRecording(const CameraRecording&) = delete;
    CameraRecording& operator=(const CameraRecording&) = delete;

    void enableVideoCapture(bool on);
    bool videoCaptureEnabled() const { return videoCaptureEnabled_; }
    bool capturingVideo() const { return capturingVideo_; }
    void videoControllerWillStart();
    void videoControllerWillStop();
    void beginVideoCapture();
    // The finished movie, or none (no camera frame had reached the engine).
    std::optional<std::filesystem::path> endVideoCapture();
    bool beginVideoRecordingWithOrientation(int orientation);
    std::optional<std::filesystem::path> finishVideoRecording();
    void setVideoOutputSize(media::Size size);
    // The engine records in landscape.
    void setLandscape(bool landscape);
    // Microphone sound into the recording under way (ignored otherwise).
    void setAudio(const platform::capture::AudioBuffer& audio);
    static int videoOrientationForOrientation(int deviceOrientation);

private:
    render_view::GraphicsView& view_;
    std::function<VideoController&()> controller_;
    std::function<void()> modeChanged_;
    bool videoCaptureEnabled_ = false;
    bool capturingVideo_ = false;
};

}  // namespace library
