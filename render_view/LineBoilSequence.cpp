#include "render_view/LineBoilSequence.h"

#include <charconv>
#include <cmath>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/ParameterText.h"
#include "render_view/SquiggleSequence.h"

using engine::MoxelGraphicsController;

namespace render_view {

namespace {

using parameters::GlobalKey;

const parameters::ParameterId kPeriod = parameters::parameterId(GlobalKey::updateSquigglePeriod);
const parameters::ParameterId kOscillate = parameters::parameterId(GlobalKey::updateSquiggleOscillateOn);

}  // namespace

LineBoilSequence::LineBoilSequence(RendererCore& core, FrameClock& clock,
                                   parameters::AdjustmentAnimationController& settings,
                                   parameters::AdjustmentController& updateQueue, OutputFactory outputFactory)
    : core_(core),
      clock_(clock),
      settings_(settings),
      updateQueue_(updateQueue),
      outputFactory_(std::move(outputFactory)) {}

LineBoilSequence::~LineBoilSequence() {
    stopLivePreview();
    output_.reset();
    main_.close();  // main-thread hand-offs still waiting are dropped
}

// ---- The output image view ----

void LineBoilSequence::setUseOutputImageView(bool use) {
    if (use == (output_ != nullptr)) return;
    if (use) {
        output_ = outputFactory_();
        if (output_) output_->attach();
    } else {
        output_.reset();
    }
    outputPresent_ = output_ != nullptr;
}

void LineBoilSequence::showStill(const media::ImageRef& image) {
    if (!output_) return;
    output_->setImage(image);
    output_->setAnimationImages({});
    output_->stopAnimating();
}

void LineBoilSequence::showUnstyled(const media::ImageRef& picture) {
    // Until its drawing arrives the picture is shown as it is, instead of the previous picture's
    // frames or nothing.
    if (picture && pictureTakesSquiggleSequence(picture->pixelWidth(), picture->pixelHeight())) {
        showStill(picture);
        unstyled_ = picture;
    }
}

void LineBoilSequence::showFirstFrame(const media::ImageRef& frame) {
    if (!output_) return;
    // A still shown on its own stays until the whole sequence is installed: at the end of a wave
    // drag it is the frame the drag ended on, where the new sequence starts, and frame 0 over it
    // would jump back and forth.
    const media::ImageRef unstyled = unstyled_.lock();
    const bool standIn = unstyled != nullptr && output_->image() == unstyled;
    if (output_->animationImages().empty() && !standIn) return;
    showStill(frame);
    emit firstFrameShown(output_.get());
}

// ---- The settings ----

unsigned LineBoilSequence::squiggleFrameCount() const {
    return settings_.squiggleFrameCount();
}

double LineBoilSequence::squiggleFramerate() const {
    return settings_.squiggleFramerate();
}

bool LineBoilSequence::squiggleUseCache() const {
    return settings_.squiggleUseCache();
}

bool LineBoilSequence::squiggleHasAnimation() const {
    return settings_.squiggleHasAnimation();
}

// ---- The sequence ----

void LineBoilSequence::squiggleCacheShouldUpdate() {
    core_.executeBlock([this] { squiggleCacheNeedsUpdate_ = true; });
}

void LineBoilSequence::ensureSquiggleCacheState(MoxelGraphicsController& engine, const Block& block) {
    const bool refresh = squiggleCacheNeedsUpdate_;
    const bool useCache = refresh && squiggleUseCache();
    if (refresh) {
        squiggleCacheNeedsUpdate_ = false;
        engine.setLineBoilCache(useCache ? LineBoilCache::Refresh : LineBoilCache::Still);
    }
    if (block) block();
    if (refresh && useCache) engine.setLineBoilCache(LineBoilCache::Reuse);
}

media::ImageRef LineBoilSequence::drawSquiggleFrame(MoxelGraphicsController& engine, unsigned frame) {
    media::ImageRef image;
    ensureSquiggleCacheState(engine, [&] {
        engine.setSquiggleFrameNumber(static_cast<int>(frame));
        // The engine copies the pixels out of its read-back buffer before handing the buffer back.
        if (std::optional<RenderedImage> rendered = engine.drawCurrentImageToImage())
            image = imageFromRendered(std::move(*rendered));
    });
    return image;
}

void LineBoilSequence::prepareSquiggle() {
    // Renderer queue: the engine is at hand without waiting.
    core_.ask([this](MoxelGraphicsController& engine) { prepareSquiggle(engine); });
}

void LineBoilSequence::prepareSquiggle(MoxelGraphicsController& engine) {
    // The frames are of the picture the engine holds: once the main thread has shown a newer one
    // they are dropped there, never put up over it.
    const std::uint64_t picture = enginePicture_;
    const media::Size size = core_.currentImageSize();
    if (!pictureTakesSquiggleSequence(size.width, size.height)) {
        main_.post([this, picture] {
            if (picture == shownPicture_) showStill(nullptr);
        });
        return;
    }
    main_.post([this] { emit sequenceWillBegin(output_.get()); });

    const unsigned frameCount = squiggleFrameCount();
    char text[16];
    const auto written = std::to_chars(text, text + sizeof text, squigglePeriodForFrameCount(frameCount));
    const std::string& periodKey = parameters::parameter(kPeriod).key;
    const float period = parameters::parseValue(periodKey, std::string_view(text, written.ptr - text));
    if (std::fabs(engine.getAdjustment(periodKey) - period) > 1e-6f) {
        core_.changed();
        // The main thread's mirror follows the period the sequence writes.
        core_.engineSetAdjustment(kPeriod, period);
    }
    engine.setAdjustment(periodKey, true, period);
    const bool oscillating = engine.getAdjustment(parameters::parameter(kOscillate).key) > 0.5f;
    const double framerate = squiggleFramerate();
    const unsigned rendered = renderedSquiggleFrameCount(frameCount, oscillating);

    std::vector<media::ImageRef> frames;
    for (unsigned i = 0; i < rendered; ++i) {
        media::ImageRef frame = drawSquiggleFrame(engine, i);
        if (!frame) continue;
        // A new picture or look shows its first frame without waiting for the others.
        if (i == 0)
            main_.post([this, frame, picture] {
                if (picture == shownPicture_) showFirstFrame(frame);
            });
        frames.push_back(std::move(frame));
    }
    std::vector<media::ImageRef> sequence;
    for (std::size_t index : squiggleSequenceOrder(frames.size(), frameCount, oscillating))
        sequence.push_back(frames[index]);
    main_.post([this, sequence = std::move(sequence), framerate, picture]() mutable {
        if (picture == shownPicture_) installSequence(std::move(sequence), framerate);
        emit sequenceWillFinish(output_.get());
    });
}

void LineBoilSequence::installSequence(std::vector<media::ImageRef> frames, double framerate) {
    if (!output_ || frames.empty()) return;
    if (frames.size() == 1) {
        output_->setImage(frames[0]);
        output_->setAnimationImages(std::move(frames));
        output_->stopAnimating();
        return;
    }
    const std::size_t count = frames.size();
    output_->setImage(nullptr);
    const double duration = framerate != 0.0 ? static_cast<double>(count) / framerate : 0.0;
    output_->setAnimationDuration(duration);
    if (duration == 0.0) {
        if (squiggleLiveFrameNumber_ >= count) squiggleLiveFrameNumber_ = 0;
        output_->setImage(frames[squiggleLiveFrameNumber_]);
        output_->setAnimationImages(std::move(frames));
        output_->stopAnimating();
    } else {
        output_->setAnimationImages(std::move(frames));
        output_->startAnimatingAtFrame(squiggleLiveFrameNumber_);
    }
    squiggleLiveFrameNumber_ = 0;
}

std::vector<media::ImageRef> LineBoilSequence::squiggleImages() const {
    return output_ ? output_->animationImages() : std::vector<media::ImageRef>{};
}

void LineBoilSequence::setSquiggleFramerate(double framesPerSecond) {
    if (!output_) return;
    if (framesPerSecond == 0.0) {
        output_->setAnimationDuration(0.0);
        return;
    }
    const double duration = (1.0 / framesPerSecond) * static_cast<double>(output_->animationImages().size());
    output_->setAnimationDuration(duration);
    if (!output_->isAnimating() && output_->animationImages().size() >= 2)
        output_->startAnimatingAtFrame(squiggleLiveFrameNumber_);
}

// ---- The live preview ----

void LineBoilSequence::renderLiveFrame(MoxelGraphicsController& engine) {
    // At the size the sequences are drawn at, so that a live frame finds the results they keep
    // (the prepared and the layer pictures) and draws only the boil.
    engine.setScreenAtOutputSize(true);
    ensureSquiggleCacheState(engine, [&] {
        if (HM::Graphics::IDevice* device = core_.device()) device->finish();
        engine.render();
    });
}

void LineBoilSequence::beginLiveSquiggleImageUpdates() {
    squiggleLiveUpdate_ = true;
    squiggleLiveFrameNumber_ = output_ ? static_cast<unsigned>(output_->animationFrameNumber()) : 0u;
    const unsigned frame = squiggleLiveFrameNumber_;
    core_.changed();
    core_.post([this, frame](MoxelGraphicsController& engine) {
        engine.setSquiggleFrameNumber(static_cast<int>(frame));
        renderLiveFrame(engine);
    });
    core_.executeBlock([this] {
        main_.post([this] {
            if (!output_) return;
            output_->setAnimationImages({});
            output_->stopAnimating();
            output_->detach();
        });
    });
    liveClock_.reset();
    liveClock_.step(clock_.now(), stepRate());
    liveTicker_ = clock_.makeTicker([this] { updateLiveSquiggleImage(); });
    liveTicker_->start(1);
}

void LineBoilSequence::updateLiveSquiggleImage() {
    if (!squiggleLiveUpdate_) return;
    if (!liveClock_.step(clock_.now(), stepRate())) return;
    unsigned frame = squiggleLiveFrameNumber_ + 1;
    if (frame >= squiggleFrameCount()) frame = 0;
    squiggleLiveFrameNumber_ = frame;
    core_.changed();
    // Through the latest-only queue: ticks that come while a frame renders replace one another.
    updateQueue_.executeRenderBlock(parameters::UpdateKind::Preview, [this, life = main_.token(), frame] {
        if (!life.lock()) return;
        core_.post([this, frame](MoxelGraphicsController& engine) {
            if (!squiggleLiveUpdate_) return;
            engine.setSquiggleFrameNumber(static_cast<int>(frame));
            renderLiveFrame(engine);
        });
    });
}

void LineBoilSequence::finishLiveSquiggleImageUpdates() {
    squiggleLiveUpdate_ = false;
    liveTicker_.reset();
    updateQueue_.clearRenderQueue();
    core_.executeBlock([this] {
        media::ImageRef still;
        core_.ask([&](MoxelGraphicsController& engine) {
            if (std::optional<RenderedImage> rendered = engine.drawCurrentImageToImage())
                still = imageFromRendered(std::move(*rendered));
            engine.setScreenAtOutputSize(false);
        });
        main_.post([this, still] {
            if (!output_) return;
            output_->setImage(still);
            output_->attach();
        });
    });
}

void LineBoilSequence::stopLivePreview() {
    liveTicker_.reset();
    squiggleLiveUpdate_ = false;
}

}  // namespace render_view
