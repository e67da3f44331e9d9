// A horizontal value control for one value in 0..1 with a default value: a thin track, a round
// thumb with a number above it and a small mark at the default. A drag reports its value when it
// ends; releasing the thumb on the mark, or tapping the mark, springs back to the default.
#pragma once

#include "ui/Animation.h"

#include "ui/Feedback.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

class SliderView : public QWidget {
public:
    static constexpr double kThumbSize = 20;
    static constexpr double kTrackHeight = 3;

    explicit SliderView(QWidget* parent = nullptr);

    double defaultValue() const { return defaultValue_; }
    void setDefaultValue(double value);
    double value() const;
    void setValue(double value);
    void setValue(double value, bool animated);
    // Moves the thumb without reporting.
    void setSliderPositionWithValue(double value);
    void setSliderColor(const QColor& color);

    std::function<void(double)> valueBlock;
    std::function<QString(double)> valueDescriptionBlock;

    // The number over the thumb, by the built-in rule or the description block.
    QString valueText() const { return label_; }
    QString valueTextFor(double value) const;
    double thumbCenterX() const { return thumbX_; }
    double markCenterX() const { return markX_; }
    double markAlpha() const { return markAlpha_; }
    bool markVisible() const { return markVisible_; }
    const SelectionFeedback& feedback() const { return feedback_; }

    // The drag and tap as the gesture recognizers would deliver them (x in the slider's
    // coordinates, velocity in points per second).
    enum class PanState { Began, Changed, Ended, Cancelled };
    void pan(PanState state, double x, double velocity);
    void tap(double x);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    // The thumb or a tap is on the mark only exactly at the mark's centre.
    bool onMark(double x) const;
    double trackWidth() const { return width(); }
    void positionChanged(bool fromUser);
    void updateValueLabel(double value);
    void raiseValueBlock();
    void animateMark(double to);

    double defaultValue_ = 0.5;
    double thumbX_ = kThumbSize / 2;
    double markX_ = 0;
    double markAlpha_ = 0;
    double markTarget_ = 0;
    bool markVisible_ = true;
    QColor color_;
    QString label_;
    SelectionFeedback feedback_;
    QPointer<ViewAnimation> markAnimation_;
    QPointer<ViewAnimation> thumbAnimation_;
    bool pressed_ = false, dragged_ = false;
    double pressX_ = 0, lastX_ = 0;
};

}  // namespace ui
