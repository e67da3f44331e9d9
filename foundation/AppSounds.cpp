/*
 * Turns an interface sound into a file name, rate and volume, and plays it through a process-wide
 * cache over a replaceable backend. A request first reads the setting, then loads the file on the
 * calling thread if it isn't cached, and finally hands playback to the global queue. The backend
 * is created on the first load that needs one, so nothing is created while sounds stay off. One
 * mutex guards the backend, its maker and the loaded names; another guards the setting callback.
 */
#include "foundation/AppSounds.h"

#include "platform/dispatch/Queue.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace foundation {

namespace {

// Since load fails, no name is ever recorded as loaded and playSound returns before queuing
// anything.
class SilentBackend : public SoundBackend {
public:
    bool load(const std::string&, const std::string&) override { return false; }
    void play(const std::string&, double, double) override {}
};

std::mutex gSettingMutex;
std::function<bool()> gUseSounds;

bool useSounds() {
    std::function<bool()> setting;
    {
        std::lock_guard lock(gSettingMutex);
        // Copied so that the callback runs without the lock held and may itself take time or
        // replace the setting.
        setting = gUseSounds;
    }
    return setting && setting();
}

}  // namespace

SoundUtility& SoundUtility::sharedInstance() {
    static SoundUtility* instance = new SoundUtility;  // lives for the process
    return *instance;
}

void SoundUtility::setBackend(std::shared_ptr<SoundBackend> backend) {
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
    // Loaded names are valid only for the backend that loaded them, so both change under one lock.
    loaded_.clear();
}

void SoundUtility::setBackendMaker(std::function<std::shared_ptr<SoundBackend>()> maker) {
    // The maker is consulted only while no backend is set, so it has to be in place before the
    // first load.
    std::lock_guard lock(mutex_);
    maker_ = std::move(maker);
}

void SoundUtility::loadSound(const std::string& name) {
    if (name.empty()) return;
    std::shared_ptr<SoundBackend> backend;
    {
        std::lock_guard lock(mutex_);
        if (loaded_.count(name)) return;
        // Runs with mutex_ held, so the maker must not call back into SoundUtility.
        if (!backend_ && maker_) backend_ = maker_();
        if (!backend_) backend_ = std::make_shared<SilentBackend>();
        backend = backend_;
    }
    // "name.ext" keeps its extension; a bare name (or an empty extension) is an "aif" file.
    std::string base = name, extension;
    // "click.wav" splits into "click" and "wav", and "a.b.wav" into "a.b" and "wav". A leading dot
    // is not a separator, so ".wav" stays whole as the base name.
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    if (extension.empty()) extension = "aif";
    if (!backend->load(base, extension)) return;  // not kept: a later play tries again
    std::lock_guard lock(mutex_);
    // Loading ran unlocked, so the backend may have been replaced meanwhile; the result is then
    // dropped, as the new one hasn't loaded this sound.
    if (backend_ == backend) loaded_[name] = true;
}

bool SoundUtility::isLoaded(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return loaded_.count(name) != 0;
}

void SoundUtility::playSound(const std::string& name, double rate, double volume) {
    if (name.empty()) return;
    if (!isLoaded(name)) loadSound(name);
    std::shared_ptr<SoundBackend> backend;
    {
        std::lock_guard lock(mutex_);
        // Checked again because the load may have failed or setBackend may have cleared the cache.
        // The captured pointer keeps the backend alive until the queued play has run.
        if (!loaded_.count(name)) return;
        backend = backend_;
    }
    platform::dispatch::globalQueue().async(
        [backend, name, rate, volume] { backend->play(name, rate, volume); });
}

void AppSounds::setUseSoundsSetting(std::function<bool()> setting) {
    std::lock_guard lock(gSettingMutex);
    gUseSounds = std::move(setting);
}

std::optional<std::string> AppSounds::sound(Sound sound) {
    if (!useSounds()) return std::nullopt;
    const int number = static_cast<int>(sound);
    switch (number) {
        case 1:
        case 3:
            return std::string("pad_glow_hoverNew");
        case 2:
        case 4:
        case 10:
            return std::string("clickHighNew");
        case 5:
        case 8:
        case 11:
            return std::string("clickLowNew");
        case 6:
        case 7:
        case 12:
            return std::string("clickMidNew");
        default:
            break;
    }
    if (number >= 13 && number <= 19) return std::string("appNew");
    return std::nullopt;  // 9 is the silent entry; others are not sounds
}

double AppSounds::rateForSound(Sound sound) {
    // IntroAppear and Launch share one file and differ only in this rate.
    if (sound == Sound::IntroAppear) return static_cast<double>(0.8f);
    if (sound == Sound::Launch) return static_cast<double>(1.4f);
    return 1;
}

double AppSounds::volumeForSound(Sound) {
    return static_cast<double>(0.2f);
}

void AppSounds::playSound(Sound sound) {
    auto name = AppSounds::sound(sound);
    if (!name) return;
    SoundUtility::sharedInstance().playSound(*name, rateForSound(sound), volumeForSound(sound));
}

void AppSounds::playSound(Sound sound, double delaySeconds) {
    double ns = delaySeconds * 1e9;  // clamped in double before the conversion
    // Written as a negated test so that NaN becomes zero along with negative delays. The upper
    // limit of 1e18 fits in 64 bits; 0.25 seconds becomes 250000000.
    if (!(ns > 0)) ns = 0;
    if (ns > 1e18) ns = 1e18;
    platform::dispatch::mainQueue().asyncAfter(std::chrono::nanoseconds(static_cast<std::int64_t>(ns)),
                                               [sound] { playSound(sound); });
}

void AppSounds::preloadSounds() {
    // Covers the table with one number to spare at each end. Numbers that share a file cost
    // nothing extra once it is loaded, because loadSound returns early.
    for (int number = 0; number <= 20; ++number)
        if (auto name = sound(static_cast<Sound>(number))) SoundUtility::sharedInstance().loadSound(*name);
}

}  // namespace foundation
