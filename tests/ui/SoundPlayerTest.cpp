#include "ui/SoundPlayer.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/ui/support/UiTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace {

class RecordingBackend : public ui::QtSoundBackend {
public:
    std::atomic<int> started{0};
    std::atomic<bool> offOwnerThread{false};
    std::filesystem::path lastFile;

protected:
    void start(const std::filesystem::path& file, double) override {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offOwnerThread = true;
        lastFile = file;
        ++started;
    }
};

TEST(SoundPlayer, FindsTheGeneratedSoundsAndRefusesPaths) {
    ASSERT_FALSE(ui::QtSoundBackend::defaultDirectory().empty());
    ui::QtSoundBackend backend;
    EXPECT_TRUE(backend.load("clickMidNew", "aif"));
    EXPECT_FALSE(backend.load("../sounds/clickMidNew", "aif"));
    EXPECT_FALSE(backend.load("missingSound", "aif"));
    EXPECT_TRUE(backend.load("pad_glow_hoverNew", "aif"));
    const auto normal = backend.fileFor("pad_glow_hoverNew", 1);
    const auto slow = backend.fileFor("pad_glow_hoverNew", 0.8);
    ASSERT_FALSE(slow.empty());
    EXPECT_NE(normal, slow);
    // A slower rate lasts longer: 1 / 0.8 of the samples.
    const double ratio = static_cast<double>(std::filesystem::file_size(slow) - 44) /
                         static_cast<double>(std::filesystem::file_size(normal) - 44);
    EXPECT_NEAR(ratio, 1.25, 0.01);
}

// A resampled copy that cannot be written whole (the disk full, stood in for by a file-size limit)
// is not kept: the sound plays at its own rate meanwhile, and once there is room the copy is made
// whole instead of a short one being taken for it.
TEST(SoundPlayer, AResampledCopyCutShortByAFullDiskIsNotKept) {
    ui::QtSoundBackend backend;
    ASSERT_TRUE(backend.load("pad_glow_hoverNew", "aif"));
    const auto normal = backend.fileFor("pad_glow_hoverNew", 1);
    std::filesystem::path slow;
    {
        quillora_test::FileSizeLimit full(1024);
        slow = backend.fileFor("pad_glow_hoverNew", 0.8);
    }
    EXPECT_EQ(slow, normal);
    slow = backend.fileFor("pad_glow_hoverNew", 0.8);
    ASSERT_NE(slow, normal);
    for (const auto& entry : std::filesystem::directory_iterator(slow.parent_path()))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    const double ratio = static_cast<double>(std::filesystem::file_size(slow) - 44) /
                         static_cast<double>(std::filesystem::file_size(normal) - 44);
    EXPECT_NEAR(ratio, 1.25, 0.01);
}

TEST(SoundPlayer, PlaysOnTheOwnerThreadWhicheverQueueAsks) {
    auto backend = std::make_shared<RecordingBackend>();
    foundation::SoundUtility::sharedInstance().setBackend(backend);
    foundation::AppSounds::setUseSoundsSetting([] { return true; });
    foundation::AppSounds::playSound(foundation::Sound::SliderSnap);  // played through the global queue
    foundation::AppSounds::playSound(foundation::Sound::IntroAppear);
    QElapsedTimer timer;
    timer.start();
    while (backend->started < 2 && timer.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_EQ(backend->started, 2);
    EXPECT_FALSE(backend->offOwnerThread);
    foundation::AppSounds::setUseSoundsSetting({});
    foundation::SoundUtility::sharedInstance().setBackend(nullptr);
}

}  // namespace
