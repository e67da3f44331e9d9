// Joining movies of consecutive H.264 frames into one: the frames copied at the times given with a
// source's sound beside them; parts that do not fit together (coded otherwise, other frame counts
// than times, times out of order) are refused and leave no file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/MovieJoin.h"
#include "tests/media/support/MovieProbe.h"

namespace {

namespace fs = std::filesystem;
using media::MovieJoin;
using media::MovieJoinPart;

std::vector<MediaTime> framesFrom(int first, int count) {
    std::vector<MediaTime> times;
    for (int i = first; i < first + count; ++i) times.push_back(MediaTime{i * 40, 600, true});
    return times;
}

// The video packets' times (or, with `durations`, how long each lasts) in 1/600 s.
std::vector<std::int64_t> videoTimes(const fs::path& path, bool durations = false) {
    std::vector<std::int64_t> times;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return times;
    const int v = avformat_find_stream_info(f, nullptr) >= 0
                      ? av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                      : -1;
    AVPacket* p = av_packet_alloc();
    while (v >= 0 && p != nullptr && av_read_frame(f, p) >= 0) {
        if (p->stream_index == v)
            times.push_back(av_rescale_q(durations ? p->duration : p->pts, f->streams[v]->time_base, AVRational{1, 600}));
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&f);
    return times;
}

class MovieJoinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("quillora-movie-join-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ASSERT_TRUE(media::test::makeTestMovie(dir / "a.mov", 32, 24, 4, 15));
        ASSERT_TRUE(media::test::makeTestMovie(dir / "b.mov", 32, 24, 3, 15));
        ASSERT_TRUE(media::test::makeTestMovie(dir / "wide.mov", 48, 32, 3, 15));
        ASSERT_TRUE(media::test::makeTestMovie(dir / "sound.mov", 32, 24, 8, 15, std::nullopt, true));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    static fs::path dir;
};
fs::path MovieJoinTest::dir;

TEST_F(MovieJoinTest, ThePartsFramesComeAtTheirTimesWithTheSourcesSound) {
    MovieJoin join;
    join.parts = {{dir / "a.mov", framesFrom(0, 4)}, {dir / "b.mov", framesFrom(4, 3)}};
    join.soundSource = dir / "sound.mov";
    std::string error;
    ASSERT_TRUE(media::joinMovies(join, dir / "joined.mov", &error)) << error;
    const std::optional<media::test::MovieProbe> probe = media::test::probeMovie(dir / "joined.mov");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->videoPackets, 7);
    EXPECT_EQ(probe->width, 32);
    EXPECT_TRUE(probe->hasAudio);
    EXPECT_EQ(probe->audioCodec, "aac");
    // The frames keep their times, the movie starting with the sound's lead-in (the encoder's
    // first samples come a little before time 0).
    const std::vector<std::int64_t> times = videoTimes(dir / "joined.mov");
    ASSERT_EQ(times.size(), 7u);
    EXPECT_GT(times[0], 0);
    EXPECT_LT(times[0], 40);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 40) << "frame " << i;
    // Every part begins with a key frame, and the joined movie keeps them.
    EXPECT_EQ(probe->keyFrames, 2);
}

TEST_F(MovieJoinTest, TheLastFrameLastsAsTheOneBeforeItAndALoneFrameOneFrameAtTheRate) {
    MovieJoin join;
    join.frameRate = 30;  // the frames come every 1/15 s all the same
    join.parts = {{dir / "a.mov", framesFrom(0, 4)}, {dir / "b.mov", framesFrom(4, 3)}};
    std::string error;
    ASSERT_TRUE(media::joinMovies(join, dir / "timed.mov", &error)) << error;
    const std::vector<std::int64_t> durations = videoTimes(dir / "timed.mov", true);
    ASSERT_EQ(durations.size(), 7u);
    EXPECT_EQ(durations.back(), 40);
    join.parts = {{dir / "a.mov", framesFrom(0, 4)}};
    join.parts[0].frameTimes.resize(1);
    ASSERT_TRUE(media::test::makeTestMovie(dir / "single.mov", 32, 24, 1, 15));
    join.parts[0].movie = dir / "single.mov";
    ASSERT_TRUE(media::joinMovies(join, dir / "lone.mov", &error)) << error;
    EXPECT_EQ(videoTimes(dir / "lone.mov", true), std::vector<std::int64_t>{20});
}

// Frames at a varying rate keep their own times across the parts, each lasting until the next one
// of the whole movie (the second part's until its own next frame, not the first part's), the last
// as long as the one before it.
TEST_F(MovieJoinTest, FramesAtAVaryingRateLastUntilTheNextFrameOfTheWholeMovie) {
    auto at = [](std::initializer_list<std::int64_t> ticks) {
        std::vector<MediaTime> times;
        for (const std::int64_t t : ticks) times.push_back(MediaTime{t, 600, true});
        return times;
    };
    MovieJoin join;
    join.parts = {{dir / "a.mov", at({0, 20, 60, 70})}, {dir / "b.mov", at({130, 140, 200})}};
    std::string error;
    ASSERT_TRUE(media::joinMovies(join, dir / "varying.mov", &error)) << error;
    EXPECT_EQ(videoTimes(dir / "varying.mov"), (std::vector<std::int64_t>{0, 20, 60, 70, 130, 140, 200}));
    EXPECT_EQ(videoTimes(dir / "varying.mov", true), (std::vector<std::int64_t>{20, 40, 10, 60, 10, 60, 60}));
}

TEST_F(MovieJoinTest, PartsThatDoNotFitTogetherAreRefusedAndLeaveNoFile) {
    struct Case {
        const char* name;
        std::vector<MovieJoinPart> parts;
    };
    const std::vector<Case> cases{
        {"coded at another size", {{dir / "a.mov", framesFrom(0, 4)}, {dir / "wide.mov", framesFrom(4, 3)}}},
        {"more frames than times", {{dir / "a.mov", framesFrom(0, 3)}}},
        {"fewer frames than times", {{dir / "a.mov", framesFrom(0, 5)}}},
        {"times out of order", {{dir / "a.mov", framesFrom(3, 4)}, {dir / "b.mov", framesFrom(0, 3)}}},
        {"no part that can be read", {{dir / "missing.mov", framesFrom(0, 4)}}},
        {"no parts", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieJoin join;
        join.parts = c.parts;
        const fs::path out = dir / "refused.mov";
        std::string error;
        EXPECT_FALSE(media::joinMovies(join, out, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(fs::exists(out));
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".refused"), std::string::npos) << e.path();
    }
}

}  // namespace
