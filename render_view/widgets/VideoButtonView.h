// The round play button laid over a picture that carries a video: a translucent dark disc with a
// white triangle in the middle of the area it covers. A click anywhere on it calls its block (the
// container plays the video, or stops it while it plays). It fades out while the video plays and
// stays there, invisible, to take the tap that stops it.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace render_view {

class VideoButtonView : public QWidget {
public:
    explicit VideoButtonView(QWidget* parent = nullptr);
    void setBlock(std::function<void()> block) { block_ = std::move(block); }
    // 0 (hidden) to 1; with `seconds` above 0 the change is animated.
    void setAlpha(double alpha, double seconds = 0);
    double alpha() const { return alpha_; }
    // The disc's diameter for the size of the area (a fifth of the shorter side, 44 to 96 points).
    static double diameterFor(QSize area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> block_;
    double alpha_ = 1.0;
    QVariantAnimation fade_;
};

}  // namespace render_view
