#include "media/VideoSource.h"
#include "platform/process/TaskLimit.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <fstream>
#include <set>

#include "media/FileUtility.h"
#include "media/QuickTimeBoxes.h"
#include "tests/support/TestVideo.h"

namespace media {
namespace {

namespace fs = std::filesystem;
using quillora::test::makeTestVideo;
using quillora::test::TestVideoOptions;
using quillora::test::testVideoFrameIndex;

class VideoSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quillora-video-source-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path make(const std::string& name, const TestVideoOptions& options = {}) {
        const fs::path path = dir_ / name;
        std::string error;
        EXPECT_TRUE(makeTestVideo(path, options, &error)) << error;
        return path;
    }
    fs::path dir_;
};

// A movie's bytes with its boxes parsed, for tests that damage one box of it.
struct MovieBytes {
    std::vector<std::uint8_t> bytes;
    std::vector<qt::Box> boxes;

    explicit MovieBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        boxes = qt::parseBoxes(bytes.data(), bytes.size()).value_or(std::vector<qt::Box>{});
    }
    const qt::Box* movie() const {
        for (const qt::Box& b : boxes)
            if (b.type == qt::fourcc("moov")) return &b;
        return nullptr;
    }
    // The media box of the video track.
    const qt::Box* videoMedia() const {
        const qt::Box* moov = movie();
        if (moov == nullptr) return nullptr;
        for (const qt::Box* trak : moov->childrenOf(qt::fourcc("trak"))) {
            const qt::Box* mdia = trak->child(qt::fourcc("mdia"));
            const qt::Box* hdlr = mdia ? mdia->child(qt::fourcc("hdlr")) : nullptr;
            if (hdlr && hdlr->payloadSize() >= 12 && be32(hdlr->payloadOffset() + 8) == qt::fourcc("vide")) return mdia;
        }
        return nullptr;
    }
    std::uint32_t be32(std::uint64_t at) const {
        return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
               (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
    }
    void put32(std::uint64_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (24 - 8 * i));
    }
    void write(const fs::path& path) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

int indexOf(const DecodedFrame& f) { return testVideoFrameIndex(f.pixels.data(), f.width, f.height, f.bytesPerRow); }

TEST_F(VideoSourceTest, ReadsEveryFrameInOrderWithItsTimeThenEnds) {
    const fs::path path = make("clip.mov");
    std::string error;
    auto source = VideoSource::open(path, &error);
    ASSERT_TRUE(source) << error;
    const VideoSourceInfo& info = source->info();
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_NEAR(info.frameRate, 30.0, 0.01);
    EXPECT_NEAR(info.duration, 1.0, 0.05);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.orientation, 0);

    DecodedFrame frame;
    int count = 0;
    double last = -1;
    while (source->read(frame) == VideoSource::Read::Frame) {
        ASSERT_EQ(frame.width, 64);
        ASSERT_EQ(frame.height, 48);
        ASSERT_EQ(frame.pixels.size(), frame.bytesPerRow * 48);
        const double t = videoFrameSeconds(frame);
        EXPECT_NEAR(t, count / 30.0, 1e-6) << "frame " << count;
        EXPECT_GT(t, last);
        EXPECT_EQ(indexOf(frame), count % 28) << "frame " << count;  // presentation order, not stored order
        last = t;
        ++count;
    }
    EXPECT_EQ(count, 30);
    EXPECT_EQ(source->read(frame), VideoSource::Read::End);  // stays at the end
    EXPECT_TRUE(source->error().empty());
}

TEST_F(VideoSourceTest, FramesAreTheCallersOwnCopies) {
    auto source = VideoSource::open(make("copies.mov"));
    ASSERT_TRUE(source);
    std::vector<DecodedFrame> kept(5);
    for (DecodedFrame& f : kept) ASSERT_EQ(source->read(f), VideoSource::Read::Frame);
    // Later decoding reuses the decoder's buffers; the frames kept still show their own pictures.
    DecodedFrame more;
    for (int i = 0; i < 10; ++i) source->read(more);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(indexOf(kept[static_cast<std::size_t>(i)]), i);
}

TEST_F(VideoSourceTest, SeekGoesToTheFirstFrameAtOrAfterTheTime) {
    auto source = VideoSource::open(make("seek.mov"));
    ASSERT_TRUE(source);
    DecodedFrame frame;
    struct Case {
        double seconds;
        int index;
    };
    for (const Case& c : {Case{0.5, 15}, Case{0.1, 3}, Case{0.0, 0}, Case{-3.0, 0}, Case{0.96, 29}}) {
        ASSERT_TRUE(source->seek(c.seconds));
        ASSERT_EQ(source->read(frame), VideoSource::Read::Frame) << c.seconds;
        EXPECT_NEAR(videoFrameSeconds(frame), c.index / 30.0, 1e-6) << c.seconds;
        EXPECT_EQ(indexOf(frame), c.index % 28) << c.seconds;
    }
    ASSERT_TRUE(source->seek(5.0));  // past the end
    EXPECT_EQ(source->read(frame), VideoSource::Read::End);
}

TEST_F(VideoSourceTest, RotationComesFromTheTracksMatrix) {
    struct Case {
        int degrees;
        int code;
    };
    for (const Case& c : {Case{90, 3}, Case{180, 1}, Case{270, 2}}) {
        TestVideoOptions options;
        options.rotation = c.degrees;
        options.sound = false;
        auto source = VideoSource::open(make("turned" + std::to_string(c.degrees) + ".mov", options));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->info().orientation, c.code) << c.degrees;
        EXPECT_FALSE(source->info().hasAudio);
        // Frames stay in their stored (coded) size: the engine turns them.
        EXPECT_EQ(source->info().width, 64);
        EXPECT_EQ(source->info().height, 48);
        EXPECT_EQ(source->soundFormat(), nullptr);
    }
}

TEST_F(VideoSourceTest, FramesLargerThanTheBoxAreScaledDownAsTheyAreDecoded) {
    TestVideoOptions options;
    options.sound = false;
    options.seconds = 0.2;
    const fs::path path = make("boxed.mov", options);  // 64 x 48
    struct Case {
        int boxWidth, boxHeight;
        int width, height;
    };
    const Case cases[] = {
        {0, 0, 64, 48},     // no box
        {100, 100, 64, 48}, // fits: never scaled up
        {32, 32, 32, 24},
        {24, 40, 32, 24},   // the box is turned to the frame's orientation
        {30, 30, 30, 22},   // sides even
    };
    for (const Case& c : cases) {
        auto source = VideoSource::open(path, nullptr, c.boxWidth, c.boxHeight);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->info().codedWidth, 64);
        EXPECT_EQ(source->info().codedHeight, 48);
        EXPECT_EQ(source->info().width, c.width) << c.boxWidth << "x" << c.boxHeight;
        EXPECT_EQ(source->info().height, c.height) << c.boxWidth << "x" << c.boxHeight;
        DecodedFrame frame;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(source->read(frame), VideoSource::Read::Frame);
            EXPECT_EQ(frame.width, c.width);
            EXPECT_EQ(frame.height, c.height);
            EXPECT_EQ(frame.pixels.size(), frame.bytesPerRow * static_cast<std::size_t>(c.height));
            EXPECT_EQ(indexOf(frame), i) << c.boxWidth << "x" << c.boxHeight;  // the picture, scaled
        }
    }
    // A portrait frame goes into the box on its side.
    EXPECT_EQ(sizeWithinBox(2160, 3840, 1920, 1080), std::make_pair(1080, 1920));
    EXPECT_EQ(sizeWithinBox(3840, 2160, 1920, 1080), std::make_pair(1920, 1080));
    EXPECT_EQ(sizeWithinBox(7680, 4320, 1080, 1920), std::make_pair(1920, 1080));
}

// Readers that need frames of one size (a GIF's, a camera's) and times on a given clock: every
// frame comes at exactly that size, stretched where the shape differs, still showing its own
// picture, at its time in that timescale; a size no frame may have is refused with a reason.
TEST_F(VideoSourceTest, FramesComeAtAnExactSizeAndTimescaleWhenAsked) {
    const fs::path path = make("exact.mov");  // 64 x 48 at 30 frames a second
    struct Case {
        VideoSourceOptions options;
        int width, height;
        std::int32_t timescale;
    };
    const Case cases[] = {
        {{.width = 20, .height = 30, .timescale = 600}, 20, 30, 600},
        {{.boxWidth = 32, .boxHeight = 32, .width = 17, .height = 9}, 17, 9, 0},  // the size wins over the box
        {{.timescale = 90000}, 64, 48, 90000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string error;
        auto source = VideoSource::open(path, c.options, &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->info().width, c.width);
        EXPECT_EQ(source->info().height, c.height);
        DecodedFrame frame;
        int count = 0;
        while (source->read(frame) == VideoSource::Read::Frame) {
            ASSERT_EQ(frame.width, c.width);
            ASSERT_EQ(frame.height, c.height);
            ASSERT_EQ(frame.pixels.size(), std::size_t(c.width) * c.height * 4);
            if (c.timescale > 0) {
                EXPECT_EQ(frame.time.timescale, c.timescale);
                EXPECT_EQ(frame.time.value, std::int64_t(count) * c.timescale / 30) << "frame " << count;
            }
            EXPECT_EQ(indexOf(frame), count % 28) << "frame " << count;
            ++count;
        }
        EXPECT_EQ(count, 30);
        EXPECT_TRUE(source->error().empty()) << source->error();
    }
    std::string error;
    EXPECT_EQ(VideoSource::open(path, VideoSourceOptions{.width = 9000, .height = 10}, &error), nullptr);
    EXPECT_NE(error.find("9000x10"), std::string::npos) << error;
}

TEST_F(VideoSourceTest, SoundSamplesAreHandedOutForCopying) {
    auto source = VideoSource::open(make("sound.mov"));
    ASSERT_TRUE(source);
    ASSERT_NE(source->soundFormat(), nullptr);
    CompressedSample sample;
    int count = 0;
    double end = 0;
    while (source->readSound(sample)) {
        EXPECT_FALSE(sample.data.empty());
        end = mediaTimeSeconds(sample.time) + mediaTimeSeconds(sample.duration);
        ++count;
    }
    EXPECT_GT(count, 40);  // about 43 AAC packets of 1024 samples in a second
    EXPECT_NEAR(end, 1.0, 0.05);
    // The frames are read apart from the sound.
    DecodedFrame frame;
    EXPECT_EQ(source->read(frame), VideoSource::Read::Frame);
    source->rewindSound();
    EXPECT_TRUE(source->readSound(sample));
}

TEST_F(VideoSourceTest, UnreadableOrTruncatedFilesFailClearly) {
    const fs::path good = make("good.mov");
    TestVideoOptions streamed;
    streamed.indexFirst = true;
    const fs::path goodIndexFirst = make("good-index-first.mov", streamed);
    auto cutCopy = [&](const fs::path& from, const std::string& name, double fraction) {
        const fs::path p = dir_ / name;
        const auto keep = static_cast<std::uintmax_t>(double(fs::file_size(from)) * fraction);
        fs::copy_file(from, p);
        fs::resize_file(p, keep);
        return p;
    };
    const fs::path text = dir_ / "notes.mov";
    std::ofstream(text) << "this is not a movie at all";
    const fs::path empty = dir_ / "empty.mov";
    std::ofstream{empty};

    // Missing, empty, not a movie: no source, and a reason.
    for (const fs::path& p : {dir_ / "missing.mov", empty, text}) {
        std::string error;
        EXPECT_EQ(VideoSource::open(p, &error), nullptr) << p;
        EXPECT_FALSE(error.empty()) << p;
    }
    // Cut short at several places: with the index at the end it cannot be opened; with the index
    // first it opens, and reading ends in a failure that says it is truncated. It never passes for
    // a complete video.
    int opened = 0;
    for (const fs::path& from : {good, goodIndexFirst})
    for (double fraction : {0.9, 0.6, 0.3, 0.05}) {
        const fs::path p = cutCopy(from, from.stem().string() + "-cut" + std::to_string(int(fraction * 100)) + ".mov",
                                   fraction);
        std::string error;
        auto source = VideoSource::open(p, &error);
        if (!source) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++opened;
        DecodedFrame frame;
        VideoSource::Read r;
        int frames = 0;
        while ((r = source->read(frame)) == VideoSource::Read::Frame) ++frames;
        EXPECT_EQ(r, VideoSource::Read::Failed) << fraction << ": " << frames << " frames";
        EXPECT_NE(source->error().find("truncated"), std::string::npos) << source->error();
    }
    EXPECT_GE(opened, 3);  // the reading path was tried, not only the opening
}

// Under a thread limit the decoder's own threads cannot start: it opens with none and reads
// every frame, in a child process held to the one task it is (as root, whom the limit does not
// bind, the child becomes an unprivileged user first); as well where the limit goes unseen (the
// open with threads fails and is made again without).
TEST_F(VideoSourceTest, ADecoderUnderAThreadLimitOpensWithoutThreadsAndReadsEveryFrame) {
    const fs::path video = make("limited.mov");
    ::chmod(dir_.c_str(), 0755);
    ::chmod(video.c_str(), 0644);
    const auto frameCount = [](const fs::path& path) {
        std::string error;
        auto source = VideoSource::open(path, &error);
        if (!source) return "refused: " + error;
        DecodedFrame frame;
        int frames = 0;
        VideoSource::Read r;
        while ((r = source->read(frame)) == VideoSource::Read::Frame) ++frames;
        return "opened: " + std::to_string(frames) + (r == VideoSource::Read::End ? " frames to the end" : " frames");
    };
    const std::string unlimited = frameCount(video);
    ASSERT_NE(unlimited.find("frames to the end"), std::string::npos) << unlimited;
    const struct {
        const char* name;
        bool limitUnseen;
    } cases[] = {{"the limit measured", false}, {"the limit unseen", true}};
    for (const auto& [name, limitUnseen] : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            constexpr int kCannotSetUp = 77;
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(kCannotSetUp);
            const rlimit one{1, 1};
            if (::access(video.c_str(), R_OK) != 0 || ::setrlimit(RLIMIT_NPROC, &one) != 0) ::_exit(kCannotSetUp);
            if (limitUnseen) platform::process::testing::pretendFreeTasks(std::optional<long long>());
            const std::string said = frameCount(video);
            const bool written = ::write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(fds[1]);
        std::string said;
        char chunk[256];
        for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no unprivileged user or task limit to be had here";
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(said, unlimited) << name;
    }
}

// A movie whose index our box reader refuses is not handed to the decoder: the open fails at once
// with the reader's reason (here a movie box stuffed with empty boxes, as a hostile file does by
// the million).
TEST_F(VideoSourceTest, AMovieWhoseIndexOurReaderRefusesFailsWithItsReason) {
    MovieBytes movie(make("good.mov"));
    const qt::Box* moov = movie.movie();
    ASSERT_NE(moov, nullptr);
    ASSERT_EQ(moov->offset + moov->size, movie.bytes.size());  // the index last: nothing after it moves
    constexpr std::uint32_t kEmptyBoxes = 20000;
    for (std::uint32_t i = 0; i < kEmptyBoxes; ++i)
        for (char b : {'\0', '\0', '\0', '\x08', 'f', 'r', 'e', 'e'}) movie.bytes.push_back(std::uint8_t(b));
    movie.put32(moov->offset, static_cast<std::uint32_t>(moov->size + 8 * kEmptyBoxes));
    const fs::path stuffed = dir_ / "stuffed.mov";
    movie.write(stuffed);

    std::string error;
    EXPECT_EQ(VideoSource::open(stuffed, &error), nullptr);
    EXPECT_NE(error.find("more boxes than"), std::string::npos) << error;
    EXPECT_EQ(VideoAsset::open(stuffed), nullptr);
}

// Frame timing that gives the frames no times (every frame lasting 0 or 0xFFFFFFFF ticks, or a
// time scale of 0) is named as what is wrong with the file, instead of a movie of two or three
// frames or a failure to render its first one.
TEST_F(VideoSourceTest, FramesWithoutUsableTimesAreNamedAsTheFault) {
    const fs::path good = make("good.mov");
    struct Case {
        const char* name;
        std::uint32_t delta;      // every sample's duration, when not kept
        bool zeroTimescale;
        const char* expected;     // in the reason
    };
    const Case cases[] = {
        {"zero-deltas.mov", 0, false, "frame timing is damaged"},
        {"full-deltas.mov", 0xFFFFFFFFu, false, "frame timing is damaged"},
        {"zero-timescale.mov", 1, true, "time scale is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieBytes movie(good);
        const qt::Box* mdia = movie.videoMedia();
        ASSERT_NE(mdia, nullptr);
        if (c.zeroTimescale) {
            const qt::Box* mdhd = mdia->child(qt::fourcc("mdhd"));
            ASSERT_NE(mdhd, nullptr);
            const std::uint64_t p = mdhd->payloadOffset();
            movie.put32(p + (movie.bytes[p] == 1 ? 20 : 12), 0);
        } else {
            const qt::Box* minf = mdia->child(qt::fourcc("minf"));
            const qt::Box* stbl = minf ? minf->child(qt::fourcc("stbl")) : nullptr;
            const qt::Box* stts = stbl ? stbl->child(qt::fourcc("stts")) : nullptr;
            ASSERT_NE(stts, nullptr);
            const std::uint64_t p = stts->payloadOffset();
            const std::uint32_t runs = movie.be32(p + 4);
            ASSERT_GE(runs, 1u);
            for (std::uint32_t r = 0; r < runs; ++r) movie.put32(p + 8 + 8 * r + 4, c.delta);
        }
        const fs::path damaged = dir_ / c.name;
        movie.write(damaged);
        std::string error;
        EXPECT_EQ(VideoSource::open(damaged, &error), nullptr);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    // The same timing kept whole still opens.
    std::string error;
    EXPECT_NE(VideoSource::open(good, &error), nullptr) << error;
}

// The video packets' headers of an MPEG transport stream: where each one's time flags are and the
// presentation time it carries (-1: none).
struct StreamPacketTime {
    std::size_t flagsAt;
    std::int64_t time;
};
std::vector<StreamPacketTime> videoPacketTimes(const std::vector<std::uint8_t>& bytes) {
    std::vector<StreamPacketTime> found;
    for (std::size_t i = 0; i + 14 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xE0) continue;
        const std::uint8_t* t = &bytes[i + 9];
        const std::int64_t time = (bytes[i + 7] & 0x80) == 0
                                      ? -1
                                      : (std::int64_t(t[0] >> 1 & 7) << 30) | (std::int64_t(t[1]) << 22) |
                                            (std::int64_t(t[2] >> 1) << 15) | (std::int64_t(t[3]) << 7) | (t[4] >> 1);
        found.push_back({i + 7, time});
    }
    return found;
}

// A stream whose last frame comes without a time (its packet header carries none) reads that
// frame one frame after the one before it, not at 0: the times keep rising and the movie made
// from them keeps its last frame's place.
TEST_F(VideoSourceTest, ALastFrameWithoutATimeFollowsTheFrameBeforeIt) {
    TestVideoOptions options;
    options.sound = false;
    options.frameRate = 10;
    options.seconds = 0.6;
    const fs::path timed = make("timed.ts", options);
    MovieBytes stream(timed);
    const std::vector<StreamPacketTime> packets = videoPacketTimes(stream.bytes);
    ASSERT_EQ(packets.size(), 6u);
    const auto last = std::max_element(packets.begin(), packets.end(),
                                       [](const StreamPacketTime& a, const StreamPacketTime& b) { return a.time < b.time; });
    ASSERT_GT(last->time, 0);
    stream.bytes[last->flagsAt] = 0;  // neither time is given; the header keeps its length
    const fs::path untimed = dir_ / "untimed.ts";
    stream.write(untimed);
    const std::vector<StreamPacketTime> written = videoPacketTimes(MovieBytes(untimed).bytes);
    ASSERT_EQ(std::count_if(written.begin(), written.end(), [](const StreamPacketTime& p) { return p.time < 0; }), 1);

    auto times = [](const fs::path& path) {
        std::vector<double> out;
        std::string error;
        std::unique_ptr<VideoSource> source = VideoSource::open(path, &error);
        EXPECT_NE(source, nullptr) << error;
        if (!source) return out;
        DecodedFrame frame;
        while (source->read(frame) == VideoSource::Read::Frame) out.push_back(videoFrameSeconds(frame));
        EXPECT_TRUE(source->error().empty()) << source->error();
        return out;
    };
    const std::vector<double> expected = times(timed);
    ASSERT_EQ(expected.size(), 6u);
    const std::vector<double> read = times(untimed);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i], expected[i], 1e-6) << "frame " << i;
    EXPECT_NEAR(read.back() - read[read.size() - 2], 0.1, 1e-6);
}

// Rewrites a transport stream's video times in place: every presentation and decoding time the
// packets' headers carry goes through `change` (in 90 kHz ticks).
template <typename Change>
void changeStreamTimes(std::vector<std::uint8_t>& bytes, const std::vector<StreamPacketTime>& packets, Change change) {
    auto get = [&](std::size_t at) {
        const std::uint8_t* t = &bytes[at];
        return (std::int64_t(t[0] >> 1 & 7) << 30) | (std::int64_t(t[1]) << 22) | (std::int64_t(t[2] >> 1) << 15) |
               (std::int64_t(t[3]) << 7) | (t[4] >> 1);
    };
    auto put = [&](std::size_t at, std::int64_t v) {
        bytes[at] = std::uint8_t((bytes[at] & 0xF0) | ((v >> 29) & 0x0E) | 1);
        bytes[at + 1] = std::uint8_t(v >> 22);
        bytes[at + 2] = std::uint8_t(((v >> 14) & 0xFE) | 1);
        bytes[at + 3] = std::uint8_t(v >> 7);
        bytes[at + 4] = std::uint8_t(((v << 1) & 0xFE) | 1);
    };
    for (const StreamPacketTime& p : packets) {
        const std::uint8_t flags = bytes[p.flagsAt];
        if (flags & 0x80) put(p.flagsAt + 2, change(get(p.flagsAt + 2)));
        if (flags & 0x40) put(p.flagsAt + 7, change(get(p.flagsAt + 7)));
    }
}

// A transport stream (no index of its key frames: it is sought by its packets' times) of two
// groups of frames, whose last frame comes without a time, sought anywhere: the reading starts at
// the first frame at the time asked for (half a frame before it counts), never at the next key
// frame past it, and every frame has the time the fully timed stream gives it, the untimed last one
// too, also when the seek lands on it or reaches it only through the frames before it. The same
// with the frames of its second half three times as long as those of its first.
TEST_F(VideoSourceTest, AStreamSoughtAnywhereGivesEachFrameItsTimeTheUntimedLastOneToo) {
    TestVideoOptions options;
    options.sound = false;
    options.frameRate = 10;
    options.seconds = 1.6;  // 16 frames, a key frame every 10
    const fs::path made = make("two-groups.ts", options);
    for (const bool stretched : {false, true}) {
        SCOPED_TRACE(stretched ? "frames of varying durations" : "frames of one duration");
        MovieBytes stream(made);
        const std::vector<StreamPacketTime> packets = videoPacketTimes(stream.bytes);
        ASSERT_EQ(packets.size(), 16u);
        const std::int64_t first =
            std::min_element(packets.begin(), packets.end(), [](auto& a, auto& b) { return a.time < b.time; })->time;
        // From the sixth frame on, each lasts 0.3 s instead of 0.1.
        const std::int64_t bend = first + 4 * 9000;
        if (stretched) changeStreamTimes(stream.bytes, packets, [&](std::int64_t t) { return t <= bend ? t : bend + (t - bend) * 3; });
        const fs::path timed = dir_ / (stretched ? "stretched-timed.ts" : "timed.ts");
        stream.write(timed);
        const auto last = std::max_element(packets.begin(), packets.end(), [](auto& a, auto& b) { return a.time < b.time; });
        stream.bytes[last->flagsAt] = 0;  // neither time is given; the header keeps its length
        const fs::path untimed = dir_ / (stretched ? "stretched-untimed.ts" : "untimed.ts");
        stream.write(untimed);

        // Every frame's picture and time, from the timed stream read from its start.
        std::vector<std::pair<int, double>> all;
        {
            auto source = VideoSource::open(timed);
            ASSERT_TRUE(source);
            DecodedFrame frame;
            while (source->read(frame) == VideoSource::Read::Frame) all.push_back({indexOf(frame), videoFrameSeconds(frame)});
            ASSERT_EQ(all.size(), 16u);
        }
        // The untimed frame follows the one before it by that one's duration as the stream gives
        // it: the stream's nominal rate, a tenth of a second, also where its frames last longer.
        all.back().second = all[all.size() - 2].second + 0.1;
        std::string error;
        auto source = VideoSource::open(untimed, &error);
        ASSERT_TRUE(source) << error;
        const double start = all.front().second;
        // Seconds after the first frame (in the first half's durations); each seek reads on to the
        // end before the next one.
        for (const double after : {0.0, 0.1, 0.35, 0.7, 1.0, 1.05, 1.1, 1.4, 1.5, 0.2, 5.0}) {
            const double at = start + (stretched && after > 0.4 ? 0.4 + (after - 0.4) * 3 : after);
            if (stretched && after == 1.5) continue;  // past where the untimed frame is put
            SCOPED_TRACE("sought to " + std::to_string(at));
            ASSERT_TRUE(source->seek(at));
            // Half a frame of the nominal rate before the time counts as at it.
            std::vector<std::pair<int, double>> expected;
            for (const auto& f : all)
                if (f.second >= at - 0.05 - 1e-9) expected.push_back(f);
            std::vector<std::pair<int, double>> read;
            DecodedFrame frame;
            while (source->read(frame) == VideoSource::Read::Frame) read.push_back({indexOf(frame), videoFrameSeconds(frame)});
            EXPECT_TRUE(source->error().empty()) << source->error();
            ASSERT_EQ(read.size(), expected.size());
            for (std::size_t i = 0; i < read.size(); ++i) {
                EXPECT_EQ(read[i].first, expected[i].first) << "frame " << i;
                EXPECT_NEAR(read[i].second, expected[i].second, 1e-6) << "frame " << i;
            }
        }
    }
}

}  // namespace
}  // namespace media
