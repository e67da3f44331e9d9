// The stored settings: defaults, a round trip through the file, a file from an older version,
// unknown keys, values of the wrong kind and a damaged file.
#include "app/MoxelAppSettings.h"
#include "tests/app/support/AppTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iterator>

#include <gtest/gtest.h>

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

using app::MoxelAppSettings;

// An open that fails ends only this helper, since ASSERT_TRUE returns from the function it stands
// in; the test is still marked as failed. WriteOnly empties a file that is already there, and the
// bytes are on disk once the QFile closes on return, before the caller loads them.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Reads the JSON directly rather than through MoxelAppSettings, so the tests check what is on disk
// and not what the class makes of it. A file that cannot be opened or parsed, a top-level array,
// or a group that is no object (a 17, say) comes back as an empty object. A check for 15 keys then
// fails instead of crashing.
QJsonObject storedObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("MoxelAppSettings")).toObject();
}

TEST(Settings, FifteenKeysWithTheirDefaults) {
    // Both lists must grow together. A new setting changes this 15 and the same count where the
    // other tests check the stored object.
    ASSERT_EQ(MoxelAppSettings::settingsKeys().size(), 15);
    ASSERT_EQ(MoxelAppSettings::settingsDefaultValues().size(), 15u);
    QTemporaryDir dir;
    MoxelAppSettings settings(dir.filePath(QStringLiteral("settings.json")));
    settings.loadSettings();  // first start: no file
    EXPECT_TRUE(settings.loadProblems().isEmpty());
    for (qsizetype i = 0; i < MoxelAppSettings::settingsKeys().size(); ++i) {
        const QString& key = MoxelAppSettings::settingsKeys()[i];
        // Two keys depart from the plain false: resetOnNewImage starts as true and saveType as the
        // number 0. A new key with another default needs a branch of its own here.
        const QVariant expected = key == QLatin1String("resetOnNewImage") ? QVariant(true)
                                  : key == QLatin1String("saveType")      ? QVariant(0)
                                                                          : QVariant(false);
        EXPECT_EQ(settings.value(key), expected) << key.toStdString();
    }
    EXPECT_FALSE(QFile::exists(settings.path())) << "nothing is written before the first save";
}

TEST(Settings, SurviveARestart) {
    QTemporaryDir dir;
    // The folder "sub" does not exist in the fresh temporary folder, so the save below succeeds
    // only if it also creates the parent folder.
    const QString path = dir.filePath(QStringLiteral("sub/settings.json"));
    {
        // The inner scope destroys the first object before the second one is made, so the second
        // can know the values only from the file.
        MoxelAppSettings settings(path);
        settings.loadSettings();
        // Each of the four values differs from its default (true to false, false to true, 0 to 2),
        // so a load that fell back to defaults could not pass.
        settings.resetOnNewImage = false;
        settings.useCustomAlbum = true;
        settings.helpShownShare = true;
        settings.saveType = 2;
        ASSERT_TRUE(settings.saveSettings()) << settings.lastSaveError().toStdString();
    }
    MoxelAppSettings again(path);
    again.loadSettings();
    EXPECT_TRUE(again.loadProblems().isEmpty());
    EXPECT_FALSE(again.resetOnNewImage);
    EXPECT_TRUE(again.useCustomAlbum);
    EXPECT_TRUE(again.helpShownShare);
    EXPECT_EQ(again.saveType, 2);
    EXPECT_FALSE(again.useGeotagging);
    // A save writes the full set: four values were changed, yet all 15 keys are stored,
    // useGeotagging among them at its default.
    EXPECT_EQ(storedObject(path).size(), 15);
}

// Each stored file, and what loading makes of it: unknown keys are ignored, a missing key keeps
// its default, a value of the wrong kind keeps its default (reported) while the others load.
TEST(Settings, OnlyKnownKeysOfTheRightKindAreRead) {
    struct Case {
        const char* name;
        const char* json;
        bool resetOnNewImage;
        // False by default, so a true here shows that a valid key was still read beside a bad or
        // unknown one.
        bool useCustomAlbum;
        int saveType;
        // Whether loading must list a problem. It also selects the rows where the file has to be
        // rewritten during the load.
        bool reported;
    };
    // Values are not converted between kinds. The 0 for resetOnNewImage is not taken as false, so
    // the switch stays true; 1.5 is not cut to 1 and true is not read as 1, so saveType stays 0. A
    // whole number can be refused too: 7 gives 0, while 1 is accepted.
    const Case cases[] = {
        {"older file with fewer keys", R"({"MoxelAppSettings":{"useCustomAlbum":true}})", true, true, 0, false},
        {"unknown keys", R"({"MoxelAppSettings":{"useCustomAlbum":true,"colour":"red","x":{"y":1}},"other":3})", true,
         true, 0, false},
        {"number for a switch", R"({"MoxelAppSettings":{"resetOnNewImage":0,"useCustomAlbum":true}})", true, true, 0,
         true},
        {"text for a switch", R"({"MoxelAppSettings":{"resetOnNewImage":"no","useCustomAlbum":true}})", true, true, 0,
         true},
        {"switch for the save type", R"({"MoxelAppSettings":{"saveType":true,"resetOnNewImage":false}})", false, false,
         0, true},
        {"fraction for the save type", R"({"MoxelAppSettings":{"saveType":1.5,"useCustomAlbum":true}})", true, true, 0,
         true},
        {"save type out of range", R"({"MoxelAppSettings":{"saveType":7,"useCustomAlbum":true}})", true, true, 0, true},
        {"save type PNG", R"({"MoxelAppSettings":{"saveType":1}})", true, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writeFile(path, c.json);
        MoxelAppSettings settings(path);
        settings.loadSettings();
        EXPECT_EQ(settings.resetOnNewImage, c.resetOnNewImage);
        EXPECT_EQ(settings.useCustomAlbum, c.useCustomAlbum);
        EXPECT_EQ(settings.saveType, c.saveType);
        // Checked both ways: missing and unknown keys must leave the list of problems empty, or a
        // file from an older version would trouble the user for nothing.
        EXPECT_EQ(!settings.loadProblems().isEmpty(), c.reported);
        if (c.reported) {
            // The repaired settings are on disk at once, the valid keys among them.
            const QJsonObject stored = storedObject(path);
            EXPECT_EQ(stored.size(), 15);
            EXPECT_EQ(stored.value(QStringLiteral("useCustomAlbum")).toBool(), c.useCustomAlbum);
            // The kind is checked because toBool() would return false for a leftover 0 or "no" as
            // well, and so hide a value that was not repaired.
            EXPECT_TRUE(stored.value(QStringLiteral("resetOnNewImage")).isBool());
        }
    }
}

TEST(Settings, ADamagedFileIsReportedKeptAsideAndReplacedByDefaults) {
    // Text cut off inside a value, bytes that are no JSON, an array, and a group that is a number.
    // The last two parse without error, so the loader has to check the shape as well as the
    // syntax.
    const char* damaged[] = {"{\"MoxelAppSettings\":{\"useCustomAlbum\":tr", "\x89PNG garbage", "[1,2,3]",
                             "{\"MoxelAppSettings\":17}"};
    for (const char* bytes : damaged) {
        SCOPED_TRACE(bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writeFile(path, bytes);
        MoxelAppSettings settings(path);
        settings.loadSettings();
        ASSERT_FALSE(settings.loadProblems().isEmpty());
        EXPECT_TRUE(settings.resetOnNewImage);
        EXPECT_FALSE(settings.useCustomAlbum);
        // The damaged bytes are kept for the user; the file now holds sound settings.
        QFile aside(path + QStringLiteral(".corrupt"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), QByteArray(bytes));
        EXPECT_EQ(storedObject(path).size(), 15);
        // A second load reads the replacement written by the first, so the damage is reported once
        // and not at each start.
        MoxelAppSettings again(path);
        again.loadSettings();
        EXPECT_TRUE(again.loadProblems().isEmpty());
    }
}

TEST(Settings, ADamagedFileIsNeverLostWhenItsUsualAsideNameIsTaken) {
    const QByteArray damaged = "{\"MoxelAppSettings\":{\"useSounds\":tr";
    struct Case {
        const char* what;
        int takenByFolders;  // settings.json.corrupt, -2, -3 ... made as folders first
        const char* keptAs;  // empty: no name is free
    };
    // The counts pin how many names are tried. One folder leads to "-2" and three lead to "-4";
    // with ten, the names up to "-10" are all used up and no "-11" may be tried.
    const Case cases[] = {
        {"settings.json.corrupt is a folder", 1, "settings.json.corrupt-2"},
        {"the first three names are folders", 3, "settings.json.corrupt-4"},
        {"every name is taken", 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writeFile(path, damaged);
        // The first name has no number: n = 1 gives ".corrupt", n = 2 gives ".corrupt-2".
        for (int n = 1; n <= c.takenByFolders; ++n) {
            const QString folder =
                path + QStringLiteral(".corrupt") + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
            // The inner folder keeps the outer one from being empty, so a plain folder removal
            // cannot clear it away, and its presence can be checked after the load.
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
        }
        MoxelAppSettings settings(path);
        settings.loadSettings();
        ASSERT_EQ(settings.loadProblems().size(), 1);
        const QString problem = settings.loadProblems()[0];
        EXPECT_TRUE(settings.resetOnNewImage);
        // The folders in the way are left as they were.
        EXPECT_TRUE(QFileInfo(path + QStringLiteral(".corrupt/inside")).isDir());
        // An unreadable file gives empty bytes, which never equal the damaged text, so a missing
        // copy fails the comparison.
        auto bytesOf = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        if (*c.keptAs) {
            const QString aside = dir.filePath(QLatin1String(c.keptAs));
            EXPECT_TRUE(problem.contains(QStringLiteral("kept as ") + aside)) << problem.toStdString();
            EXPECT_EQ(bytesOf(aside), damaged);
            EXPECT_EQ(storedObject(path).size(), 15) << "sound settings in its place";
        } else {
            // Nowhere to keep it: it stays, the message says so, and no save writes over it.
            EXPECT_FALSE(problem.contains(QLatin1String("kept as"))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(QLatin1String("cannot be set aside"))) << problem.toStdString();
            EXPECT_EQ(bytesOf(path), damaged);
            // Changed in memory only. The same object is saved again further down without a
            // reload, so this value must outlast the refused save and reach the file then.
            settings.useSounds = true;
            EXPECT_FALSE(settings.saveSettings());
            EXPECT_FALSE(settings.lastSaveError().isEmpty());
            EXPECT_EQ(bytesOf(path), damaged) << "not written over";
            // Once a name is free again, the next save keeps the damaged file and writes.
            ASSERT_TRUE(QDir(path + QStringLiteral(".corrupt-10")).removeRecursively());
            EXPECT_TRUE(settings.saveSettings()) << settings.lastSaveError().toStdString();
            EXPECT_EQ(bytesOf(path + QStringLiteral(".corrupt-10")), damaged);
            EXPECT_EQ(storedObject(path).value(QStringLiteral("useSounds")), QJsonValue(true));
        }
    }
}

TEST(Settings, EveryDamagedFileIsKeptUnderAFreeNameAndNoneWritesOverAnother) {
    // Damaged files found one start after another, each kept beside the ones before it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // The three contents differ, so a copy that ended up under the wrong name shows.
    const QByteArray damaged[] = {"{\"MoxelAppSettings\":{\"useSounds\":tr", "\x89PNG garbage", "[1,2,3]"};
    const QString keptAs[] = {path + QStringLiteral(".corrupt"), path + QStringLiteral(".corrupt-2"),
                              path + QStringLiteral(".corrupt-3")};
    auto bytesOf = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (std::size_t i = 0; i < std::size(damaged); ++i) {
        SCOPED_TRACE(i);
        // From the second pass on, this writes over the sound settings that the previous load left
        // at the same path.
        writeFile(path, damaged[i]);
        MoxelAppSettings settings(path);
        settings.loadSettings();
        ASSERT_EQ(settings.loadProblems().size(), 1);
        EXPECT_TRUE(settings.loadProblems()[0].contains(QStringLiteral("kept as ") + keptAs[i]))
            << settings.loadProblems()[0].toStdString();
        // Earlier copies are compared again on each pass: with i = 2 all three are read, so a
        // third copy written over the first would be noticed.
        for (std::size_t j = 0; j <= i; ++j) EXPECT_EQ(bytesOf(keptAs[j]), damaged[j]) << "copy " << j;
        EXPECT_EQ(storedObject(path).size(), 15) << "sound settings in its place";
    }
}

TEST(Settings, WhatIsNoSettingsFileIsSetAsideOnceAndNotReportedAgain) {
    struct Case {
        const char* what;
        std::function<void(const QString& path)> make;
        const char* words;
    };
    // The large file begins with valid settings and is then stretched to 100 * 1048576 bytes, so
    // it is its size that gets it refused. Opening a pipe for reading waits until something writes
    // to it, so the loader must look at the kind of file before opening it, or this test would
    // hang.
    const Case cases[] = {
        {"a 100 MB file",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(R"({"MoxelAppSettings":{"useSounds":true}})");
             ASSERT_TRUE(file.resize(100LL << 20));  // sparse: no disk taken
         },
         "is too large to be settings (100 MB)"},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, "is a folder"},
        {"a pipe (never read)", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        c.make(path);
        MoxelAppSettings settings(path);
        settings.loadSettings();
        ASSERT_EQ(settings.loadProblems().size(), 1);
        EXPECT_TRUE(settings.loadProblems()[0].contains(QLatin1String(c.words))) << settings.loadProblems()[0].toStdString();
        EXPECT_TRUE(settings.loadProblems()[0].contains(QLatin1String("kept as"))) << settings.loadProblems()[0].toStdString();
        // Asks only whether the name exists, which suits a folder and a pipe as well; opening the
        // pipe here would block.
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".corrupt"))) << "kept for the user";
        EXPECT_EQ(storedObject(path).size(), 15) << "sound settings in its place";
        MoxelAppSettings again(path);
        again.loadSettings();
        EXPECT_TRUE(again.loadProblems().isEmpty()) << "the next start says nothing";
    }
}

TEST(Settings, SavingReplacesTheFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // Leading spaces are valid JSON, so this file of more than 4000 bytes loads normally. New
    // settings written over its start without shortening it would leave the length above 4000, and
    // the limit of 1000 below catches that.
    writeFile(path, QByteArray(4000, ' ') + R"({"MoxelAppSettings":{"useSounds":true}})");
    MoxelAppSettings settings(path);
    settings.loadSettings();
    EXPECT_TRUE(settings.useSounds);
    settings.useSounds = false;
    ASSERT_TRUE(settings.saveSettings());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_LT(bytes.size(), 1000);
    EXPECT_TRUE(QJsonDocument::fromJson(bytes).isObject());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// A settings file the user made private (or one in a shared home, of another owner) stays 0600 and
// theirs once a save has replaced it.
TEST(Settings, SavingKeepsAPrivateFilesModeAndOwner) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    writeFile(path, R"({"MoxelAppSettings":{"useSounds":true}})");
    const QByteArray name = QFile::encodeName(path);
    // Set after the file is written, because a newly created file gets its mode from the process's
    // umask.
    ASSERT_EQ(::chmod(name.constData(), 0600), 0);
    // Giving a file to another user takes root's rights, so the owner is checked only in a run as
    // root; the mode is checked in every run.
    const bool giveAway = ::geteuid() == 0;
    if (giveAway) {
        ASSERT_EQ(::chown(name.constData(), 1234, 2345), 0);
    }
    MoxelAppSettings settings(path);
    settings.loadSettings();
    settings.useSounds = false;
    ASSERT_TRUE(settings.saveSettings()) << settings.lastSaveError().toStdString();
    EXPECT_EQ(storedObject(path).value(QStringLiteral("useSounds")), QJsonValue(false));
    struct stat info {};
    ASSERT_EQ(::stat(name.constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the set-user, set-group and
    // sticky bits, so the mode must be exactly 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (giveAway) {
        EXPECT_EQ(info.st_uid, 1234u);
        EXPECT_EQ(info.st_gid, 2345u);
    }
}

}  // namespace
