// Stored-video playback: the paced frame source against a manual clock (which frames are handed
// over and when, none twice, the end reported once) and the render view playing a small
// generated video through the engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine/MoxelGraphicsController.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "render_view/GraphicsView.h"
#include "render_view/VideoAssetController.h"
#include "tests/render_view/support/EngineView.h"
#include "tests/render_view/support/Pictures.h"
#include "tests/support/TestVideo.h"

using engine::MoxelGraphicsController;

namespace {

namespace fs = std::filesystem;
using render_view::ManualFrameClock;
using render_view::VideoAssetController;

struct Handed {
    double videoTime;
    double clockTime;
    bool active;
};

class VideoPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("quillora-playback-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string error;
        ASSERT_TRUE(quillora::test::makeTestVideo(dir / "clip.mov", {}, &error)) << error;
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    media::VideoAssetRef clip() {
        auto asset = media::VideoAsset::open(dir / "clip.mov");
        EXPECT_NE(asset, nullptr);
        return asset;
    }
    static fs::path dir;
};
fs::path VideoPlaybackTest::dir;

// A sound player that only records what it was asked.
struct FakeSound : render_view::VideoSoundPlayer {
    void play(const fs::path&, double from) override { plays.push_back(from); }
    void stop() override { ++stops; }
    std::vector<double> plays;
    int stops = 0;
};

TEST_F(VideoPlaybackTest, FramesArePacedByTheClockAndTheEndIsReportedOnce) {
    struct Case {
        const char* name;
        double refreshRate;
        std::uint64_t subtypes;
        int fewest, most;  // frames shown during the pass
    };
    // 30 frames a second for one second: every second frame at the preview rate 15; up to all of
    // them at the time-lapse rate 30; at a refresh of 20 a second at most one frame per refresh.
    const Case cases[] = {
        {"preview rate", 60, 0, 14, 16},
        {"time-lapse rate", 60, media::kMediaSubtypeTimelapse, 26, 30},
        {"slow refresh", 20, 0, 8, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<ManualFrameClock>(c.refreshRate);
        VideoAssetController controller(clock);
        auto sound = std::make_shared<FakeSound>();
        controller.setSoundPlayer(sound);
        std::vector<Handed> handed;
        controller.setTarget([&](const media::DecodedFrame& f) {
            handed.push_back({media::videoFrameSeconds(f), clock->now(), controller.isActive()});
        });
        std::vector<bool> finished;
        controller.setFinishedBlock([&](bool stopped) { finished.push_back(stopped); });

        auto asset = clip();
        asset->setMediaSubtypes(c.subtypes);
        controller.setAsset(asset);
        ASSERT_EQ(handed.size(), 1u);  // the preparation hands the first frame over at once
        EXPECT_EQ(handed[0].videoTime, 0.0);
        EXPECT_EQ(controller.videoDimensions().width, 64);
        EXPECT_EQ(controller.playbackFrameRate(), c.subtypes ? 30 : 15);

        handed.clear();
        const double startedAt = clock->now();
        controller.start();
        ASSERT_EQ(handed.size(), 1u);  // the first frame of the pass, before it is active
        EXPECT_FALSE(handed[0].active);
        EXPECT_TRUE(controller.isActive());
        clock->advance(1.5);

        const double rate = controller.playbackFrameRate();
        for (std::size_t i = 1; i < handed.size(); ++i) {
            const Handed& h = handed[i];
            EXPECT_TRUE(h.active);
            const double late = h.clockTime - startedAt - h.videoTime;
            EXPECT_GE(late, -1e-9) << "shown before its time: " << h.videoTime;
            EXPECT_LE(late, 0.1 + 1e-9) << "shown too late: " << h.videoTime;
            if (i >= 2) {
                EXPECT_GT(h.videoTime - handed[i - 1].videoTime, 1.0 / (rate + 1.0)) << h.videoTime;
            }
        }
        const int shown = static_cast<int>(handed.size()) - 1;
        EXPECT_GE(shown, c.fewest);
        EXPECT_LE(shown, c.most);
        EXPECT_EQ(finished, std::vector<bool>{false});  // once, as the end of the video
        EXPECT_EQ(clock->runningTickers(), 0);
        EXPECT_EQ(sound->plays, std::vector<double>{0.0});  // with the first frame shown
        clock->advance(0.5);
        EXPECT_EQ(finished.size(), 1u);
    }
}

TEST_F(VideoPlaybackTest, StopRewindsAndReportsStopped) {
    auto clock = std::make_shared<ManualFrameClock>(60);
    VideoAssetController controller(clock);
    std::vector<double> times;
    controller.setTarget([&](const media::DecodedFrame& f) { times.push_back(media::videoFrameSeconds(f)); });
    std::vector<bool> finished;
    controller.setFinishedBlock([&](bool stopped) { finished.push_back(stopped); });
    controller.setAsset(clip());
    controller.start();
    clock->advance(0.4);
    ASSERT_GT(times.size(), 3u);
    times.clear();
    controller.stop();
    EXPECT_FALSE(controller.isActive());
    EXPECT_EQ(times, std::vector<double>{0.0});  // rewound: the first frame again
    EXPECT_EQ(finished, std::vector<bool>{true});
    controller.stop();  // not active: nothing
    clock->advance(1.0);
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_EQ(times.size(), 1u);

    // A restart from a later time starts there.
    times.clear();
    controller.start(0.5);
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(times[0], 0.5, 1.0 / 60);
}

TEST_F(VideoPlaybackTest, UnreadableVideoNeverStartsAndSaysWhy) {
    const fs::path bad = dir / "bad.mov";
    fs::copy_file(dir / "clip.mov", bad, fs::copy_options::overwrite_existing);
    fs::resize_file(bad, 300);
    auto asset = media::VideoAsset::open(bad);
    auto clock = std::make_shared<ManualFrameClock>(60);
    VideoAssetController controller(clock);
    int frames = 0;
    controller.setTarget([&](const media::DecodedFrame&) { ++frames; });
    controller.setAsset(asset ? asset : std::make_shared<media::VideoAsset>());
    controller.start();
    EXPECT_FALSE(controller.isActive());
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(controller.error().empty());
    EXPECT_EQ(clock->runningTickers(), 0);
}

TEST_F(VideoPlaybackTest, FramesOfAVideoAboveFullHDReachTheTargetBroughtWithinIt) {
    // As when the transcode of a large video fails and the original plays: its frames are
    // scaled down as they are decoded, never handed on at their own size.
    quillora::test::TestVideoOptions options;
    options.width = 1088;
    options.height = 1936;  // portrait: fitted into 1080 x 1920
    options.seconds = 0.1;
    options.sound = false;
    ASSERT_TRUE(quillora::test::makeTestVideo(dir / "tall.mov", options));
    auto clock = std::make_shared<ManualFrameClock>(60);
    VideoAssetController controller(clock);
    std::vector<media::DecodedFrame> frames;
    controller.setTarget([&](const media::DecodedFrame& f) { frames.push_back(f); });
    controller.setAsset(media::VideoAsset::open(dir / "tall.mov"));
    controller.start();
    clock->advance(0.3);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(controller.videoDimensions().width, 1080);
    EXPECT_EQ(controller.videoDimensions().height, 1920);
    for (const media::DecodedFrame& f : frames) {
        EXPECT_EQ(f.width, 1080);
        EXPECT_EQ(f.height, 1920);
    }
    EXPECT_EQ(quillora::test::testVideoFrameIndex(frames.front().pixels.data(), frames.front().width,
                                                  frames.front().height, frames.front().bytesPerRow),
              0);
}

// ---- Through the render view ----

class VideoViewTest : public VideoPlaybackTest, protected render_view_test::EngineView {
protected:
    void SetUp() override { makeView(); }
    void TearDown() override { dropView(); }
    media::ImageRef pictureWithVideo(media::VideoAssetRef asset) {
        media::ImageRef picture = render_view_test::testPicture(64, 48);
        media::setAssociatedVideoAsset(*picture, std::move(asset));
        return picture;
    }
};

TEST_F(VideoViewTest, PlaysThroughTheEngineAndPutsTheFirstFrameBackAtTheEnd) {
    int changes = 0;
    QObject::connect(&view->videoPlayback(), &render_view::VideoPlayback::playbackChanged, [&] { ++changes; });
    auto asset = clip();
    view->setImageWithImage(pictureWithVideo(asset));
    EXPECT_EQ(view->videoPlayback().videoAsset(), asset);  // small enough: played as it is
    EXPECT_TRUE(view->videoPlayback().hasVideoPlayButton());
    EXPECT_EQ(view->videoPlayback().videoAssetExportOutputSize().width, 64);
    EXPECT_EQ(changes, 1);
    // The same asset again changes nothing.
    view->videoPlayback().setVideoAsset(asset);
    EXPECT_EQ(changes, 1);

    const media::ImageRef still = view->drawCurrentImageToImage();
    view->videoPlayback().playVideoAsset();
    EXPECT_TRUE(view->videoPlayback().isPlayingVideoAsset());
    EXPECT_TRUE(view->isAnimating());
    clock->advance(0.5);
    const media::ImageRef playing = view->drawCurrentImageToImage();
    ASSERT_NE(still, nullptr);
    ASSERT_NE(playing, nullptr);
    EXPECT_GT(render_view_test::maxChannelDifference(*still, *playing), 8);  // the video's frame now
    EXPECT_EQ(view->renderer().currentImageSize().width, 64);

    clock->advance(1.0);  // past the end
    EXPECT_FALSE(view->videoPlayback().isPlayingVideoAsset());
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(changes, 3);  // hidden while playing, shown again
    // The engine shows the first frame again, as the restored still does.
    const media::ImageRef restored = view->drawCurrentImageToImage();
    view->videoPlayback().restoreVideoAssetImage();
    const media::ImageRef again = view->drawCurrentImageToImage();
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_LE(render_view_test::maxChannelDifference(*restored, *again), 2);

    // A tap while playing stops; a picture without video removes the button.
    view->videoPlayback().playVideoAsset();
    clock->advance(0.2);
    view->videoPlayback().videoTapped();
    EXPECT_FALSE(view->videoPlayback().isPlayingVideoAsset());
    view->setImageWithImage(render_view_test::testPicture(64, 48));
    EXPECT_FALSE(view->videoPlayback().hasVideoPlayButton());
    EXPECT_EQ(view->videoPlayback().videoAsset(), nullptr);
}

TEST_F(VideoViewTest, APictureSetWhileAVideoPlaysIsWhatTheEngineKeeps) {
    struct Case {
        const char* name;
        int width, height;  // 0: no picture at all
    };
    for (const Case& c : {Case{"a new picture", 80, 60}, Case{"no picture", 0, 0}}) {
        SCOPED_TRACE(c.name);
        const media::ImageRef next = c.width ? render_view_test::testPicture(c.width, c.height) : nullptr;
        view->setImageWithImage(pictureWithVideo(clip()));
        view->videoPlayback().playVideoAsset();
        clock->advance(0.3);
        ASSERT_TRUE(view->videoPlayback().isPlayingVideoAsset());
        EXPECT_EQ(view->renderer().currentImageSize().width, 64);  // the video's frames

        view->setImageWithImage(next);
        EXPECT_FALSE(view->videoPlayback().isPlayingVideoAsset());
        EXPECT_FALSE(view->videoPlayback().hasVideoPlayButton());
        clock->advance(0.3);
        // Neither the rewind of the stopped video nor its first frame came back over the picture.
        EXPECT_EQ(view->renderer().currentImageSize().width, c.width);
        EXPECT_EQ(view->renderer().currentImageSize().height, c.height);
        if (!next) continue;
        const media::ImageRef shown = view->drawCurrentImageToImage(false);
        view->setImageWithImage(nullptr);
        view->setImageWithImage(next);  // the same picture set with no video before it
        const media::ImageRef expected = view->drawCurrentImageToImage(false);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_LE(render_view_test::maxChannelDifference(*shown, *expected), 2);
    }
}

TEST_F(VideoViewTest, AVideoThatCannotBeReadDoesNotStayPlaying) {
    const fs::path bad = dir / "unreadable.mov";
    fs::copy_file(dir / "clip.mov", bad, fs::copy_options::overwrite_existing);
    fs::resize_file(bad, 300);
    auto asset = media::VideoAsset::open(bad);
    view->setImageWithImage(pictureWithVideo(asset ? asset : std::make_shared<media::VideoAsset>()));
    EXPECT_TRUE(view->videoPlayback().hasVideoPlayButton());
    view->videoPlayback().playVideoAsset();
    EXPECT_FALSE(view->videoPlayback().isPlayingVideoAsset());
    EXPECT_FALSE(view->isAnimating());
    EXPECT_FALSE(view->videoPlayback().videoAssetController().error().empty());
}

TEST_F(VideoViewTest, AnOversizedVideoIsTranscodedBeforeItPlays) {
    quillora::test::TestVideoOptions options;
    options.width = 1920;
    options.height = 1088;
    options.seconds = 0.1;
    ASSERT_TRUE(quillora::test::makeTestVideo(dir / "big.mov", options));
    auto big = media::VideoAsset::open(dir / "big.mov");
    ASSERT_NE(big, nullptr);
    std::vector<render_view::VideoProgressEvent> events;
    QObject::connect(&view->videoPlayback(), &render_view::VideoPlayback::transcodeProgress,
                     [&](render_view::VideoProgressEvent e, double) { events.push_back(e); });
    view->setImageWithImage(pictureWithVideo(big));
    ASSERT_NE(view->videoPlayback().videoAsset(), nullptr);
    EXPECT_NE(view->videoPlayback().videoAsset(), big);
    EXPECT_TRUE(view->videoPlayback().videoAssetIsEqual(big));  // still the asset given
    const media::Size played = view->videoPlayback().videoAssetExportOutputSize();
    EXPECT_LE(played.width * played.height, 1920.0 * 1080.0);
    EXPECT_GT(played.width, 0);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), render_view::VideoProgressEvent::Begin);
    EXPECT_EQ(events.back(), render_view::VideoProgressEvent::Finish);
    // It plays.
    view->videoPlayback().playVideoAsset();
    clock->advance(0.5);
    EXPECT_FALSE(view->videoPlayback().isPlayingVideoAsset());  // ended
}

TEST_F(VideoViewTest, OnlyVideosAboveFullHDAreTranscoded) {
    struct Case {
        int w, h;
        bool transcode;
    };
    for (const Case& c : {Case{1920, 1080, false}, Case{1920, 1088, true}, Case{1080, 1920, false}, Case{64, 48, false}}) {
        const fs::path p = dir / ("size-" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".mov");
        quillora::test::TestVideoOptions options;
        options.width = c.w;
        options.height = c.h;
        options.seconds = 0.1;
        options.sound = false;
        ASSERT_TRUE(quillora::test::makeTestVideo(p, options));
        auto video = media::VideoAsset::open(p);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(render_view::VideoPlayback::videoAssetExportDefaultPreset(*video).has_value(), c.transcode)
            << c.w << "x" << c.h;
    }
}

}  // namespace

namespace {

// The lines of a playing video take their line-boil steps on frame 0: a 30 frames-a-second video
// at a boil of 8 frames a second gives the engine frame 0 at every step, so the lines keep their
// place on the moving picture instead of boiling over it. Which frame the engine was last given
// is read from the shift it took, against the shifts of frames 0 to 3.
TEST_F(VideoViewTest, EveryLineBoilStepOfAPlayingVideoIsFrameZero) {
    settings->setSquiggleFrameCount(4);
    settings->setSquiggleFramerate(8);
    view->setAdjustment("Update Squiggle Oscillate On/Off", 0.0f);
    view->setAdjustmentWithDescription("Update Squiggle Period", "4");
    const auto shiftAfter = [this](int frame) {
        return view->renderer().ask([frame](MoxelGraphicsController& engine) {
            if (frame >= 0) engine.setSquiggleFrameNumber(frame);
            return engine.getAdjustment("Squiggle Original Shift");
        });
    };
    std::vector<float> shifts;
    for (int frame = 0; frame < 4; ++frame) shifts.push_back(shiftAfter(frame));
    ASSERT_NE(shifts[1], shifts[0]) << "the boil has no shift to tell its frames apart";
    const auto frameOf = [&](float shift) {
        for (std::size_t i = 0; i < shifts.size(); ++i)
            if (shifts[i] == shift) return static_cast<int>(i);
        return -1;
    };

    auto asset = clip();
    asset->setMediaSubtypes(media::kMediaSubtypeTimelapse);  // paced at 30 frames a second, every frame shown
    view->setImageWithImage(pictureWithVideo(asset));
    shiftAfter(2);  // a frame the video must leave at once
    view->videoPlayback().playVideoAsset();
    std::vector<int> given;
    for (int refresh = 0; refresh < 60 && view->videoPlayback().isPlayingVideoAsset(); ++refresh) {
        clock->advance(1.0 / 60);
        const int frame = frameOf(shiftAfter(-1));
        if (given.empty() || given.back() != frame) given.push_back(frame);
    }
    EXPECT_EQ(given, std::vector<int>{0});
}

}  // namespace
