/*
 * Draws the crop editor and turns mouse, wheel and key input into changes of model_. A change goes
 * to the model first, then sync() jumps the drawing to the new state or animateFrom() slides it
 * there from a Display taken before the change. Painting uses shown(), which may be between two
 * states, while hit testing and the frames for the transition use target(), the state at rest.
 * Mouse and keyboard drags share drag_, handle_ and the two model points, and both end in
 * release().
 */
#include "app/screens/CropView.h"

#include "app/screens/CroppedImages.h"
#include "media/ImageGeometry.h"
#include "ui/AppAppearance.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace screens {

CropView::CropView(QWidget* parent) : QWidget(parent) {
    // Without tracking, mouse moves arrive only while a button is held, so moveTo() is not called
    // for plain hovering.
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

void CropView::setImage(const media::ImageRef& image) {
    // Setting the image already held returns early and leaves the crop as it is.
    if (image == image_) return;
    image_ = image;
    // Converted once here, so that painting does not have to do it for each frame.
    picture_ = toQImage(image);
    model_.setImageSize(image ? QSizeF(image->size().width, image->size().height) : QSizeF());
    relayout();
}

void CropView::resizeEvent(QResizeEvent*) { relayout(); }

void CropView::relayout() {
    if (width() <= 0 || height() <= 0) return;
    // A repeated call at an unchanged size must not lay the model out again; layoutIfNeeded() can
    // therefore be called freely.
    if (model_.hasPictureViews() && model_.bounds() == QSizeF(size())) return;
    // The second argument is true for portrait and square views: 400 x 800 and 600 x 600 give
    // true, 800 x 600 gives false.
    model_.layout(QSizeF(size()), height() >= width());
    sync();
}

CropView::Display CropView::target() const {
    Display d;
    d.scroll = model_.scroll();
    d.rect = model_.cropRectView().frame();
    d.offsetAngle = model_.rotationOffsetAngle();
    const QTransform t = model_.rotationTransform();
    d.angle = model_.rotationAngle();
    // The length of the matrix's first row is the scale whatever the turn. A quarter turn at scale
    // 0.75 has m11 = 0 and m12 = 0.75, so m11 alone would give 0 where hypot gives 0.75.
    d.scale = std::hypot(t.m11(), t.m12());
    return d;
}

// Blends from_ with the model's present state by progress_. The end point is read anew on each
// call, so a model change during an animation shows up in the drawing.
CropView::Display CropView::shown() const {
    const Display to = target();
    if (progress_ >= 1) return to;
    const double t = progress_;
    Display d;
    d.scroll.frame = ui::lerpRect(from_.scroll.frame, to.scroll.frame, t);
    d.scroll.zoom = ui::lerp(from_.scroll.zoom, to.scroll.zoom, t);
    d.scroll.offset = from_.scroll.offset + (to.scroll.offset - from_.scroll.offset) * t;
    d.rect = ui::lerpRect(from_.rect, to.rect, t);
    d.offsetAngle = ui::lerp(from_.offsetAngle, to.offsetAngle, t);
    // Turn the short way round (three quarters back to none is one quarter forward).
    double toAngle = to.angle;
    while (toAngle - from_.angle > std::numbers::pi) toAngle -= 2 * std::numbers::pi;
    while (toAngle - from_.angle < -std::numbers::pi) toAngle += 2 * std::numbers::pi;
    // Going from 270 to 0 degrees, the loop has made the goal 360, and the angle runs forward
    // through 90 degrees. Once progress_ reaches 1, target() is returned instead and the angle is
    // plain 0 again.
    d.angle = ui::lerp(from_.angle, toAngle, t);
    d.scale = ui::lerp(from_.scale, to.scale, t);
    return d;
}

// Turns and scales about the view's centre; the calls apply to a point in reverse order. In a 400
// x 300 view with a quarter turn at scale 0.75, the point (400, 150) is (200, 0) from the centre,
// shrinks to (150, 0), turns to (0, 150) and lands at (200, 300).
QTransform CropView::displayTransform(const Display& d) const {
    if (d.angle == 0 && d.scale == 1) return {};
    const QPointF c = QRectF(rect()).center();
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotateRadians(d.angle);
    t.scale(d.scale, d.scale);
    t.translate(-c.x(), -c.y());
    return t;
}

void CropView::sync() {
    if (animation_) animation_->cancel();
    // Set after the cancel, so the drawing rests at the model's state whatever the cancelled run
    // last wrote to progress_.
    progress_ = 1;
    update();
}

// The caller must take `before` from shown() before it changes the model. When an animation is
// interrupted, the next one then starts from what is on screen instead of jumping.
void CropView::animateFrom(const Display& before, double duration, ui::Curve curve) {
    if (duration <= 0) {
        sync();
        return;
    }
    // The cancel has to precede the reset of progress_, because the old run's completion sets it
    // to 1, which would end the new animation at its start.
    if (animation_) animation_->cancel();
    from_ = before;
    progress_ = 0;
    animation_ = ui::ViewAnimation::run(
        this, duration, 0, std::move(curve),
        [this](double t) {
            progress_ = t;
            update();
        },
        [this, self = QPointer<CropView>(this)](bool) {
            if (!self) return;
            progress_ = 1;
            update();
        });
}

void CropView::finishAnimations() {
    if (animation_) animation_->cancel();
    progress_ = 1;
    update();
}

void CropView::changed() {
    if (cropChanged) cropChanged();
}

void CropView::setRotation(int rotation, bool animated) {
    // Brings any count of quarter turns into 0 to 3, negative ones too: -1 becomes (-1 + 4) % 4 =
    // 3, and 5 becomes 1.
    rotation = ((rotation % 4) + 4) % 4;
    if (rotation == model_.rotation()) return;
    const Display before = shown();
    model_.setRotation(rotation);
    if (animated) animateFrom(before, 0.4, ui::TimingCurves::spring(0.4, 0.8, 1));
    else sync();
    changed();
}

void CropView::setRotationAngle(double angle, bool animated) {
    // A copy of the model translates the angle into a number of quarter turns. Changing model_
    // itself here would make setRotation() find the rotation already set and return without
    // animating or reporting.
    CropViewModel probe = model_;
    probe.setRotationAngle(angle);
    setRotation(probe.rotation(), animated);
}

void CropView::setRotationOffsetAngle(double angle) {
    model_.setRotationOffsetAngle(angle);
    // cropChanged is not called from this setter, unlike when the wheel turns the picture.
    sync();
}

media::AffineTransform CropView::rotationOffsetTransform() const {
    return media::AffineTransform::makeRotation(model_.rotationOffsetAngle());
}

void CropView::setCropRect(const QRectF& rect) {
    model_.setCropRect(rect);
    sync();
    changed();  // the picture scrolled under the rectangle
}

void CropView::setCropAspectRatio(double ratio, bool center) {
    const Display before = shown();
    model_.setCropAspectRatio(ratio, center);
    animateFrom(before, 0.25);
    changed();
}

void CropView::setImageCropRect(const QRectF& rect) {
    model_.setImageCropRect(rect);
    sync();
    changed();  // the picture scrolled under the rectangle
}

void CropView::setRelativeImageCropRect(const QRectF& rect) {
    model_.setRelativeImageCropRect(rect);
    sync();
    changed();  // the picture scrolled under the rectangle
}

void CropView::zoomToCropRect(const QRectF& rect, bool center, bool animated) {
    const Display before = shown();
    model_.zoomToCropRect(rect, center);
    // A duration of 0 makes animateFrom() fall back to sync().
    animateFrom(before, animated ? 0.25 : 0);
    changed();
}

void CropView::resetCropRect(bool animated) {
    const Display before = shown();
    model_.resetCropRect();
    if (!animated) {
        // Without animation the reset does not call cropChanged.
        sync();
        return;
    }
    animateFrom(before, 0.25);
    QPointer<CropView> self(this);
    // Reports the reset only after the 0.25 s animation has had time to end.
    ui::ViewAnimation::after(this, 0.3, [self] {
        if (self) self->changed();
    });
}

media::Rect CropView::croppedImageRectForImage(const media::ImageRef& image) const {
    if (!image) return {};
    // The crop is handed over as a relative rectangle, so the image may have another size than the
    // one in the editor.
    return CroppedImages::croppedImageRectForImage(*image, relativeCroppedImageRect());
}

media::ImageRef CropView::croppedImageForImage(const media::ImageRef& image) const {
    if (!image) return nullptr;
    // Applies the fine rotation and the cut, but not the quarter turns; the variants with Rotated
    // in their names add those.
    return CroppedImages::rotatedImage(image, rotationOffsetTransform(), croppedImageRectForImage(image));
}

media::ImageRef CropView::croppedAndScaledImageForImage(const media::ImageRef& image) const {
    media::ImageRef cut = croppedImageForImage(image);
    if (!cut) return nullptr;
    // Fits the cut piece back into the size of the image it came from. The metadata is then
    // carried over from the cut by hand.
    media::ImageRef fitted =
        media::resizedImageWithContentMode(*cut, 1, image->size(), media::InterpolationQuality::Default);
    if (fitted) fitted->setMetadata(cut->metadata());
    return fitted;
}

media::ImageRef CropView::croppedAndRotatedImage() const {
    return CroppedImages::rotatedImageForRotationAngle(croppedImage(), rotationAngle());
}

media::ImageRef CropView::croppedAndScaledAndRotatedImage() const {
    return CroppedImages::rotatedImageForRotationAngle(croppedAndScaledImage(), rotationAngle());
}

media::Size CropView::croppedAndScaledImageSizeForImage(const media::ImageRef& image) const {
    // The size functions compute from the image size and the crop alone, without producing an
    // image. A null image gives an empty size.
    return image ? CroppedImages::croppedAndScaledImageSize(image->size(), relativeCroppedImageRect()) : media::Size{};
}

media::Size CropView::croppedAndScaledAndRotatedImageSizeForImage(const media::ImageRef& image) const {
    return image ? CroppedImages::croppedAndScaledAndRotatedImageSize(image->size(), relativeCroppedImageRect(),
                                                                      rotationAngle())
                 : media::Size{};
}

media::Size CropView::croppedAndRotatedImageSizeForImage(const media::ImageRef& image) const {
    return image ? CroppedImages::croppedAndRotatedImageSize(image->size(), relativeCroppedImageRect(),
                                                             rotationAngle())
                 : media::Size{};
}

QRectF CropView::cropRectFrameOnScreen() const {
    // Uses target(), not shown(), so the frame is the one at rest even while an animation is
    // running.
    return displayTransform(target()).mapRect(model_.cropRectView().frame());
}

QRectF CropView::imageFrameOnScreen() const {
    // The outline is a polygon, which the fine rotation can tilt, so the result is the upright box
    // around it.
    return displayTransform(target()).map(model_.imageOutline()).boundingRect();
}

void CropView::setCropRectHidden(bool hidden) {
    // Takes away the border, grid and corner marks; the dimming around the rectangle is still
    // drawn.
    rectHidden_ = hidden;
    update();
}

void CropView::setPictureHidden(bool hidden) {
    pictureHidden_ = hidden;
    update();
}

void CropView::setShowsGridMinor(bool on) {
    model_.cropRectView().showsGridMinor = on;
    update();
}

void CropView::paintEvent(QPaintEvent*) {
    if (!model_.hasPictureViews()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const Display d = shown();
    p.setTransform(displayTransform(d));

    if (!pictureHidden_) {
        p.save();
        // Places the picture as a scroll view would: with the frame at (0, 0), offset (50, 20) and
        // zoom 2, the picture point (100, 100) is drawn at (150, 180) when there is no fine
        // rotation.
        p.translate(d.scroll.frame.topLeft() - d.scroll.offset);
        p.scale(d.scroll.zoom, d.scroll.zoom);
        const QSizeF fitted = model_.fittedSize();
        // The fine rotation turns the picture about its own centre, inside the zoom.
        // QPainter::rotate() takes degrees while the model keeps radians.
        p.translate(fitted.width() / 2, fitted.height() / 2);
        p.rotate(d.offsetAngle * 180 / std::numbers::pi);
        p.translate(-fitted.width() / 2, -fitted.height() / 2);
        p.drawImage(QRectF(QPointF(), fitted), picture_);
        p.restore();
    }

    // Dimming around the rectangle, reaching well beyond the view so that turns never uncover it.
    const QRectF r = d.rect;
    // The margin c is the longer side. In a 400 x 300 view with the rectangle at (100, 50), 200 x
    // 200, the top band spans x -400 to 800 and y -400 to 50, the left band ends at x 100, the
    // right one runs from 300 to 800 and the bottom one from y 250 to 700. The bands touch but do
    // not overlap, since overlapping would darken the translucent colour twice.
    const double W = width(), H = height(), c = std::max(W, H);
    QColor dim = ui::AppAppearance::defaultEditBackgroundColor();
    dim.setAlphaF(0.6f);
    // Smoothed edges would leave faint seams where the bands meet.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(-c, -c, W + 2 * c, c + r.top()), dim);
    p.fillRect(QRectF(-c, r.top(), c + r.left(), r.height()), dim);
    p.fillRect(QRectF(r.right(), r.top(), c + W - r.right(), r.height()), dim);
    p.fillRect(QRectF(-c, r.bottom(), W + 2 * c, c + H - r.bottom()), dim);
    if (rectHidden_) return;

    const CropRectView& view = model_.cropRectView();
    p.save();
    p.translate(r.topLeft());
    const double w = r.width(), h = r.height();
    const auto lines = [&](const std::vector<double>& xs, const std::vector<double>& ys, const QColor& color) {
        p.setPen(QPen(color, 1));
        // The half point centres a line of width 1 on a pixel, and the lines stop 2 short of the
        // border at both ends: for a height of 100 they run from 2 to 98.
        for (double x : xs) p.drawLine(QPointF(x + 0.5, 2), QPointF(x + 0.5, 2 + roundPoint(h) - 4));
        for (double y : ys) p.drawLine(QPointF(2, y + 0.5), QPointF(2 + roundPoint(w) - 4, y + 0.5));
    };
    if (view.showsGridMinor) lines(CropRectView::minorLines(w), CropRectView::minorLines(h), QColor(255, 255, 255, 128));
    if (view.showsGridMajor) lines(CropRectView::majorLines(w), CropRectView::majorLines(h), QColor(255, 255, 255, 204));
    // The border, with thicker corner marks where the corner handles are.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawRect(QRectF(0, 0, w, h));
    QPen corner(Qt::white, 4, Qt::SolidLine, Qt::SquareCap);
    p.setPen(corner);
    // Corner marks are at most 20 long and at most a third of either side, so marks on a small
    // rectangle do not run into each other. For 30 x 90 the length is min(20, 10, 30) = 10.
    const double m = std::min({20.0, w / 3, h / 3});
    const QPointF corners[4] = {{-2, -2}, {w + 2, -2}, {-2, h + 2}, {w + 2, h + 2}};
    for (const QPointF& k : corners) {
        // A negative coordinate means the left or top side, where the mark runs in the positive
        // direction; on the other sides it runs back.
        const double sx = k.x() < 0 ? 1 : -1, sy = k.y() < 0 ? 1 : -1;
        p.drawLine(k, k + QPointF(sx * m, 0));
        p.drawLine(k, k + QPointF(0, sy * m));
    }
    p.restore();
}

void CropView::pressAt(QPointF point) {
    if (!model_.hasPictureViews()) return;
    // Hit testing uses the state at rest, so the drawing has to be there too, or the press would
    // meet something other than what is seen.
    finishAnimations();
    // Input is taken back through the editor's turn and scale, so the model works in unturned
    // coordinates.
    const QPointF m = displayTransform(target()).inverted().map(point);
    pressModel_ = lastModel_ = m;
    CropRectView& view = model_.cropRectView();
    // Handles are tested before the picture, with the point relative to the rectangle's corner, so
    // a handle lying over the picture wins.
    handle_ = view.handleAt(m - view.frame().topLeft());
    if (handle_ != CropHandle::None) {
        drag_ = Drag::Handle;
        model_.beginResizing();
        view.handlePan(handle_, CropRectView::PanState::Began, {});
        return;
    }
    // Also where the picture shows outside the rectangle, a drag moves it.
    drag_ = model_.imageOutline().containsPoint(m, Qt::OddEvenFill) ? Drag::Picture : Drag::None;
}

void CropView::moveTo(QPointF point) {
    const QPointF m = displayTransform(target()).inverted().map(point);
    if (drag_ == Drag::Handle) {
        // A handle gets the whole distance since the press, whereas the picture below gets only
        // the step since the last move. Mixing the two up would make the movement add up wrongly.
        model_.cropRectView().handlePan(handle_, CropRectView::PanState::Changed, m - pressModel_);
        // cropChanged waits for release() during a handle drag; a picture drag reports as it goes.
        model_.resizeChanged();
        update();
    } else if (drag_ == Drag::Picture) {
        model_.pan(m - lastModel_);
        update();
        changed();
    }
    lastModel_ = m;
}

void CropView::release() {
    if (drag_ == Drag::Handle) {
        model_.cropRectView().handlePan(handle_, CropRectView::PanState::Ended, lastModel_ - pressModel_);
        // Taken after the handle's last change but before endResizing(), so the animation starts
        // from the rectangle as it was dragged.
        const Display before = shown();
        model_.endResizing();
        animateFrom(before, 0.25);
        changed();
    }
    // A picture drag needs only this reset, and so does a release that ends no drag.
    drag_ = Drag::None;
    handle_ = CropHandle::None;
}

void CropView::wheel(QPointF point, double steps, bool rotate) {
    if (!model_.hasPictureViews()) return;
    const QPointF m = displayTransform(target()).inverted().map(point);
    if (rotate) {
        if (!rotationOffsetEnabled_) return;
        model_.cropRectView().showsGridMinor = true;
        // One wheel step turns the picture by one degree. The fine grid shows meanwhile and is
        // switched off 0.4 s after the step.
        model_.rotateBy(steps * std::numbers::pi / 180);
        ui::ViewAnimation::after(this, 0.4, [this] { setShowsGridMinor(false); });
    } else {
        // Steps multiply the zoom, so they undo each other: 2 steps give 1.21, and -2 steps give 1
        // / 1.21.
        model_.pinch(std::pow(1.1, steps), m);
    }
    sync();
    changed();
}

QPointF CropView::modelDelta(QPointF screenDelta) const {
    const QTransform inverse = displayTransform(target()).inverted();
    // Subtracting the mapped origin removes the shift that comes from turning about the centre and
    // leaves a pure direction and length. With a quarter turn at scale 1, the screen vector (10,
    // 0) becomes (0, -10).
    return inverse.map(screenDelta) - inverse.map(QPointF());
}

void CropView::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    QPointF step;
    switch (key) {
        case Qt::Key_Left: step = {-1, 0}; break;
        case Qt::Key_Right: step = {1, 0}; break;
        case Qt::Key_Up: step = {0, -1}; break;
        case Qt::Key_Down: step = {0, 1}; break;
        default: break;
    }
    // Arrow keys can carry the keypad modifier, which must not count as a modifier the user
    // pressed.
    const Qt::KeyboardModifiers modifiers = e->modifiers() & ~Qt::KeypadModifier;
    const bool resize = modifiers == Qt::ShiftModifier;
    // Passed on to the base class are other keys, other modifiers, keys without a picture, and
    // keys during a mouse drag, which shows as drag_ being set while dragKey_ is 0.
    if (step.isNull() || !(modifiers == Qt::NoModifier || resize) || !model_.hasPictureViews() ||
        (drag_ != Drag::None && dragKey_ == 0)) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    step *= kKeyStep;
    // A different arrow, or the same one without Shift, first finishes the running key drag, so
    // its handle is released before the state is reused.
    if (dragKey_ != 0 && (dragKey_ != key || !resize)) endKeyDrag();
    if (!resize) {
        // The crop moves over the picture: the picture the other way under it.
        finishAnimations();
        // The step is meant in screen points, so modelDelta() also takes out the scale: at 0.5, 10
        // points on screen are 20 in the model.
        model_.pan(modelDelta(-step));
        sync();
        changed();
        return;
    }
    if (dragKey_ == 0) {
        finishAnimations();
        // The handle of the edge that is the right (or bottom) one on screen, whatever the turn.
        const QPointF outward = modelDelta(step.x() != 0 ? QPointF(1, 0) : QPointF(0, 1));
        if (std::fabs(outward.x()) >= std::fabs(outward.y()))
            handle_ = outward.x() > 0 ? CropHandle::Right : CropHandle::Left;
        else
            handle_ = outward.y() > 0 ? CropHandle::Bottom : CropHandle::Top;
        dragKey_ = key;
        drag_ = Drag::Handle;
        // Only the difference of the two points is used in a key drag, so it can start from zero.
        pressModel_ = lastModel_ = {};
        model_.beginResizing();
        model_.cropRectView().handlePan(handle_, CropRectView::PanState::Began, {});
    }
    // Repeats add up, because the handle expects the distance since the start: a press and two
    // repeats give 30 points on screen.
    lastModel_ += modelDelta(step);
    model_.cropRectView().handlePan(handle_, CropRectView::PanState::Changed, lastModel_ - pressModel_);
    model_.resizeChanged();
    update();
}

void CropView::keyReleaseEvent(QKeyEvent* e) {
    if (dragKey_ == 0 || e->key() != dragKey_) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    // A held key repeats as releases and presses; only the last release ends the drag.
    if (!e->isAutoRepeat()) endKeyDrag();
}

void CropView::focusOutEvent(QFocusEvent* e) {
    // Without focus the key's release would not arrive here, and the drag would stay open.
    endKeyDrag();
    QWidget::focusOutEvent(e);
}

void CropView::endKeyDrag() {
    // Returning here keeps a mouse drag going when there is no key drag to end.
    if (dragKey_ == 0) return;
    dragKey_ = 0;
    release();
}

void CropView::mousePressEvent(QMouseEvent* e) {
    // The mouse drag takes over the same fields, so a key drag has to be closed before pressAt()
    // overwrites them.
    endKeyDrag();
    pressAt(e->position());
}
void CropView::mouseMoveEvent(QMouseEvent* e) { moveTo(e->position()); }
void CropView::mouseReleaseEvent(QMouseEvent*) { release(); }
void CropView::wheelEvent(QWheelEvent* e) {
    // A wheel notch is 120 units and counts as one step; finer devices send fractions, such as 60
    // for half a step.
    wheel(e->position(), e->angleDelta().y() / 120.0, e->modifiers() & Qt::ShiftModifier);
}

}  // namespace screens
