// The arithmetic of the camera's controls, for the camera screen and the render view's live camera
// alike: the zoom limits (a zoom scales the picture about its centre and the still is cropped by
// it), the exposure bias on a scale of 0 to 1 and the drag that moves it, and the mapping of a
// point of a preview to the camera's point of interest.
#pragma once

#include <optional>

#include "platform/capture/CaptureSource.h"

namespace platform::capture {

// The largest zoom: 5 times the lenses' own largest zoom (1 for a single lens), no more than the
// still's largest scale-and-crop factor. A factor below 1 (0 when the camera reports nothing
// usable) leaves the zoom at 1, never below.
double maxZoomScale(double stillMaxScaleAndCrop, double lensMaximum = 1);

// A requested zoom within [1, limit]: the limit is the largest zoom, 1.35 on a multi-lens front
// camera and 1 on any other front camera. A zoom that is not finite keeps the current one.
double limitedZoomScale(double requested, double current, double maxScale, bool front, bool multiLens);

// The bias at x (0 to 1) across the camera's range, and a bias's place (0 to 1) in it; a range of
// nothing places every bias in the middle.
double normalizeExposureTargetBias(double x, double minBias, double maxBias);
double normalizedExposureTargetBias(double bias, double minBias, double maxBias);

// The exposure drag: a vertical drag over the preview moves the exposure (0 to 1, dragging up
// brightens; in landscape the drag along the device's long side). Every report carries the drag's
// whole translation since it began, and every report moves the value by gain x translation ÷ the
// view's length, so a held offset keeps moving it. The value starts at 0.5 and starts again there
// after `restart` (a tap, or continuous focus hunting at the centre).
class ExposureDrag {
public:
    // The camera screen's gain per report. The live camera's is 0.025 per frame at the program's
    // default rate, scaled by how far the measured rate falls short of it (none measured yet: the
    // default rate's).
    static constexpr double kScreenGain = 0.015;
    static double liveGain(double defaultRate, double measuredRate);

    struct Step {
        double value;    // the new value
        bool restarted;  // the value started again at 0.5 before this step (the scale's midpoint too)
    };
    // One report: the translation (x, y) in a view of the size (width, height), held in the
    // interface orientation (1 upright, 2 upside down, 3 and 4 landscape). None when the report
    // cannot move anything (a view without length, a translation that is not a number).
    std::optional<Step> report(double translationX, double translationY, double width, double height,
                               int interfaceOrientation, double gain);
    void restart() { restart_ = true; }
    // None before the first report.
    std::optional<double> value() const { return value_; }

private:
    std::optional<double> value_;
    bool restart_ = false;
};

// How a preview lays the camera's picture into itself: stretched to fill it, fitted whole (bars
// on two sides) or filling it (cropped).
enum class PreviewGravity : int { Resize = 0, Aspect = 1, AspectFill = 2 };

// What the mapping of a preview's points needs to know of the preview.
struct PreviewGeometry {
    double width = 0, height = 0;  // the preview's size in view points
    PreviewGravity gravity = PreviewGravity::Resize;
    bool mirrored = false;         // the picture is shown mirrored (a front camera)
    double zoom = 1;               // the picture is scaled by this about the preview's centre
    // The picture's size in the sensor's frame; none (0) before the camera has one, which leaves
    // only a stretched picture mappable.
    double apertureWidth = 0, apertureHeight = 0;
};

// A point of the preview as the camera's point of interest: 0 to 1 across the sensor's landscape
// frame, whose first axis runs down the upright preview and whose second runs right to left. The
// centre (0.5, 0.5) for a preview not laid out yet, a picture without size, or a point on the
// bars beside a fitted picture.
PointOfInterest viewPointToDevicePointOfInterest(double x, double y, const PreviewGeometry& preview);

}  // namespace platform::capture
