// The video player view plays a short generated movie to its end, once or looping, and the play
// button takes only touches on the button itself.
#include "library/screens/VideoPlayerView.h"
#include "tests/library/screens/support/ScreensSupport.h"
#include "tests/support/TestVideo.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace library::test {
namespace {

class VideoPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        movie_ = std::filesystem::path(dir_.path().toStdString()) / "short.mov";
        // Six frames at 20 per second: 0.3 s.
        quillora::test::TestVideoOptions options;
        options.frameRate = 20;
        options.seconds = 0.3;
        options.sound = false;
        std::string error;
        ASSERT_TRUE(quillora::test::makeTestVideo(movie_, options, &error)) << error;
    }
    QTemporaryDir dir_;
    std::filesystem::path movie_;
};

TEST_F(VideoPlayer, PlaysAGeneratedMovieToItsEnd) {
    VideoPlayerView view;
    view.resize(160, 120);
    view.show();
    int stopped = 0, frames = 0;
    view.stoppedBlock = [&] { ++stopped; };
    view.setPlayerItem(movie_);
    QObject::connect(view.player().get(), &MoviePlayer::frameChanged, [&] { ++frames; });
    ASSERT_TRUE(view.showsPlayButton());
    view.play();
    view.play();  // a second play starts nothing more
    EXPECT_TRUE(view.isPlaying());
    EXPECT_FALSE(view.videoButtonView()->isVisible());
    ASSERT_TRUE(waitFor([&] { return stopped > 0; }, 10000));
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(frames, 6) << "every frame shown once";
    EXPECT_FALSE(view.isPlaying());
    EXPECT_TRUE(view.videoButtonView()->isVisible());
    EXPECT_FALSE(view.player()->currentFrame().isNull());
    EXPECT_EQ(view.player()->currentTime(), 0) << "back at the start after stopping";
    view.stop();  // stopping while stopped runs no callback
    EXPECT_EQ(stopped, 1);
}

TEST_F(VideoPlayer, ALoopingMovieStartsAgainAndAnUnreadableOneStops) {
    VideoPlayerView view;
    view.resize(160, 120);
    view.setShowsPlayButton(false);
    view.setShouldLoopVideo(true);
    int stopped = 0, ends = 0;
    view.stoppedBlock = [&] { ++stopped; };
    view.setPlayerItem(movie_);
    QObject::connect(view.player().get(), &MoviePlayer::didPlayToEnd, [&] { ++ends; });
    view.play();
    ASSERT_TRUE(waitFor([&] { return ends >= 2; }, 10000));
    EXPECT_TRUE(view.isPlaying());
    EXPECT_EQ(stopped, 0);
    view.setShouldLoopVideo(false);
    ASSERT_TRUE(waitFor([&] { return stopped == 1; }, 10000));

    // A file that is no movie ends playback at once instead of hanging.
    const auto junk = movie_.parent_path() / "junk.mov";
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a movie", f);
    std::fclose(f);
    VideoPlayerView broken;
    int brokenStopped = 0;
    broken.stoppedBlock = [&] { ++brokenStopped; };
    broken.setPlayerItem(junk);
    broken.play();
    ASSERT_TRUE(waitFor([&] { return brokenStopped == 1; }, 5000));
    EXPECT_TRUE(broken.player()->failed());
}

TEST_F(VideoPlayer, TheButtonTakesOnlyTouchesOnItself) {
    QWidget beneath;
    beneath.resize(300, 300);
    auto* button = VideoButtonView::videoButton(&beneath);
    button->setGeometry(beneath.rect());
    beneath.show();
    int taps = 0;
    button->block = [&] { ++taps; };
    EXPECT_FALSE(button->mask().contains(QPoint(5, 5))) << "the corner lets touches through";
    EXPECT_TRUE(button->mask().contains(QPoint(150, 150)));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(taps, 1);
    // Pressed on the button, released off it: the normal colour is back and nothing runs.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_TRUE(button->isPressed());
    QMouseEvent move(QEvent::MouseMove, QPointF(290, 290), button->mapToGlobal(QPointF(290, 290)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    EXPECT_FALSE(button->isPressed());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(290, 290));
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace library::test
