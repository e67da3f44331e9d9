// Interface sounds: AppSounds maps a sound number (1 to 19) to a file name, rate and volume and
// plays nothing unless the "useSounds" setting is on; SoundUtility is the player cache underneath,
// over a backend. The sound files are not part of the app, so the default backend loads nothing
// and plays nothing.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace foundation {

class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // Prepares the resource base.extension for playing; false when it is missing or unreadable.
    virtual bool load(const std::string& base, const std::string& extension) = 0;
    // Plays a loaded sound from its start (restarting it when it still plays). Called on the
    // global queue.
    virtual void play(const std::string& name, double rate, double volume) = 0;
};

class SoundUtility {
public:
    static SoundUtility& sharedInstance();
    // Replaces the backend and forgets every loaded sound (null: the silent backend, or the one
    // the maker makes).
    void setBackend(std::shared_ptr<SoundBackend> backend);
    // Makes the backend when a sound is first loaded without one (the first play once sounds are
    // on), so that no player exists while sounds stay off; null: the silent backend.
    void setBackendMaker(std::function<std::shared_ptr<SoundBackend>()> maker);

    void loadSound(const std::string& name);
    void playSound(const std::string& name) { playSound(name, 1, 1); }
    void playSound(const std::string& name, double rate, double volume);
    bool isLoaded(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<SoundBackend> backend_;
    std::function<std::shared_ptr<SoundBackend>()> maker_;
    std::map<std::string, bool> loaded_;
};

struct AppSounds {
    // Where the "useSounds" setting is read, on every request (default: off).
    static void setUseSoundsSetting(std::function<bool()> useSounds);
    // The file name of sound `number`; none when sounds are off, for 9 and outside 1 to 19.
    static std::optional<std::string> sound(int number);
    static double rateForSound(int number);
    static double volumeForSound(int number);
    static void playSound(int number);
    // Plays after the delay on the main queue; the setting is read when it plays.
    static void playSound(int number, double delaySeconds);
    // Loads every sound the table names (while sounds are on).
    static void preloadSounds();
};

}  // namespace foundation
