// A body of liquid whose surface is a travelling wave with a slowly changing height, filled or
// drained to a level with a rising or falling animation.
#pragma once

#include "ui/Animation.h"
#include "ui/Clock.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <random>
#include <vector>

namespace ui {

class FluidView : public QWidget {
public:
    explicit FluidView(QWidget* parent = nullptr, double startElevation = 0, int maxAmplitude = 40,
                       int minAmplitude = 5, int amplitudeIncrement = 5);

    QColor fillColor = QColor(0x6b, 0xb9, 0xf0);
    QColor strokeColor = QColor(0x6b, 0xb9, 0xf0);
    double lineWidth = 1;
    bool fillAutoReverse = true;
    double fillRepeatCount = std::numeric_limits<double>::infinity();
    double fillDuration = 7;
    double relativeWaveDuration = 1;

    const std::vector<int>& amplitudeArray() const { return amplitudes_; }
    int waveLength() const { return std::max(2, width()); }
    double fillLevel() const { return fillLevel_; }
    // The surface height from the top (what the level animation moves).
    double surfaceY() const { return surfaceY_; }
    bool isAnimating() const { return animating_; }

    void beginAnimating();
    void finishAnimating();
    void fillTo(double level);
    void drainTo(double level);
    void keepStationary();
    void updateStartElevation(double elevation);

    // Freezes the travel, the wave height and the level where they are, and lets them go on from there.
    void pauseAnimations();
    void resumeAnimations();
    bool animationsPaused() const { return paused_; }
    // Leaving the window stops the waves (and, when set, drops the level's movement); entering it starts them.
    bool removeAllAnimationsWhenRemovedFromSuperview = true;

    // Tilt: the device's roll (radians) turns the liquid against it and, leaning one way or the
    // other, sets which way the waves travel. A roll other than 0 when the waves start selects it.
    double roll = 0;
    double rollOrientationAdjustment = 0;
    int waveDirection() const { return waveDirection_; }
    // The liquid's turn now (radians, clockwise).
    double tiltAngle() const { return tilt_; }
    // A motion sample: the attitude quaternion of the device.
    void addTiltAnimations(double x, double y, double z, double w);
    // A new device orientation (1 portrait, 2 upside down, 3 and 4 the landscapes): the liquid is
    // laid out again for the view's size and refills to its level.
    void setDeviceOrientation(int orientation);
    int deviceOrientation() const { return orientation_; }
    // The liquid's outline in the view's coordinates, now.
    QPainterPath liquidPath() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double layerTime() const;
    double travelOffset() const;
    void updateRollAdjustment();
    void reInitializeLayer();
    void moveLevel(double target, double duration);
    QPainterPath wavePath(double amplitude) const;
    void nextCrest();

    std::vector<int> amplitudes_;
    int maxAmplitude_, minAmplitude_, increment_;
    double amplitude_;
    double fillLevel_ = 0;
    double surfaceY_ = 0;
    double modelY_ = 0;
    double startElevation_ = 0;
    bool initialFill_ = true;
    bool animating_ = false;
    double travelStart_ = 0;
    bool paused_ = false;
    double pausedAt_ = 0, pausedTotal_ = 0;
    int waveDirection_ = 0;
    bool tilting_ = false;
    double tilt_ = 0;
    int orientation_ = 1;
    QPointer<ViewAnimation> tiltAnimation_;
    std::mt19937 random_{20240611u};
    QPointer<ViewAnimation> level_, crest_;
    DisplayLink* link_;
};

}  // namespace ui
