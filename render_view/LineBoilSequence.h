// The render view's line-boil sequence: a still picture is shown as a loop of rendered line-boil
// frames in the output image view (which frames and in which order: SquiggleSequence.h), rebuilt
// whenever the picture, the look or the animation changes; while a wave is dragged the live preview
// draws the boil frame by frame into the drawable instead. It also keeps the line-boil step clock
// of streamed video frames (restarted with every new picture).
//
// Threads: main thread unless it says otherwise; the frames are rendered on the renderer queue of
// the core, and what they hand to the output image view goes through the main queue.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/Image.h"
#include "render_view/FrameClock.h"
#include "render_view/LineBoilClock.h"
#include "render_view/OutputImageView.h"
#include "render_view/RendererCore.h"

namespace engine {
class MoxelGraphicsController;
}

namespace parameters {
class AdjustmentAnimationController;
class AdjustmentController;
}  // namespace parameters

namespace render_view {

class LineBoilSequence : public QObject {
    Q_OBJECT

public:
    using OutputFactory = std::function<std::unique_ptr<OutputImageView>()>;
    // `settings`: the line-boil frame count, rate and cache switch; `updateQueue`: the latest-only
    // queue the live preview's ticks go through; `outputFactory` makes the output image view.
    LineBoilSequence(RendererCore& core, FrameClock& clock, parameters::AdjustmentAnimationController& settings,
                     parameters::AdjustmentController& updateQueue, OutputFactory outputFactory);
    ~LineBoilSequence() override;

    // ---- The output image view ----
    void setUseOutputImageView(bool use);
    OutputImageView* outputImageView() const { return output_.get(); }
    // Shows a still picture as it is (a picture that takes a sequence, until its frames arrive).
    void showUnstyled(const media::ImageRef& picture);
    // The pictures given to the view are counted: a new one is shown from now (main thread; the
    // count it has), and the engine has taken the one of that count (renderer queue). What is
    // drawn for a picture that another has replaced since never reaches the output image view.
    std::uint64_t pictureShown() { return ++shownPicture_; }
    void pictureTaken(std::uint64_t picture) { enginePicture_ = picture; }

    // ---- The settings ----
    unsigned squiggleFrameCount() const;
    double squiggleFramerate() const;
    bool squiggleUseCache() const;
    bool squiggleHasAnimation() const;
    // The rate at which streamed frames step the boil: the frame rate, or 0 without animation.
    double stepRate() const { return squiggleHasAnimation() ? squiggleFramerate() : 0.0; }

    // ---- The sequence ----
    // Whether a frame drawn now builds a sequence (the output image view is up and no live preview
    // runs) instead of rendering into the drawable. Any thread.
    bool drawsSequences() const { return outputPresent_ && !squiggleLiveUpdate_; }
    // Renders the sequence of the picture in the engine and hands it to the output image view, the
    // first frame at once (renderer queue).
    void prepareSquiggle();
    // Marks the cached boil for rebuild at the next build.
    void squiggleCacheShouldUpdate();
    // The sequence installed last (empty while none).
    std::vector<media::ImageRef> squiggleImages() const;
    void setSquiggleFramerate(double framesPerSecond);

    // ---- The live preview ----
    void beginLiveSquiggleImageUpdates();
    void updateLiveSquiggleImage();
    void finishLiveSquiggleImageUpdates();
    bool isLiveSquiggleUpdating() const { return squiggleLiveUpdate_.load(); }
    unsigned squiggleLiveFrameNumber() const { return squiggleLiveFrameNumber_; }
    void setSquiggleLiveFrameNumber(unsigned frame) { squiggleLiveFrameNumber_ = frame; }
    // Ends the live preview's ticks and the renders still queued for it (teardown).
    void stopLivePreview();

    // The line-boil steps of streamed frames of video playback (renderer queue); every new picture
    // restarts its clock.
    StreamedLineBoil& streamedLineBoil() { return streamed_; }

signals:
    // Around each sequence build, on the main thread, with the output image view.
    void sequenceWillBegin(OutputImageView* output);
    void sequenceWillFinish(OutputImageView* output);
    // A new sequence's first frame is on screen (the new picture or look shows) while the others
    // are still being drawn; on the main thread.
    void firstFrameShown(OutputImageView* output);

private:
    void prepareSquiggle(engine::MoxelGraphicsController& engine);
    void ensureSquiggleCacheState(engine::MoxelGraphicsController& engine, const Block& block);
    media::ImageRef drawSquiggleFrame(engine::MoxelGraphicsController& engine, unsigned frame);
    void renderLiveFrame(engine::MoxelGraphicsController& engine);
    void installSequence(std::vector<media::ImageRef> frames, double framerate);
    void showStill(const media::ImageRef& image);
    // A sequence's first frame, shown before the others are rendered: over a sequence that plays
    // or over the unstyled picture standing in for the drawing, never over another still.
    void showFirstFrame(const media::ImageRef& frame);

    RendererCore& core_;
    FrameClock& clock_;
    parameters::AdjustmentAnimationController& settings_;
    parameters::AdjustmentController& updateQueue_;
    OutputFactory outputFactory_;
    MainHandOff main_;

    // Main thread.
    std::unique_ptr<OutputImageView> output_;
    std::unique_ptr<FrameTicker> liveTicker_;
    LineBoilClock liveClock_;  // paces the live preview's ticks
    unsigned squiggleLiveFrameNumber_ = 0;
    std::weak_ptr<media::Image> unstyled_;  // the picture showUnstyled put up
    std::uint64_t shownPicture_ = 0;

    // Read by the renderer's frames.
    std::atomic<bool> outputPresent_{false};
    std::atomic<bool> squiggleLiveUpdate_{false};
    // Renderer queue.
    bool squiggleCacheNeedsUpdate_ = true;
    std::uint64_t enginePicture_ = 0;
    StreamedLineBoil streamed_;
};

}  // namespace render_view
