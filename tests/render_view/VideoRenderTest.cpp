// Re-rendering a small generated video with sound into a movie through the engine: the movie's
// frame rate, duration and sound, time-lapse videos, cancelling, broken sources, one run at a time,
// and the engine back on screen afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "engine/MoxelGraphicsController.h"
#include "media/FileUtility.h"
#include "media/LivePhoto.h"
#include "media/VideoSource.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "platform/dispatch/Queue.h"
#include "render_view/GraphicsView.h"
#include "styles/StyleRegistry.h"
#include "tests/render_view/support/EngineView.h"
#include "tests/render_view/support/Pictures.h"
#include "tests/support/TestVideo.h"

using engine::MoxelGraphicsController;

namespace {

namespace fs = std::filesystem;
using render_view::VideoRenderResult;

// Each suite writes one small clip into a folder named after the process id, and each test gets a
// new view from EngineView. render() starts the asynchronous output controller, turns the main
// queue until the completion block has run, and leaves the number of completions in a member. The
// tests then judge a run from three sides: the returned result, that count, and the movie files
// read back or left on disk.
class VideoRenderTest : public ::testing::Test, protected render_view_test::EngineView {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("quillora-video-render-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string error;
        ASSERT_TRUE(quillora::test::makeTestVideo(dir / "clip.mov", {}, &error)) << error;
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    void SetUp() override { makeView(); }
    void TearDown() override { dropView(); }

    // Starts a re-render and turns the main queue until its completion; counts completions.
    VideoRenderResult render(media::VideoAssetRef asset, const std::function<void(double)>& progress = {}) {
        // The count starts again for each run, so a test that renders twice can still expect
        // exactly one completion from each.
        completions = 0;
        VideoRenderResult result;
        view->videoAssetOutputController().processVideoAsset(asset, {}, std::nullopt,
                                [&](const VideoRenderResult& r) {
                                    ++completions;
                                    result = r;
                                },
                                progress);
        // Completions arrive while this thread turns the main queue, so blocking here in any other
        // way would keep them from being delivered. The 60 seconds bound a run that never reports;
        // completions then stays 0 and the result stays empty.
        platform::dispatch::mainQueue().runUntil([&] { return completions > 0; }, std::chrono::seconds(60));
        // One more turn after the first completion gives a second, unwanted one the chance to be
        // counted. Without it, expecting completions to be 1 would show only that the first had
        // come.
        render_view_test::pumpMainQueue();
        return result;
    }
    // The movies the writer has in the private temporary folder.
    static int moviesLeft() {
        // Only names that contain "Edit" and end in .mov count. The folder may already hold movies
        // from elsewhere, so tests compare the number before and after a run instead of expecting
        // zero. If the folder cannot be opened, the iterator is empty and the count is 0.
        int count = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(media::HMFileUtility::temporaryDirectory(), ec))
            if (e.path().extension() == ".mov" && e.path().filename().string().find("Edit") != std::string::npos)
                ++count;
        return count;
    }

    static fs::path dir;
    int completions = 0;
};
fs::path VideoRenderTest::dir;

// What decoding a finished movie showed. The times stay -1 when no frame could be read, which no
// real first frame near 0 can be mistaken for.
struct Read {
    int frames = 0;
    double first = -1, last = -1;
    bool sound = false;
    double frameRate = 0;
    int width = 0, height = 0;
};
// The rate, size and sound come from what the source reports about itself, while the frame count
// and times come from decoding to the end, so the two can be checked against each other. A file
// that does not open gives the defaults, with 0 frames. The loop ends on any outcome other than a
// frame, so a movie that breaks off shows up as a low count.
Read readBack(const fs::path& path) {
    Read r;
    auto source = media::VideoSource::open(path);
    if (!source) return r;
    // Sound counts only when the source both reports an audio track and can give its format.
    r.sound = source->info().hasAudio && source->soundFormat() != nullptr;
    r.frameRate = source->info().frameRate;
    r.width = source->info().width;
    r.height = source->info().height;
    media::DecodedFrame frame;
    while (source->read(frame) == media::VideoSource::Read::Frame) {
        if (r.first < 0) r.first = media::videoFrameSeconds(frame);
        r.last = media::videoFrameSeconds(frame);
        ++r.frames;
    }
    return r;
}

TEST_F(VideoRenderTest, TheMovieKeepsTheDurationTheSoundAndTakesTheOutputRate) {
    struct Case {
        const char* name;
        std::uint64_t subtypes;
        int rate;
    };
    // Both cases use the same clip; only the media subtype differs, and it alone moves the output
    // rate from 15 to 30. The asset is opened anew for each case because the subtype is set on the
    // asset itself.
    for (const Case& c : {Case{"ordinary", 0, 15}, Case{"time-lapse", media::kMediaSubtypeTimelapse, 30}}) {
        SCOPED_TRACE(c.name);
        auto asset = media::VideoAsset::open(dir / "clip.mov");
        ASSERT_NE(asset, nullptr);
        asset->setMediaSubtypes(c.subtypes);
        std::vector<double> progress;
        const VideoRenderResult result = render(asset, [&](double p) { progress.push_back(p); });
        EXPECT_EQ(completions, 1);
        ASSERT_TRUE(result.movie) << result.error;
        EXPECT_FALSE(result.cancelled);
        EXPECT_FALSE(view->videoAssetOutputController().isProcessingVideoAsset());

        const Read movie = readBack(*result.movie);
        EXPECT_EQ(movie.width, 64);
        EXPECT_EQ(movie.height, 48);
        EXPECT_NEAR(movie.frameRate, c.rate, 1.0);
        // A second at the rate: one frame per 1/rate s, from 0 to the last frame time.
        EXPECT_NEAR(movie.frames, c.rate, 1);
        // The movie starts with the earlier of its first frame and its first sound sample (the
        // sound encoder's lead-in can come a little before the first frame).
        EXPECT_NEAR(movie.first, 0.0, 1.0 / c.rate);
        // The last frame lasts one frame length more. At 15 a second, the frame at 14/15 s ends at
        // 1.0 s, the length of the clip; one frame either way is allowed, plus a little for
        // rounding.
        EXPECT_NEAR(movie.last + 1.0 / c.rate, 1.0, 1.0 / c.rate + 1e-6);
        EXPECT_TRUE(movie.sound);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 1.0);
        // Progress may repeat a value but must not go back, and the last report must be exactly
        // 1.0.
        for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
        // The movie is written outside the suite's folder, so the teardown would not remove it.
        fs::remove(*result.movie);
    }
    // The engine is back on screen: a picture draws again.
    view->setImageWithImage(render_view_test::testPicture(64, 48));
    EXPECT_NE(view->drawCurrentImageToImage(), nullptr);
}

TEST_F(VideoRenderTest, CancelEndsWithOneCompletionAndNoFileAndStaysBusyUntilThen) {
    const int before = moviesLeft();
    auto asset = media::VideoAsset::open(dir / "clip.mov");
    ASSERT_NE(asset, nullptr);
    bool busyAfterCancel = false;
    bool cancelled = false;
    const VideoRenderResult result = render(asset, [&](double p) {
        // Reports can go on after the cancel, so the flag keeps it to one request. Cancelling past
        // 0.3 catches the run with its output partly written, which is the case where a file could
        // be left behind. The busy state is read straight after the request, still inside the
        // progress block, before the run has had a chance to wind up.
        if (!cancelled && p > 0.3) {
            cancelled = true;
            view->videoAssetOutputController().cancelVideoAssetProcessing();
            busyAfterCancel = view->videoAssetOutputController().isProcessingVideoAsset();
        }
    });
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(busyAfterCancel);  // until the writer has really stopped
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.movie);
    EXPECT_FALSE(view->videoAssetOutputController().isProcessingVideoAsset());
    EXPECT_EQ(moviesLeft(), before);
    // A new run works after a cancelled one.
    const VideoRenderResult again = render(asset);
    ASSERT_TRUE(again.movie) << again.error;
    fs::remove(*again.movie);
}

TEST_F(VideoRenderTest, BrokenSourcesFailClearlyOnce) {
    const int before = moviesLeft();
    quillora::test::TestVideoOptions streamed;
    // With the index at the front, a file cut short still has it and can be opened, so the run
    // fails only when the frame data gives out. An index at the end would be lost with the cut.
    streamed.indexFirst = true;
    ASSERT_TRUE(quillora::test::makeTestVideo(dir / "streamed.mov", streamed));
    const fs::path cut = dir / "cut.mov";
    fs::copy_file(dir / "streamed.mov", cut, fs::copy_options::overwrite_existing);
    // Multiplying before dividing keeps the integer arithmetic right: 10000 bytes become 6000,
    // while 6 / 10 on its own would be 0.
    fs::resize_file(cut, fs::file_size(cut) * 6 / 10);
    const fs::path text = dir / "text.mov";
    { std::FILE* f = std::fopen(text.c_str(), "w"); std::fputs("not a movie", f); std::fclose(f); }

    for (const fs::path& p : {cut, text}) {
        SCOPED_TRACE(p.filename().string());
        auto asset = media::VideoAsset::open(p);
        // Opening may give no asset at all. An empty one takes its place, so that this failure too
        // has to arrive through the completion block.
        if (!asset) asset = std::make_shared<media::VideoAsset>();
        const VideoRenderResult result = render(asset);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(result.movie);
        EXPECT_FALSE(result.cancelled);
        EXPECT_FALSE(result.error.empty());
        // Only the cut file must name its cause; for the text file any message will do.
        if (p == cut) {
            EXPECT_NE(result.error.find("truncated"), std::string::npos) << result.error;
        }
        EXPECT_FALSE(view->videoAssetOutputController().isProcessingVideoAsset());
    }
    EXPECT_EQ(moviesLeft(), before);
    // A failed run must give the engine back to the screen just as a finished one does.
    view->setImageWithImage(render_view_test::testPicture(64, 48));
    EXPECT_NE(view->drawCurrentImageToImage(), nullptr);
}

TEST_F(VideoRenderTest, OneRunAtATime) {
    auto asset = media::VideoAsset::open(dir / "clip.mov");
    ASSERT_NE(asset, nullptr);
    int second = 0;
    std::string secondError;
    bool asked = false;
    // The second request is made from within the first run's progress block, when the first is
    // certain to be under way. The flag is set before the request, so later reports do not ask
    // again.
    const VideoRenderResult result = render(asset, [&](double) {
        if (asked) return;
        asked = true;
        view->videoAssetOutputController().processVideoAsset(asset, {}, std::nullopt, [&](const VideoRenderResult& r) {
            ++second;
            secondError = r.error;
        });
    });
    // The refusal may be delivered later than the first run's completion, so the queue is turned
    // again before the second count is checked.
    render_view_test::pumpMainQueue();
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(result.movie) << result.error;
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(secondError.empty());
    fs::remove(*result.movie);
}

TEST(VideoRenderProgress, DescriptionsOfTheTimeLeft) {
    using C = render_view::VideoAssetOutputController;
    struct Case {
        double progress, elapsed;
        bool cancelled;
        const char* text;
    };
    // The time left fits elapsed * (1 - progress) / progress: at 0.5 after 25 s another 25 s
    // remain, and at 1/3601 after 2 s it is 2 * 3600 = 7200 s, or two hours. At 0 there is nothing
    // to divide by, so no time is given. At 0.999 after 0.5 s, about 0.0005 s is left, too little
    // to show as a time. Cancelling wins over an estimate that would have been 15 s.
    const Case cases[] = {
        {0.0, 10, false, "Calculating..."},
        {0.4, 10, true, "Cancelling..."},
        {0.5, 25, false, "00:25 remaining"},
        {1.0 / 3601.0, 2, false, "02:00:00 remaining"},
        {0.999, 0.5, false, "Finishing..."},
    };
    for (const Case& c : cases) EXPECT_EQ(C::progressDescription(c.progress, c.elapsed, c.cancelled), c.text);
}

}  // namespace

namespace {

// A suite of its own with the same helpers. The inherited suite setup runs again for it, which
// makes the folder and the clip anew after the other suite's teardown has removed them.
class FullSizeVideoTest : public VideoRenderTest {};

TEST_F(FullSizeVideoTest, AVideoPictureRendersToAPlaceholderCarryingTheNewMovie) {
    auto asset = media::VideoAsset::open(dir / "clip.mov");
    ASSERT_NE(asset, nullptr);
    media::ImageRef picture = render_view_test::testPicture(64, 48);
    media::setAssociatedVideoAsset(*picture, asset);
    const media::ImageRef restore = render_view_test::testPicture(64, 48);
    std::vector<render_view::VideoProgressEvent> events;
    // The connection is kept so that it can be cut before the cancelled run, whose events do not
    // belong in this list.
    const QMetaObject::Connection recording =
        QObject::connect(&view->videoAssetOutputController(), &render_view::VideoAssetOutputController::renderProgress,
                         [&](render_view::VideoProgressEvent e, double) { events.push_back(e); });

    const render_view::FullSizeResult result = view->drawImageToImage(picture, restore);
    ASSERT_NE(result.image, nullptr) << result.error;
    EXPECT_TRUE(result.error.empty()) << result.error;
    // The picture is only a carrier of one pixel; the result proper is the movie attached to it.
    EXPECT_EQ(result.image->pixelWidth(), 1);
    EXPECT_EQ(result.image->pixelHeight(), 1);
    media::VideoAssetRef movie = media::associatedVideoAsset(*result.image);
    ASSERT_NE(movie, nullptr);
    EXPECT_NEAR(readBack(movie->url()).frames, 15, 1);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), render_view::VideoProgressEvent::Begin);
    EXPECT_EQ(events.back(), render_view::VideoProgressEvent::Finish);
    // The restore picture is the engine's input again.
    EXPECT_EQ(view->renderer().currentImageSize().width, 64);
    fs::remove(movie->url());

    // Cancelled from the progress display: no picture.
    QObject::disconnect(recording);
    QObject::connect(&view->videoAssetOutputController(), &render_view::VideoAssetOutputController::renderProgress,
                     [&](render_view::VideoProgressEvent e, double progress) {
        // No flag guards this request, so it is repeated if more reports above 0.2 arrive; a
        // repeated cancel must still end in one plain "cancelled" result.
        if (e == render_view::VideoProgressEvent::Progress && progress > 0.2)
            view->videoAssetOutputController().cancelVideoAssetProcessing();
    });
    const render_view::FullSizeResult cancelled = view->drawImageToImage(picture, restore);
    EXPECT_EQ(cancelled.image, nullptr);
    EXPECT_EQ(cancelled.error, "cancelled");
    EXPECT_FALSE(view->videoAssetOutputController().isProcessingVideoAsset());
}

TEST_F(FullSizeVideoTest, ALivePhotoStillGetsANewContextThatStylesItsFrames) {
    auto context = std::make_shared<media::LivePhotoContext>();
    media::ImageRef picture = render_view_test::testPicture(48, 36);
    picture->setAssociatedObject(context);
    const render_view::FullSizeResult result = view->drawImageToImage(picture, nullptr);
    ASSERT_NE(result.image, nullptr) << result.error;
    auto edited = media::associatedLivePhotoContext(*result.image);
    ASSERT_NE(edited, nullptr);
    // The result must carry a context of its own, not the one that belongs to the source picture.
    EXPECT_NE(edited, context);
    ASSERT_TRUE(edited->hasEditing());
    // The still comes back as rendered, without rendering again; a movie frame is rendered at its
    // own size; an unknown kind gives nothing.
    const MediaTime zero{0, 600, true}, second{600, 600, true};
    std::string error;
    // The third field is the kind of frame: 0 is the still, 1 a movie frame, and 7 below stands
    // for an unknown one. The still is passed without an image, so the block can answer only with
    // the picture already rendered. The times count in 600ths, so 300 is half a second into a
    // photo lasting one second.
    auto still = edited->editingBlock(media::LivePhotoFrame{{}, zero, 0, 1}, second, zero, &error);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->image->bitmap(), result.image->bitmap());
    media::ImageRef frame = render_view_test::testPicture(40, 30);
    const int bound = view->maximumProcessingDimension();
    auto styled = edited->editingBlock(media::LivePhotoFrame{{frame, {0, 0, 40, 30}, nullptr}, {300, 600, true}, 1, 1},
                                       second, zero, &error);
    ASSERT_TRUE(styled);
    EXPECT_EQ(view->maximumProcessingDimension(), bound) << "raised for the frame only";
    EXPECT_EQ(styled->image->pixelWidth(), 40);
    EXPECT_EQ(styled->image->pixelHeight(), 30);
    EXPECT_FALSE(edited->editingBlock(media::LivePhotoFrame{{frame, {0, 0, 40, 30}, nullptr}, zero, 7, 1}, second,
                                      zero, &error));
}

}  // namespace

namespace {

TEST_F(VideoRenderTest, TheScreenNeverDrawsIntoTheWritersBuffer) {
    auto source = media::VideoSource::open(dir / "clip.mov");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(view->videoAssetOutputController().beginVideoAssetRecording());
    // Four bytes a pixel: rows of 256 bytes, 48 of them, 12288 in all, matching the bytesPerRow
    // given below.
    std::vector<std::uint8_t> buffer(64 * 48 * 4, 0);
    MediaTime time;
    media::DecodedFrame frame;
    bool written = false;
    // Up to four frames are offered, and one successful render is enough. The render call stands
    // to the left of the ||, so it runs for every frame even once written is true.
    for (int i = 0; i < 4 && source->read(frame) == media::VideoSource::Read::Frame; ++i)
        written = view->videoAssetOutputController().renderForVideoAssetRecording(&frame, 64, 48,
                                                                                  {.scaledWidth = 64,
                                                                                   .scaledHeight = 48,
                                                                                   .pixels = buffer.data(),
                                                                                   .bytesPerRow = 64 * 4,
                                                                                   .time = &time}) ||
                  written;
    EXPECT_TRUE(written);
    // The buffer is the writer's now: neither a frame drawn for the screen nor a render of the
    // engine itself may touch it.
    std::fill(buffer.begin(), buffer.end(), 0x5a);
    // Both routes are tried while the recording is still open, since that is when the engine could
    // still hold the writer's buffer as its target.
    view->drawView();
    view->renderer().ask([](MoxelGraphicsController& engine) {
        engine.requestFrame();
        engine.render();
    });
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0x5a; }));
    EXPECT_TRUE(view->videoAssetOutputController().endVideoAssetRecording());
}

}  // namespace

namespace {

// The mean difference of the channels of two pictures of one size.
double meanDifference(const media::Image& a, const media::Image& b) {
    // Pictures of different sizes, or empty ones, give 255, the largest difference possible, so
    // they can never pass as alike. Alpha counts as a channel: a difference of 3 in one channel of
    // a single pixel averages 0.75.
    const std::vector<std::uint8_t> pa = render_view_test::rgbaOf(a), pb = render_view_test::rgbaOf(b);
    if (pa.size() != pb.size() || pa.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < pa.size(); ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
    return sum / double(pa.size());
}

// The lines of a re-rendered video hold their place: a still video re-rendered with an animated
// look gives the same picture in every line-boil period, while a still picture with the same look
// and animation boils from frame to frame.
TEST_F(VideoRenderTest, TheLinesOfAMovieDoNotBoilWhileAStillsDo) {
    quillora::test::TestVideoOptions options;
    // With every source frame alike, a difference between output frames can come only from the
    // rendering or the encoding, not from the picture.
    options.still = true;
    options.sound = false;
    options.seconds = 0.3;
    ASSERT_TRUE(quillora::test::makeTestVideo(dir / "still.mov", options));
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    view->setAdjustments(look->dictionary(), &excluded, true);
    const parameters::AdjustmentAnimation* noise = nullptr;
    for (const parameters::AdjustmentAnimation& a : settings->animations())
        if (a.title == "Noise") noise = &a;
    ASSERT_NE(noise, nullptr);
    // A setting holds either a number or a text form, and a text has to go through the engine's
    // conversion to become a value.
    for (const parameters::AdjustmentAnimation::Setting& s : noise->settings()) {
        if (s.isNumber) view->setAdjustment(s.key, s.number);
        else view->setAdjustmentWithDescription(s.key, s.text);
    }
    settings->setSquiggleFrameCount(4);
    settings->setSquiggleFramerate(8);  // a step every 0.125 s of video

    const VideoRenderResult result = render(media::VideoAsset::open(dir / "still.mov"));
    ASSERT_TRUE(result.movie) << result.error;
    auto movie = media::VideoSource::open(*result.movie);
    ASSERT_NE(movie, nullptr);
    std::vector<media::ImageRef> frames;
    std::vector<double> times;
    media::DecodedFrame frame;
    while (movie->read(frame) == media::VideoSource::Read::Frame) {
        frames.push_back(media::Image::create(media::bitmapFromFrame(frame)));
        times.push_back(media::videoFrameSeconds(frame));
    }
    // 0.3 s at 15 frames a second gives frames at 0 to 4/15 s. The fifth is needed to reach the
    // third line-boil period, which begins at 0.25 s.
    ASSERT_GE(frames.size(), 5u);
    // Output frames at 0 and 1/15 s share the first period; 2/15 s starts the next, 4/15 s the third.
    EXPECT_NEAR(times[1] - times[0], 2.0 / 30, 1e-3);
    // Each frame is compared with the first, not with its neighbour, so a slow drift would add up
    // and show.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_LT(meanDifference(*frames[0], *frames[i]), 0.05) << "frame " << i << " at " << times[i] << " s";
    fs::remove(*result.movie);

    // The same look and animation on a still picture: its sequence's frames differ.
    view->setImageWithImage(render_view_test::testPicture(300, 40));
    render_view_test::pumpMainQueue();
    const std::vector<media::ImageRef> boil = view->lineBoil().squiggleImages();
    ASSERT_EQ(boil.size(), 4u);
    // This is the counter-check: it shows that the look and animation do boil, so the small
    // differences in the movie are not due to settings without effect. The bound is twenty times
    // the one allowed above.
    EXPECT_GT(meanDifference(*boil[0], *boil[1]), 1.0);
    EXPECT_GT(meanDifference(*boil[1], *boil[2]), 1.0);
}

}  // namespace
