#include "ui/SoundPlayer.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/ui/support/UiTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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

// A 16-bit mono WAV of `samples` samples.
void writeTinyWav(const std::filesystem::path& file, std::uint32_t samples) {
    std::string wav = "RIFF";
    auto u32 = [&](std::uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + samples * 2);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav += "data";
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(i * 97));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << wav;
}

// A resampled copy small enough that all of it waits in the stream's buffer until the flush: when
// that flush fails (the disk full, stood in for by a file-size limit) or the finished copy cannot
// take its name (a folder stands there), the copy is not kept and not handed out as made: the sound
// plays at its own rate, no partial file is left, and once the cause is gone the copy is made whole.
TEST(SoundPlayer, AResampledCopyWhoseFlushOrRenameFailsIsNotHandedOut) {
    test_support::TemporaryFolder sounds("quillora-sounds");
    ASSERT_FALSE(sounds.path.empty());
    writeTinyWav(sounds.path / "tiny.wav", 200);  // 400 bytes of samples; 800 at half the rate
    ui::QtSoundBackend backend(sounds.path);
    ASSERT_TRUE(backend.load("tiny", "aif"));
    const auto normal = backend.fileFor("tiny", 1);
    // Where the copies go, from one made at another rate.
    const auto faster = backend.fileFor("tiny", 2);
    ASSERT_NE(faster, normal);
    const std::filesystem::path copies = faster.parent_path();
    struct Case {
        const char* name;
        double rate;
        bool fullDisk;
        bool folderInTheWay;
        std::uintmax_t size;  // of the whole copy
    };
    for (const Case& c : {Case{"the flush fails", 0.5, true, false, 44 + 800},
                          Case{"the name is taken by a folder", 0.8, false, true, 44 + 500}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path named = copies / ("tiny-" + std::to_string(std::lround(c.rate * 1000)) + ".wav");
        if (c.folderInTheWay) std::filesystem::create_directories(named / "inside");
        std::filesystem::path file;
        if (c.fullDisk) {
            quillora_test::FileSizeLimit full(100);
            file = backend.fileFor("tiny", c.rate);
        } else {
            file = backend.fileFor("tiny", c.rate);
        }
        EXPECT_EQ(file, normal);
        for (const auto& entry : std::filesystem::directory_iterator(copies))
            EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
        if (c.folderInTheWay) std::filesystem::remove_all(named);
        EXPECT_FALSE(std::filesystem::exists(named));
        file = backend.fileFor("tiny", c.rate);
        EXPECT_EQ(file, named);
        std::error_code error;
        EXPECT_EQ(std::filesystem::file_size(file, error), c.size);
    }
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
