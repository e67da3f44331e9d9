/*
 * Computes the crop editor's state and the results of its gestures as plain geometry. CropRectView
 * turns a handle's drag into a new rectangle, while CropViewModel keeps the picture's zoom and
 * offset beneath the crop frame. layout has to run with a picture size set before the crop methods
 * take effect, as built_ guards them. A drag ends in zoomToCropRect, which scales the new
 * rectangle to the editing area and makes the scroll state match. Quarter turns stay out of the
 * zoom arithmetic; rotationTransform applies them to the editor as a whole.
 */
#include "app/screens/CropGeometry.h"

#include "media/ImageGeometry.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace screens {

namespace {
bool nearlyEqual(const QRectF& a, const QRectF& b) {
    constexpr double e = 1e-9;
    return std::fabs(a.x() - b.x()) < e && std::fabs(a.y() - b.y()) < e && std::fabs(a.width() - b.width()) < e &&
           std::fabs(a.height() - b.height()) < e;
}

bool movesLeftEdge(CropHandle h) {
    return h == CropHandle::Left || h == CropHandle::TopLeft || h == CropHandle::BottomLeft;
}
bool movesTopEdge(CropHandle h) {
    return h == CropHandle::Top || h == CropHandle::TopLeft || h == CropHandle::TopRight;
}
bool isCorner(CropHandle h) {
    return h == CropHandle::TopLeft || h == CropHandle::TopRight || h == CropHandle::BottomLeft ||
           h == CropHandle::BottomRight;
}
}  // namespace

// Narrowing to float comes first, which can tip a value near a half: 2.49999999 becomes 2.5 as a
// float and so rounds to 3.
double roundPoint(double v) { return static_cast<double>(std::round(static_cast<float>(v))); }

QRectF rectWithAspectRatioInsideRect(QSizeF aspect, const QRectF& bounds) {
    if (!(aspect.width() > 0) || !(aspect.height() > 0) || bounds.isEmpty())
        return QRectF(bounds.center(), QSizeF(0, 0));
    const double scale = std::min(bounds.width() / aspect.width(), bounds.height() / aspect.height());
    QRectF r(0, 0, aspect.width() * scale, aspect.height() * scale);
    r.moveCenter(bounds.center());
    return r;
}

// ---- the aspect menu ----

QSizeF CropAspectMenu::referenceSize(const QRectF& initialCropRect, QSizeF imageSize) {
    return initialCropRect.width() == initialCropRect.height() ? imageSize : initialCropRect.size();
}

bool CropAspectMenu::listsLandscape(QSizeF reference, int rotation) {
    // A 4000 by 3000 reference lists landscape ratios when unturned and portrait ones after one
    // quarter turn. A square reference counts as not wide, so it lists portrait ratios until the
    // editor is sideways.
    const bool wide = reference.width() > reference.height();
    const bool sideways = rotation == 1 || rotation == 3;
    return wide != sideways;
}

std::vector<const char*> CropAspectMenu::titles(QSizeF reference, int rotation) {
    if (listsLandscape(reference, rotation)) return {"Original", "Square", "3:2", "5:3", "4:3", "5:4", "7:5", "16:9"};
    return {"Original", "Square", "2:3", "3:5", "3:4", "4:5", "5:7", "9:16"};
}

double CropAspectMenu::ratio(int entry, QSizeF reference, QSizeF imageSize) {
    // Both tables follow the order of titles() from entry 2 on and must change with it. Rotation
    // plays no part here: with a 4000 by 3000 reference turned once, entry 2 reads "2:3" yet
    // returns 3/2, which looks like 2:3 on the turned screen.
    static constexpr float kWide[6] = {3.f / 2, 5.f / 3, 4.f / 3, 5.f / 4, 7.f / 5, 16.f / 9};
    static constexpr float kTall[6] = {2.f / 3, 3.f / 5, 3.f / 4, 4.f / 5, 5.f / 7, 9.f / 16};
    if (entry == 0) return imageSize.height() > 0 ? imageSize.width() / imageSize.height() : 0;
    if (entry == 1) return 1;
    if (entry < 2 || entry >= kEntryCount) return 0;
    return reference.width() > reference.height() ? kWide[entry - 2] : kTall[entry - 2];
}

// ---- the rectangle and its handles ----

void CropRectView::setKeepingAspectRatio(bool on) {
    keeping_ = on;
    if (!on) return;
    // The lock stores the shorter side over the longer, so it is at most 1 and says nothing of
    // orientation: 300 by 200 and 200 by 300 both give 0.667.
    const double w = frame_.width(), h = frame_.height();
    // A rectangle without area has no ratio to lock: the last one stays.
    if (w > 0 && h > 0)
        fixedRatio_ = std::min(static_cast<double>(static_cast<float>(w / h)),
                               static_cast<double>(static_cast<float>(h / w)));
}

QRectF CropRectView::handleFrame(CropHandle handle) const {
    const double W = frame_.width(), H = frame_.height();
    // Corner handles are centred on the corners, so part of each reaches past the rectangle. On a
    // 100 by 60 rectangle the top handle starts at x 22 and is 56 wide.
    const double s = kHandleSize, h = kHandleSize / 2;
    // Edge handles span the gap between their corner handles; a rectangle smaller than two
    // handles leaves them no length rather than a negative one.
    const double spanW = std::max(0.0, W - s), spanH = std::max(0.0, H - s);
    switch (handle) {
        case CropHandle::TopLeft: return {-h, -h, s, s};
        case CropHandle::TopRight: return {W - h, -h, s, s};
        case CropHandle::BottomLeft: return {-h, H - h, s, s};
        case CropHandle::BottomRight: return {W - h, H - h, s, s};
        case CropHandle::Top: return {h, -h, spanW, s};
        case CropHandle::Left: return {-h, h, s, spanH};
        case CropHandle::Bottom: return {h, H - h, spanW, s};
        case CropHandle::Right: return {W - h, h, s, spanH};
        case CropHandle::None: break;
    }
    return {};
}

CropHandle CropRectView::handleAt(const QPointF& point) const {
    for (CropHandle h : kHandles)
        if (handleFrame(h).contains(point)) return h;
    return CropHandle::None;
}

std::vector<double> CropRectView::majorLines(double extent) {
    return {roundPoint(extent / 3), roundPoint(extent / 3 * 2)};
}

std::vector<double> CropRectView::minorLines(double extent) {
    std::vector<double> lines;
    // k picks the third and j the ninth within it; the thirds themselves are left to majorLines.
    // An extent of 90 gives 10, 20, 40, 50, 70 and 80.
    for (int k = 0; k < 3; ++k)
        for (int j = 1; j <= 2; ++j) lines.push_back(roundPoint(extent / 3 * k + extent / 9 * j));
    return lines;
}

QRectF CropRectView::constrainedRectWithRectBasisOfWidth(QRectF r) const {
    const double ratio = fixedRatio_;
    // The dragged shape itself chooses the orientation. With a ratio of 2/3, 200 by 250 is upright
    // and becomes 200 by 300, while 300 by 250 becomes 300 by 200.
    r.setHeight(r.width() < r.height() ? r.width() / ratio : r.width() * ratio);
    return r;
}

QRectF CropRectView::constrainedRectWithRectBasisOfHeight(QRectF r) const {
    const double ratio = fixedRatio_;
    r.setWidth(r.width() < r.height() ? r.height() * ratio : r.height() / ratio);
    return r;
}

QRectF CropRectView::cropRectMakeWithHandle(CropHandle handle) const {
    if (handle == CropHandle::None) return frame_;
    const QRectF I = initial_;
    // translation_ is the whole movement of the drag, so it is applied to initial_; applying it to
    // frame_ would add it again on each event.
    const double tx = translation_.x(), ty = translation_.y();
    double x = I.x(), y = I.y(), w = I.width(), h = I.height();
    bool basisHeight = false;
    switch (handle) {
        case CropHandle::Top: y += ty; h -= ty; basisHeight = true; break;
        case CropHandle::Left: x += tx; w -= tx; break;
        case CropHandle::Bottom: h += ty; basisHeight = true; break;
        case CropHandle::Right: w += tx; break;
        case CropHandle::TopLeft: x += tx; y += ty; w -= tx; h -= ty; break;
        case CropHandle::TopRight: y += ty; w += tx; h -= ty; break;
        case CropHandle::BottomLeft: x += tx; w -= tx; h += ty; break;
        case CropHandle::BottomRight: w += tx; h += ty; break;
        case CropHandle::None: break;
    }
    if (isCorner(handle)) basisHeight = std::fabs(tx) < std::fabs(ty);
    QRectF r(x, y, w, h);
    if (keeping_) {
        const QRectF c = basisHeight ? constrainedRectWithRectBasisOfHeight(r) : constrainedRectWithRectBasisOfWidth(r);
        // The corner opposite the dragged one stays where it was.
        const double dw = r.width() - c.width(), dh = r.height() - c.height();
        // A top-left drag to (10, 10, 300, 250) at ratio 2/3 on the width basis is cut to a height
        // of 200. dh is 50, so it moves to y 60 and the bottom stays at 260. The bottom-right and
        // edge handles need no move, because resizing a QRectF keeps its top left.
        QRectF k = c;
        if (handle == CropHandle::TopLeft) k.moveTo(r.x() + dw, r.y() + dh);
        else if (handle == CropHandle::BottomLeft) k.moveTo(r.x() + dw, r.y());
        else if (handle == CropHandle::TopRight) k.moveTo(r.x(), r.y() + dh);
        r = k;
    }
    // The smallest rectangle holds both handles of a side. The edge the handle does not move
    // stays put, so a rectangle dragged too small stops instead of jumping away.
    const double minW = handleFrame(CropHandle::Left).width() + handleFrame(CropHandle::Right).width();
    const double minH = handleFrame(CropHandle::Top).height() + handleFrame(CropHandle::Bottom).height();
    if (r.width() < minW) {
        // The right edge is read before setWidth, which moves it. A left handle that leaves x 170
        // and width 50 has its right edge at 220, so the result is 88 wide from x 132.
        const double right = r.right();
        r.setWidth(minW);
        if (movesLeftEdge(handle)) r.moveLeft(right - minW);
    }
    if (r.height() < minH) {
        const double bottom = r.bottom();
        r.setHeight(minH);
        if (movesTopEdge(handle)) r.moveTop(bottom - minH);
    }
    return r;
}

void CropRectView::handlePan(CropHandle handle, PanState state, QPointF t) {
    switch (state) {
        case PanState::Began:
            dragging_ = handle;
            start_ = QPointF(roundPoint(t.x()), t.y());
            translation_ = QPointF();
            active_ = handle;
            initial_ = frame_;
            if (didBeginEditing) didBeginEditing();
            break;
        case PanState::Changed:
            if (dragging_ != handle) return;
            translation_ = QPointF(roundPoint(t.x() + start_.x()), roundPoint(t.y() + start_.y()));
            active_ = handle;
            frame_ = cropRectMakeWithHandle(handle);
            // frame_ is already updated, so the listener sees the new rectangle and can replace it
            // with a capped one.
            if (editingChanged) editingChanged();
            break;
        case PanState::Ended:
        case PanState::Cancelled:
            if (dragging_ != handle) return;
            dragging_ = CropHandle::None;
            // activeHandle() still names the handle during this callback and turns to None only
            // afterwards.
            if (didEndEditing) didEndEditing();
            active_ = CropHandle::None;
            break;
    }
}

// ---- the editor ----

void CropViewModel::setImageSize(QSizeF size) {
    if (size == image_) return;
    image_ = size;
    built_ = false;
    rotation_ = 0;
    offsetAngle_ = 0;
}

void CropViewModel::layout(QSizeF bounds, bool portrait) {
    const bool changed = laidOut_ && (portrait != portrait_ || bounds != bounds_);
    bounds_ = bounds;
    if (image_.isEmpty()) {
        portrait_ = portrait;
        return;
    }
    const double m = portrait ? 40 : 20;
    editing_ = QRectF(20, m, bounds.width() - 40, bounds.height() - 2 * m);
    const bool had = built_;
    // The crop and angles are read while the old state stands: relativeCroppedImageRect needs
    // built_, the old scroll state and the old portrait_, and resetCropRect zeroes both angles.
    const QRectF relative = had ? relativeCroppedImageRect() : QRectF();
    const double angle = rotationAngle(), offset = rotationOffsetAngle();
    if (changed) built_ = false;
    portrait_ = portrait;
    laidOut_ = true;
    if (!built_) {
        inset_ = editing_;
        buildPictureViews();
        resetCropRect();
        if (had) {
            // The crop goes first because setting it passes through resetCropRect, which would
            // wipe angles restored earlier.
            setRelativeImageCropRect(relative);
            setRotationAngle(angle);
            setRotationOffsetAngle(offset);
        }
    }
    // During a handle drag the rectangle runs ahead of scroll_.frame and must not be pulled back
    // to it.
    if (!resizing_) rectView_.setFrame(scroll_.frame);
}

void CropViewModel::buildPictureViews() {
    const QRectF fit = rectWithAspectRatioInsideRect(image_, inset_);
    fitted_ = fit.size();
    scroll_ = CropScrollState{fit, 1, QPointF(), 1};
    built_ = !fitted_.isEmpty();
}

double CropViewModel::cropAspectRatio() const {
    return scroll_.frame.height() > 0 ? scroll_.frame.width() / scroll_.frame.height() : 0;
}

QPointF CropViewModel::zoomingToView(QPointF p) const {
    // With the frame at (20, 100), zoom 2 and offset (50, 0), the point (40, 10) lands at (50,
    // 120). viewToZooming undoes these steps.
    return scroll_.frame.topLeft() + p * scroll_.zoom - scroll_.offset;
}

QRectF CropViewModel::viewToZooming(const QRectF& r) const {
    const double z = scroll_.zoom;
    return QRectF((r.x() - scroll_.frame.x() + scroll_.offset.x()) / z,
                  (r.y() - scroll_.frame.y() + scroll_.offset.y()) / z, r.width() / z, r.height() / z);
}

QTransform CropViewModel::imageViewTransform() const {
    const QPointF c(fitted_.width() / 2, fitted_.height() / 2);
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotateRadians(offsetAngle_);
    t.translate(-c.x(), -c.y());
    return t;
}

QPolygonF CropViewModel::imageOutline() const {
    QPolygonF outline = imageViewTransform().map(QPolygonF(QRectF(QPointF(), fitted_)));
    for (QPointF& p : outline) p = zoomingToView(p);
    return outline;
}

void CropViewModel::updateMinimumZoom() {
    // The picture's frame in the zooming view is the box around it once finely turned.
    const QRectF box = imageViewTransform().mapRect(QRectF(QPointF(), fitted_));
    // The larger quotient makes the box cover the frame on both axes, unless the cap cuts in: a
    // 300 by 300 frame over a 400 by 300 box needs max(0.75, 1) = 1. The cap also keeps the bounds
    // of the later std::clamp calls in order.
    if (box.width() > 0 && box.height() > 0)
        scroll_.minimumZoom =
            std::min(kMaximumZoom, std::max(scroll_.frame.width() / box.width(), scroll_.frame.height() / box.height()));
}

void CropViewModel::clampOffset() {
    // Content smaller than the frame would give a negative limit; 0 pins the offset instead. A
    // fitted width of 300 at zoom 2 under a 400 frame allows 0 to 200.
    const double maxX = std::max(0.0, fitted_.width() * scroll_.zoom - scroll_.frame.width());
    const double maxY = std::max(0.0, fitted_.height() * scroll_.zoom - scroll_.frame.height());
    scroll_.offset = QPointF(std::clamp(scroll_.offset.x(), 0.0, maxX), std::clamp(scroll_.offset.y(), 0.0, maxY));
}

void CropViewModel::zoomToRect(const QRectF& z) {
    if (!(z.width() > 0) || !(z.height() > 0)) return;
    const QRectF& f = scroll_.frame;
    const double scale =
        std::clamp(std::min(f.width() / z.width(), f.height() / z.height()), scroll_.minimumZoom, kMaximumZoom);
    scroll_.zoom = scale;
    scroll_.offset = z.center() * scale - QPointF(f.width() / 2, f.height() / 2);
    clampOffset();
}

void CropViewModel::zoomToCropRect(const QRectF& r, bool center) {
    if (!built_ || nearlyEqual(scroll_.frame, r)) return;
    // A rectangle without area (or an editing area without one) has no scale to fill it with.
    if (!(r.width() > 0) || !(r.height() > 0) || editing_.isEmpty()) return;
    const double s = std::min(editing_.width() / r.width(), editing_.height() / r.height());
    QRectF n(0, 0, r.width() * s, r.height() * s);
    n.moveCenter(QRectF(QPointF(), bounds_).center());
    // This reads the old frame, zoom and offset, so it has to come before scroll_.frame is
    // replaced.
    QRectF z = viewToZooming(r);
    if (center) z.moveCenter(QPointF(fitted_.width() / 2, fitted_.height() / 2));
    scroll_.frame = n;
    updateMinimumZoom();
    // zoomToRect returns without acting when the trimmed rectangle has no area, so the minimum is
    // applied here as well.
    scroll_.zoom = std::max(scroll_.zoom, scroll_.minimumZoom);
    zoomToRect(z.adjusted(0.0001, 0.0001, -0.0001, -0.0001));
    rectView_.setFrame(n);
}

void CropViewModel::setCropAspectRatio(double q, bool center) {
    if (!built_ || !(q > 0) || !std::isfinite(q)) return;
    const QRectF c = scroll_.frame;
    double w, h;
    // Up to 1 the height is kept, above 1 the width, unless the derived side outgrows the fitted
    // picture. At ratio 1 a 200 by 300 frame on a fitted picture of the same size would need width
    // 300, so it falls back to 200 by 200.
    if (q <= 1) {
        w = c.height() * q;
        h = c.height();
        if (w > fitted_.width()) {
            w = c.width();
            h = w / q;
        }
    } else {
        h = c.width() / q;
        w = c.width();
        if (h > fitted_.height()) {
            h = c.height();
            w = h * q;
        }
    }
    zoomToCropRect(QRectF(c.x(), c.y(), w, h), center);
}

void CropViewModel::setImageCropRect(const QRectF& r) {
    // After the reset the frame spans the whole picture at zoom 1, which the pixel mapping below
    // relies on. The reset also clears both angles, and an empty r leaves the picture uncropped.
    resetCropRect();
    if (!built_ || r.isEmpty() || image_.isEmpty()) return;
    const QRectF c = scroll_.frame;
    const double k = std::min(c.width() / image_.width(), c.height() / image_.height());
    const QRectF inside = QRectF(r.x() * k + c.x(), r.y() * k + c.y(), r.width() * k, r.height() * k).intersected(c);
    if (!inside.isEmpty()) setCropRect(inside);
}

void CropViewModel::setRelativeImageCropRect(const QRectF& r) {
    const double W = image_.width(), H = image_.height();
    setImageCropRect(QRectF(r.x() * W, r.y() * H, r.width() * W, r.height() * H));
}

void CropViewModel::resetCropRect() {
    rotation_ = 0;
    offsetAngle_ = 0;
    if (!built_) return;
    QRectF frame(QPointF(), fitted_);
    frame.moveCenter(inset_.center());
    scroll_ = CropScrollState{frame, 1, QPointF(), 1};
    rectView_.setFrame(frame);
}

void CropViewModel::pan(QPointF delta) {
    scroll_.offset -= delta;
    clampOffset();
}

void CropViewModel::pinch(double factor, QPointF center) {
    if (!(factor > 0) || !built_) return;
    const QPointF local = center - scroll_.frame.topLeft();
    const QPointF content = (local + scroll_.offset) / scroll_.zoom;
    // The offset is solved with the clamped zoom, so the picture point under the pinch stays put
    // unless clampOffset meets an edge. From zoom 1 and offset 0, doubling about local (100, 50)
    // gives offset (100, 50).
    scroll_.zoom = std::clamp(scroll_.zoom * factor, scroll_.minimumZoom, kMaximumZoom);
    scroll_.offset = content * scroll_.zoom - local;
    clampOffset();
}

// The remainder of a negative number is negative or zero in C++, hence the added 4: -1 becomes 3.
void CropViewModel::setRotation(int rotation) { rotation_ = ((rotation % 4) + 4) % 4; }

double CropViewModel::rotationAngle() const {
    return rotation_ >= 1 && rotation_ <= 3 ? rotation_ * std::numbers::pi / 2 : 0.0;
}

void CropViewModel::setRotationAngle(double angle) {
    const double turns[4] = {0, std::numbers::pi / 2, std::numbers::pi, 3 * std::numbers::pi / 2};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(angle - turns[i]) < 0.001) {
            setRotation(i);
            return;
        }
}

double CropViewModel::rotationOffsetAngle() const {
    if (!built_) return 0;
    const QTransform t = imageViewTransform();
    // m12 and m11 hold the sine and cosine of the fine rotation; passing through float can change
    // the last digits of the stored angle.
    return static_cast<double>(std::atan2(static_cast<float>(t.m12()), static_cast<float>(t.m11())));
}

void CropViewModel::setRotationOffsetAngle(double angle) {
    offsetAngle_ = std::clamp(angle, -std::numbers::pi / 4, std::numbers::pi / 4);
}

void CropViewModel::rotateBy(double angle) {
    // A step past the limit is dropped whole: at 44 degrees a step of 2 leaves 44, where
    // setRotationOffsetAngle would clamp to 45.
    if (std::fabs(offsetAngle_ + angle) > std::numbers::pi / 4) angle = 0;
    offsetAngle_ += angle;
}

QTransform CropViewModel::rotationTransform() const {
    if (rotation_ == 0) return {};
    QTransform R;
    R.rotateRadians(rotationAngle());
    // The turned crop rectangle's box decides the scale, since an odd quarter turn swaps its
    // sides. Without an area to fit, the turn is returned unscaled.
    const QRectF b = R.mapRect(QRectF(QPointF(), rectView_.frame().size()));
    if (b.isEmpty() || inset_.isEmpty()) return R;
    const media::Size f = media::resizedImageSizeForImageSize({b.width(), b.height()}, 1,
                                                              {inset_.width(), inset_.height()});
    const double k = std::min(f.width / b.width(), f.height / b.height());
    const QPointF c = QRectF(QPointF(), bounds_).center();
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotateRadians(rotationAngle());
    t.scale(k, k);
    t.translate(-c.x(), -c.y());
    return t;
}

QRectF CropViewModel::zoomedCropRect() const {
    if (!built_ || image_.isEmpty()) return {};
    const QRectF z = viewToZooming(scroll_.frame);
    // q is zooming-view points per picture pixel. The fitted picture keeps its aspect, so either
    // axis gives the same value up to rounding; 335 over 4000 is 0.08375, and x 83.75 maps to
    // pixel 1000.
    const double q = (isPad || portrait_) ? fitted_.width() / image_.width() : fitted_.height() / image_.height();
    if (!(q > 0)) return {};
    return QRectF(z.x() / q, z.y() / q, z.width() / q, z.height() / q);
}

QRectF CropViewModel::relativeCroppedImageRect() const {
    if (image_.isEmpty()) return {};
    const QRectF z = zoomedCropRect();
    return QRectF(z.x() / image_.width(), z.y() / image_.height(), z.width() / image_.width(),
                  z.height() / image_.height());
}

bool CropViewModel::isCropped() const {
    if (!built_ || image_.isEmpty()) return false;
    const QRectF z = zoomedCropRect();
    // Rounding outwards hides trims of less than a pixel, such as x 0.3 or a right edge at 3999.2
    // of 4000.
    const double x0 = std::floor(z.x()), y0 = std::floor(z.y());
    const double w = std::ceil(z.right()) - x0, h = std::ceil(z.bottom()) - y0;
    if (x0 != 0 || y0 != 0) return true;
    if (std::fabs(w - image_.width()) > 1 || std::fabs(h - image_.height()) > 1) return true;
    if (offsetAngle_ != 0) return true;
    return rotation_ != 0;
}

void CropViewModel::resizeChanged() { rectView_.setFrame(cappedCropRect(rectView_.frame())); }

void CropViewModel::endResizing() {
    resizing_ = false;
    zoomToCropRect(rectView_.frame(), false);
}

QRectF CropViewModel::cappedCropRect(const QRectF& frame) const {
    const QPointF shift = scroll_.offset - scroll_.frame.topLeft();
    const QRectF rp = frame.translated(shift);  // in the scroll view's coordinates
    const QRectF Z(QPointF(), fitted_ * scroll_.zoom);
    const QRectF Zv = Z.translated(-shift);     // the picture in the editor's coordinates
    const bool keep = rectView_.keepingAspectRatio();
    double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    const auto setWidth = [&](double nw) {
        if (keep && w > 0) h *= nw / w;
        w = nw;
    };
    const auto setHeight = [&](double nh) {
        if (keep && h > 0) w *= nh / h;
        h = nh;
    };
    if (rp.left() < Z.left()) {
        x = Zv.left();
        // The picture's left is 0 in these coordinates, so rp.right() is the width that keeps the
        // right edge still: -10 to 190 becomes 190 wide, and with the ratio kept a height of 100
        // becomes 95.
        setWidth(rp.right());
    }
    if (rp.top() < Z.top()) {
        y = Zv.top();
        setHeight(rp.bottom());
    }
    // x may have been moved above, so the width is measured from it and not from the original
    // frame.
    if (rp.right() > Z.right()) setWidth(Zv.right() - x);
    if (rp.bottom() > Z.bottom()) setHeight(Zv.bottom() - y);
    return QRectF(x, y, w, h);
}

}  // namespace screens
