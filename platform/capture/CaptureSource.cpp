#include "platform/capture/CaptureSource.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string_view>

#include "platform/capture/StandInCaptureSource.h"

namespace platform::capture {

namespace {
std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}
// A static inside a function is built on first use, so a factory can be installed even while other
// files' statics are still being initialised.
CaptureSourceFactory& installedFactory() {
    static CaptureSourceFactory factory;
    return factory;
}
StandInOptions& standInOptions() {
    static StandInOptions options;
    return options;
}
}  // namespace

PresetSize presetFrameSize(SessionPreset preset) {
    switch (preset) {
    case SessionPreset::VGA640x480: return {640, 480};
    case SessionPreset::HD1280x720: return {1280, 720};
    case SessionPreset::HD1920x1080: return {1920, 1080};
    case SessionPreset::Photo: break;
    }
    return {1280, 960};
}

void setCaptureSourceFactory(CaptureSourceFactory factory) {
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(factory);
}

std::unique_ptr<CaptureSource> makeCaptureSource(CameraPosition preferred) {
    CaptureSourceFactory factory;
    {
        std::lock_guard lock(factoryMutex());
        // Copied under the lock and called after it is released: the mutex is not recursive, so a
        // factory that reads defaultStandInOptions() would otherwise deadlock.
        factory = installedFactory();
    }
    if (factory && !standInRequested()) {
        if (auto source = factory(preferred)) return source;
    }
    return std::make_unique<StandInCaptureSource>(defaultStandInOptions(), preferred);
}

void setDefaultStandInOptions(StandInOptions options) {
    std::lock_guard lock(factoryMutex());
    standInOptions() = std::move(options);
}

StandInOptions defaultStandInOptions() {
    std::lock_guard lock(factoryMutex());
    return standInOptions();
}

bool standInRequested() {
    const char* value = std::getenv("QUILLORA_CAMERA");
    return value && std::string_view(value) == "stand-in";
}

// With ranges 15 to 30 and 60 to 60, a wanted 120 gives 60 and a wanted 10 gives 15, while 45, in
// the gap between them, comes back unchanged.
double chooseFrameRate(const std::vector<FrameRateRange>& ranges, double wanted) {
    if (ranges.empty()) return wanted;
    double maximum = -1.0;
    double minimum = std::numeric_limits<float>::max();
    for (const auto& range : ranges) {
        if (range.minimum <= wanted && wanted <= range.maximum) return wanted;
        maximum = std::max(maximum, range.maximum);
        minimum = std::min(minimum, range.minimum);
    }
    if (maximum < wanted) return maximum;
    if (wanted < minimum) return minimum;
    return wanted;
}

// The cycle does not follow the enum's numbers (0, 2, 1, then 0), so adding one to the mode would
// not do.
FlashMode nextFlashMode(FlashMode mode) {
    switch (mode) {
    case FlashMode::Off: return FlashMode::Auto;
    case FlashMode::Auto: return FlashMode::On;
    case FlashMode::On: return FlashMode::Off;
    }
    return FlashMode::Off;
}

}  // namespace platform::capture
