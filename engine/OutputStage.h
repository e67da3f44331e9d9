// The output stage: the current picture rendered into an image, the offline recording of a movie
// frame by frame, zoom, the compare split of "CA Post" and the output rotation of the presented
// picture.
#pragma once

#include <optional>

#include "engine/FrameRenderer.h"
#include "engine/RenderedImage.h"

namespace engine {

class OutputStage : public FrameRenderer {
public:
    std::optional<RenderedImage> drawCurrentImageToImage();
    std::optional<RenderedImage> drawImageDataToImage(int width, int height);
    void setZoom(float factor);
    void setCompareShowing(bool showing);
    void setCompareSplitPoint(float x, float y);
    void setCompareSplitAngle(float angle);
    void applyOutputRotation(float angle);
    void setOutputRotationFromCode(int bufferWidth, int bufferHeight, unsigned code);

    // ---- Offline recording ----
    bool beginVideoAssetRecording();
    // Renders one frame of an offline recording (frame.pixels; none renders again what the
    // engine holds); true when a new frame (the one rendered two calls earlier) was written into
    // the destination with its time.
    bool renderForVideoAssetRecording(const InputFrame& frame, const OfflineFrameDestination& destination);
    bool endVideoAssetRecording();

protected:
    OutputStage() = default;
    ~OutputStage() = default;
};

}  // namespace engine
