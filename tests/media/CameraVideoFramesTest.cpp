// A stored video as the stand-in camera's picture: the frames in order at the camera's size,
// starting over at the end; a file that is no video gives no generator.
#include <gtest/gtest.h>

#include <filesystem>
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
