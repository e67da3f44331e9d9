// A stored video as the stand-in camera's picture: each camera frame is the video's next frame,
// scaled to the size the camera asks for, the video starting over at its end. The camera's frame
// rate paces it, not the video's own.
#pragma once

#include <filesystem>

#include "platform/capture/StandInCaptureSource.h"

namespace media {

// Null when the file cannot be read as a video.
platform::capture::FrameGenerator videoFileFrameGenerator(const std::filesystem::path& path);

}  // namespace media
