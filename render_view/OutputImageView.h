// The output image view of the render view as its core sees it: the player of the line-boil frame
// sequence (main thread only). The Qt view adapts ui::AnimatedImageView to it; headless use (the
// benchmark, tests) takes HeadlessOutputImageView, which keeps what it is given and counts time
// on the render view's frame clock.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "media/Image.h"

namespace render_view {

class OutputImageView {
public:
    virtual ~OutputImageView() = default;

    virtual void setImage(media::ImageRef image) = 0;
    virtual media::ImageRef image() const = 0;
    // Stored for the next start; a running sequence keeps its frames.
    virtual void setAnimationImages(std::vector<media::ImageRef> frames) = 0;
    virtual const std::vector<media::ImageRef>& animationImages() const = 0;
    // The length of one pass; a running sequence keeps its phase.
    virtual void setAnimationDuration(double seconds) = 0;
    virtual double animationDuration() const = 0;
    virtual void startAnimatingAtFrame(std::size_t frame) = 0;
    virtual void stopAnimating() = 0;
    virtual bool isAnimating() const = 0;
    // The frame shown now (0 when stopped).
    virtual std::size_t animationFrameNumber() const = 0;
    // Puts the view back behind the render view's other content / takes it out of view (the live
    // line-boil preview shows the drawable's own frames meanwhile).
    virtual void attach() = 0;
    virtual void detach() = 0;
    virtual bool isAttached() const = 0;
};

class HeadlessOutputImageView : public OutputImageView {
public:
    // `now`: the time in seconds that playback follows (the render view's frame clock).
    explicit HeadlessOutputImageView(std::function<double()> now) : now_(std::move(now)) {}

    void setImage(media::ImageRef image) override { image_ = std::move(image); }
    media::ImageRef image() const override { return image_; }
    void setAnimationImages(std::vector<media::ImageRef> frames) override { frames_ = std::move(frames); }
    const std::vector<media::ImageRef>& animationImages() const override { return frames_; }
    void setAnimationDuration(double seconds) override;
    double animationDuration() const override { return duration_; }
    void startAnimatingAtFrame(std::size_t frame) override;
    void stopAnimating() override;
    bool isAnimating() const override { return animating_; }
    std::size_t animationFrameNumber() const override;
    void attach() override { attached_ = true; }
    void detach() override { attached_ = false; }
    bool isAttached() const override { return attached_; }

    // How many sequences were started (tests).
    int startCount() const { return starts_; }

private:
    double phaseNow() const;

    std::function<double()> now_;
    media::ImageRef image_;
    std::vector<media::ImageRef> frames_;
    std::vector<media::ImageRef> playing_;
    double duration_ = 0.0;
    bool animating_ = false;
    bool attached_ = true;
    // Playback: the phase (in frames) at `begin_`, advancing at playing_.size() / duration_ a second.
    double begin_ = 0.0;
    double phase_ = 0.0;
    int starts_ = 0;
};

}  // namespace render_view
