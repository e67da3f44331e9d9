// A slider over a strip of up to seven square thumbnails (rendered by the caller for the values
// 0, 1/6 ... 1): a ring-framed selector sits on one thumbnail, moves with a drag or jumps to a
// tapped thumbnail, and reports the value (one sixth per thumbnail) as it moves. The view keeps
// room around the strip for what is drawn outside it: the selector's ring on every side and the
// middle mark above; the thumbnails' side is the view's height less that room.
#pragma once

#include "foundation/AppSounds.h"
#include "ui/Animation.h"
#include "ui/Feedback.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace ui {

class PhotoSliderView : public QWidget {
public:
    static constexpr double kSnapDistance = 8;
    // The ring's reach beyond the thumbnail it frames, and the room above the strip (the middle
    // mark and the ring).
    static constexpr double kRingRoom = 5;
    static constexpr double kTopRoom = 12;

    explicit PhotoSliderView(QWidget* parent = nullptr);

    void refreshWithPhotoBlock(const std::function<QImage(double)>& block);
    void clear();
    const QList<QImage>& images() const { return images_; }
    QRectF stripRect() const;
    QRectF selectorFrame() const;
    // Where the selector's ring and the middle mark are drawn, in the view.
    QRectF ringFrame() const;
    QRectF markFrame() const;

    double value() const;
    void setSliderPositionWithValue(double v);
    void setValue(double v);
    void setValue(double v, bool animated);
    void next();
    void previous();
    void selectPhotoView(int index);
    double markAlpha() const { return markAlpha_; }
    foundation::Sound lastSound() const { return lastSound_; }
    const SelectionFeedback& feedback() const { return feedback_; }

    std::function<void(double)> valueBlock;

    // A drag ends with its release, or is cancelled when the slider is hidden or its window loses
    // the pointer before the release.
    enum class PanState { Began, Changed, Ended, Cancelled };
    // x in the strip's coordinates; velocity in points per second.
    void pan(PanState state, double x, double velocity);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void cancelDrag();
    double side() const { return std::max(0.0, height() - kTopRoom - kRingRoom); }
    bool onMiddle() const;
    void raiseValueBlock(bool fromUser = false);
    void play(foundation::Sound sound);
    void moveSelectorTo(double x, bool animated, std::function<void()> then = {});

    QList<QImage> images_;
    double selectorX_ = 0;  // the selector's left edge in the strip
    double markAlpha_ = 0, markTarget_ = 0;
    foundation::Sound lastSound_{};
    SelectionFeedback feedback_;
    QPointer<ViewAnimation> move_, mark_;
    bool pressed_ = false, dragged_ = false;
    double pressX_ = 0, lastX_ = 0;
};

}  // namespace ui
