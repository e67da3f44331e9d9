#include "app/MoxelAppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "media/FileUtility.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace app {

namespace {

constexpr const char* kRootKey = "MoxelAppSettings";
// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxSettingsFileSize = 1 << 20;
// The names a damaged file may be kept under: settings.json.corrupt, then .corrupt-2 ... -10.
constexpr int kAsideNames = 10;

// Moves what stands at `path` aside for the user: to path.corrupt or, when that name is taken (by
// an older damaged copy or anything else), to the first free path.corrupt-2, path.corrupt-3 ...
// Nothing that stands at those names is ever written over or removed. The name it is kept under;
// empty, with the cause, when it could not be moved: it then stays where it is.
QString setAside(const QString& path, QString* cause) {
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString aside =
            path + QStringLiteral(".corrupt") + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        const QByteArray to = QFile::encodeName(aside);
        struct stat there {};
        if (::lstat(to.constData(), &there) == 0) continue;
        if (media::renameWithoutReplacing(from.toStdString(), to.toStdString())) return aside;
        if (errno == EEXIST) continue;  // taken meanwhile
        *cause = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    *cause =
        QStringLiteral("%1.corrupt and the other names for it are taken").arg(QFileInfo(path).fileName());
    return {};
}

}  // namespace

MoxelAppSettings& MoxelAppSettings::sharedInstance() {
    // A function-local static is made once, under the language's own lock.
    static MoxelAppSettings* settings = [] {
        auto* s = new MoxelAppSettings(defaultSettingsPath());
        s->loadSettings();
        for (const QString& problem : s->loadProblems())
            std::fprintf(stderr, "quillora: settings: %s\n", qPrintable(problem));
        return s;
    }();
    return *settings;
}

QString MoxelAppSettings::defaultSettingsPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/quillora/settings.json");
}

MoxelAppSettings::MoxelAppSettings(QString path) : path_(std::move(path)) {}

namespace {

// One row per setting, in stored order: its key, its field (none for "saveType", the one integer)
// and its default.
struct SettingRow {
    const char* key;
    bool MoxelAppSettings::*flag;
    int defaultValue;  // a flag's 0 or 1, or the save type
};

constexpr SettingRow kSettingRows[] = {
    {"saveOriginal", &MoxelAppSettings::saveOriginal, 0},
    {"useGeotagging", &MoxelAppSettings::useGeotagging, 0},
    {"showGrid", &MoxelAppSettings::showGrid, 0},
    {"useLivePhotos", &MoxelAppSettings::useLivePhotos, 0},
    {"useCustomAlbum", &MoxelAppSettings::useCustomAlbum, 0},
    {"useSounds", &MoxelAppSettings::useSounds, 0},
    {"resetOnNewImage", &MoxelAppSettings::resetOnNewImage, 1},
    {"disableMotion", &MoxelAppSettings::disableMotion, 0},
    {"saveType", nullptr, 0},
    {"introductionShown", &MoxelAppSettings::introductionShown, 0},
    {"helpShownSlider", &MoxelAppSettings::helpShownSlider, 0},
    {"helpShownShowOriginal", &MoxelAppSettings::helpShownShowOriginal, 0},
    {"helpShownShare", &MoxelAppSettings::helpShownShare, 0},
    {"helpShownCanvas", &MoxelAppSettings::helpShownCanvas, 0},
    {"helpShownDetail", &MoxelAppSettings::helpShownDetail, 0},
};

static_assert(std::size(kSettingRows) == 15, "the fifteen stored choices");

const SettingRow* settingRow(const QString& key) {
    for (const SettingRow& row : kSettingRows)
        if (key == QLatin1String(row.key)) return &row;
    return nullptr;
}

}  // namespace

const QStringList& MoxelAppSettings::settingsKeys() {
    static const QStringList keys = [] {
        QStringList list;
        for (const SettingRow& row : kSettingRows) list.append(QLatin1String(row.key));
        return list;
    }();
    return keys;
}

const std::vector<QVariant>& MoxelAppSettings::settingsDefaultValues() {
    static const std::vector<QVariant> defaults = [] {
        std::vector<QVariant> list;
        for (const SettingRow& row : kSettingRows)
            list.push_back(row.flag ? QVariant(row.defaultValue != 0) : QVariant(row.defaultValue));
        return list;
    }();
    return defaults;
}

bool* MoxelAppSettings::boolField(const QString& key) {
    const SettingRow* row = settingRow(key);
    return row && row->flag ? &(this->*(row->flag)) : nullptr;
}

QVariant MoxelAppSettings::value(const QString& key) const {
    if (key == QLatin1String("saveType")) return QVariant(saveType);
    bool* field = const_cast<MoxelAppSettings*>(this)->boolField(key);
    return field ? QVariant(*field) : QVariant();
}

bool MoxelAppSettings::setValue(const QString& key, const QVariant& value) {
    if (key == QLatin1String("saveType")) {
        // An integer 0, 1 or 2 (JSON numbers arrive as doubles; a fraction is no save type).
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (value.typeId() == QMetaType::Bool || !ok || !std::isfinite(number) || number != std::floor(number) ||
            number < 0 || number > 2)
            return false;
        saveType = static_cast<std::int32_t>(number);
        return true;
    }
    bool* field = boolField(key);
    if (!field || value.typeId() != QMetaType::Bool) return false;
    *field = value.toBool();
    return true;
}

void MoxelAppSettings::applyDefaults() {
    const QStringList& keys = settingsKeys();
    const auto& defaults = settingsDefaultValues();
    for (qsizetype i = 0; i < keys.size(); ++i) setValue(keys[i], defaults[static_cast<std::size_t>(i)]);
}

void MoxelAppSettings::loadSettings() {
    loadProblems_.clear();
    damagedInPlace_ = false;
    applyDefaults();
    QFile file(path_);
    if (!file.exists()) return;
    bool repair = false;
    const QFileInfo info(path_);
    QJsonObject stored;
    // Sets what stands at the path aside and says so; when it cannot be, it is left (and never
    // saved over) and that is said instead.
    auto putAside = [this](const QString& problem) {
        QString cause;
        const QString kept = setAside(path_, &cause);
        if (kept.isEmpty()) {
            damagedInPlace_ = true;
            loadProblems_
                << QStringLiteral(
                       "%1 and cannot be set aside (%2); it is left as it is and the defaults stand")
                       .arg(problem, cause);
            return false;
        }
        loadProblems_ << QStringLiteral("%1; kept as %2, the defaults stand").arg(problem, kept);
        return true;
    };
    // Whatever stands there that is no settings file (a folder, a pipe, a file far too large) is
    // set aside as a damaged file is, so the next start finds sound settings and says nothing.
    if (!info.isFile() || info.size() > kMaxSettingsFileSize) {
        const QString what = info.isDir()   ? QStringLiteral("is a folder")
                             : info.isFile() ? QStringLiteral("is too large to be settings (%1 MB)").arg(info.size() >> 20)
                                             : QStringLiteral("is not a regular file");
        if (putAside(path_ + QLatin1Char(' ') + what)) saveSettings();
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        loadProblems_ << QStringLiteral("%1 cannot be read (%2); the defaults stand").arg(path_, file.errorString());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QLatin1String(kRootKey)).isObject()) {
        // Set the damaged file aside rather than losing it, then start from the defaults. When it
        // cannot be set aside it stays, and nothing is saved over it.
        const QString what = error.error != QJsonParseError::NoError ? error.errorString()
                                                                     : QStringLiteral("no settings object");
        if (!putAside(QStringLiteral("%1 is damaged (%2)").arg(path_, what))) return;
        repair = true;
    } else {
        stored = document.object().value(QLatin1String(kRootKey)).toObject();
        for (const QString& key : settingsKeys()) {
            const auto found = stored.constFind(key);
            if (found == stored.constEnd()) continue;  // an older file: the default stands
            if (!setValue(key, found->toVariant())) {
                loadProblems_ << QStringLiteral("\"%1\" has a value of the wrong kind; its default stands").arg(key);
                repair = true;
            }
        }
    }
    if (repair) saveSettings();
}

bool MoxelAppSettings::saveSettings() {
    saveError_.clear();
    // A damaged file that could not be set aside when it was loaded is never written over: it is
    // set aside first, or the settings are not saved.
    if (damagedInPlace_) {
        QString cause;
        if (setAside(path_, &cause).isEmpty()) {
            saveError_ =
                QStringLiteral("%1 is damaged and cannot be set aside (%2), so it is not written over")
                    .arg(path_, cause);
            return false;
        }
        damagedInPlace_ = false;
    }
    QJsonObject values;
    for (const QString& key : settingsKeys()) values.insert(key, QJsonValue::fromVariant(value(key)));
    QJsonObject root;
    root.insert(QLatin1String(kRootKey), values);
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        saveError_ = QStringLiteral("cannot make the folder of %1").arg(path_);
        return false;
    }
    // Through the one writer of replaced files: a settings file the user made private stays so.
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    std::string cause;
    if (!media::writeFileAtomically(QFile::encodeName(path_).toStdString(),
                                    reinterpret_cast<const std::uint8_t*>(text.constData()),
                                    static_cast<std::size_t>(text.size()), &cause)) {
        saveError_ = QStringLiteral("cannot write %1: %2").arg(path_, QString::fromLocal8Bit(cause.c_str()));
        return false;
    }
    return true;
}

}  // namespace app
