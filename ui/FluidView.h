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
    // The liquid's outline in the view's coordinates, now.
    QPainterPath liquidPath() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void moveLevel(double target, double duration);
    QPainterPath wavePath(double amplitude) const;
    void nextCrest();

    std::vector<int> amplitudes_;
    int maxAmplitude_, minAmplitude_, increment_;
    double amplitude_;
    double fillLevel_ = 0;
    double surfaceY_ = 0;
    bool animating_ = false;
    double travelStart_ = 0;
    std::mt19937 random_{20240611u};
    QPointer<ViewAnimation> level_, crest_;
    DisplayLink* link_;
};

}  // namespace ui
