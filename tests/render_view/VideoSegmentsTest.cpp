// A video re-rendered in segments, each by a process of its own (this test program started again
// with the hidden arguments), joined into one movie: its frames are those one process hands its
// writer (their pixels' hashes and times), its sound and timing those of the one-process movie,
// at segment boundaries of one frame and with fewer frames than processes; a segment whose process
// fails fails the whole render with its cause and leaves no movie.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "foundation/ProcessLeftovers.h"
#include "media/FileUtility.h"
#include "media/VideoAsset.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "platform/dispatch/Queue.h"
#include "render_view/GraphicsView.h"
#include "render_view/VideoSegments.h"
#include "styles/StyleRegistry.h"
#include "tests/render_view/support/EngineView.h"
#include "tests/render_view/support/Pictures.h"
#include "tests/support/TestVideo.h"

namespace {

namespace fs = std::filesystem;
using render_view::SegmentedVideoResult;
using render_view::VideoRenderResult;
using render_view::VideoSegment;

// The look every process draws with: "Cartoon" and the "Noise" line boil stepping every 0.125 s
// of video, so that steps fall on some frames and not on others, on both sides of a boundary.
void configure(render_view::GraphicsView& view, parameters::AdjustmentAnimationController& settings) {
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    if (look == nullptr) return;
    const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    view.setAdjustments(look->dictionary(), &excluded, true);
    for (const parameters::AdjustmentAnimation& a : settings.animations())
        if (a.title == "Noise")
            for (const parameters::AdjustmentAnimation::Setting& s : a.settings()) {
                if (s.isNumber) view.setAdjustment(s.key, s.number);
                else view.setAdjustmentWithDescription(s.key, s.text);
            }
    settings.setSquiggleFrameCount(4);
    settings.setSquiggleFramerate(8);
}

class SegmentView : public render_view_test::EngineView {
public:
    bool make(bool& ok) {
        makeView();
        ok = view != nullptr && view->renderer().hasDevice();
        if (ok) configure(*view, *settings);
        return ok;
    }
    void drop() { dropView(); }
    render_view::GraphicsView& graphics() { return *view; }
};

// The times of a movie's packets (video in its time base; the sound's count and end).
struct Timing {
    std::vector<std::int64_t> videoPts;
    std::vector<std::int64_t> videoDurations;
    AVRational videoBase{0, 1};
    int soundPackets = 0;
    std::int64_t soundEnd = 0;  // of the last sound packet, in the sound's time base
    bool sound = false;
};
Timing timingOf(const fs::path& path) {
    Timing t;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return t;
    if (avformat_find_stream_info(f, nullptr) >= 0) {
        const int v = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int a = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        t.sound = a >= 0;
        if (v >= 0) t.videoBase = f->streams[v]->time_base;
        AVPacket* p = av_packet_alloc();
        while (p != nullptr && av_read_frame(f, p) >= 0) {
            if (p->stream_index == v) {
                t.videoPts.push_back(p->pts);
                t.videoDurations.push_back(p->duration);
            } else if (p->stream_index == a) {
                ++t.soundPackets;
                t.soundEnd = p->pts + p->duration;
            }
            av_packet_unref(p);
        }
        av_packet_free(&p);
    }
    avformat_close_input(&f);
    return t;
}

class VideoSegmentsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("quillora-video-segments-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // 0.4 s at 30 frames a second: 12 source frames, 6 drawn at 15.
        quillora::test::TestVideoOptions options;
        options.seconds = 0.4;
        ASSERT_TRUE(quillora::test::makeTestVideo(dir / "clip.mov", options));
        options.seconds = 2.0 / 30;  // two source frames 1/30 s apart: one is drawn
        ASSERT_TRUE(quillora::test::makeTestVideo(dir / "one.mov", options));
        options.seconds = 3.0 / 30;  // frames at 0, 1/30 and 2/30 s: two are drawn
        ASSERT_TRUE(quillora::test::makeTestVideo(dir / "two.mov", options));
        // A streamed copy cut short: readable up to a point, then "truncated".
        options.seconds = 0.4;
        options.indexFirst = true;
        ASSERT_TRUE(quillora::test::makeTestVideo(dir / "streamed.mov", options));
        fs::copy_file(dir / "streamed.mov", dir / "cut.mov", fs::copy_options::overwrite_existing);
        fs::resize_file(dir / "cut.mov", fs::file_size(dir / "cut.mov") * 6 / 10);
    }
    static void TearDownTestSuite() {
        fs::remove_all(dir);
        // A segment's process killed once another failed ends without removing its private
        // temporary folder (the program's next start would): removed here, those of ended
        // processes only.
        foundation::removeLeftovers(fs::temp_directory_path(), foundation::kTemporaryFolderPrefix,
                                    foundation::LeftoverKind::Folder);
    }

    // The one-process re-render: its movie and the frames handed to its writer.
    struct OneProcess {
        VideoRenderResult result;
        std::vector<MediaTime> times;
        std::vector<std::uint64_t> hashes;
    };
    static OneProcess oneProcess(const fs::path& source) {
        OneProcess out;
        SegmentView v;
        bool ok = false;
        v.make(ok);
        if (!ok) return out;
        render_view::VideoAssetOutputController& controller = v.graphics().videoAssetOutputController();
        controller.setFrameObserver([&](MediaTime time, const void* pixels, std::size_t bytesPerRow, int w, int h) {
            out.times.push_back(time);
            out.hashes.push_back(render_view::framePixelsHash(pixels, bytesPerRow, w, h));
        });
        bool done = false;
        controller.processVideoAsset(media::VideoAsset::open(source), {}, std::nullopt,
                                     [&](const VideoRenderResult& r) {
                                         out.result = r;
                                         done = true;
                                     });
        platform::dispatch::mainQueue().runUntil([&] { return done; }, std::chrono::seconds(120));
        render_view_test::pumpMainQueue();
        controller.setFrameObserver(nullptr);
        v.drop();
        return out;
    }
    // The arguments a segment's process sets its view up from.
    static std::vector<std::string> childArguments(const fs::path& video, int abortAt = -1) {
        std::vector<std::string> a{"--video", video.string()};
        if (abortAt >= 0) {
            a.push_back("--abort-at");
            a.push_back(std::to_string(abortAt));
        }
        return a;
    }
    static int moviesLeft() {
        int count = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(media::HMFileUtility::temporaryDirectory(), ec))
            if (e.path().extension() == ".mov") ++count;
        return count;
    }

    static fs::path dir;
};
fs::path VideoSegmentsTest::dir;

TEST(VideoSegmentSplit, SegmentsCoverTheFramesInOrderWithCountsThatDifferByOneAtMost) {
    struct Case {
        std::int64_t frames;
        int parts;
        std::vector<std::int64_t> counts;
    };
    for (const Case& c : {Case{6, 2, {3, 3}}, Case{6, 4, {2, 2, 1, 1}}, Case{6, 8, {1, 1, 1, 1, 1, 1}},
                          Case{1, 5, {1}}, Case{7, 1, {7}}, Case{5, 0, {5}}, Case{0, 3, {}}}) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames in " + std::to_string(c.parts));
        const std::vector<VideoSegment> segments = render_view::splitIntoSegments(c.frames, c.parts);
        ASSERT_EQ(segments.size(), c.counts.size());
        std::int64_t next = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].first, next);
            EXPECT_EQ(segments[i].count, c.counts[i]);
            next += segments[i].count;
        }
    }
}

TEST(VideoSegmentArguments, TheHiddenArgumentsComeBackAndOnlyThoseAreTaken) {
    const render_view::VideoSegmentJob job{4242, {3, 2}, "/tmp/part.mov"};
    std::vector<std::string> texts{"program", "--video", "clip.mov"};
    for (const std::string& a : render_view::videoSegmentArguments(job)) texts.push_back(a);
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    int argc = static_cast<int>(argv.size());
    const std::optional<render_view::VideoSegmentJob> taken = render_view::takeVideoSegmentArguments(argc, argv.data());
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, job);
    EXPECT_EQ(argc, 3);
    // An empty segment, a frame before the first, or the arguments not at the end: no job.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"p", "--quillora-video-segment", "1", "0", "0", "/tmp/a.mov"},
          std::vector<std::string>{"p", "--quillora-video-segment", "1", "-1", "2", "/tmp/a.mov"},
          std::vector<std::string>{"p", "--quillora-video-segment", "1", "0", "2", "/tmp/a.mov", "--video"}}) {
        std::vector<std::string> copy = bad;
        std::vector<char*> v;
        for (std::string& t : copy) v.push_back(t.data());
        int n = static_cast<int>(v.size());
        EXPECT_FALSE(render_view::takeVideoSegmentArguments(n, v.data()));
        EXPECT_EQ(n, static_cast<int>(v.size()));
    }
}

TEST_F(VideoSegmentsTest, TheSegmentedMovieHasTheOneProcessFramesSoundAndTiming) {
    const OneProcess one = oneProcess(dir / "clip.mov");
    ASSERT_TRUE(one.result.movie) << one.result.error;
    ASSERT_EQ(one.hashes.size(), 6u);
    const Timing expected = timingOf(*one.result.movie);
    ASSERT_EQ(expected.videoPts.size(), 6u);
    ASSERT_TRUE(expected.sound);
    ASSERT_GT(expected.soundPackets, 0);
    // Two segments of three, four of two and one, and more processes than frames: six of one.
    for (const int processes : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        std::vector<double> progress;
        const SegmentedVideoResult run = render_view::renderVideoInSegments(
            {dir / "clip.mov", processes, childArguments(dir / "clip.mov"), std::nullopt},
            [&](double p) { progress.push_back(p); });
        ASSERT_TRUE(run.segmented) << run.oneProcess;
        ASSERT_TRUE(run.result.movie) << run.result.error;
        EXPECT_EQ(run.processes, std::min(processes, 6));
        EXPECT_EQ(run.frameHashes, one.hashes);
        ASSERT_EQ(run.frameTimes.size(), one.times.size());
        for (std::size_t i = 0; i < one.times.size(); ++i)
            EXPECT_EQ(media::compareMediaTimes(run.frameTimes[i], one.times[i]), 0) << "frame " << i;
        const Timing joined = timingOf(*run.result.movie);
        EXPECT_EQ(joined.videoBase.num, expected.videoBase.num);
        EXPECT_EQ(joined.videoBase.den, expected.videoBase.den);
        EXPECT_EQ(joined.videoPts, expected.videoPts);
        EXPECT_EQ(joined.videoDurations, expected.videoDurations);
        EXPECT_TRUE(joined.sound);
        EXPECT_EQ(joined.soundPackets, expected.soundPackets);
        EXPECT_EQ(joined.soundEnd, expected.soundEnd);
        // The progress rises to 1 over all the frames.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 1.0);
        for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
        fs::remove(*run.result.movie);
    }
    fs::remove(*one.result.movie);
}

TEST_F(VideoSegmentsTest, OneFrameStaysInOneProcessAndTwoFramesMakeSegmentsOfOne) {
    const SegmentedVideoResult single =
        render_view::renderVideoInSegments({dir / "one.mov", 4, childArguments(dir / "one.mov"), std::nullopt});
    EXPECT_FALSE(single.segmented);
    EXPECT_FALSE(single.oneProcess.empty());
    EXPECT_EQ(single.processes, 0);
    // One process renders the one frame (the engine hands it out only after a second render).
    const OneProcess lone = oneProcess(dir / "one.mov");
    ASSERT_TRUE(lone.result.movie) << lone.result.error;
    EXPECT_EQ(lone.hashes.size(), 1u);
    EXPECT_EQ(timingOf(*lone.result.movie).videoPts.size(), 1u);
    fs::remove(*lone.result.movie);
    const SegmentedVideoResult alone =
        render_view::renderVideoInSegments({dir / "clip.mov", 1, childArguments(dir / "clip.mov"), std::nullopt});
    EXPECT_FALSE(alone.segmented);

    const OneProcess one = oneProcess(dir / "two.mov");
    ASSERT_TRUE(one.result.movie) << one.result.error;
    ASSERT_EQ(one.hashes.size(), 2u);
    const SegmentedVideoResult two =
        render_view::renderVideoInSegments({dir / "two.mov", 3, childArguments(dir / "two.mov"), std::nullopt});
    ASSERT_TRUE(two.segmented);
    ASSERT_TRUE(two.result.movie) << two.result.error;
    EXPECT_EQ(two.processes, 2);
    EXPECT_EQ(two.frameHashes, one.hashes);
    EXPECT_EQ(timingOf(*two.result.movie).videoPts, timingOf(*one.result.movie).videoPts);
    fs::remove(*two.result.movie);
    fs::remove(*one.result.movie);
}

TEST_F(VideoSegmentsTest, ASegmentThatFailsFailsTheWholeRenderWithItsCause) {
    const int before = moviesLeft();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* cause;
    };
    // The last segment's source ends early (a truncated copy); a segment's process crashes.
    for (const Case& c : {Case{"truncated", childArguments(dir / "cut.mov"), "truncated"},
                          Case{"crashed", childArguments(dir / "clip.mov", 3), "signal"}}) {
        SCOPED_TRACE(c.name);
        const SegmentedVideoResult run =
            render_view::renderVideoInSegments({dir / "clip.mov", 2, c.arguments, std::nullopt});
        ASSERT_TRUE(run.segmented);
        EXPECT_FALSE(run.result.movie);
        EXPECT_NE(run.result.error.find("frames 3 to 5"), std::string::npos) << run.result.error;
        EXPECT_NE(run.result.error.find(c.cause), std::string::npos) << run.result.error;
        EXPECT_EQ(moviesLeft(), before);
    }
}

}  // namespace

// A segment's process: this program with the hidden arguments after "--video PATH" (and
// "--abort-at FIRST": a segment from that frame crashes).
int main(int argc, char** argv) {
    if (std::optional<render_view::VideoSegmentJob> job = render_view::takeVideoSegmentArguments(argc, argv)) {
        std::string video;
        long abortAt = -1;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string name = argv[i];
            if (name == "--video") video = argv[i + 1];
            if (name == "--abort-at") abortAt = std::stol(argv[i + 1]);
        }
        if (job->segment.first == abortAt) std::abort();
        SegmentView v;
        bool ok = false;
        v.make(ok);
        if (!ok) return 1;
        const int status = render_view::renderVideoSegment(v.graphics(), media::VideoAsset::open(video), *job);
        v.drop();
        return status;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
