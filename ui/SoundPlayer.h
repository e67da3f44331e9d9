// The interface-sound backend on Qt Multimedia. Sound names map to the WAV files of the sound
// folder (resources/sounds, made by tools/make_interface_sounds.py; the catalogue's default "aif"
// extension means these files). Every player lives on one owner thread, the application's thread
// (or, without an application, the thread that made the backend): plays requested from other
// threads are handed to it.
#pragma once

#include "foundation/AppSounds.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

class QSoundEffect;

namespace ui {

class QtSoundBackend : public foundation::SoundBackend {
public:
    // `directory` empty: the resources/sounds folder found next to the program or in the source tree.
    explicit QtSoundBackend(std::filesystem::path directory = {});
    ~QtSoundBackend() override;

    bool load(const std::string& base, const std::string& extension) override;
    void play(const std::string& name, double rate, double volume) override;

    static std::filesystem::path defaultDirectory();
    // The file a sound plays at a rate (a resampled copy for rates other than 1).
    std::filesystem::path fileFor(const std::string& name, double rate);

protected:
    // Starts one sound from its beginning; runs on the owner thread.
    virtual void start(const std::filesystem::path& file, double volume);

private:
    std::filesystem::path directory_;
    std::unique_ptr<QObject> owner_;  // lives on the owner thread
    std::mutex mutex_;
    std::map<std::string, std::filesystem::path> files_;
    std::map<std::string, QSoundEffect*> effects_;  // by file, owner thread only
    QTemporaryDir resampled_;
};

}  // namespace ui
