// A stored video as the stand-in camera's picture: each camera frame is the video's next frame,
// scaled to the size the camera asks for, the video starting over at its end. The camera's frame
// rate paces it, not the video's own. A video that breaks off (cut short, damaged) gives no more
// frames: the camera falls back to its own pattern and the cause is told once.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/capture/StandInCaptureSource.h"

namespace media {

// Hears why the video gives no more frames; it runs on the thread that asked for the frame.
using CameraVideoFailure = std::function<void(const std::string& cause)>;

// Null, with the reason in `error`, when the file cannot be read as a video.
platform::capture::FrameGenerator videoFileFrameGenerator(const std::filesystem::path& path,
                                                          std::string* error = nullptr,
                                                          CameraVideoFailure failed = {});

}  // namespace media
