// The render view's headless core on llvmpipe: pictures through the view against the engine driven
// directly, the line-boil sequence it installs, parameters by name and text, the live preview on
// a fake clock, full-size renders, the processed-picture cache, and teardown with work queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/MoxelGraphicsController.h"
#include "foundation/AppConstants.h"
#include "graphics/Graphics.h"
#include "media/ImageData.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "platform/gl/DrawGate.h"
#include "render_view/GraphicsView.h"
#include "render_view/ProcessedImageCache.h"
#include "styles/StyleRegistry.h"
#include "tests/render_view/support/EngineView.h"
#include "tests/render_view/support/Pictures.h"

using engine::MoxelGraphicsController;

namespace {

using render_view::GraphicsView;
using render_view::HeadlessOutputImageView;
using render_view::ManualFrameClock;
using render_view_test::pumpMainQueue;
using render_view_test::testPicture;

constexpr const char* kOscillate = "Update Squiggle Oscillate On/Off";
constexpr const char* kPeriod = "Update Squiggle Period";

class GraphicsViewTest : public ::testing::Test, protected render_view_test::EngineView {
protected:
    void SetUp() override { makeView(); }
    void TearDown() override { dropView(); }
    // Lets the renderer finish what was queued, then the main thread run what it handed over.
    void settle() {
        view->renderer().executeBlockAndWaitForCompletion([] {});
        pumpMainQueue();
    }
    HeadlessOutputImageView* output() { return dynamic_cast<HeadlessOutputImageView*>(view->renderOutputImageView()); }
};

TEST_F(GraphicsViewTest, APictureThroughTheViewRendersAsTheEngineDrivenDirectly) {
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    const media::ImageRef picture = testPicture(48, 36, media::ImageOrientation::Right);

    view->setAdjustments(look->dictionary(), &excluded, true);
    view->setUseRenderOutputImageView(false);
    view->setImageWithImage(picture);
    const media::ImageRef throughView = view->drawCurrentImageToImage();
    ASSERT_NE(throughView, nullptr);

    // The same look and picture on an engine of this thread, without the view in between.
    media::ImageRef direct;
    std::thread([&] {
        auto device = HM::Graphics::createDevice(nullptr, true, false, false, false);
        ASSERT_TRUE(device && device->makeCurrent());
        {
            MoxelGraphicsController engine;
            engine.setCameraViewport(0, 0, 64, 48);
            parameters::EngineAdjustmentTarget target(&engine);
            target.setAdjustments(look->dictionary(), &excluded, false);
            const std::vector<std::uint8_t> rgba = render_view_test::rgbaOf(*picture);
            ASSERT_TRUE(engine.setInputPixels({.time = MediaTime{0, 60, true},
                                               .bufferWidth = 48,
                                               .bufferHeight = 36,
                                               .cropWidth = 48,
                                               .cropHeight = 36,
                                               .outputWidth = 48,
                                               .outputHeight = 36,
                                               .orientation = 3,
                                               .pixelLayout = 2,
                                               .pixels = rgba.data()}));
            engine.render();
            std::optional<RenderedImage> rendered = engine.drawCurrentImageToImage();
            ASSERT_TRUE(rendered.has_value());
            direct = render_view::imageFromRendered(std::move(*rendered));
        }
    }).join();
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(throughView->pixelWidth(), 36);  // turned upright
    EXPECT_EQ(throughView->pixelHeight(), 48);
    EXPECT_LE(render_view_test::maxChannelDifference(*throughView, *direct), 2);
    EXPECT_EQ(view->renderer().currentImageSize(), (media::Size{48, 36}));
    EXPECT_TRUE(view->renderer().currentImageOrientationIsLandscape());
}

TEST_F(GraphicsViewTest, TheBoilSequenceFollowsFrameCountOscillationAndFrameRate) {
    struct Case {
        unsigned frameCount;
        bool oscillating;
        double framerate;
        std::vector<int> shown;  // which rendered frame each shown frame is (-1: keep what was shown)
        bool playing;
        float period;
    };
    const Case cases[] = {
        {4, true, 8, {0, 1, 2, 1}, true, 4},
        {5, false, 8, {0, 1, 2, 3, 4}, true, 5},
        {3, true, 8, {0, 1, 0}, true, 3},
        {2, true, 8, {0, 1}, true, 2},
        {1, true, 8, {0}, false, 2},
        {1, false, 8, {0}, false, 2},
        {0, true, 8, {0}, false, 2},
        {0, false, 8, {-1}, true, 2},
        {4, true, 0, {0, 1, 2, 1}, false, 4},
    };
    const media::ImageRef picture = testPicture(257, 10);
    view->setAdjustment("Moxel Style", view->adjustmentValueForDescription("Moxel Style", "None"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frames " << c.frameCount << (c.oscillating ? " oscillating" : "")
                                        << " at " << c.framerate);
        // A sequence of two frames is showing before, so that a kept sequence can be told apart.
        settings->setSquiggleFrameCount(2);
        settings->setSquiggleFramerate(8);
        view->setAdjustment(kOscillate, 0.0f);
        view->setImageWithImage(picture);
        settle();
        ASSERT_NE(output(), nullptr);
        const std::vector<media::ImageRef> before = view->lineBoil().squiggleImages();
        ASSERT_EQ(before.size(), 2u);

        settings->setSquiggleFrameCount(c.frameCount);
        settings->setSquiggleFramerate(c.framerate);
        view->setAdjustment(kOscillate, c.oscillating ? 1.0f : 0.0f);
        view->reconstructAndDrawView(false);
        settle();
        // The period went in as the text of the count (the engine keeps its own step of it).
        const float period = view->getAdjustment(kPeriod);
        view->setAdjustmentWithDescription(kPeriod, std::to_string(static_cast<int>(c.period)));
        EXPECT_FLOAT_EQ(view->getAdjustment(kPeriod), period);
        const std::vector<media::ImageRef> shown = view->lineBoil().squiggleImages();
        if (c.shown == std::vector<int>{-1}) {
            EXPECT_EQ(shown, before);
            continue;
        }
        ASSERT_EQ(shown.size(), c.shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            ASSERT_NE(shown[i], nullptr);
            // A mirrored frame is the very frame rendered earlier, not a render of its own.
            EXPECT_EQ(shown[i], shown[static_cast<std::size_t>(c.shown[i])]) << i;
            EXPECT_EQ(shown[i]->pixelWidth(), 257);
        }
        EXPECT_EQ(output()->isAnimating(), c.playing);
        if (!c.playing) {
            EXPECT_EQ(output()->image(), shown[0]);
        }
    }
}

TEST_F(GraphicsViewTest, PicturesWithNoSideAbove256PixelsShowNoSequence) {
    settings->setSquiggleFrameCount(4);
    view->setAdjustment("Moxel Style", view->adjustmentValueForDescription("Moxel Style", "None"));
    view->setImageWithImage(testPicture(257, 10));
    settle();
    ASSERT_NE(output(), nullptr);
    EXPECT_FALSE(view->lineBoil().squiggleImages().empty());
    view->setImageWithImage(testPicture(256, 256));
    settle();
    EXPECT_TRUE(view->lineBoil().squiggleImages().empty());
    EXPECT_EQ(output()->image(), nullptr);
    EXPECT_FALSE(output()->isAnimating());
    // Nil clears the engine's picture and keeps the (empty) output view.
    view->setImageWithImage(nullptr);
    settle();
    EXPECT_EQ(view->renderer().currentImageSize(), (media::Size{0, 0}));
    EXPECT_NE(view->renderOutputImageView(), nullptr);
    EXPECT_EQ(view->drawCurrentImageToImage(), nullptr);
}

TEST_F(GraphicsViewTest, ParametersByNameInNumberAndText) {
    const std::string key = "Layer1 Edge xDoG P";
    const double initial = view->getAdjustment(key);
    EXPECT_DOUBLE_EQ(view->renderer().getAdjustmentDefault(key), initial);
    EXPECT_EQ(view->renderer().getAdjustmentDefault("No Such Parameter"), 0.0);
    EXPECT_EQ(view->renderer().defaultAdjustmentsDictionary().size(), view->adjustmentDefaults().size());

    view->setAdjustment(key, 0.25f);
    EXPECT_FLOAT_EQ(view->getAdjustment(key), 0.25f);
    view->renderer().setAdjustmentDefault(key);
    EXPECT_FLOAT_EQ(view->getAdjustment(key), static_cast<float>(initial));

    // Text: each value's text form set by text reads back as the same text.
    struct TextCase {
        const char* key;
        const char* text;
    };
    const TextCase texts[] = {
        {"Gradient Map Type", "User Defined"}, {"Gradient Map Type", "None"}, {"Moxel Style", "None"}, {kPeriod, "6"}};
    for (const TextCase& t : texts) {
        SCOPED_TRACE(t.key);
        view->setAdjustmentWithDescription(t.key, t.text);
        EXPECT_EQ(view->renderer().getAdjustmentString(t.key), t.text);
    }
    const float userDefined = view->adjustmentValueForDescription("Gradient Map Type", "User Defined");
    view->renderer().enableEffectColors(false);
    EXPECT_NE(view->getAdjustment("Gradient Map Type"), userDefined);
    view->renderer().enableEffectColors(true);
    EXPECT_FLOAT_EQ(view->getAdjustment("Gradient Map Type"), userDefined);
}

TEST_F(GraphicsViewTest, ADictionaryResetsWhatItLeavesOutAndRecordsWhatItWrites) {
    const std::string named = "Layer1 Edge xDoG P", leftOut = "Layer2 Strength";
    const float leftOutDefault = static_cast<float>(view->renderer().getAdjustmentDefault(leftOut));
    view->setAdjustment(leftOut, leftOutDefault > 0.5f ? 0.1f : 0.9f);

    parameters::AdjustmentDictionary dictionary{{named, 0.75f}, {"Gradient Map Type", std::string("User Defined")}};
    // Without an exclusion set nothing is reset.
    view->setAdjustments(dictionary, nullptr, false);
    EXPECT_NE(view->getAdjustment(leftOut), leftOutDefault);
    // With one, everything left out goes back to its default; excluded names are not touched even
    // when the dictionary names them.
    const parameters::AdjustmentNameSet excluded{"Gradient Map Type"};
    view->setAdjustmentWithDescription("Gradient Map Type", "None");
    view->setAdjustments(dictionary, &excluded, true);
    EXPECT_FLOAT_EQ(view->getAdjustment(leftOut), leftOutDefault);
    EXPECT_FLOAT_EQ(view->getAdjustment(named), 0.75f);
    EXPECT_EQ(view->renderer().getAdjustmentString("Gradient Map Type"), "None");
    // The cached application recorded the dictionary's values and the resets, nothing else.
    EXPECT_FLOAT_EQ(static_cast<float>(view->renderer().getCachedAdjustment(named)), 0.75f);
    EXPECT_FLOAT_EQ(static_cast<float>(view->renderer().getCachedAdjustment(leftOut)), leftOutDefault);
    EXPECT_EQ(view->renderer().cachedAdjustmentsDictionary().count("Gradient Map Type"), 0u);
    EXPECT_EQ(view->renderer().getCachedAdjustment("No Such Parameter"), 0.0);
}

TEST_F(GraphicsViewTest, TheRendererQueueRunsNestedSubmissionsInline) {
    bool innerRan = false, asyncRanBeforeReturn = false;
    view->renderer().executeBlockAndWaitForCompletion([&] {
        EXPECT_TRUE(view->renderer().isOnRendererQueue());
        view->renderer().executeBlockAndWaitForCompletion([&] { innerRan = true; });
        view->renderer().executeBlock([&] { asyncRanBeforeReturn = true; });
        EXPECT_TRUE(asyncRanBeforeReturn);
    });
    EXPECT_TRUE(innerRan);
    EXPECT_FALSE(view->renderer().isOnRendererQueue());
    EXPECT_EQ(GraphicsView::sharedInstance(), view.get());
}

TEST_F(GraphicsViewTest, GeometryScalesTheDrawableAndTheCameraViewport) {
    view->renderer().setCameraViewport({0, 0, 375.5, 200.25}, 2);
    const media::Rect viewport = view->renderer().cameraViewport();
    EXPECT_EQ(viewport.width, 751);
    EXPECT_EQ(viewport.height, 400);

    view->setFrame({0, 0, 30, 20}, 2);
    EXPECT_EQ(view->layer().width(), 60);
    EXPECT_EQ(view->layer().height(), 40);
    EXPECT_EQ(view->renderer().cameraViewport().width, 60);
    // The same bounds and scale again change nothing.
    view->renderer().setCameraViewport({0, 0, 10, 10}, 1);
    view->setFrame({0, 0, 30, 20}, 2);
    EXPECT_EQ(view->renderer().cameraViewport().width, 10);

    // A frame drawn into the layer after a resize has the drawable's new size (a still picture
    // shows through the output image view: with that off the frames go to the layer).
    view->setImageWithImage(testPicture(30, 20));
    view->setUseRenderOutputImageView(false);
    view->restoreImageWithImage(testPicture(30, 20));
    settle();
    EXPECT_EQ(view->layer().lastFrame().width, 60);
    EXPECT_EQ(view->layer().lastFrame().height, 40);
}

TEST_F(GraphicsViewTest, SetUpLeavesTheMemoryBoundTheHdrFlagAndTheRanges) {
    EXPECT_EQ(view->maximumProcessingDimension(), foundation::DeviceUtility::hasHighMemory() ? 768 : 384);
    EXPECT_TRUE(view->hdrEnabled());
    view->toggleHDR();
    EXPECT_FALSE(view->hdrEnabled());
    for (const GraphicsView::ValueRange range : {view->contrastRange(), view->brightnessRange()}) {
        EXPECT_EQ(range.minimum, 0.0f);
        EXPECT_EQ(range.maximum, 1.0f);
    }
}

TEST_F(GraphicsViewTest, EveryRedrawRunsInTextureCacheStateThree) {
    // Whatever state the engine was left in, a redraw with or without the cache draws in state 3
    // and leaves 3 behind.
    std::vector<int> seen;
    view->setGraphicsWillBeginRender([&] {
        seen.push_back(
            view->renderer().ask([](MoxelGraphicsController& engine) { return engine.textureCacheState(); }));
    });
    view->setImageWithImage(testPicture(20, 20));
    view->setUseRenderOutputImageView(false);
    settle();
    for (bool useCache : {true, false}) {
        SCOPED_TRACE(useCache);
        seen.clear();
        view->renderer().ask([](MoxelGraphicsController& engine) { engine.setTextureCacheState(1); });
        view->reconstructAndDrawView(useCache);
        settle();
        EXPECT_EQ(seen, std::vector<int>{3});
        EXPECT_EQ(
            view->renderer().ask([](MoxelGraphicsController& engine) { return engine.textureCacheState(); }),
            3);
    }
    // The bracket runs its block on the renderer queue, without waiting.
    std::atomic<bool> ranOnQueue{false};
    view->useCache([&] { ranOnQueue = view->renderer().isOnRendererQueue(); });
    settle();
    EXPECT_TRUE(ranOnQueue.load());
}

TEST_F(GraphicsViewTest, TheMasterAdjustmentTableHoldsTheOldControlsZero) {
    // Before any cached application the old controls answer; after one, the table made from them.
    for (const char* name : {"contrast", "brightness", "filmicStrength"})
        EXPECT_EQ(view->getCachedMasterAdjustment(name), 0.0);
    view->setContrast(0.8f);
    view->setStrength(0.5f);
    EXPECT_EQ(view->contrast(), 0.0f);
    EXPECT_EQ(view->strength(), 0.0f);
    const parameters::AdjustmentNameSet excluded;
    view->setAdjustments({{"Layer1 Edge xDoG P", 0.75f}}, &excluded, true);
    for (const char* name : {"contrast", "brightness", "filmicStrength", "noSuchControl"})
        EXPECT_EQ(view->getCachedMasterAdjustment(name), 0.0) << name;
}

TEST_F(GraphicsViewTest, IgnoringUpdatesSkipsWholeFramesHooksIncluded) {
    std::atomic<int> begun{0}, finished{0};
    view->setGraphicsWillBeginRender([&] { ++begun; });
    view->setGraphicsDidFinishRender([&] { ++finished; });
    view->beginIgnoringUpdates();
    view->setImageWithImage(testPicture(20, 20));
    view->setUseRenderOutputImageView(false);
    view->drawView();
    settle();
    EXPECT_EQ(begun.load(), 0);
    EXPECT_EQ(view->layer().presentCount(), 0);
    EXPECT_EQ(view->renderer().currentImageSize(), (media::Size{20, 20}));  // taken, not drawn
    view->endIgnoringUpdates();
    view->drawView();
    settle();
    EXPECT_EQ(begun.load(), 1);
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(view->layer().presentCount(), 1);
}

TEST_F(GraphicsViewTest, TheFrameTickerStartsOnceAndRestartsWithANewInterval) {
    std::atomic<int> frames{0};
    view->setGraphicsDidFinishRender([&] { ++frames; });
    view->startAnimation();
    view->startAnimation();
    EXPECT_EQ(clock->runningTickers(), 1);
    clock->advance(0.1);  // six refreshes at 60 Hz
    settle();
    EXPECT_EQ(frames.load(), 6);
    view->setAnimationFrameInterval(0);
    EXPECT_EQ(view->animationFrameInterval(), 1);
    view->setAnimationFrameInterval(2);
    EXPECT_EQ(clock->runningTickers(), 1);
    frames = 0;
    clock->advance(0.1);
    settle();
    EXPECT_EQ(frames.load(), 3);
    // Resigning active stops the ticker; becoming active again restarts it.
    view->applicationWillResignActive();
    EXPECT_FALSE(view->isAnimating());
    view->applicationDidEnterBackground();
    view->applicationDidBecomeActive();
    EXPECT_TRUE(view->isAnimating());
    view->stopAnimation();
    EXPECT_EQ(clock->runningTickers(), 0);
}

TEST_F(GraphicsViewTest, TheLivePreviewAdvancesOncePerBoilFrameAndEndsOnAStill) {
    settings->setSquiggleFrameCount(4);
    settings->setSquiggleFramerate(8);
    view->setAdjustment("Moxel Style", view->adjustmentValueForDescription("Moxel Style", "None"));
    view->setImageWithImage(testPicture(300, 20));
    settle();
    ASSERT_EQ(view->lineBoil().squiggleImages().size(), 4u);
    clock->advance(0.4);  // the sequence now shows frame 3 (of 1/8 s each)
    ASSERT_EQ(output()->animationFrameNumber(), 3u);

    const int presentsBefore = view->layer().presentCount();
    view->lineBoil().beginLiveSquiggleImageUpdates();
    settle();
    EXPECT_EQ(view->lineBoil().squiggleLiveFrameNumber(), 3u);
    EXPECT_FALSE(output()->isAttached());
    EXPECT_TRUE(view->lineBoil().squiggleImages().empty());
    EXPECT_EQ(view->layer().presentCount(), presentsBefore + 1);

    clock->advance(0.1);  // less than 1/8 s: no step
    settle();
    EXPECT_EQ(view->lineBoil().squiggleLiveFrameNumber(), 3u);
    clock->advance(0.05);  // past 1/8 s: one step, wrapping past the last frame
    settle();
    EXPECT_EQ(view->lineBoil().squiggleLiveFrameNumber(), 0u);
    EXPECT_EQ(view->layer().presentCount(), presentsBefore + 2);

    view->lineBoil().finishLiveSquiggleImageUpdates();
    settle();
    EXPECT_TRUE(output()->isAttached());
    EXPECT_NE(output()->image(), nullptr);
    EXPECT_TRUE(view->lineBoil().squiggleImages().empty());
    EXPECT_EQ(clock->runningTickers(), 0);
    // The next sequence starts where the preview stopped.
    view->lineBoil().setSquiggleLiveFrameNumber(2);
    view->reconstructAndDrawView(false);
    settle();
    EXPECT_EQ(output()->animationFrameNumber(), 2u);
    EXPECT_EQ(view->lineBoil().squiggleLiveFrameNumber(), 0u);
}

// The live preview draws on screen at the size its sequences are drawn at (so its frames find what
// the sequence drew and draw only the boil), and the frames on screen after it are drawn at the
// view's size again.
TEST_F(GraphicsViewTest, TheLivePreviewDrawsAtTheSizeOfTheSequences) {
    settings->setSquiggleFrameCount(4);
    view->setImageWithImage(testPicture(300, 20));
    settle();
    ASSERT_EQ(view->lineBoil().squiggleImages().size(), 4u);
    const auto atOutputSize = [this] {
        return view->renderer().ask([](MoxelGraphicsController& e) { return e.screenAtOutputSize(); });
    };
    EXPECT_FALSE(atOutputSize());
    view->lineBoil().beginLiveSquiggleImageUpdates();
    settle();
    EXPECT_TRUE(atOutputSize());
    view->lineBoil().finishLiveSquiggleImageUpdates();
    settle();
    EXPECT_FALSE(atOutputSize());
}

// An output image view that keeps every picture it was given to show on its own.
class RecordingOutputImageView : public HeadlessOutputImageView {
public:
    RecordingOutputImageView(std::function<double()> now, std::vector<media::ImageRef>& shown)
        : HeadlessOutputImageView(std::move(now)), shown_(shown) {}
    void setImage(media::ImageRef image) override {
        shown_.push_back(image);
        HeadlessOutputImageView::setImage(std::move(image));
    }

private:
    std::vector<media::ImageRef>& shown_;
};

// A sequence's first frame goes up at once, before the others are rendered, over a sequence that
// plays (a new look) and over the unstyled picture that stands in for the drawing; over the still
// that a wave drag leaves (the frame the drag ended on) nothing shows until the whole sequence.
TEST_F(GraphicsViewTest, TheFirstFrameShowsAtOnceOnlyOverASequenceOrTheUnstyledPicture) {
    std::vector<media::ImageRef> shown;
    dropView();
    outputFactory = [this, &shown] {
        return std::make_unique<RecordingOutputImageView>([this] { return clock->now(); }, shown);
    };
    makeView();
    settings->setSquiggleFrameCount(4);
    settings->setSquiggleFramerate(8);
    view->setAdjustment("Moxel Style", view->adjustmentValueForDescription("Moxel Style", "None"));
    const media::ImageRef picture = testPicture(300, 20);
    struct Case {
        const char* name;
        std::function<void()> before;  // what is shown when the drawing starts
        std::function<void()> draw;
        bool firstFrameAtOnce;
    };
    const Case cases[] = {
        {"over a playing sequence", [] {}, [this] { view->reconstructAndDrawView(false); }, true},
        {"over the unstyled picture", [this] { view->setImageWithImage(nullptr); },
         [this, &picture] { view->showImageWithImage(picture); }, true},
        {"over the still a wave drag left",
         [this] {
             view->lineBoil().beginLiveSquiggleImageUpdates();
             settle();
             view->lineBoil().finishLiveSquiggleImageUpdates();
         },
         [this] { view->reconstructAndDrawView(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setImageWithImage(picture);
        settle();
        ASSERT_TRUE(output()->isAnimating());
        c.before();
        settle();
        shown.clear();
        c.draw();
        settle();
        const std::vector<media::ImageRef> frames = view->lineBoil().squiggleImages();
        ASSERT_EQ(frames.size(), 4u);
        std::erase(shown, picture);  // the unstyled picture itself
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front() == frames[0], c.firstFrameAtOnce);
        EXPECT_TRUE(output()->isAnimating());
    }
}

// An output image view that keeps everything put up on it: the stills and the sequences.
class EverythingShownView : public HeadlessOutputImageView {
public:
    EverythingShownView(std::function<double()> now, std::vector<media::ImageRef>& stills,
                        std::vector<std::vector<media::ImageRef>>& sequences)
        : HeadlessOutputImageView(std::move(now)), stills_(stills), sequences_(sequences) {}
    void setImage(media::ImageRef image) override {
        if (image) stills_.push_back(image);
        HeadlessOutputImageView::setImage(std::move(image));
    }
    void setAnimationImages(std::vector<media::ImageRef> frames) override {
        if (!frames.empty()) sequences_.push_back(frames);
        HeadlessOutputImageView::setAnimationImages(std::move(frames));
    }

private:
    std::vector<media::ImageRef>& stills_;
    std::vector<std::vector<media::ImageRef>>& sequences_;
};

// A picture given to the view while what was drawn for the one before it is still on its way to
// the main thread (a start's photos one after another): none of the earlier picture's frames
// goes up over the later one, and the later one's sequence is what plays.
TEST_F(GraphicsViewTest, FramesDrawnForAReplacedPictureNeverReachTheScreen) {
    std::vector<media::ImageRef> stills;
    std::vector<std::vector<media::ImageRef>> sequences;
    dropView();
    outputFactory = [this, &stills, &sequences] {
        return std::make_unique<EverythingShownView>([this] { return clock->now(); }, stills, sequences);
    };
    makeView();
    settings->setSquiggleFrameCount(4);
    settings->setSquiggleFramerate(8);
    view->setAdjustment("Moxel Style", view->adjustmentValueForDescription("Moxel Style", "None"));
    struct Case {
        const char* name;
        std::function<void(const media::ImageRef&)> give;
    };
    const Case cases[] = {
        {"shown without waiting", [this](const media::ImageRef& picture) { view->showImageWithImage(picture); }},
        {"set, waiting for its drawing", [this](const media::ImageRef& picture) { view->setImageWithImage(picture); }},
    };
    int width = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const media::ImageRef earlier = testPicture(width, 20);
        const media::ImageRef later = testPicture(width + 20, 30);
        width += 40;
        view->showImageWithImage(earlier);
        // The renderer has drawn the earlier picture; its frames wait for the main thread.
        view->renderer().executeBlockAndWaitForCompletion([] {});
        stills.clear();
        sequences.clear();
        c.give(later);
        settle();
        const std::vector<media::ImageRef> frames = view->lineBoil().squiggleImages();
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(view->renderer().currentImageSize(), (media::Size{static_cast<double>(width - 20), 30}));
        for (const media::ImageRef& still : stills)
            EXPECT_TRUE(still == later || std::find(frames.begin(), frames.end(), still) != frames.end())
                << "a frame of the earlier picture went up";
        for (const std::vector<media::ImageRef>& sequence : sequences)
            EXPECT_EQ(sequence, frames) << "the earlier picture's sequence went up";
        EXPECT_FALSE(sequences.empty());
        EXPECT_TRUE(output()->isAnimating());
    }
}

TEST_F(GraphicsViewTest, AFullSizeRenderAnswersThePictureAtItsOwnSizeAndRestoresTheDisplayPicture) {
    view->setAdjustment("Moxel Style", view->adjustmentValueForDescription("Moxel Style", "None"));
    const media::ImageRef display = testPicture(40, 30);
    const media::ImageRef full = testPicture(160, 120);
    view->setImageWithImage(display);
    settle();
    const render_view::FullSizeResult result = view->drawImageToImage(full, display);
    ASSERT_NE(result.image, nullptr) << result.error;
    EXPECT_EQ(result.image->pixelWidth(), 160);
    EXPECT_EQ(result.image->pixelHeight(), 120);
    EXPECT_EQ(view->renderer().currentImageSize(), (media::Size{40, 30}));
    // Style "None" shows the picture as it is.
    EXPECT_LE(render_view_test::maxChannelDifference(*result.image, *full), 2);

    // Without a restore picture the rendered one stays in the engine.
    ASSERT_NE(view->drawImageToImage(full).image, nullptr);
    EXPECT_EQ(view->renderer().currentImageSize(), (media::Size{160, 120}));

    // A video that cannot be read gives the placeholder without a movie and the reason; the
    // display picture is put back.
    media::ImageRef withVideo = testPicture(40, 30);
    media::setAssociatedVideoAsset(*withVideo, std::make_shared<media::VideoAsset>());
    const render_view::FullSizeResult refused = view->drawImageToImage(withVideo, display);
    ASSERT_NE(refused.image, nullptr);
    EXPECT_EQ(media::associatedVideoAsset(*refused.image), nullptr);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(view->renderer().currentImageSize(), (media::Size{40, 30}));
    EXPECT_FALSE(view->drawImageToImage(nullptr).error.empty());
}

TEST_F(GraphicsViewTest, TheProcessedPictureCacheRendersAgainAfterAnyChange) {
    view->setAdjustment("Moxel Style", view->adjustmentValueForDescription("Moxel Style", "None"));
    view->setImageWithImage(testPicture(40, 30));
    render_view::ProcessedImageCache cache;
    const media::ImageRef first = cache.image(*view);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.image(*view), first);
    EXPECT_EQ(cache.renderCount(), 1);
    // A parameter written without a redraw still makes the cached picture stale.
    view->renderer().setAdjustment("CA Post Grayscale On/Off", 1.0f, false);
    const media::ImageRef second = cache.image(*view);
    EXPECT_EQ(cache.renderCount(), 2);
    EXPECT_NE(second, first);
    view->setImageWithImage(testPicture(20, 10));
    EXPECT_EQ(cache.image(*view)->pixelWidth(), 20);
    EXPECT_EQ(cache.renderCount(), 3);
}

TEST_F(GraphicsViewTest, FacesAreSoughtOnlyWhenAskedAndHandedToTheEngine) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    view->setFaceDetector([calls](const media::ImageRef& picture) {
        ++*calls;
        render_view::FaceDetection found;
        found.width = picture->pixelWidth();
        found.height = picture->pixelHeight();
        render_view::DetectedFace face;
        face.width = static_cast<float>(picture->pixelWidth()) / 2;
        face.height = face.width;
        found.faces.push_back(face);
        return found;
    });
    const auto engineFaces = [this] {
        return view->renderer().ask(
            [](MoxelGraphicsController& engine) { return engine.currentFaceFeatures().size(); });
    };
    view->setImageWithImage(testPicture(40, 30));
    EXPECT_EQ(calls->load(), 0);
    view->setDetectFeatures(true);
    view->beginIgnoringUpdates();
    view->setImageWithImage(testPicture(40, 30));
    view->endIgnoringUpdates();
    EXPECT_EQ(calls->load(), 0);
    view->setImageWithImage(testPicture(40, 30));
    EXPECT_EQ(calls->load(), 1);
    EXPECT_EQ(engineFaces(), 1u);
    // A picture that carries a video is not searched: the engine gets no faces; the output image
    // view goes, since videos draw into the drawable.
    media::ImageRef withVideo = testPicture(40, 30);
    media::setAssociatedVideoAsset(*withVideo, std::make_shared<media::VideoAsset>());
    view->setImageWithImage(withVideo);
    EXPECT_EQ(calls->load(), 1);
    EXPECT_EQ(engineFaces(), 0u);
    EXPECT_EQ(view->renderOutputImageView(), nullptr);
    EXPECT_NE(view->videoPlayback().videoAsset(), nullptr);
    // A list handed in directly reaches the engine too.
    view->setFaceFeatures({FaceFeature{}, FaceFeature{}});
    EXPECT_EQ(engineFaces(), 2u);
}

// The user waits for a new picture's first frame from its upload on: the background warm-up's
// processes are held still while its faces are sought, as while its frame is drawn, and let go
// after, whether the picture is set or shown.
TEST_F(GraphicsViewTest, TheBackgroundWarmUpIsHeldStillFromAPicturesUploadToItsFirstFrame) {
    auto held = std::make_shared<std::atomic<int>>(-1);
    view->setFaceDetector([held](const media::ImageRef& picture) {
        *held = platform::DrawGate::backgroundProcessesHeldStill() ? 1 : 0;
        render_view::FaceDetection found;
        found.width = picture->pixelWidth();
        found.height = picture->pixelHeight();
        return found;
    });
    view->setDetectFeatures(true);
    view->setImageWithImage(testPicture(40, 30));
    EXPECT_EQ(held->load(), 1) << "set";
    EXPECT_FALSE(platform::DrawGate::backgroundProcessesHeldStill());
    *held = -1;
    view->showImageWithImage(testPicture(40, 24));
    settle();
    EXPECT_EQ(held->load(), 1) << "shown";
    EXPECT_FALSE(platform::DrawGate::backgroundProcessesHeldStill());
}

TEST_F(GraphicsViewTest, EachNewPictureStartsTheLineBoilClockAfresh) {
    const auto step = [this](double seconds) {
        bool stepped = false;
        view->renderer().executeBlockAndWaitForCompletion(
            [&] { stepped = view->lineBoil().streamedLineBoil().clock().step(seconds, 8.0); });
        return stepped;
    };
    view->setImageWithImage(testPicture(20, 20));
    EXPECT_TRUE(step(1.0));
    EXPECT_FALSE(step(1.05));
    view->setImageWithImage(testPicture(20, 20));
    EXPECT_TRUE(step(1.05));  // the previous picture's step does not hold this one back
}

// Teardown must end even when the test is broken: a watchdog ends the program instead of hanging.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_condition_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fputs("teardown did not finish: deadlock\n", stderr);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_condition_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_condition_;
    bool done_ = false;
    std::thread thread_;
};

TEST_F(GraphicsViewTest, TeardownWithWorkQueuedLosesNothingAndNeverDeadlocks) {
    auto frames = std::make_shared<std::atomic<int>>(0);
    auto lastValue = std::make_shared<std::atomic<float>>(-1.0f);
    view->setGraphicsDidFinishRender([frames] { ++*frames; });
    view->setAdjustment("Moxel Style", view->adjustmentValueForDescription("Moxel Style", "None"));
    view->setImageWithImage(testPicture(300, 20));  // the frames build sequences for the main thread
    *frames = 0;
    constexpr int kDraws = 12;
    for (int i = 0; i < kDraws; ++i) {
        view->renderer().setAdjustment("Layer2 Strength", static_cast<float>(i) / 20.0f, false);
        view->drawView();
    }
    view->renderer().post(
        [lastValue](MoxelGraphicsController& engine) { *lastValue = engine.getAdjustment("Layer2 Strength"); });
    {
        Watchdog watchdog(std::chrono::seconds(120));
        view.reset();
    }
    EXPECT_EQ(frames->load(), kDraws);
    EXPECT_FLOAT_EQ(lastValue->load(), static_cast<float>(kDraws - 1) / 20.0f);
    EXPECT_EQ(GraphicsView::sharedInstance(), nullptr);
    // The sequences handed to the main thread after the view went are dropped, not delivered to it.
    pumpMainQueue();
}


// A face finder for the hand-off cases: it notes the width of each picture it searches, and holds
// the renderer in the first search until released (as a slow search of a large photo does while
// more pictures come).
struct HeldSearches {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> searched;
    bool release = false;
    render_view::GraphicsView::FaceDetector detector() {
        return [this](const media::ImageRef& picture) {
            std::unique_lock lock(mutex);
            searched.push_back(picture->pixelWidth());
            changed.notify_all();
            if (searched.size() == 1) changed.wait_for(lock, std::chrono::seconds(60), [this] { return release; });
            return render_view::FaceDetection{};
        };
    }
    bool waitForFirst() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return !searched.empty(); });
    }
    void releaseFirst() {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
    }
    std::vector<int> widths() {
        std::lock_guard lock(mutex);
        return searched;
    }
};

// The frames drawn, counted; the searches for faces held by `searches`, faces looked for.
std::shared_ptr<std::atomic<int>> countFramesAndHoldSearches(GraphicsView& view, HeldSearches& searches) {
    view.setAdjustment("Moxel Style", view.adjustmentValueForDescription("Moxel Style", "None"));
    auto frames = std::make_shared<std::atomic<int>>(0);
    view.setGraphicsDidFinishRender([frames] { ++*frames; });
    view.setFaceDetector(searches.detector());
    view.setDetectFeatures(true);
    return frames;
}

// Pictures shown in quick succession (a start's photos, one after another) replace one another
// while they wait for the renderer: only the one under way and the last are searched for faces,
// taken by the engine and drawn.
TEST_F(GraphicsViewTest, PicturesShownWhileTheRendererIsBusyAreReplacedByTheLast) {
    HeldSearches searches;
    const auto frames = countFramesAndHoldSearches(*view, searches);
    constexpr int kPictures = 30;
    view->showImageWithImage(testPicture(40, 24));
    ASSERT_TRUE(searches.waitForFirst());
    for (int i = 1; i <= kPictures; ++i) view->showImageWithImage(testPicture(40 + i, 24));
    searches.releaseFirst();
    settle();
    EXPECT_EQ(searches.widths(), (std::vector<int>{40, 40 + kPictures}));
    EXPECT_EQ(frames->load(), 2);
    EXPECT_EQ(view->renderer().currentImageSize(), (media::Size{40.0 + kPictures, 24}));
}

// A quit with pictures waiting ends the work at once: the view goes after the search under way,
// and no picture still waiting is searched or drawn for the window that went.
TEST_F(GraphicsViewTest, TeardownWithPicturesWaitingSearchesAndDrawsNoneOfThem) {
    HeldSearches searches;
    const auto frames = countFramesAndHoldSearches(*view, searches);
    view->showImageWithImage(testPicture(40, 24));
    ASSERT_TRUE(searches.waitForFirst());
    for (int i = 1; i <= 30; ++i) view->showImageWithImage(testPicture(40 + i, 24));
    // The search under way ends once the quit has begun.
    std::atomic<bool> quitting{false};
    std::thread releaser([&] {
        while (!quitting) std::this_thread::yield();
        searches.releaseFirst();
    });
    {
        Watchdog watchdog(std::chrono::seconds(120));
        quitting = true;
        view.reset();
    }
    releaser.join();
    EXPECT_EQ(searches.widths(), std::vector<int>{40}) << "pictures searched after the quit";
    EXPECT_LE(frames->load(), 1);
    pumpMainQueue();
}

}  // namespace
