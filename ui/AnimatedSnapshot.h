// Animated opacity, scale, rotation and translation for any widget. While the widget is not at
// rest (opacity 1, no mask, a transform that moves none of its corners by a hundredth of a pixel:
// the rounding an animation leaves counts as rest), a transparent overlay over its parent paints a snapshot of it
// with those values about its anchor point and the widget itself is hidden; back at rest the
// overlay goes away and the widget shows again. Opacity 0 keeps the widget hidden.
#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QTransform>
#include <QWidget>

namespace ui {

class AnimatedSnapshot : public QWidget {
public:
    // The helper of `target` (made on first use; null for a widget without a parent).
    static AnimatedSnapshot* of(QWidget* target);
    static AnimatedSnapshot* existing(const QWidget* target);

    // Convenience for callers that only need the values: 1 / identity when no helper exists.
    static double opacityOf(const QWidget* target);
    static void setOpacity(QWidget* target, double opacity);
    static void setScale(QWidget* target, double sx, double sy);

    double opacity() const { return opacity_; }
    QPointF scale() const { return scale_; }
    double rotation() const { return rotation_; }  // radians
    QPointF translation() const { return translation_; }
    QPointF anchor() const { return anchor_; }

    void setOpacity(double opacity);
    void setScale(double sx, double sy);
    void setRotation(double radians);
    void setTranslation(double dx, double dy);
    void setAnchor(QPointF unitPoint);
    // A further transform after scale and rotation (e.g. a perspective turn), about the anchor.
    void setExtraTransform(const QTransform& transform);
    // Shows the widget only inside (or, inverted, only outside) a shape given in the widget's own
    // coordinates; an empty shape shows all of it.
    void setMask(const QPainterPath& shape, bool invert);
    // Takes the helper away: the widget shows again when `visible`, else stays hidden.
    static void release(QWidget* target, bool visible);
    // Takes a new picture of the widget (its content changed while transformed).
    void refresh();
    // The transform applied to the widget's rectangle, in the parent's coordinates.
    QTransform transform() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    explicit AnimatedSnapshot(QWidget* target);
    void changed();
    bool atRest() const;

    QPointer<QWidget> target_;
    QPixmap picture_;
    double opacity_ = 1;
    QPointF scale_{1, 1};
    double rotation_ = 0;
    QPointF translation_{0, 0};
    QPointF anchor_{0.5, 0.5};
    QTransform extra_;
    QPainterPath mask_;
    bool invertMask_ = false;
    bool targetWasVisible_ = true;
    bool releasePending_ = false;
};

}  // namespace ui
