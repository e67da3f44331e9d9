#include "foundation/AppSounds.h"
#include "foundation/LogUtility.h"

#include "platform/dispatch/Queue.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace foundation;
using namespace std::chrono_literals;

// Records what the player cache asks of it; only the names in `present` exist.
class RecordingBackend : public SoundBackend {
public:
    explicit RecordingBackend(std::vector<std::string> present) : present_(std::move(present)) {}
    bool load(const std::string& base, const std::string& extension) override {
        std::lock_guard lock(mutex_);
        loads.push_back(base + "." + extension);
        return std::find(present_.begin(), present_.end(), base + "." + extension) != present_.end();
    }
    void play(const std::string& name, double rate, double volume) override {
        std::lock_guard lock(mutex_);
        plays.push_back(name + "@" + std::to_string(rate) + "/" + std::to_string(volume));
    }
    std::vector<std::string> playsSoFar() {
        std::lock_guard lock(mutex_);
        return plays;
    }
    std::vector<std::string> loads, plays;

private:
    std::mutex mutex_;
    std::vector<std::string> present_;
};

class AppSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_shared<RecordingBackend>(
            std::vector<std::string>{"pad_glow_hoverNew.aif", "clickHighNew.aif", "clickLowNew.aif",
                                     "clickMidNew.aif", "appNew.aif", "tick.wav"});
        SoundUtility::sharedInstance().setBackend(backend);
    }
    void TearDown() override {
        AppSounds::setUseSoundsSetting(nullptr);
        SoundUtility::sharedInstance().setBackend(nullptr);
    }
    // Plays run on the global queue: wait until `count` have arrived.
    std::vector<std::string> playsAfter(std::size_t count) {
        platform::dispatch::mainQueue().runUntil([&] { return backend->playsSoFar().size() >= count; }, 10s);
        return backend->playsSoFar();
    }
    std::shared_ptr<RecordingBackend> backend;
};

TEST_F(AppSoundsTest, SilentAndUnloadedWhileTheSettingIsOff) {
    for (int n = 0; n <= 20; ++n) EXPECT_FALSE(AppSounds::sound(static_cast<Sound>(n))) << n;
    AppSounds::playSound(Sound::Confirm);
    AppSounds::preloadSounds();
    EXPECT_TRUE(backend->loads.empty());
}

TEST_F(AppSoundsTest, TableRatesAndVolumes) {
    bool on = true;
    AppSounds::setUseSoundsSetting([&] { return on; });
    struct Row {
        Sound sound;
        int number;  // in the table
        const char* file;
    };
    for (Row r : {Row{Sound::IntroAppear, 1, "pad_glow_hoverNew"}, Row{Sound::Launch, 3, "pad_glow_hoverNew"},
                  Row{Sound::Confirm, 4, "clickHighNew"}, Row{Sound::Cancel, 5, "clickLowNew"},
                  Row{Sound::SliderSnap, 6, "clickMidNew"}, Row{Sound::EditScreenGone, 8, "clickLowNew"},
                  Row{Sound::StepToMiddle, 12, "clickMidNew"}, Row{Sound::Share, 13, "appNew"},
                  Row{Sound::HelpShare, 19, "appNew"}}) {
        EXPECT_EQ(static_cast<int>(r.sound), r.number);
        EXPECT_EQ(AppSounds::sound(r.sound), r.file) << r.number;
    }
    for (int silent : {0, 9, 20, -1}) EXPECT_FALSE(AppSounds::sound(static_cast<Sound>(silent))) << silent;
    EXPECT_FALSE(AppSounds::sound(Sound::EditTransition));
    EXPECT_EQ(AppSounds::rateForSound(Sound::IntroAppear), 0.800000011920929);
    EXPECT_EQ(AppSounds::rateForSound(Sound::Launch), 1.399999976158142);
    EXPECT_EQ(AppSounds::rateForSound(Sound::Confirm), 1);
    EXPECT_EQ(AppSounds::volumeForSound(Sound::OpenPicture), 0.20000000298023224);

    AppSounds::playSound(Sound::Launch);
    AppSounds::playSound(Sound::Confirm);
    AppSounds::playSound(Sound::Confirm);  // played twice: the player restarts it
    AppSounds::playSound(Sound::EditTransition);
    // Plays start on the global queue, so their order is not fixed.
    auto plays = playsAfter(3);
    std::sort(plays.begin(), plays.end());
    EXPECT_EQ(plays,
              (std::vector<std::string>{"clickHighNew@1.000000/0.200000", "clickHighNew@1.000000/0.200000",
                                        "pad_glow_hoverNew@1.400000/0.200000"}));
    EXPECT_EQ(backend->loads, (std::vector<std::string>{"pad_glow_hoverNew.aif", "clickHighNew.aif"}))
        << "each file is loaded once";

    on = false;  // read again when a delayed sound plays
    AppSounds::playSound(Sound::Cancel, 0.01);
    platform::dispatch::mainQueue().runUntil([] { return false; }, 50ms);
    EXPECT_EQ(backend->playsSoFar().size(), 3u);
}

TEST_F(AppSoundsTest, NamesWithExtensionsAndMissingFiles) {
    auto& sounds = SoundUtility::sharedInstance();
    sounds.playSound("tick.wav");
    sounds.playSound("missing");
    sounds.playSound("missing");  // not kept: tried again
    sounds.playSound("");
    const auto plays = playsAfter(1);
    EXPECT_EQ(plays, std::vector<std::string>{"tick.wav@1.000000/1.000000"});
    EXPECT_EQ(backend->loads, (std::vector<std::string>{"tick.wav", "missing.aif", "missing.aif"}));
}

TEST(LogUtility, DescriptionsTimingAndLookups) {
    int object = 0;
    const std::string text =
        LogUtility::stringForInstance("StyleState", &object, {{"name", "Ink"}, {"speed", "2"}});
    EXPECT_EQ(text.rfind("\nStyleState (0x", 0), 0u);
    EXPECT_NE(text.find("): \nname = Ink\nspeed = 2\n"), std::string::npos) << text;
    EXPECT_EQ(LogUtility::timingLine("Render", 1.5), "Render: 1.500000");
    EXPECT_EQ(LogUtility::timingLine("", 0.25), "0.250000");
    LogUtility::startTiming();
    EXPECT_GE(LogUtility::timingDuration(), 0);
    EXPECT_LT(LogUtility::timingDuration(), 3600);
    // The stopwatch's lines are logged for a developer who asks for them, never by default.
    static std::vector<std::string> logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
        logged.push_back(std::string(context.category ? context.category : "") + " " + message.toStdString());
    });
    LogUtility::stopTiming("Progress Generation");
    EXPECT_TRUE(logged.empty()) << logged.front();
    QLoggingCategory::setFilterRules(QStringLiteral("quillora.timing.debug=true"));
    LogUtility::stopTiming("Progress Generation");
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front().rfind("quillora.timing Progress Generation: ", 0), 0u) << logged.front();

    EXPECT_EQ(hashFromValues({}), 1u);
    EXPECT_EQ(hashFromValues({2, 3}), (1u * 31 + 2) * 31 + 3);

    AssociatedObjects objects;
    static const char keyA[] = "key", keyB[] = "key";  // equal texts, different keys
    auto first = std::make_shared<int>(1);
    std::weak_ptr<int> watch = first;
    objects.set(keyA, first);
    first.reset();
    EXPECT_EQ(objects.get(keyB), nullptr);
    EXPECT_EQ(*objects.get<int>(keyA), 1);
    objects.set(keyA, std::make_shared<int>(2));
    EXPECT_TRUE(watch.expired()) << "replacing releases the earlier object";
    objects.set(AssociatedObjects::fixedKey(), std::make_shared<int>(3));
    EXPECT_EQ(*objects.get<int>(AssociatedObjects::fixedKey()), 3);

    Localization::setTable({{"OK", "OK"}, {"Error", "Fehler"}, {"Blank", ""}});
    EXPECT_EQ(Localization::localizedString("Error"), "Fehler");
    EXPECT_EQ(Localization::localizedString("PrivacySettingsErrorKey"), "PrivacySettingsErrorKey");
    EXPECT_EQ(Localization::localizedString("Blank"), "Blank") << "a lookup never answers empty text";
}

}  // namespace
