/*
 * Owns the engine and its GL device and keeps work on them to one serial queue. Callers on other
 * threads submit blocks and either go on at once or wait for the result; a block submitted from
 * the queue itself runs in place. Questions about the engine's own state wait for the queue, while
 * the picture's size and orientation are answered from a locked copy and the vignette from the
 * parameter mirror. Shutting down drains the queue, destroys engine and device on it, and makes
 * later submissions do nothing.
 */
#include "render_view/RendererCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "media/Bitmap.h"
#include "parameters/ParameterText.h"
#include "platform/dispatch/Queue.h"

using engine::MoxelGraphicsController;

namespace render_view {

namespace {

using parameters::GlobalKey;
using parameters::parameterId;

const parameters::ParameterId kGradientMapType = parameterId(GlobalKey::gradientMapType);

}  // namespace

media::ImageRef imageFromRendered(RenderedImage rendered) {
    // A rendering with no area or no pixels gives null, so callers must test the result.
    if (rendered.width < 1 || rendered.height < 1 || rendered.pixels.empty()) return nullptr;
    auto bitmap = std::make_shared<media::Bitmap>();
    bitmap->width = rendered.width;
    bitmap->height = rendered.height;
    bitmap->bytesPerRow = rendered.bytesPerRow;
    bitmap->format = {8, 32, media::AlphaInfo::NoneSkipFirst, media::ByteOrder::Little32, false};
    bitmap->data = std::move(rendered.pixels);
    return media::Image::create(bitmap);
}

void MainHandOff::post(Block block) const {
    // The queued block holds only a weak reference to life_, so one still waiting when the last
    // strong reference goes is dropped instead of running for an owner that has closed.
    platform::dispatch::mainQueue().async([life = std::weak_ptr<char>(life_), block = std::move(block)] {
        if (life.lock()) block();
    });
}

// ---- Set-up and teardown ----

RendererCore::RendererCore(platform::DrawableLayer& layer, std::optional<CVector3> background) {
    queue_ = platform::dispatch::RendererQueue::create("com.hollowmere.renderer");
    if (!queue_) {
        // Without a GL context the core still keeps its queue, draws nothing and skips every
        // device operation.
        fallbackQueue_ = platform::dispatch::SerialQueue::create("com.hollowmere.renderer");
    }
    // Waits, so the captured layer reference stays valid and engine_ is settled before it is read
    // below.
    rendererQueue().sync([this, &layer, background] {
        if (queue_) device_ = HM::Graphics::createDevice(&layer, true, false, false, false);
        if (device_ && device_->makeCurrent()) {
            device_->depthTest()->setEnabled(false);
            device_->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            engine_ = new MoxelGraphicsController();
            if (background) engine_->setNoInputColor(CVector4{background->x, background->y, background->z, 1.0f});
            // The main thread's view of the parameters starts from the engine's own records.
            parameters_.takeOver(*engine_);
        } else {
            // A device whose context can't be made current is dropped, so the later tests of
            // device_ treat it like having no context at all.
            device_.reset();
        }
    });
    // Lets post() test for an engine from other threads without touching engine_, which belongs to
    // the queue. It stays true after shutdown, when executeBlock() turns the work away instead.
    hasEngine_ = engine_ != nullptr;
}

RendererCore::~RendererCore() {
    shutDown();
}

void RendererCore::shutDown(const Block& last) {
    // A second call returns here, so an explicit shutdown followed by the destructor is fine.
    if (shutDown_) return;
    // Blocks already queued run first (the queue is serial), so no submitted work is lost; the
    // renderer never waits for the main thread, so this wait always ends.
    rendererQueue().sync([this, &last] {
        // The context is made current first and the device goes last, so both the caller's final
        // block and the engine's destructor run with the renderer's context.
        if (device_) device_->makeCurrent();
        if (last) last();
        delete engine_;
        engine_ = nullptr;
        device_.reset();
    });
    // Set only after the wait: until then a block that the final one submits is recognised as
    // being on the queue and runs in place, rather than being refused.
    shutDown_ = true;
    main_.close();
    queue_.reset();
    fallbackQueue_.reset();
}

platform::dispatch::SerialQueue& RendererCore::rendererQueue() const {
    // Valid only before shutdown, which releases both queues.
    return queue_ ? static_cast<platform::dispatch::SerialQueue&>(*queue_) : *fallbackQueue_;
}

// ---- The renderer queue ----

bool RendererCore::isOnRendererQueue() const {
    // shutDown_ is tested first because after shutdown there is no queue left to ask.
    return !shutDown_ && rendererQueue().isCurrent();
}

void RendererCore::executeBlock(Block block) {
    if (!block || shutDown_) return;
    // On the queue the block runs at once, ahead of the rest of the block that submitted it and of
    // everything already waiting. The context is not made current again, since the enclosing block
    // did that.
    if (isOnRendererQueue()) {
        block();
        return;
    }
    // Capturing this is sound because shutdown, which the destructor also runs, waits for the
    // queued blocks before the members go.
    rendererQueue().async([this, block = std::move(block)] {
        if (device_) device_->makeCurrent();
        block();
    });
}

MoxelGraphicsController* RendererCore::handOut() const {
    // The check ends the process in every build, so engine access from a wrong thread shows up at
    // once instead of as a data race. The result can still be null when set-up failed.
    if (!rendererQueue().isCurrent()) {
        std::fputs("RendererCore: the engine was asked for off the renderer queue\n", stderr);
        std::abort();
    }
    return engine_;
}

void RendererCore::post(EngineBlock block) {
    if (!block || !hasEngine_) return;
    executeBlock([this, block = std::move(block)] {
        if (MoxelGraphicsController* engine = handOut()) block(*engine);
    });
}

void RendererCore::executeBlockAndWaitForCompletion(Block block) {
    if (!block || shutDown_) return;
    // Running in place here keeps the serial queue from waiting for itself.
    if (isOnRendererQueue()) {
        block();
        return;
    }
    rendererQueue().sync([this, &block] {
        if (device_) device_->makeCurrent();
        block();
    });
}

// ---- The picture the engine holds ----

void RendererCore::processImageData(const std::shared_ptr<media::ImageData>& record, const PixelBlock& block) {
    if (!record || !record->hasData()) {
        block(0, 0, 0, 1, false, nullptr);
        return;
    }
    // Waits: the record hands its pixels out for the call only, and the engine takes them there.
    executeBlockAndWaitForCompletion([&] {
        // The record may return without calling back; the flag then lets the block hear of an
        // empty picture instead of nothing.
        bool delivered = false;
        record->data([&](std::uint64_t width, std::uint64_t height, std::int64_t orientation, std::int32_t format,
                         std::int32_t colorSpace, const std::uint8_t* pixels) {
            delivered = true;
            // Sides are capped before narrowing to int: 5,000,000,000 becomes 1,048,576 rather
            // than overflowing.
            const auto side = [](std::uint64_t v) { return static_cast<int>(std::min<std::uint64_t>(v, 1u << 20)); };
            const int layout = format == 1 ? 2 : 1;  // the record's R-G-B-A (1) or B-G-R-A (0)
            // Orientations outside 0 to 7, such as -1 or 8, fall back to 0.
            const int orient = orientation >= 0 && orientation <= 7 ? static_cast<int>(orientation) : 0;
            block(side(width), side(height), orient, layout, colorSpace != 0, pixels);
        });
        if (!delivered) block(0, 0, 0, 1, false, nullptr);
    });
}

void RendererCore::setInputFromPixels(int width, int height, int orientation, int layout,
                                      const std::uint8_t* pixels) {
    // Must run on the renderer queue, since handOut() aborts elsewhere. Empty input still reaches
    // the engine, as a null pixel pointer, and is recorded below with zero size and orientation 0.
    const bool empty = pixels == nullptr || width < 1 || height < 1;
    if (MoxelGraphicsController* engine = handOut()) {
        engine->setInputPixels({.time = MediaTime{0, 60, true},
                                 .bufferWidth = width,
                                 .bufferHeight = height,
                                 .cropWidth = width,
                                 .cropHeight = height,
                                 .outputWidth = width,
                                 .outputHeight = height,
                                 .orientation = orientation,
                                 .pixelLayout = layout,
                                 .pixels = empty ? nullptr : pixels});
    }
    recordInput(empty ? media::Size{} : media::Size{static_cast<double>(width), static_cast<double>(height)},
                empty ? 0 : orientation);
}

void RendererCore::recordInput(media::Size size, int orientation) {
    // Size and orientation change under one lock, because they are written on the renderer queue
    // and read from other threads.
    std::lock_guard lock(imageMutex_);
    currentImageSize_ = size;
    currentImageOrientation_ = orientation;
}

media::Size RendererCore::currentImageSize() const {
    std::lock_guard lock(imageMutex_);
    return currentImageSize_;
}

int RendererCore::currentImageOrientation() const {
    std::lock_guard lock(imageMutex_);
    return currentImageOrientation_;
}

bool RendererCore::imageOrientationIsLandscape(int orientation) {
    // These are the codes from 0 to 7 whose second bit is set; anything outside that range counts
    // as not landscape.
    return orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
}

// ---- The engine's viewport and figures ----

void RendererCore::setCameraViewport(media::Rect rect, double scale) {
    // Values are bounded before the cast, as converting a double that is out of int's range is
    // undefined.
    const auto whole = [](double v) { return static_cast<int>(std::clamp(std::trunc(v), -16384.0, 16384.0)); };
    const int x = whole(rect.x), y = whole(rect.y);
    // Only the size is scaled, not the origin: at scale 1.5 a width of 100.7 gives 151.05 and so
    // 151, while an x of 10.9 becomes 10.
    const int width = whole(std::floor(rect.width * scale)), height = whole(std::floor(rect.height * scale));
    changed();
    // Without waiting: a resize must not wait for a drawing under way (blocks that read the
    // viewport come after this one on the same queue).
    post([x, y, width, height](MoxelGraphicsController& engine) { engine.setCameraViewport(x, y, width, height); });
}

// The viewport, the output rectangle and the frame rate are the engine's own state, which only the
// renderer knows (the viewport after the resizes queued before): these wait for it.
media::Rect RendererCore::cameraViewport() {
    return ask([](MoxelGraphicsController& engine) {
        const auto& v = engine.viewport();
        return media::Rect{static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.width),
                           static_cast<double>(v.height)};
    });
}

media::Rect RendererCore::currentDisplayFrame() {
    return ask([](MoxelGraphicsController& engine) {
        return media::Rect{0, 0, static_cast<double>(engine.outputRectangle().width),
                           static_cast<double>(engine.outputRectangle().height)};
    });
}

double RendererCore::frameRate() {
    return ask([](MoxelGraphicsController& engine) { return engine.framesPerSecond(); });
}

int RendererCore::maxTextureSize() {
    // The driver's limit is read with the renderer's context current.
    int size = 0;
    // The size stays 0 when there is no device or after shutdown.
    executeBlockAndWaitForCompletion([&] {
        if (device_) size = MoxelGraphicsController::maxTextureSize();
    });
    return size;
}

// ---- Parameters ----

std::string RendererCore::getAdjustmentString(const std::string& key) {
    // A value without a description gives an empty string.
    return adjustmentValueDescription(key, getAdjustment(key)).value_or(std::string());
}

std::optional<std::string> RendererCore::adjustmentValueDescription(const std::string& key, float value) {
    // The conversions read constant tables only: they run on the calling thread.
    return parameters::describeValue(key, value);
}

float RendererCore::adjustmentValueForDescription(const std::string& key, const std::string& text) {
    return parameters::parseValue(key, text);
}

void RendererCore::enableEffectColors(bool enable) {
    const std::string& key = parameters::parameter(kGradientMapType).key;
    // The choice is converted from its text, so no numeric code for either type is fixed here.
    parameters_.set(kGradientMapType, parameters::parseValue(key, enable ? "User Defined" : "None"), true);
}

void RendererCore::setEffectBackgroundColor(CVector3 background, CVector3 foreground) {
    enableEffectColors(true);
    // The foreground goes first with a fourth component of 0 and the background second with 1, the
    // reverse of the argument order.
    std::vector<CVector4> stops{CVector4{foreground.x, foreground.y, foreground.z, 0.0f},
                                CVector4{background.x, background.y, background.z, 1.0f}};
    post([stops = std::move(stops)](MoxelGraphicsController& engine) { engine.setEffectColors(stops); });
}

void RendererCore::setVignette(float value) {
    // The three settings the engine's vignette control writes, into the mirror as well.
    const VignetteAdjustments settings = MoxelGraphicsController::vignetteAdjustments(value);
    // The mirror is written on the calling thread, so vignette() gives the new setting even before
    // the engine has run the block posted below.
    parameters_.mirrorOnly(parameterId(GlobalKey::caPost_vignetteBegin), settings.beginNormalized);
    parameters_.mirrorOnly(parameterId(GlobalKey::caPost_vignetteOn), settings.on ? 1.0f : 0.0f);
    parameters_.mirrorOnly(parameterId(GlobalKey::caPost_vignetteBlackOn), settings.black ? 1.0f : 0.0f);
    changed();
    post([value](MoxelGraphicsController& engine) { engine.setVignette(value, true); });
}

float RendererCore::vignette() const {
    // Worked back from the mirrored settings, without waiting for the renderer.
    return MoxelGraphicsController::vignetteOf(parameters_.mirror().state().caPost);
}

}  // namespace render_view
