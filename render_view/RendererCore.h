// The render view's renderer core: the renderer queue (one thread that holds the GL context for its
// whole life), the graphics device on the view's drawable layer, the engine, the picture the engine
// holds, and the engine's parameters by name. The render view (GraphicsView) owns one; its line-boil
// sequence, video playback and re-render reach the engine through it.
//
// Threads: every operation is called on the main thread unless it says otherwise; engine work runs
// on the renderer queue. The engine is reachable only there: it is handed, as an argument, to the
// blocks given to post (without waiting) and ask (waits for the block's result), and the handing
// out checks the thread. The main thread may wait for the renderer queue where it needs something
// only the renderer has (pixels, a read-back); it reads parameter values from a mirror of the
// values it has set (ParameterMirror) and never waits for them. The renderer queue never waits for
// the main thread.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/RenderedImage.h"
#include "graphics/Vector.h"
#include "media/Geometry.h"
#include "media/Image.h"
#include "media/ImageData.h"
#include "parameters/AdjustmentTarget.h"
#include "parameters/ParameterMirror.h"
#include "platform/dispatch/RendererQueue.h"
#include "render_view/RendererParameters.h"
#include "platform/gl/Context.h"

namespace engine {
class MoxelGraphicsController;
}

namespace HM::Graphics {
class IDevice;
}

namespace render_view {

using Block = std::function<void()>;
using EngineBlock = std::function<void(engine::MoxelGraphicsController&)>;

// Hands blocks to the main queue without waiting; those still waiting when it is closed (or gone)
// are dropped.
class MainHandOff {
public:
    void post(Block block) const;
    // True while the owner lives (for blocks that outlive a hand-off of their own).
    std::weak_ptr<void> token() const { return life_; }
    void close() { life_.reset(); }

private:
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

class RendererCore : public QObject {
    Q_OBJECT

public:
    // Sets up the renderer queue, the device on the layer and the engine, which shows `background`
    // (red, green, blue; alpha 1) without a picture. All exist when this returns; the device and the
    // engine are missing when no GL context can be made (the core then draws nothing).
    RendererCore(platform::DrawableLayer& layer, std::optional<CVector3> background);
    // Shuts down (see shutDown) when that has not happened yet.
    ~RendererCore() override;
    RendererCore(const RendererCore&) = delete;
    RendererCore& operator=(const RendererCore&) = delete;

    // Runs every block still queued for the renderer, then `last` there, then deletes the engine
    // and the device on the renderer queue. Once only; later blocks are not run.
    void shutDown(const Block& last = {});

    // ---- The renderer queue ----
    // Runs the block on the renderer queue without waiting (at once when already there).
    void executeBlock(Block block);
    // Runs the block on the renderer queue and returns when it has finished (inline when there).
    void executeBlockAndWaitForCompletion(Block block);
    bool isOnRendererQueue() const;
    bool hasDevice() const { return device_ != nullptr; }
    // Whether the core has an engine (fixed from set-up until it shuts down; any thread).
    bool hasEngine() const { return hasEngine_; }
    // The device: renderer queue only.
    HM::Graphics::IDevice* device() const { return device_.get(); }

    // ---- The engine ----
    // Runs the block with the engine on the renderer queue without waiting (at once when already
    // there); nothing without an engine or after shut-down.
    void post(EngineBlock block);
    // Runs the block with the engine on the renderer queue and returns its result, waiting for it
    // (at once when already there); a value-initialised result without an engine. For what only
    // the renderer has: pixels, a read-back, the engine's own state.
    template <class F>
    std::invoke_result_t<F&, engine::MoxelGraphicsController&> ask(F&& block);

    // Counts every change submitted to the engine that can alter what it draws (parameters,
    // pictures, faces, modes); a picture read back is current while the count is unchanged.
    void changed() { contentGeneration_.fetch_add(1); }
    std::uint64_t contentGeneration() const { return contentGeneration_.load(); }

    // ---- The picture the engine holds ----
    // The record's pixels, on the renderer queue (waits): (width, height, orientation, engine pixel
    // layout: 1 B-G-R-A or 2 R-G-B-A, colour-space flag, pixels). The pixels are valid only during
    // the call. A missing or empty record calls the block on this thread with zeros and null.
    using PixelBlock = std::function<void(int, int, int, int, bool, const std::uint8_t*)>;
    void processImageData(const std::shared_ptr<media::ImageData>& record, const PixelBlock& block);
    // Gives the engine a still picture (null or empty: none) and records its size (renderer queue).
    void setInputFromPixels(int width, int height, int orientation, int layout, const std::uint8_t* pixels);
    // Records the size and orientation of what the engine was given (any thread).
    void recordInput(media::Size size, int orientation);
    media::Size currentImageSize() const;
    int currentImageOrientation() const;
    bool currentImageOrientationIsLandscape() const { return imageOrientationIsLandscape(currentImageOrientation()); }
    static bool imageOrientationIsLandscape(int orientation);

    // ---- The engine's viewport and figures ----
    // Sets the engine's camera viewport to the rectangle scaled to pixels (without waiting).
    void setCameraViewport(media::Rect rect, double scale);
    media::Rect cameraViewport();
    media::Rect currentDisplayFrame();
    double frameRate();
    int maxTextureSize();

    // ---- Parameters (the part that keeps them: RendererParameters) ----
    // Reads come from the mirror of the values set (main thread, without waiting); 0 for a name
    // that is no parameter.
    float getAdjustment(const std::string& key) { return parameters_.value(key); }
    float getAdjustment(parameters::ParameterId id) const { return parameters_.value(id); }
    std::string getAdjustmentString(const std::string& key);
    void setAdjustment(const std::string& key, float value, bool reconstructOutput = true) {
        parameters_.set(key, value, reconstructOutput);
    }
    // A resolved dictionary, handed to the engine in one block.
    void setAdjustmentRecord(const parameters::AdjustmentRecord& record) { parameters_.apply(record, true); }
    // The values the engine will hold once it has taken every setting handed to it so far.
    const parameters::ParameterMirror& parameterMirror() const { return parameters_.mirror(); }
    // A setting the engine made itself on the renderer queue (renderer queue): the mirror takes it
    // on the main queue, without the renderer waiting.
    void engineSetAdjustment(parameters::ParameterId id, float value) { parameters_.engineSet(id, value); }
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value);
    float adjustmentValueForDescription(const std::string& key, const std::string& text);

    // The defaults: every catalogue parameter's value on the engine as it was set up, captured with
    // the engine (none without an engine).
    const parameters::AdjustmentDefaults& adjustmentDefaults() { return parameters_.defaults(); }
    const std::map<std::string, float, std::less<>>& defaultAdjustmentsDictionary() {
        return parameters_.defaultDictionary();
    }
    double getAdjustmentDefault(const std::string& key) { return parameters_.defaultOf(key); }
    void setAdjustmentDefault(const std::string& key) { parameters_.resetToDefault(key); }
    void setAdjustmentDefaults() { parameters_.resetToDefaults(); }
    void setAdjustmentDefaultsExcludingAdjustments(const parameters::AdjustmentNameSet& excluded) {
        parameters_.resetToDefaults(excluded);
    }

    // The values written between begin and end (a cached dictionary application records them).
    void beginCachingAdjustments() { parameters_.beginCaching(); }
    std::map<std::string, float, std::less<>> endCachingAdjustments() { return parameters_.endCaching(); }
    const std::map<std::string, float, std::less<>>& cachedAdjustmentsDictionary() const {
        return parameters_.cached();
    }
    double getCachedAdjustment(const std::string& key) const { return parameters_.cachedValue(key); }

    // Effect colours and vignette.
    void enableEffectColors(bool enable);
    // Colours as red, green, blue in 0..1; the foreground goes to stop 0, the background to stop 1.
    void setEffectBackgroundColor(CVector3 background, CVector3 foreground);
    void setVignette(float value);
    float vignette() const;

private:
    friend struct RendererCoreProbe;  // tests: the hand-out's thread check

    platform::dispatch::SerialQueue& rendererQueue() const;
    // The engine, to a block about to run on the renderer queue; stops the program when called on
    // any other thread.
    engine::MoxelGraphicsController* handOut() const;

    std::shared_ptr<platform::dispatch::RendererQueue> queue_;
    std::shared_ptr<platform::dispatch::SerialQueue> fallbackQueue_;
    std::unique_ptr<HM::Graphics::IDevice> device_;
    engine::MoxelGraphicsController* engine_ = nullptr;  // renderer queue only
    bool hasEngine_ = false;
    std::atomic<bool> shutDown_{false};
    MainHandOff main_;

    mutable std::mutex imageMutex_;  // guards the two fields below (written on the renderer queue)
    media::Size currentImageSize_;
    int currentImageOrientation_ = 0;

    RendererParameters parameters_{*this, main_};

    std::atomic<std::uint64_t> contentGeneration_{0};
};

template <class F>
std::invoke_result_t<F&, engine::MoxelGraphicsController&> RendererCore::ask(F&& block) {
    using Result = std::invoke_result_t<F&, engine::MoxelGraphicsController&>;
    if constexpr (std::is_void_v<Result>) {
        executeBlockAndWaitForCompletion([&] {
            if (engine::MoxelGraphicsController* engine = handOut()) block(*engine);
        });
    } else {
        Result result{};
        executeBlockAndWaitForCompletion([&] {
            if (engine::MoxelGraphicsController* engine = handOut()) result = block(*engine);
        });
        return result;
    }
}

// The engine's read-back picture (B, G, R and an unused byte, little-endian) as a picture.
media::ImageRef imageFromRendered(RenderedImage rendered);

}  // namespace render_view
