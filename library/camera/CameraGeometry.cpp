/*
 * Turns the camera screen's sizes, orientation numbers, zooms and exposure values into frames,
 * tags, scales and texts. The functions keep no state, so each answer depends on its arguments
 * alone and a caller carries results from one to the next. cameraLayout comes before
 * gridViewFrame, which cuts the grid out of the bars found there. Zoom has two scales, the
 * device's factor and the number shown, and MultiCameraFacts holds the levels in both;
 * tappedZoomScale converts between them, while the badge texts expect shown numbers.
 */
#include "library/camera/CameraGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace library {

namespace {
// The preview's 4:3 height factor, as the single-precision value the layout has always used.
constexpr double kPreviewAspect = static_cast<double>(1.3333333f);
}  // namespace

CameraLayout cameraLayout(const CameraLayoutInput& input) {
    CameraLayout layout;
    const double viewWidth = input.view.width(), viewHeight = input.view.height();
    // Worked out first, because the preview's centring below needs the bar's top edge. A view 844
    // high with a bar of 100 and an inset of 34 gives 710.
    layout.bottomBarY = viewHeight - input.bottomBarHeight - input.bottomSafeInset;
    if (input.transparentCamera) {
        layout.preview = QRectF(0, 0, viewWidth, viewHeight);
    } else {
        const double w = viewWidth, h = w * kPreviewAspect;
        layout.preview = QRectF(0, 0, w, h);
        // With a width of 390 the preview is 520 high, so a bar at 710 puts its top at 95. When
        // the bar's edge is not below the preview's height there is no room to share, and the
        // preview stays at the top.
        if (layout.bottomBarY > h && input.hasSafeAreaInsetDisplay) layout.preview.moveTop((layout.bottomBarY - h) / 2);
    }
    const QRectF& p = layout.preview;
    const double w = p.width(), h = p.height();
    if (input.has3Point5InchDisplay) {
        // The height beyond a square is split 35 to 65 instead of evenly, so the open square's
        // centre lies 0.15 of it above the preview's centre, which is the offset stored below.
        const double d = h - w;
        layout.topBarExpanded = QRectF(p.x(), p.y(), w, 0.35 * d);
        layout.bottomBarExpanded = QRectF(p.x(), p.bottom() - 0.65 * d, w, 0.65 * d);
        layout.topBarCollapsed = layout.topBarExpanded.translated(0, -layout.topBarExpanded.height());
        layout.bottomBarCollapsed = layout.bottomBarExpanded.translated(0, layout.bottomBarExpanded.height());
        layout.aspectRatioOffset = 0.15 * d;
    } else if (w > h) {
        // Reached only with a transparent camera, as the 4:3 preview is taller than wide. The
        // "top" bar is then the left one and the "bottom" bar the right one, and they collapse
        // sideways.
        layout.aspectRatioLandscape = true;
        const double bar = (w - h) / 2;
        layout.topBarExpanded = QRectF(p.x(), p.y(), bar, h);
        layout.bottomBarExpanded = QRectF(p.right() - bar, p.y(), bar, h);
        layout.topBarCollapsed = layout.topBarExpanded.translated(-bar, 0);
        layout.bottomBarCollapsed = layout.bottomBarExpanded.translated(bar, 0);
    } else {
        const double bar = (h - w) / 2;
        layout.topBarExpanded = QRectF(p.x(), p.y(), w, bar);
        layout.bottomBarExpanded = QRectF(p.x(), p.bottom() - bar, w, bar);
        layout.topBarCollapsed = layout.topBarExpanded.translated(0, -bar);
        layout.bottomBarCollapsed = layout.bottomBarExpanded.translated(0, bar);
    }
    // The gap left between the preview and the bar. In the example above, 844 - 34 - 615 - 100
    // leaves 95, so the bar moves up 47.5; a preview reaching under the bar gives a negative gap
    // and no shift.
    const double g = viewHeight - input.bottomSafeInset - p.bottom() - input.bottomBarHeight;
    if (g > 0) layout.bottomBarShift = g / 2;
    return layout;
}

QRectF gridViewFrame(const CameraLayout& layout, bool aspectRatioShowing) {
    const QRectF& p = layout.preview;
    if (!aspectRatioShowing) return p;
    // In landscape the bars take width, otherwise height. Their expanded sizes are read, so the
    // answer is the final square even while the bars are still moving.
    if (layout.aspectRatioLandscape) {
        const double left = layout.topBarExpanded.width(), right = layout.bottomBarExpanded.width();
        return QRectF(p.x() + left, p.y(), p.width() - left - right, p.height());
    }
    const double top = layout.topBarExpanded.height(), bottom = layout.bottomBarExpanded.height();
    return QRectF(p.x(), p.y() + top, p.width(), p.height() - top - bottom);
}

int nextDeviceOrientation(int current, int reading) {
    // A current value of 0 means nothing has been kept yet; the answer is never 0, so this start
    // value does not come back.
    if (reading == 0 || reading == 5 || reading == 6) return current == 0 ? 1 : current;
    return reading;
}

double iconRotationForOrientation(int deviceOrientation) {
    switch (deviceOrientation) {
        case 2: return std::numbers::pi;
        case 3: return std::numbers::pi / 2;
        case 4: return -std::numbers::pi / 2;
        default: return 0;
    }
}

int videoOrientationFromDeviceOrientation(int deviceOrientation) {
    switch (deviceOrientation) {
        case 2: return 2;
        case 3: return 4;
        case 4: return 3;
        default: return 1;
    }
}

int videoOrientationFromInterfaceOrientation(int interfaceOrientation) {
    return interfaceOrientation >= 2 && interfaceOrientation <= 4 ? interfaceOrientation : 1;
}

int captureVideoOrientation(int deviceOrientation) {
    // Answered before the table is asked, since the table exchanges 3 and 4.
    if (deviceOrientation == 3) return 3;
    if (deviceOrientation == 4) return 4;
    return videoOrientationFromDeviceOrientation(deviceOrientation);
}

media::ImageOrientation stillImageOrientation(int deviceOrientation, bool frontFacing, bool frontShouldFlip,
                                              media::ImageOrientation own) {
    using O = media::ImageOrientation;
    // Front stills that are not flipped get the mirrored tags. For orientation 3 the back camera
    // gives Up, a flipped front one Down and an unflipped front one DownMirrored.
    const bool mirroredTable = frontFacing && !frontShouldFlip;
    switch (deviceOrientation) {
        case 3: return !frontFacing ? O::Up : frontShouldFlip ? O::Down : O::DownMirrored;
        case 4: return !frontFacing ? O::Down : frontShouldFlip ? O::Up : O::UpMirrored;
        case 2: return mirroredTable ? O::RightMirrored : O::Left;
        case 1: return mirroredTable ? O::LeftMirrored : own;
        default: return own;
    }
}

QRectF squareCropRectForImageSize(QSizeF size, media::ImageOrientation orientation) {
    const double side = std::min(size.width(), size.height());
    QRectF rect((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    // The crop is found in the size given and then exchanged: 3000 by 4000 gives (0, 500), which
    // becomes (500, 0) in an image stored as 4000 by 3000.
    if (media::isTransposed(orientation)) rect = QRectF(rect.y(), rect.x(), side, side);
    return rect;
}

QString flashImageName(std::optional<platform::capture::FlashMode> mode) {
    // An empty mode equals neither value, so a camera without flash falls through to the "off"
    // image.
    if (mode == platform::capture::FlashMode::Auto) return QStringLiteral("cameraFlashAuto");
    if (mode == platform::capture::FlashMode::On) return QStringLiteral("cameraFlashOn");
    return QStringLiteral("cameraFlashOff");
}

MultiCameraFacts MultiCameraFacts::triple(double f, double l) {
    // Shown levels are half the device factors: switch-overs at 2 and 6 show 0.5, 1 and 3 for the
    // factors 1, 2 and 6.
    return {true, l, f, true, {0.5, f / 2, l / 2}, {1, f, l}, 1};
}
MultiCameraFacts MultiCameraFacts::dualWide() { return {true, 2, 2, true, {0.5, 1}, {1, 2}, 1}; }
MultiCameraFacts MultiCameraFacts::dual() { return {true, 2, 1, false, {1, 2}, {1, 2}, 0}; }

double maxScaleFactor(const MultiCameraFacts& facts, double connectionMaximum) {
    return platform::capture::maxZoomScale(connectionMaximum, facts.present ? facts.maximumZoomFactor : 1);
}

double dragZoomScale(double u, double beginPosition, double beginZoom, double maxScale) {
    // Turned over so that a larger v means a larger zoom. From 0.5 at zoom 2 with a maximum of 5,
    // u = 0.25 gives 3.5 and u = 0.75 gives 1.5; both branches meet at the begin zoom.
    const double v = 1 - u, P = beginPosition, B = beginZoom, M = maxScale;
    double zoom;
    if (v <= P) {
        double lo = M > 0 ? P - B * B / M : 0;
        // Written as a negated test so that NaN becomes 0 as well as a negative value.
        if (!(lo >= 0)) lo = 0;
        const double range = P - lo;
        // A start at the track's end leaves no room below it: the zoom is the begin zoom at the
        // start and 1 past it.
        const double w = range > 0 ? (v - lo) / range : (v < P ? 0.0 : 1.0);
        zoom = 1 + (B - 1) * w;
    } else {
        const double range = 1 - P;
        const double w = range > 0 ? (v - P) / range : 1.0;
        zoom = B + (M - B) * w;
    }
    return std::isfinite(zoom) ? zoom : B;
}

double tappedZoomScale(const MultiCameraFacts& facts, bool front, double current, int index) {
    const auto& shown = facts.normalizedLevels;
    // With three levels or more the button decides; with fewer the index is ignored and a tap
    // switches between levels.
    if (shown.size() >= 3) {
        if (index >= 0 && static_cast<std::size_t>(index) < facts.levels.size()) return facts.levels[index];
        return current;
    }
    if (shown.empty()) return current;
    const double scale = facts.hasWideAngleLens ? facts.defaultCameraZoomScale(front) : 1.0;
    const double n = current / scale;
    std::size_t chosen = facts.defaultLevelIndex < shown.size() ? facts.defaultLevelIndex : 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const double v = shown[i];
        // 0.5 is kept as it is because its floor would be 0 and never match.
        const double test = v == 0.5 ? 0.5 : std::floor(v);
        if (test == n) {
            // A dual wide back camera at factor 2 shows 1, matches the second level and goes to
            // 0.5, factor 1; the next tap returns to 2. A zoom between levels, such as 3, matches
            // none and goes to the default level.
            chosen = i == 0 && shown.size() > 1 ? 1 : 0;
            break;
        }
    }
    return shown[chosen] * scale;
}

QString zoomBadgeText(double scale) {
    QString text = QString::number(scale, 'f', 1);
    // The rounded text is tested, not the number, so 1.96 becomes "2.0" and then "2x".
    if (text.endsWith(QLatin1Char('0'))) text = QString::number(scale, 'f', 0);
    return text + QLatin1Char('x');
}

int zoomContainerSelectedIndex(double shown, const std::vector<double>& levels) {
    if (levels.size() < 3) return 0;
    if (levels[0] <= shown && shown < levels[1]) return 0;
    if (levels[1] <= shown && shown < levels[2]) return 1;
    return 2;
}

std::vector<QString> zoomContainerTexts(double shown, const std::vector<double>& levels) {
    std::vector<QString> texts;
    for (double level : levels) texts.push_back(zoomBadgeText(level));
    if (levels.size() < 3) return texts;
    const int selected = zoomContainerSelectedIndex(shown, levels);
    // Rounded to a tenth as the badge prints it: with levels 0.5, 1 and 3, a zoom of 0.97 still
    // selects the first button and would read "1x", so it shows "0.9x".
    const double rounded = std::round(shown * 10) / 10;
    double value = shown;
    // A zoom that would read as the next button's number reads a tenth short of it instead.
    if (selected == 0 && rounded == levels[1]) value = levels[1] - 0.1;
    if (selected == 1 && rounded == levels[2]) value = levels[2] - 0.1;
    if (selected == 2 && rounded == levels[1]) value = levels[1] + 0.1;
    texts[selected] = zoomBadgeText(value);
    return texts;
}

// The midpoint always lands on 0.5, each side is stretched linearly to fill its half, and the sum
// is then eased. With a midpoint of 0.25, a value of 0.625 gives t = 0.75 and a position of about
// 0.84. The midpoint tests keep a midpoint at either end from dividing by zero.
double exposureScalePosition(double value, double midpoint) {
    double t;
    if (value <= midpoint)
        t = midpoint <= 0 ? 0 : 0.5 * value / midpoint;
    else
        t = midpoint >= 1 ? 1 : 0.5 + 0.5 * (value - midpoint) / (1 - midpoint);
    return std::clamp(t * t * (3 - 2 * t), 0.0, 1.0);
}

bool exposureViewIsAtRight(QPointF p, QSizeF indicator, QSizeF view, int interfaceOrientation) {
    const double iw = indicator.width(), ih = indicator.height();
    // Orientations 3 and 4 measure along the view's y, and 2 and 4 reverse the comparison. Upright
    // in a view 400 wide, an indicator of 80 still counts as fitting at x = 360, but not at 361.
    switch (interfaceOrientation) {
        case 2: return p.x() + iw / 2 > view.width();
        case 4: return p.y() + ih / 2 > view.height();
        case 3: return p.y() + ih / 2 <= view.height();
        default: return p.x() + iw / 2 <= view.width();
    }
}

GridLines gridLines(QSizeF size) {
    // A width of 320 puts the vertical lines at 105 and 214.
    return {0.328125 * size.width(), 0.33156779661017 * size.height(), 0.66875 * size.width(),
            0.66631355932203 * size.height()};
}

}  // namespace library
