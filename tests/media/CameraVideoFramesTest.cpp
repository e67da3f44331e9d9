// A stored video as the stand-in camera's picture: the frames in order at the camera's size,
// starting over at the end; a file that is no video gives no generator; a video cut short gives
// no more frames where it breaks off and says why, once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <fstream>
#include <vector>

#include "media/CameraVideoFrames.h"
#include "platform/capture/StandInCaptureSource.h"
#include "tests/support/TestVideo.h"

TEST(CameraVideoFramesTest, CameraShowsTheVideosFramesInOrderAndLoops) {
    const auto dir = std::filesystem::temp_directory_path() / "quillora-camera-video-test";
    std::filesystem::create_directories(dir);
    const auto movie = dir / "camera.mov";
    quillora::test::TestVideoOptions options;
    options.frameRate = 10;
    options.seconds = 0.5;  // five frames
    options.sound = false;
    ASSERT_TRUE(quillora::test::makeTestVideo(movie, options));

    platform::capture::StandInOptions camera;
    camera.paced = false;
    camera.frameSize = platform::capture::PresetSize{64, 48};
    camera.generator = media::videoFileFrameGenerator(movie);
    ASSERT_TRUE(camera.generator);
    platform::capture::StandInCaptureSource source(camera);
    std::vector<int> indices;
    source.setFrameHandler([&](const platform::capture::VideoFrame& frame) {
        indices.push_back(quillora::test::testVideoFrameIndex(frame.pixels, frame.width, frame.height, frame.bytesPerRow));
    });
    source.start();
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(source.step());
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));

    const auto notVideo = dir / "not-a-video.mov";
    { std::ofstream(notVideo) << "no movie here"; }
    EXPECT_FALSE(media::videoFileFrameGenerator(notVideo));
    EXPECT_FALSE(media::videoFileFrameGenerator(dir / "missing.mov"));
    std::filesystem::remove_all(dir);
}

TEST(CameraVideoFramesTest, AVideoCutShortStopsWithItsCauseInsteadOfStartingOver) {
    const auto dir = std::filesystem::temp_directory_path() / "quillora-camera-video-cut-test";
    std::filesystem::create_directories(dir);
    const auto whole = dir / "whole.mov";
    quillora::test::TestVideoOptions options;
    options.frameRate = 10;
    options.seconds = 1.0;  // ten frames
    options.sound = false;
    options.indexFirst = true;  // the cut copy still opens
    ASSERT_TRUE(quillora::test::makeTestVideo(whole, options));
    const auto cut = dir / "cut.mov";
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * 8 / 10);  // past the first frames

    std::vector<std::string> causes;
    std::string error;
    platform::capture::FrameGenerator generator =
        media::videoFileFrameGenerator(cut, &error, [&](const std::string& cause) { causes.push_back(cause); });
    ASSERT_TRUE(generator) << error;
    std::vector<std::uint8_t> pixels(64 * 48 * 4);
    std::vector<int> indices;
    // A whole video would go on for ever (it starts over); this one breaks off within its ten.
    for (int i = 0; i < 30 && generator(i, i / 10.0, 64, 48, pixels.data()); ++i)
        indices.push_back(quillora::test::testVideoFrameIndex(pixels.data(), 64, 48, 64 * 4));
    ASSERT_FALSE(indices.empty());
    ASSERT_LT(indices.size(), 10u);
    for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(indices[i], static_cast<int>(i));
    ASSERT_EQ(causes.size(), 1u);
    EXPECT_NE(causes[0].find("truncated"), std::string::npos) << causes[0];
    // It stays stopped, for every size asked for, and says so only once.
    EXPECT_FALSE(generator(31, 3.1, 64, 48, pixels.data()));
    EXPECT_FALSE(generator(32, 3.2, 32, 24, pixels.data()));
    EXPECT_EQ(causes.size(), 1u);

    // A file that is no video is refused with a reason.
    error.clear();
    EXPECT_FALSE(media::videoFileFrameGenerator(dir / "missing.mov", &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}
