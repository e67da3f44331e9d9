// Interface sounds: AppSounds maps a sound (numbered 1 to 19 in its table) to a file name, rate and
// volume and plays nothing unless the "useSounds" setting is on; SoundUtility is the player cache underneath,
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

// The interface sounds, named by what the screens play them for; the values are the numbers of the
// sound table (several share a file).
enum class Sound : int {
    IntroAppear = 1,       // the introduction coming up (played after a delay)
    IntroStep = 2,         // a step of the introduction
    Launch = 3,            // the launch screen
    Confirm = 4,           // a confirming tap or selection, a panel shown
    Cancel = 5,            // a cancel or dismissal, a panel hidden
    SliderSnap = 6,        // a slider springing back to its default
    OpenPicture = 7,       // a picture opened for editing
    EditScreenGone = 8,    // the edit screen going away
    EditTransition = 9,    // the edit transition (silent)
    StepForward = 10,      // the photo slider stepping to a picture on its right
    StepBack = 11,         // ... on its left
    StepToMiddle = 12,     // ... to its middle picture
    Share = 13,            // the share button
    Spare = 14,            // in the table, played by no screen
    ActivityTap = 15,      // a tap on the activity indicator
    ShareDone = 16,        // a share completed
    Help = 17,             // a help bubble
    HelpShowOriginal = 18, // the help bubble on showing the original
    HelpShare = 19,        // the help bubble on sharing
};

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
    // The file name of a sound; none when sounds are off, for EditTransition and outside the table.
    static std::optional<std::string> sound(Sound sound);
    static double rateForSound(Sound sound);
    static double volumeForSound(Sound sound);
    static void playSound(Sound sound);
    // Plays after the delay on the main queue; the setting is read when it plays.
    static void playSound(Sound sound, double delaySeconds);
    // Loads every sound the table names (while sounds are on).
    static void preloadSounds();
};

}  // namespace foundation
