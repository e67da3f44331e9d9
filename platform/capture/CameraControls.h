// The arithmetic of the camera's controls, for the camera screen and the render view's live camera
// alike: the zoom limits (a zoom scales the picture about its centre and the still is cropped by
// it) and the exposure bias on a scale of 0 to 1.
#pragma once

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

}  // namespace platform::capture
