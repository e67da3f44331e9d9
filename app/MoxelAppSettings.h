// The application's one settings object: fifteen stored choices, kept as one JSON object under
// "MoxelAppSettings" in settings.json of the user's configuration folder ($XDG_CONFIG_HOME/quillora).
//
// Loading applies the defaults first, then every known key of the file whose value has the
// right type; unknown keys are ignored. A value of the wrong type keeps its default and a file
// that is not readable JSON (or far too large to be settings, or no file at all: a folder, a
// pipe) is set aside (settings.json.corrupt, or the first free settings.json.corrupt-N when that
// name is taken, by an older damaged copy or anything else) with the defaults standing; nothing
// at those names is ever written over, and one that cannot be set aside is left as it is and
// never written over either. Either way the problem is reported (`loadProblems`) and
// the repaired settings are written back at once, so every valid key survives. Saving writes the
// whole object through a temporary file renamed into place, so a crash never leaves half a file.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "media/ImageFiles.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace app {

class MoxelAppSettings {
public:
    // The process's settings, loaded from the default file on first use.
    static MoxelAppSettings& sharedInstance();
    // $XDG_CONFIG_HOME/quillora/settings.json (through QStandardPaths).
    static QString defaultSettingsPath();

    // Settings over a file of one's own (tests, tools); nothing is read until loadSettings.
    explicit MoxelAppSettings(QString path);

    // The fifteen keys in stored order, and their defaults (bool, or int for "saveType").
    static const QStringList& settingsKeys();
    static const std::vector<QVariant>& settingsDefaultValues();

    void loadSettings();
    // False (with the reason in lastSaveError) when the file could not be written.
    bool saveSettings();
    // What loading found wrong, one line each; empty when the file was sound or absent.
    const QStringList& loadProblems() const { return loadProblems_; }
    const QString& lastSaveError() const { return saveError_; }
    const QString& path() const { return path_; }

    // Reading and writing by key, as the form and the stored object use them.
    QVariant value(const QString& key) const;
    // False for an unknown key or a value of the wrong type.
    bool setValue(const QString& key, const QVariant& value);

    bool saveOriginal = false;
    bool useGeotagging = false;
    bool showGrid = false;
    bool useLivePhotos = false;
    bool useCustomAlbum = false;
    bool useSounds = false;
    bool resetOnNewImage = true;
    bool disableMotion = false;
    std::int32_t saveType = 0;  // 0 JPEG, 1 PNG, 2 TIFF (as stored)
    // The stored save type as the writers take it.
    media::ImageSaveType stillSaveType() const { return static_cast<media::ImageSaveType>(saveType); }
    bool introductionShown = false;
    bool helpShownSlider = false;
    bool helpShownShowOriginal = false;
    bool helpShownShare = false;
    bool helpShownCanvas = false;
    bool helpShownDetail = false;

private:
    void applyDefaults();
    bool* boolField(const QString& key);

    QString path_;
    // A damaged file stands at path_ that could not be set aside: saving sets it aside first.
    bool damagedInPlace_ = false;
    QStringList loadProblems_;
    QString saveError_;
};

}  // namespace app
