// The still camera's arithmetic, kept apart from its widgets so it can be checked on its own:
// the screen's layout (preview, square-frame bars, grid), the orientation of a taken still and
// its square crop, the flash cycle, the zoom limits and gestures, and the exposure scale.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

#include "media/Orientation.h"
#include "platform/capture/CameraControls.h"
#include "platform/capture/CaptureSource.h"

namespace library {

// ---- layout ----

// What the layout reads of the screen and the device.
struct CameraLayoutInput {
    QSizeF view;                  // the camera screen's size
    double bottomBarHeight = 0;   // the bar with the shutter
    double bottomSafeInset = 0;   // the display's bottom safe-area inset
    bool transparentCamera = false;  // the preview takes the whole view (small displays, tablets)
    bool hasSafeAreaInsetDisplay = false;
    bool has3Point5InchDisplay = false;
};

struct CameraLayout {
    QRectF preview;
    double bottomBarY = 0;          // the bottom bar's top edge before its centring shift
    double bottomBarShift = 0;      // moved up by this much to sit centred below the preview
    QRectF topBarExpanded, topBarCollapsed, bottomBarExpanded, bottomBarCollapsed;
    bool aspectRatioLandscape = false;
    double aspectRatioOffset = 0;   // how far the picture moves up while the square frame is on
};

// The screen's geometry for one layout pass. The preview is the screen's width by 4:3 at the top
// (the whole view when transparent), moved down to sit centred above the bottom bar on displays
// with safe-area insets.
CameraLayout cameraLayout(const CameraLayoutInput& input);
// Where the grid lies: the preview, or the square the frame leaves uncovered.
QRectF gridViewFrame(const CameraLayout& layout, bool aspectRatioShowing);

// ---- orientation and the still ----

// The screen's device orientation after a reading: unknown (0), face up (5) and face down (6)
// keep the last one, except that the first reading counts as portrait (1).
int nextDeviceOrientation(int current, int reading);
// The icons' rotation (radians) for a device orientation.
double iconRotationForOrientation(int deviceOrientation);
// The capture connection's orientation for a device orientation (3 -> 3, 4 -> 4, 2 -> 2, else 1).
int captureVideoOrientation(int deviceOrientation);
// The table of device orientation to video orientation (2 -> 2, 3 -> 4, 4 -> 3, else 1), and the
// status-bar one (2, 3, 4 kept, else 1).
int videoOrientationFromDeviceOrientation(int deviceOrientation);
int videoOrientationFromInterfaceOrientation(int interfaceOrientation);
// The orientation a still is tagged with, from the device orientation at capture, the camera side
// and whether front-camera stills are flipped; the image's own orientation where the table keeps it.
media::ImageOrientation stillImageOrientation(int deviceOrientation, bool frontFacing, bool frontShouldFlip,
                                              media::ImageOrientation own);
// The centred square of the shorter side, in stored pixels (x and y exchanged for the
// orientations that lie on their side).
QRectF squareCropRectForImageSize(QSizeF size, media::ImageOrientation orientation);

// ---- flash ----

// The cycle of the flash button (platform/capture/CaptureSource.h).
using platform::capture::nextFlashMode;
// The button image of a flash mode (none: a camera without flash): "cameraFlashAuto",
// "cameraFlashOn", "cameraFlashOff".
QString flashImageName(std::optional<platform::capture::FlashMode> mode);

// ---- zoom ----

// The multi-lens facts a camera answers (none on these machines: one lens, zoom by cropping).
struct MultiCameraFacts {
    bool present = false;
    double maximumZoomFactor = 1;
    double defaultZoomScale = 1;     // the device zoom that shows as 1x
    bool hasWideAngleLens = false;
    std::vector<double> normalizedLevels;  // as shown
    std::vector<double> levels;            // as device zoom factors
    unsigned defaultLevelIndex = 0;
    // The facts of each kind of multi-lens camera.
    static MultiCameraFacts triple(double firstSwitchOver, double lastSwitchOver);
    static MultiCameraFacts dualWide();
    static MultiCameraFacts dual();
    double defaultCameraZoomScale(bool front) const { return front || !present ? 1 : defaultZoomScale; }
};

// The largest zoom: 5 (times the multi-lens maximum), no more than the connection allows. A
// connection that reports less than 1 (nothing usable) leaves the zoom at 1, never below.
double maxScaleFactor(const MultiCameraFacts& facts, double connectionMaximum);
// A requested zoom within its limits (platform/capture/CameraControls.h).
using platform::capture::limitedZoomScale;
// A drag across the zoom control from the begin position to u (positions 0 to 1 from the
// control; the zoom grows towards position 0). Below the start the zoom falls towards 1 over
// the part of the track the begin zoom takes, above it rises towards the maximum. A track of no
// length answers the end it stands on instead of dividing by zero.
double dragZoomScale(double u, double beginPosition, double beginZoom, double maxScale);
// The zoom a tap on the control's button i chooses (see CameraZoomView).
double tappedZoomScale(const MultiCameraFacts& facts, bool front, double current, int index);
// The badge text of a zoom as shown: "1x", "2x", "0.5x", "1.3x".
QString zoomBadgeText(double scale);
// The three-button control: which button a zoom selects and what each shows.
int zoomContainerSelectedIndex(double shown, const std::vector<double>& levels);
std::vector<QString> zoomContainerTexts(double shown, const std::vector<double>& levels);

// ---- exposure ----

// 0..1 to the device's bias and back. A device whose range is empty answers its minimum and,
// for the inverse, the middle of the scale instead of dividing by zero.
using platform::capture::normalizeExposureTargetBias;
using platform::capture::normalizedExposureTargetBias;
// The exposure drag (one for the screen and the live camera): platform/capture/CameraControls.h.
using platform::capture::ExposureDrag;
// The exposure scale's shown position (0..1) of a value around a midpoint, eased.
double exposureScalePosition(double value, double midpoint);
// Whether the exposure scale goes right of the tap indicator at p (indicator size, view size,
// interface orientation).
bool exposureViewIsAtRight(QPointF p, QSizeF indicator, QSizeF view, int interfaceOrientation);

// ---- points of interest ----

// The preview's gravity and the mapping of its points (one for the screen and the live camera):
// platform/capture/CameraControls.h.
using platform::capture::PreviewGravity;
using platform::capture::PreviewGeometry;

// ---- grid ----

// The grid's four lines in a rectangle of the size (from the drawing space's origin): two
// vertical lines at x, two horizontal at y; the fractions are the camera's own, not exact thirds.
struct GridLines {
    double x1, y1, x2, y2;
};
GridLines gridLines(QSizeF size);

}  // namespace library
