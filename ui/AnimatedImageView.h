// Plays a sequence of equally long frames in a loop, or shows a still image. Playback can start at
// any frame, the frame shown now can be read back, and the pass length can change while playing
// without a jump (the phase stays, only the rate changes).
//
// Timing: the view keeps a local clock over the media clock, local = (now - begin) x speed +
// offset, and a frame track that started at local time `trackStart` with phase `trackOffset`:
// frame = floor(((local - trackStart + trackOffset) mod D0) / (D0 / N)), D0 the pass length the
// track was built with.
#pragma once

#include "ui/ImageView.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <cstddef>
#include <limits>

namespace ui {

class DisplayLink;

class AnimatedImageView : public QWidget {
public:
    static constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

    explicit AnimatedImageView(QWidget* parent = nullptr);

    const QList<QImage>& animationImages() const { return animationImages_; }
    // Stored only: a running sequence keeps its frames.
    void setAnimationImages(QList<QImage> images) { animationImages_ = std::move(images); }
    double animationDuration() const { return animationDuration_; }
    // While a sequence is installed, changes its rate so that a pass takes `duration` from now on,
    // keeping the frame on screen (0 freezes it).
    void setAnimationDuration(double duration);
    int animationRepeatCount() const { return repeatCount_; }
    void setAnimationRepeatCount(int count) { repeatCount_ = count; }

    // The still image; a running sequence hides it until stopAnimating.
    void setImage(const QImage& image);
    const QImage& image() const { return still_; }
    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode mode);

    void startAnimating() { startAnimatingAtFrame(0); }
    // Playback begins showing frame k (k taken modulo the frame count). A sequence of one frame
    // shows that frame; of none, the still image.
    void startAnimatingAtFrame(std::size_t k);
    void stopAnimating();
    bool isAnimating() const { return installed_; }

    const QList<QImage>& currentAnimationFrames() const { return currentFrames_; }
    double currentAnimationDuration() const { return currentDuration_; }
    // The index of the frame shown now (0 when stopped).
    std::size_t animationFrameNumber() const;
    // What is on screen now: the frame shown, or the still image.
    QImage shownImage() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double localTime(double now) const { return (now - beginTime_) * speed_ + timeOffset_; }
    std::size_t frameIndexAt(double now) const;
    void tick();

    QList<QImage> animationImages_;
    double animationDuration_ = 0.5;
    int repeatCount_ = 0;
    QImage still_;
    ContentMode mode_ = ContentMode::ScaleToFill;

    bool installed_ = false;
    QList<QImage> currentFrames_;
    double currentDuration_ = 0;
    double speed_ = 1, timeOffset_ = 0, beginTime_ = 0;
    double trackStart_ = 0, trackOffset_ = 0;
    std::size_t painted_ = kNotFound;
    DisplayLink* link_ = nullptr;
};

}  // namespace ui
