// Recording hand-off: frames handed out two frames late (offline), from the seventh frame
// (real-time), and read-backs that never write past the caller's buffer.
#include <array>
#include <vector>

#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace engine_test {
namespace {

using namespace HM::Graphics;

constexpr int kWidth = 4;
constexpr int kHeight = 2;

// A picture of one grey level per frame, RGBA.
std::vector<std::uint8_t> frame(int n) {
    return std::vector<std::uint8_t>(kWidth * kHeight * 4, static_cast<std::uint8_t>(40 * n));
}

class Recording : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine->setStyleMode(StyleMode::None);
        engine->setCameraViewport(0, 0, kWidth, kHeight);
    }

    // One offline frame n (time n/60) into `out`, described by `context`.
    bool offlineFrame(int n, int scaledWidth, int scaledHeight, std::vector<std::uint8_t>& out,
                      const ReadBackContext& context, MediaTime& time) {
        const std::vector<std::uint8_t> pixels = frame(n);
        return engine->renderForVideoAssetRecording(
            InputFrame::whole(MediaTime{n, 60, true}, kWidth, kHeight, 2, pixels.data()),
            {.scaledWidth = scaledWidth,
             .scaledHeight = scaledHeight,
             .pixels = out.data(),
             .context = &context,
             .time = &time});
    }
};

TEST_F(Recording, OfflineHandsOutTheFrameFromTwoCallsEarlier) {
    ASSERT_TRUE(engine->beginVideoAssetRecording());
    EXPECT_FALSE(engine->beginVideoAssetRecording());  // only from display mode
    EXPECT_EQ(recordingOf(*engine).recordingMode, RecordingMode::Offline);
    const ReadBackContext context{kWidth, kHeight, kWidth * 4};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> out(kWidth * kHeight * 4, 7);
        MediaTime time{};
        const bool handedOut = offlineFrame(n, kWidth, kHeight, out, context, time);
        if (n <= 2) {
            EXPECT_FALSE(handedOut);
            EXPECT_EQ(time, (MediaTime{-1, 60, true}));
            continue;
        }
        ASSERT_TRUE(handedOut);
        EXPECT_EQ(time, (MediaTime{n - 2, 60, true}));
        EXPECT_EQ(out[0], 40 * (n - 2));
        EXPECT_EQ(out[out.size() - 2], 40 * (n - 2));
    }
    EXPECT_EQ(recordingOf(*engine).resampleTargets[0], nullptr);
    ASSERT_TRUE(engine->endVideoAssetRecording());
    EXPECT_EQ(recordingOf(*engine).recordingMode, RecordingMode::Display);
    EXPECT_EQ(modesOf(*engine).outputMode, OutputMode::Screen);
    EXPECT_EQ(recordingOf(*engine).recordTargets[0], nullptr);
    EXPECT_EQ(recordingOf(*engine).frameTimeIndex, -1);
    EXPECT_FALSE(engine->endVideoAssetRecording());
}

TEST_F(Recording, AMovieSizeDifferingInOneSideIsResampledAndNeverOverrun) {
    ASSERT_TRUE(engine->beginVideoAssetRecording());
    struct Case {
        const char* name;
        ReadBackContext context;
    };
    // The movie is 6 x 2: only the width differs from the 4 x 2 output.
    const Case cases[] = {
        {"exact movie size", {6, 2, 24}},
        {"smaller destination", {3, 1, 12}},
        {"padded rows", {6, 2, 32}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t size = c.context.bytesPerRow * static_cast<std::size_t>(c.context.height);
        bool handedOut = false;
        std::vector<std::uint8_t> out;
        MediaTime time{};
        for (int attempt = 0; attempt < 3 && !handedOut; ++attempt) {
            out.assign(size + 64, 7);  // 64 guard bytes after the destination
            handedOut = offlineFrame(++n, 6, 2, out, c.context, time);
        }
        ASSERT_TRUE(handedOut);
        ASSERT_NE(recordingOf(*engine).resampleTargets[0], nullptr);
        EXPECT_EQ(recordingOf(*engine).resampleTargets[0]->width(), 6);
        EXPECT_EQ(recordingOf(*engine).resampleTargets[0]->height(), 2);
        for (std::size_t i = size; i < out.size(); ++i)
            ASSERT_EQ(out[i], 7) << "written past the destination at " << i;
        // A constant picture stays constant through the resampling.
        EXPECT_NEAR(out[0], 40 * (n - 2), 1);
        EXPECT_NEAR(out[4 * (c.context.width - 1) + 1], 40 * (n - 2), 1);
    }
    EXPECT_TRUE(engine->endVideoAssetRecording());
}

class CountingRecorder : public RealTimeVideoRecorder {
public:
    // A recorder that refuses to start keeps the source it was given in `given` (weakly) and
    // clears `alive` when it is destroyed.
    explicit CountingRecorder(int* frames, bool refuse = false, std::weak_ptr<FramebufferFrame>* given = nullptr,
                              bool* alive = nullptr)
        : frames_(frames), refuse_(refuse), given_(given), alive_(alive) {
        if (alive_ != nullptr) *alive_ = true;
    }
    ~CountingRecorder() override {
        if (alive_ != nullptr) *alive_ = false;
    }
    void setPreferredOutputSize(const CVector2<double>&) override {}
    void start(int width, int height, int transform, std::shared_ptr<FramebufferFrame> source,
               bool) override {
        if (given_ != nullptr) *given_ = source;
        started_ = !refuse_ && width > 0 && height > 0 && transform == 0 && source != nullptr;
    }
    bool started() const override { return started_; }
    void recordFrame() override { ++*frames_; }
    void recordAudio(const void*) override {}
    void stop() override {}
    std::filesystem::path filename() const override { return "movie.mov"; }

private:
    int* frames_;
    bool refuse_;
    std::weak_ptr<FramebufferFrame>* given_;
    bool* alive_;
    bool started_ = false;
};

TEST_F(Recording, RealTimeHandsFramesToTheRecorderFromTheSeventh) {
    EXPECT_FALSE(engine->finishVideoRecording().has_value());            // not recording
    EXPECT_FALSE(engine->beginVideoRecordingWithOrientation(0, false));  // no recorder can be made
    EXPECT_EQ(recordingOf(*engine).recordingMode, RecordingMode::Display);
    int recorded = 0;
    MoxelGraphicsController::setRealTimeVideoRecorderFactory(
        [&recorded] { return std::make_unique<CountingRecorder>(&recorded); });
    std::vector<std::uint8_t> pixels = frame(1);
    ASSERT_TRUE(
        engine->setInputPixels(InputFrame::whole(MediaTime{1, 60, true}, kWidth, kHeight, 2, pixels.data())));
    ASSERT_TRUE(engine->beginVideoRecordingWithOrientation(0, false));
    EXPECT_EQ(recordingOf(*engine).recordingMode, RecordingMode::RealTime);
    EXPECT_EQ(modesOf(*engine).outputMode, OutputMode::RealTimeRecorder);
    std::vector<int> counts;
    for (int n = 1; n <= 8; ++n) {
        pixels = frame(n);
        ASSERT_TRUE(engine->setInputPixels(
            InputFrame::whole(MediaTime{n, 60, true}, kWidth, kHeight, 2, pixels.data())));
        engine->render();
        counts.push_back(recorded);
        if (n == 5) {
            EXPECT_EQ(recordingOf(*engine).lastFrameTime, (MediaTime{5, 60, true}));
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(engine->finishVideoRecording(), std::filesystem::path("movie.mov"));
    EXPECT_EQ(recordingOf(*engine).recordingMode, RecordingMode::Display);
    EXPECT_EQ(modesOf(*engine).outputMode, OutputMode::Screen);
    MoxelGraphicsController::setRealTimeVideoRecorderFactory(nullptr);
}

TEST_F(Recording, ARealTimeStartThatFailsReleasesTheRecorderAndItsFrameSource) {
    int recorded = 0;
    std::weak_ptr<FramebufferFrame> given;
    bool alive = false;
    MoxelGraphicsController::setRealTimeVideoRecorderFactory([&] {
        return std::make_unique<CountingRecorder>(&recorded, true, &given, &alive);
    });
    std::vector<std::uint8_t> pixels = frame(1);
    ASSERT_TRUE(
        engine->setInputPixels(InputFrame::whole(MediaTime{1, 60, true}, kWidth, kHeight, 2, pixels.data())));
    EXPECT_FALSE(engine->beginVideoRecordingWithOrientation(0, false));
    EXPECT_EQ(recordingOf(*engine).recordingMode, RecordingMode::Display);
    EXPECT_EQ(recordingOf(*engine).realTimeRecorder, nullptr);
    EXPECT_EQ(recordingOf(*engine).recorderFrameSource, nullptr);
    EXPECT_FALSE(alive) << "the recorder that failed to start is still alive";
    EXPECT_TRUE(given.expired()) << "the frame source outlives the failed start";
    engine->render();
    EXPECT_EQ(recorded, 0);
    MoxelGraphicsController::setRealTimeVideoRecorderFactory(nullptr);
}

// The time a recording gives a frame: the ring entry two steps behind the newest, evened out
// over its four neighbours by the five-tap Gaussian, except for the recording's first frame.
TEST(RecordingFrameTime, RingEntryTwoBehindSmoothedOverItsNeighbours) {
    auto ring = [](std::array<std::int64_t, 5> v) {
        std::array<MediaTime, 5> times;
        for (std::size_t i = 0; i < 5; ++i) times[i] = MediaTime{v[i], 600, true};
        return times;
    };
    const MediaTime unset{-1, 60, true};
    struct Case {
        const char* what;
        std::array<std::int64_t, 5> values;
        int newest;
        MediaTime start;
        bool smoothing;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"even steps stay as they are", {0, 20, 40, 60, 80}, 4, unset, true, 40},
        {"without smoothing the entry itself", {0, 25, 40, 55, 80}, 4, unset, false, 40},
        // 0.329354 * 40 + 0.240961 * (25 + 55) + 0.094362 * (0 + 100) + 0.5 = 42.38...
        {"a jittered clock evened out", {0, 25, 40, 55, 100}, 4, unset, true, 42},
        // 0.329354 * 1000 + 0.240961 * 2000 + 0.094362 * 2200 + 0.5 = 1019.2...
        {"the neighbours weigh in", {900, 1000, 1000, 1000, 1300}, 4, unset, true, 1019},
        {"the recording's first frame is its start", {900, 1000, 1000, 1000, 1300}, 4, MediaTime{1000, 600, true},
         true, 1000},
        // newest at 1: the frame two behind is entry 4, its neighbours wrap around the ring
        // 0.329354 * 80 + 0.240961 * (60 + 100) + 0.094362 * (30 + 120) + 0.5 = 79.55...
        {"indices wrap around the ring", {100, 120, 30, 60, 80}, 1, unset, true, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MediaTime t = smoothedFrameTime(ring(c.values), c.newest, c.start, c.smoothing);
        EXPECT_EQ(t, (MediaTime{c.expected, 600, true}));
    }
}

// A recorder that keeps the times its frame source gives at each frame it is asked for.
class TimingRecorder : public RealTimeVideoRecorder {
public:
    void setPreferredOutputSize(const CVector2<double>&) override {}
    void start(int, int, int, std::shared_ptr<FramebufferFrame> frameSource, bool) override {
        source = std::move(frameSource);
    }
    bool started() const override { return source != nullptr; }
    void recordFrame() override {
        frameTimes.push_back(source->frameTime());
        startTimes.push_back(source->startTime());
    }
    void recordAudio(const void*) override {}
    void stop() override {}
    std::filesystem::path filename() const override { return "movie.mov"; }

    std::shared_ptr<FramebufferFrame> source;
    std::vector<MediaTime> frameTimes, startTimes;
};

// Driven by a simulated camera clock with jitter: the recorder's start is the first handed-out
// frame's time (unset before it, so early sound cannot start the movie at 0), that frame keeps its
// time, and the later ones are smoothed over the ring.
TEST_F(Recording, TheRecorderGetsTheStartTimeAndSmoothedFrameTimes) {
    TimingRecorder* recorder = nullptr;
    MoxelGraphicsController::setRealTimeVideoRecorderFactory([&recorder] {
        auto made = std::make_unique<TimingRecorder>();
        recorder = made.get();
        return made;
    });
    // A 30 frames a second camera clock (timescale 600) starting far from 0, with jitter.
    const std::int64_t jitter[] = {0, 3, -2, 4, -3, 1, 5, -4, 2, 0, 4, 3};
    auto clock = [&](int n) { return MediaTime{360000 + 20 * n + jitter[n], 600, true}; };
    std::vector<std::uint8_t> pixels = frame(1);
    ASSERT_TRUE(engine->setInputPixels(InputFrame::whole(clock(0), kWidth, kHeight, 2, pixels.data())));
    ASSERT_TRUE(engine->beginVideoRecordingWithOrientation(0, false));
    ASSERT_NE(recorder, nullptr);
    std::vector<MediaTime> startBefore;
    for (int n = 1; n <= 11; ++n) {
        pixels = frame(n % 6);
        ASSERT_TRUE(engine->setInputPixels(InputFrame::whole(clock(n), kWidth, kHeight, 2, pixels.data())));
        engine->render();
        startBefore.push_back(recorder->source->startTime());
    }
    // Unset until the fifth frame of the recording, that frame's time from then on.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(startBefore[n - 1], (MediaTime{-1, 60, true})) << n;
    for (int n = 5; n <= 11; ++n) EXPECT_EQ(startBefore[n - 1], clock(5)) << n;
    // Frames 7 to 11 hand out frames 5 to 9.
    ASSERT_EQ(recorder->frameTimes.size(), 5u);
    EXPECT_EQ(recorder->frameTimes[0], clock(5));  // the start, unsmoothed
    for (std::size_t k = 1; k < 5; ++k) {
        const int c = 5 + static_cast<int>(k);
        const double smoothed = 0.329354 * double(clock(c).value) +
                                0.240961 * double(clock(c - 1).value + clock(c + 1).value) +
                                0.094362 * double(clock(c - 2).value + clock(c + 2).value) + 0.5;
        EXPECT_EQ(recorder->frameTimes[k], (MediaTime{static_cast<std::int64_t>(smoothed), 600, true})) << c;
        EXPECT_NE(recorder->frameTimes[k], clock(c)) << "jitter left in frame " << c;
        EXPECT_EQ(recorder->startTimes[k], clock(5));
    }
    EXPECT_TRUE(engine->finishVideoRecording().has_value());
    MoxelGraphicsController::setRealTimeVideoRecorderFactory(nullptr);
}

}  // namespace
}  // namespace engine_test
