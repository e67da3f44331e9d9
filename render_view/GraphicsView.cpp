#include "render_view/GraphicsView.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/MoxelGraphicsController.h"
#include "foundation/AppConstants.h"
#include "graphics/Graphics.h"
#include "media/Bitmap.h"
#include "media/LivePhoto.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/ParameterText.h"
#include "platform/dispatch/Queue.h"
#include "render_view/SquiggleSequence.h"

namespace render_view {

namespace {

std::atomic<GraphicsView*> gShared{nullptr};

constexpr const char* kPeriodKey = "Update Squiggle Period";
constexpr const char* kOscillateKey = "Update Squiggle Oscillate On/Off";
constexpr const char* kGradientMapKey = "Gradient Map Type";

int pixelSide(double points, double scale) {
    const double pixels = std::floor(points * scale);
    if (!(pixels >= 1.0)) return 1;
    return static_cast<int>(std::min(pixels, 16384.0));
}

// The video asset or Live Photo context that rides on a record's picture.
std::shared_ptr<media::VideoAsset> videoAssetOf(const std::shared_ptr<media::ImageData>& record) {
    if (!record) return nullptr;
    if (media::ImageRef picture = record->uiImage()) return media::associatedVideoAsset(*picture);
    return nullptr;
}

bool carriesLivePhoto(const std::shared_ptr<media::ImageData>& record) {
    if (!record) return false;
    return std::dynamic_pointer_cast<media::LivePhotoContext>(record->associatedObject()) != nullptr ||
           std::dynamic_pointer_cast<media::LivePhoto>(record->associatedObject()) != nullptr;
}

}  // namespace

media::ImageRef imageFromRendered(RenderedImage rendered) {
    if (rendered.width < 1 || rendered.height < 1 || rendered.pixels.empty()) return nullptr;
    auto bitmap = std::make_shared<media::Bitmap>();
    bitmap->width = rendered.width;
    bitmap->height = rendered.height;
    bitmap->bytesPerRow = rendered.bytesPerRow;
    bitmap->format = {8, 32, media::AlphaInfo::NoneSkipFirst, media::ByteOrder::Little32, false};
    bitmap->data = std::move(rendered.pixels);
    return media::Image::create(bitmap);
}

// ---- Set-up and teardown ----

GraphicsView::GraphicsView(Options options)
    : clock_(options.clock ? std::move(options.clock) : std::make_shared<ManualFrameClock>()),
      animationSettings_(options.animationSettings ? options.animationSettings
                                                   : &parameters::AdjustmentAnimationController::shared()),
      updateQueue_(options.updateQueue ? options.updateQueue : &parameters::AdjustmentController::shared()),
      outputFactory_(std::move(options.outputImageViewFactory)),
      frame_(options.frame),
      contentScale_(options.contentScale > 0 ? options.contentScale : 1.0) {
    if (!outputFactory_) {
        auto* clock = clock_.get();
        outputFactory_ = [clock] {
            return std::make_unique<HeadlessOutputImageView>([clock] { return clock->now(); });
        };
    }
    layer_ = std::make_unique<platform::DrawableLayer>(pixelSide(frame_.width, contentScale_),
                                                       pixelSide(frame_.height, contentScale_));
    layer_->setOpaque(true);
    layer_->setDrawableProperties(false, false);
    queue_ = platform::dispatch::RendererQueue::create("com.hollowmere.renderer");
    if (!queue_) {
        // Without a GL context the view still keeps its queue, draws nothing and skips every
        // device operation.
        fallbackQueue_ = platform::dispatch::SerialQueue::create("com.hollowmere.renderer");
    }
    const std::optional<CVector3> background = options.backgroundColor;
    rendererQueue().sync([this, background] {
        if (queue_) device_ = HM::Graphics::createDevice(layer_.get(), true, false, false, false);
        if (device_ && device_->makeCurrent()) {
            device_->depthTest()->setEnabled(false);
            device_->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            engine_ = new MoxelGraphicsController();
            if (background) engine_->setNoInputColor(CVector4{background->x, background->y, background->z, 1.0f});
        } else {
            device_.reset();
        }
    });
    normalizedFilterScaleDimension_ = foundation::AppConstants::contentPreviewSize();
    appliedBounds_ = bounds();
    setCameraViewport(bounds(), contentScale_);
    gShared.store(this);
    if (options.registerAsAdjustmentTarget) {
        parameters::setAdjustmentTarget(this);
        registered_ = true;
    }
}

GraphicsView::~GraphicsView() {
    // The video's frame source and re-render go first: they hand their frames to this view.
    videoOutputController_.reset();
    if (videoController_) {
        videoController_->setFinishedBlock(nullptr);
        videoController_->setTarget(nullptr);
        videoController_.reset();
    }
    if (registered_ && parameters::adjustmentTarget() == this) parameters::setAdjustmentTarget(nullptr);
    liveTicker_.reset();
    ticker_.reset();
    squiggleLiveUpdate_ = false;
    // Blocks already queued run first (the queue is serial), so no submitted work is lost; the
    // renderer never waits for this thread, so this wait always ends.
    rendererQueue().sync([this] {
        if (device_) device_->makeCurrent();
        delete engine_;
        engine_ = nullptr;
        device_.reset();
        faceDetector_ = nullptr;
        graphicsChanged_ = willBeginRender_ = didFinishRender_ = nullptr;
    });
    GraphicsView* self = this;
    gShared.compare_exchange_strong(self, nullptr);
    output_.reset();
    queue_.reset();
    fallbackQueue_.reset();
    life_.reset();  // main-thread hand-offs still waiting are dropped
}

GraphicsView* GraphicsView::sharedInstance() {
    return gShared.load();
}

platform::dispatch::SerialQueue& GraphicsView::rendererQueue() const {
    return queue_ ? static_cast<platform::dispatch::SerialQueue&>(*queue_) : *fallbackQueue_;
}

// ---- The renderer queue ----

bool GraphicsView::isOnRendererQueue() const {
    return rendererQueue().isCurrent();
}

void GraphicsView::executeBlock(Block block) {
    if (!block) return;
    if (isOnRendererQueue()) {
        block();
        return;
    }
    rendererQueue().async([this, block = std::move(block)] {
        if (device_) device_->makeCurrent();
        block();
    });
}

void GraphicsView::executeBlockAndWaitForCompletion(Block block) {
    if (!block) return;
    if (isOnRendererQueue()) {
        block();
        return;
    }
    rendererQueue().sync([this, &block] {
        if (device_) device_->makeCurrent();
        block();
    });
}

void GraphicsView::onMain(Block block) {
    platform::dispatch::mainQueue().async([life = std::weak_ptr<Life>(life_), block = std::move(block)] {
        if (life.lock()) block();
    });
}

// ---- Geometry ----

void GraphicsView::setFrame(media::Rect frame, double contentScale) {
    frame_ = frame;
    resetContentScaleFactor(contentScale);
}

void GraphicsView::resetContentScaleFactor(double scale) {
    const media::Rect now = bounds();
    if (!appliedBounds_ || appliedBounds_->width != now.width || appliedBounds_->height != now.height) {
        appliedBounds_ = now;
        if (engine_) applyContentScale(scale);
    } else if (engine_ && contentScale_ != scale) {
        applyContentScale(scale);
    }
}

void GraphicsView::applyContentScale(double scale) {
    if (scale > 0) contentScale_ = scale;
    layer_->setSize(pixelSide(frame_.width, contentScale_), pixelSide(frame_.height, contentScale_));
    changed();
    executeBlock([this] {
        if (engine_) engine_->resetContentScaleFactor();
    });
    setCameraViewport(bounds(), contentScale_);
}

void GraphicsView::layoutSubviews() {
    executeBlock([this] {
        if (device_) device_->checkDrawableSize();
    });
}

void GraphicsView::setCameraViewport(media::Rect rect, double scale) {
    const auto whole = [](double v) { return static_cast<int>(std::clamp(std::trunc(v), -16384.0, 16384.0)); };
    const int x = whole(rect.x), y = whole(rect.y);
    const int width = whole(std::floor(rect.width * scale)), height = whole(std::floor(rect.height * scale));
    changed();
    // Without waiting: a resize must not wait for a drawing under way (blocks that read the
    // viewport come after this one on the same queue).
    executeBlock([this, x, y, width, height] {
        if (engine_) engine_->setCameraViewport(x, y, width, height);
    });
}

media::Rect GraphicsView::cameraViewport() {
    media::Rect rect;
    executeBlockAndWaitForCompletion([&] {
        if (!engine_) return;
        const auto& v = engine_->viewport();
        rect = {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.width),
                static_cast<double>(v.height)};
    });
    return rect;
}

media::Rect GraphicsView::currentDisplayFrame() {
    media::Rect rect;
    executeBlockAndWaitForCompletion([&] {
        if (engine_)
            rect = {0, 0, static_cast<double>(engine_->outputRectangle().width),
                    static_cast<double>(engine_->outputRectangle().height)};
    });
    return rect;
}

double GraphicsView::frameRate() {
    double rate = 0.0;
    executeBlockAndWaitForCompletion([&] {
        if (engine_) rate = engine_->framesPerSecond();
    });
    return rate;
}

int GraphicsView::maxTextureSize() {
    int size = 0;
    executeBlockAndWaitForCompletion([&] {
        if (device_) size = MoxelGraphicsController::maxTextureSize();
    });
    return size;
}

double GraphicsView::filterScaleForImageSize(media::Size size) const {
    return std::max(size.width, size.height) / normalizedFilterScaleDimension_;
}

// ---- The output image view ----

void GraphicsView::setUseRenderOutputImageView(bool use) {
    if (use == (output_ != nullptr)) return;
    if (use) {
        output_ = outputFactory_();
        if (output_) output_->attach();
    } else {
        output_.reset();
    }
    outputPresent_ = output_ != nullptr;
}

// ---- Parameters ----

float GraphicsView::getAdjustment(const std::string& key) {
    ensureAdjustmentDefaultsAreInitialized();
    float value = 0.0f;
    executeBlockAndWaitForCompletion([&] {
        if (engine_) value = engine_->getAdjustment(key);
    });
    return value;
}

std::string GraphicsView::getAdjustmentString(const std::string& key) {
    return adjustmentValueDescription(key, getAdjustment(key)).value_or(std::string());
}

void GraphicsView::setAdjustment(const std::string& key, float value, bool reconstructOutput) {
    ensureAdjustmentDefaultsAreInitialized();
    if (caching_) cache_[key] = value;
    changed();
    executeBlock([this, key, value, reconstructOutput] {
        if (engine_) engine_->setAdjustment(key, reconstructOutput, value);
    });
    if (adjustmentObserver_) adjustmentObserver_(key);
}

std::optional<std::string> GraphicsView::adjustmentValueDescription(const std::string& key, float value) {
    // The conversions read constant tables only: they run on the calling thread.
    return parameters::describeValue(key, value);
}

float GraphicsView::adjustmentValueForDescription(const std::string& key, const std::string& text) {
    return parameters::parseValue(key, text);
}

void GraphicsView::ensureAdjustmentDefaultsAreInitialized() {
    if (defaults_) return;
    parameters::AdjustmentDefaults captured;
    executeBlockAndWaitForCompletion([&] {
        if (engine_) captured = parameters::captureAdjustmentDefaults(*engine_);
    });
    defaultDictionary_.clear();
    for (const auto& [key, value] : captured) defaultDictionary_.emplace(key, value);
    defaults_ = std::move(captured);
}

const parameters::AdjustmentDefaults& GraphicsView::adjustmentDefaults() {
    ensureAdjustmentDefaultsAreInitialized();
    return *defaults_;
}

const std::map<std::string, float, std::less<>>& GraphicsView::defaultAdjustmentsDictionary() {
    ensureAdjustmentDefaultsAreInitialized();
    return defaultDictionary_;
}

double GraphicsView::getAdjustmentDefault(const std::string& key) {
    ensureAdjustmentDefaultsAreInitialized();
    const auto found = defaultDictionary_.find(key);
    return found == defaultDictionary_.end() ? 0.0 : static_cast<double>(found->second);
}

void GraphicsView::setAdjustmentDefault(const std::string& key) {
    ensureAdjustmentDefaultsAreInitialized();
    setAdjustment(key, static_cast<float>(getAdjustmentDefault(key)), true);
}

void GraphicsView::setAdjustmentDefaults() {
    ensureAdjustmentDefaultsAreInitialized();
    for (const auto& [key, value] : *defaults_) setAdjustment(key, value, true);
}

void GraphicsView::setAdjustmentDefaultsExcludingAdjustments(const parameters::AdjustmentNameSet& excluded) {
    ensureAdjustmentDefaultsAreInitialized();
    // Catalogue order, so that a switch is always reset before the settings it gates.
    for (const auto& [key, value] : *defaults_)
        if (!excluded.contains(key)) setAdjustment(key, value, true);
}

void GraphicsView::beginCachingAdjustments() {
    caching_ = true;
    cache_.clear();
}

std::map<std::string, float, std::less<>> GraphicsView::endCachingAdjustments() {
    caching_ = false;
    return cache_;
}

double GraphicsView::getCachedAdjustment(const std::string& key) const {
    const auto found = cache_.find(key);
    return found == cache_.end() ? 0.0 : static_cast<double>(found->second);
}

void GraphicsView::reconstructAndDrawView(bool) {
    changed();
    executeBlock([this] {
        drawFrame();
        if (graphicsChanged_) graphicsChanged_();
    });
}

void GraphicsView::setGraphicsChanged(Block hook) {
    executeBlock([this, hook = std::move(hook)]() mutable { graphicsChanged_ = std::move(hook); });
}

void GraphicsView::setGraphicsWillBeginRender(Block hook) {
    executeBlock([this, hook = std::move(hook)]() mutable { willBeginRender_ = std::move(hook); });
}

void GraphicsView::setGraphicsDidFinishRender(Block hook) {
    executeBlock([this, hook = std::move(hook)]() mutable { didFinishRender_ = std::move(hook); });
}

void GraphicsView::enableEffectColors(bool enable) {
    changed();
    executeBlock([this, enable] {
        if (engine_)
            engine_->setAdjustment(kGradientMapKey, true,
                                   parameters::parseValue(kGradientMapKey, enable ? "User Defined" : "None"));
    });
}

void GraphicsView::setEffectBackgroundColor(CVector3 background, CVector3 foreground) {
    enableEffectColors(true);
    std::vector<CVector4> stops{CVector4{foreground.x, foreground.y, foreground.z, 0.0f},
                                CVector4{background.x, background.y, background.z, 1.0f}};
    executeBlock([this, stops = std::move(stops)] {
        if (engine_) engine_->setEffectColors(stops);
    });
}

void GraphicsView::setVignette(float value) {
    changed();
    executeBlock([this, value] {
        if (engine_) engine_->setVignette(value, true);
    });
}

float GraphicsView::vignette() {
    float value = 0.0f;
    executeBlockAndWaitForCompletion([&] {
        if (engine_) value = engine_->vignette();
    });
    return value;
}

// ---- Pictures ----

void GraphicsView::processImageData(const std::shared_ptr<media::ImageData>& record, const PixelBlock& block) {
    if (!record || !record->hasData()) {
        block(0, 0, 0, 1, false, nullptr);
        return;
    }
    executeBlockAndWaitForCompletion([&] {
        bool delivered = false;
        record->data([&](std::uint64_t width, std::uint64_t height, std::int64_t orientation, std::int32_t format,
                         std::int32_t colorSpace, const std::uint8_t* pixels) {
            delivered = true;
            const auto side = [](std::uint64_t v) { return static_cast<int>(std::min<std::uint64_t>(v, 1u << 20)); };
            const int layout = format == 1 ? 2 : 1;  // the record's R-G-B-A (1) or B-G-R-A (0)
            const int orient = orientation >= 0 && orientation <= 7 ? static_cast<int>(orientation) : 0;
            block(side(width), side(height), orient, layout, colorSpace != 0, pixels);
        });
        if (!delivered) block(0, 0, 0, 1, false, nullptr);
    });
}

void GraphicsView::setInputFromPixels(int width, int height, int orientation, int layout,
                                      const std::uint8_t* pixels) {
    const bool empty = pixels == nullptr || width < 1 || height < 1;
    if (engine_) {
        engine_->setInputPixels(MediaTime{0, 60, true}, width, height, width, height, 0, 0, width, height,
                                orientation, layout, empty ? nullptr : pixels);
    }
    std::lock_guard lock(imageMutex_);
    currentImageSize_ = empty ? media::Size{} : media::Size{static_cast<double>(width), static_cast<double>(height)};
    currentImageOrientation_ = empty ? 0 : orientation;
}

void GraphicsView::setImageWithImage(const media::ImageRef& image) {
    setImageWithImageData(image ? media::UIImageData::imageDataWithUIImage(image) : nullptr);
}

void GraphicsView::setImageWithImageData(const std::shared_ptr<media::ImageData>& record) {
    // Main thread first: the output image view is for still pictures only.
    std::shared_ptr<media::VideoAsset> asset = videoAssetOf(record);
    setUseRenderOutputImageView(asset == nullptr);
    const bool detect = detectFeatures_;
    changed();
    // Then the renderer: the picture into the engine, faces, one frame.
    executeBlockAndWaitForCompletion([&] {
        lineBoilClock_.reset();
        processImageData(record, [&](int width, int height, int orientation, int layout, bool, const std::uint8_t* pixels) {
            setInputFromPixels(width, height, orientation, layout, pixels);
            if (!ignoringUpdates_ && detect && engine_) {
                media::ImageRef picture = record ? record->uiImage() : nullptr;
                std::vector<FaceFeature> faces;
                if (asset == nullptr && picture != nullptr && faceDetector_) faces = faceDetector_(picture);
                engine_->setFaceFeatures(faces);
            }
            drawFrame();
        });
    });
    // Then the main thread again: video playback follows the picture.
    setVideoAsset(std::move(asset));
}

void GraphicsView::showImageWithImage(const media::ImageRef& image) {
    std::shared_ptr<media::ImageData> record = image ? media::UIImageData::imageDataWithUIImage(image) : nullptr;
    if (!record || !record->hasData() || videoAssetOf(record) != nullptr) {
        setImageWithImageData(record);
        return;
    }
    setUseRenderOutputImageView(true);
    // Until its drawing arrives the picture is shown as it is, instead of the previous picture's
    // frames or nothing.
    if (output_ && pictureTakesSquiggleSequence(image->pixelWidth(), image->pixelHeight())) {
        output_->setImage(image);
        output_->setAnimationImages({});
        output_->stopAnimating();
    }
    const bool detect = detectFeatures_;
    changed();
    // The record (and the picture it holds) lives in the block until the renderer has taken it.
    executeBlock([this, record, detect] {
        lineBoilClock_.reset();
        processImageData(record, [&](int width, int height, int orientation, int layout, bool, const std::uint8_t* pixels) {
            setInputFromPixels(width, height, orientation, layout, pixels);
            if (!ignoringUpdates_ && detect && engine_) {
                std::vector<FaceFeature> faces;
                if (media::ImageRef picture = record->uiImage(); picture != nullptr && faceDetector_)
                    faces = faceDetector_(picture);
                engine_->setFaceFeatures(faces);
            }
            drawFrame();
        });
    });
    setVideoAsset(nullptr);
}

void GraphicsView::restoreImageWithImage(const media::ImageRef& image) {
    restoreImageWithImageData(image ? media::UIImageData::imageDataWithUIImage(image) : nullptr);
}

void GraphicsView::restoreImageWithImageData(const std::shared_ptr<media::ImageData>& record) {
    changed();
    executeBlockAndWaitForCompletion([&] {
        processImageData(record, [&](int width, int height, int orientation, int layout, bool, const std::uint8_t* pixels) {
            setInputFromPixels(width, height, orientation, layout, pixels);
            drawFrame();
        });
    });
}

media::Size GraphicsView::currentImageSize() const {
    std::lock_guard lock(imageMutex_);
    return currentImageSize_;
}

int GraphicsView::currentImageOrientation() const {
    std::lock_guard lock(imageMutex_);
    return currentImageOrientation_;
}

bool GraphicsView::imageOrientationIsLandscape(int orientation) {
    return orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
}

void GraphicsView::setFaceDetector(FaceDetector detector) {
    executeBlock([this, detector = std::move(detector)]() mutable { faceDetector_ = std::move(detector); });
}

void GraphicsView::setFaceFeatures(std::vector<FaceFeature> faces) {
    changed();
    executeBlock([this, faces = std::move(faces)] {
        if (engine_) engine_->setFaceFeatures(faces);
    });
}

// ---- Drawing ----

void GraphicsView::beginIgnoringUpdates() {
    executeBlock([this] { ignoringUpdates_ = true; });
}

void GraphicsView::endIgnoringUpdates() {
    executeBlock([this] { ignoringUpdates_ = false; });
}

void GraphicsView::drawView() {
    executeBlock([this] { drawFrame(); });
}

void GraphicsView::drawFrame() {
    // While a video is re-rendered the engine's output goes to the movie writer only.
    if (ignoringUpdates_ || offlineRecording_) return;
    if (willBeginRender_) willBeginRender_();
    if (device_) device_->finish();
    if (engine_) {
        if (!outputPresent_ || squiggleLiveUpdate_) {
            engine_->render();
        } else {
            prepareSquiggle();
        }
    }
    if (capturingSnap_ && device_) device_->finish();
    if (didFinishRender_) didFinishRender_();
}

void GraphicsView::drawBlackImage() {
    changed();
    executeBlockAndWaitForCompletion([this] {
        if (engine_) engine_->drawBlackImage();
    });
}

void GraphicsView::setShowOriginal(bool show) {
    showOriginal_ = show;
    changed();
    executeBlock([this, show] {
        if (engine_) engine_->setStyleMode(show ? StyleMode::None : StyleMode::Layers);
        drawFrame();
    });
}

void GraphicsView::setCompareShowing(bool showing, double angle, media::Point point) {
    changed();
    if (!showing) {
        executeBlock([this] {
            if (engine_) engine_->setCompareShowing(false);
        });
        return;
    }
    const double w = frame_.width, h = frame_.height, x = point.x, y = point.y;
    double px = 0, py = 0;
    float a = 0;
    switch (foundation::ApplicationUtility::statusBarOrientation()) {
        case 4:  // landscape left
            px = y, py = x, a = 4.712389f - static_cast<float>(angle);
            break;
        case 2:  // portrait upside down
            px = w - x, py = y, a = -static_cast<float>(angle);
            break;
        case 1:  // portrait
            px = x, py = h - y, a = 3.1415927f - static_cast<float>(angle);
            break;
        default:
            px = w - y, py = h - x, a = 1.5707964f - static_cast<float>(angle);
            break;
    }
    const auto sx = static_cast<float>(px * contentScale_), sy = static_cast<float>(py * contentScale_);
    executeBlock([this, sx, sy, a] {
        if (!engine_) return;
        engine_->setCompareShowing(true);
        engine_->setCompareSplitPoint(sx, sy);
        engine_->setCompareSplitAngle(a);
    });
}

void GraphicsView::startAnimation() {
    if (ticker_) return;
    ticker_ = clock_->makeTicker([this] { drawView(); });
    ticker_->start(animationFrameInterval_);
}

void GraphicsView::stopAnimation() {
    if (!ticker_) return;
    ticker_->stop();
    ticker_.reset();
}

void GraphicsView::setAnimationFrameInterval(int interval) {
    if (interval < 1) return;
    animationFrameInterval_ = interval;
    if (ticker_) {
        stopAnimation();
        startAnimation();
    }
}

// ---- The line-boil frame sequence ----

unsigned GraphicsView::squiggleFrameCount() const {
    return animationSettings_->squiggleFrameCount();
}

double GraphicsView::squiggleFramerate() const {
    return animationSettings_->squiggleFramerate();
}

bool GraphicsView::squiggleUseCache() const {
    return animationSettings_->squiggleUseCache();
}

bool GraphicsView::squiggleHasAnimation() const {
    return animationSettings_->squiggleHasAnimation();
}

void GraphicsView::squiggleCacheShouldUpdate() {
    executeBlock([this] { squiggleCacheNeedsUpdate_ = true; });
}

void GraphicsView::ensureSquiggleCacheState(const Block& block) {
    const bool refresh = squiggleCacheNeedsUpdate_;
    const bool useCache = refresh && squiggleUseCache();
    if (refresh) {
        squiggleCacheNeedsUpdate_ = false;
        if (engine_) engine_->setLineBoilCache(useCache ? LineBoilCache::Refresh : LineBoilCache::Still);
    }
    if (block) block();
    if (refresh && useCache && engine_) engine_->setLineBoilCache(LineBoilCache::Reuse);
}

media::ImageRef GraphicsView::drawSquiggleFrame(unsigned frame) {
    media::ImageRef image;
    if (!engine_) return image;
    ensureSquiggleCacheState([&] {
        engine_->setSquiggleFrameNumber(static_cast<int>(frame));
        // The engine copies the pixels out of its read-back buffer before handing the buffer back.
        if (std::optional<RenderedImage> rendered = engine_->drawCurrentImageToImage())
            image = imageFromRendered(std::move(*rendered));
    });
    return image;
}

void GraphicsView::prepareSquiggle() {
    const media::Size size = currentImageSize();
    if (!pictureTakesSquiggleSequence(size.width, size.height)) {
        onMain([this] {
            if (!output_) return;
            output_->setImage(nullptr);
            output_->setAnimationImages({});
            output_->stopAnimating();
        });
        return;
    }
    onMain([this] {
        if (squiggleWillBegin_) squiggleWillBegin_(output_.get());
    });

    const unsigned frameCount = squiggleFrameCount();
    char text[16];
    const auto written = std::to_chars(text, text + sizeof text, squigglePeriodForFrameCount(frameCount));
    const float period = parameters::parseValue(kPeriodKey, std::string_view(text, written.ptr - text));
    if (std::fabs(engine_->getAdjustment(kPeriodKey) - period) > 1e-6f) changed();
    engine_->setAdjustment(kPeriodKey, true, period);
    const bool oscillating = engine_->getAdjustment(kOscillateKey) > 0.5f;
    const double framerate = squiggleFramerate();
    const unsigned rendered = renderedSquiggleFrameCount(frameCount, oscillating);

    std::vector<media::ImageRef> frames;
    for (unsigned i = 0; i < rendered; ++i) {
        media::ImageRef frame = drawSquiggleFrame(i);
        if (!frame) continue;
        if (i == 0) {
            // A new picture or look shows its first frame without waiting for the others.
            onMain([this, frame] {
                if (!output_) return;
                output_->setImage(frame);
                output_->setAnimationImages({});
                output_->stopAnimating();
            });
        }
        frames.push_back(std::move(frame));
    }
    std::vector<media::ImageRef> sequence;
    for (std::size_t index : squiggleSequenceOrder(frames.size(), frameCount, oscillating))
        sequence.push_back(frames[index]);
    onMain([this, sequence = std::move(sequence), framerate]() mutable {
        installSequence(std::move(sequence), framerate);
        if (squiggleWillFinish_) squiggleWillFinish_(output_.get());
    });
}

void GraphicsView::installSequence(std::vector<media::ImageRef> frames, double framerate) {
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

std::vector<media::ImageRef> GraphicsView::squiggleImages() const {
    return output_ ? output_->animationImages() : std::vector<media::ImageRef>{};
}

void GraphicsView::setSquiggleFramerate(double framesPerSecond) {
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

// ---- Live preview ----

void GraphicsView::renderLiveFrame() {
    ensureSquiggleCacheState([this] {
        if (device_) device_->finish();
        if (engine_) engine_->render();
    });
}

void GraphicsView::beginLiveSquiggleImageUpdates() {
    squiggleLiveUpdate_ = true;
    squiggleLiveFrameNumber_ = output_ ? static_cast<unsigned>(output_->animationFrameNumber()) : 0u;
    const unsigned frame = squiggleLiveFrameNumber_;
    changed();
    executeBlock([this, frame] {
        if (engine_) engine_->setSquiggleFrameNumber(static_cast<int>(frame));
        renderLiveFrame();
        onMain([this] {
            if (!output_) return;
            output_->setAnimationImages({});
            output_->stopAnimating();
            output_->detach();
        });
    });
    liveClock_.reset();
    liveClock_.step(clock_->now(), squiggleHasAnimation() ? squiggleFramerate() : 0.0);
    liveTicker_ = clock_->makeTicker([this] { updateLiveSquiggleImage(); });
    liveTicker_->start(1);
}

void GraphicsView::updateLiveSquiggleImage() {
    if (!squiggleLiveUpdate_) return;
    if (!liveClock_.step(clock_->now(), squiggleHasAnimation() ? squiggleFramerate() : 0.0)) return;
    unsigned frame = squiggleLiveFrameNumber_ + 1;
    if (frame >= squiggleFrameCount()) frame = 0;
    squiggleLiveFrameNumber_ = frame;
    changed();
    // Through the latest-only queue: ticks that come while a frame renders replace one another.
    updateQueue_->executeRenderBlock(parameters::UpdateKind::Preview,
                                     [this, life = std::weak_ptr<Life>(life_), frame] {
                                         if (!life.lock()) return;
                                         executeBlock([this, frame] {
                                             if (!squiggleLiveUpdate_) return;
                                             if (engine_) engine_->setSquiggleFrameNumber(static_cast<int>(frame));
                                             renderLiveFrame();
                                         });
                                     });
}

void GraphicsView::finishLiveSquiggleImageUpdates() {
    squiggleLiveUpdate_ = false;
    liveTicker_.reset();
    updateQueue_->clearRenderQueue();
    executeBlock([this] {
        media::ImageRef still;
        if (engine_)
            if (std::optional<RenderedImage> rendered = engine_->drawCurrentImageToImage())
                still = imageFromRendered(std::move(*rendered));
        onMain([this, still] {
            if (!output_) return;
            output_->setImage(still);
            output_->attach();
        });
    });
}

// ---- Full-size renders ----

media::ImageRef GraphicsView::drawCurrentImageToImage(bool) {
    media::ImageRef image;
    executeBlockAndWaitForCompletion([&] {
        if (!engine_) return;
        if (std::optional<RenderedImage> rendered = engine_->drawCurrentImageToImage())
            image = imageFromRendered(std::move(*rendered));
    });
    return image;
}

FullSizeResult GraphicsView::drawImageDataToImage(const std::shared_ptr<media::ImageData>& record,
                                                   const media::ImageRef& restore) {
    if (std::shared_ptr<media::VideoAsset> asset = videoAssetOf(record)) return drawVideoToImage(asset, restore);
    FullSizeResult result;
    changed();
    processImageData(record, [&](int width, int height, int orientation, int layout, bool, const std::uint8_t* pixels) {
        if (!engine_ || pixels == nullptr || width < 1 || height < 1) return;
        setInputFromPixels(width, height, orientation, layout, pixels);
        if (std::optional<RenderedImage> rendered = engine_->drawCurrentImageToImage())
            result.image = imageFromRendered(std::move(*rendered));
    });
    if (result.image && carriesLivePhoto(record)) attachLivePhotoEditing(record, result, restore);
    if (restore) restoreImageWithImage(restore);
    if (!result.image) result.error = "the picture could not be rendered";
    return result;
}

FullSizeResult GraphicsView::drawImageToImage(const media::ImageRef& image, const media::ImageRef& restore) {
    return drawImageDataToImage(image ? media::UIImageData::imageDataWithUIImage(image) : nullptr, restore);
}

// ---- Application state ----

void GraphicsView::applicationWillResignActive() {
    if (ticker_) {
        wasAnimatingWhenResigningActive_ = true;
        stopAnimation();
    }
    executeBlockAndWaitForCompletion([this] {
        if (device_) device_->finish();
    });
}

void GraphicsView::applicationDidEnterBackground() {
    changed();
    executeBlockAndWaitForCompletion([this] {
        squiggleCacheNeedsUpdate_ = true;
        if (engine_) engine_->releaseResources();
        if (device_) device_->finish();
    });
}

void GraphicsView::applicationDidBecomeActive() {
    if (!wasAnimatingWhenResigningActive_) return;
    wasAnimatingWhenResigningActive_ = false;
    startAnimation();
}

}  // namespace render_view
