// Movie format and writers: the bit-rate and size numbers; a short movie read back with
// libavformat (codec, frame count, frame rate, duration, key frames, sound, orientation matrix);
// the real-time recorder fed like the engine feeds it; the offline recorder pulling from its
// delegate with sound and timed metadata passed through; and the failure table, where every
// failure is reported and leaves no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "tests/support/OneTaskLeft.h"
#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "media/FileUtility.h"
#include "media/MovieFile.h"
#include "media/OfflineVideoRecorder.h"
#include "media/QuickTimeBoxes.h"
#include "media/RealTimeVideoRecorder.h"
#include "media/VideoAsset.h"
#include "media/VideoSource.h"
#include "media/VideoUtility.h"
#include "platform/dispatch/Queue.h"
#include "platform/process/Starts.h"
#include "platform/process/TaskLimit.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/media/support/MovieProbe.h"
#include "tests/media/support/TestImages.h"

using engine::MoxelGraphicsController;

namespace media {
namespace {

namespace fs = std::filesystem;
using platform::dispatch::mainQueue;

TEST(MovieFormat, BitRateAndSizeNumbers) {
    struct Case {
        int w, h, fps;
        double multiplier;
        std::int64_t expected;
    };
    const Case cases[] = {
        {1280, 720, 30, 0.5, 8533333},
        {1920, 1080, 15, 0.5, 9600000},
        {640, 480, 30, 1.0, 5688889},
        {0, 480, 30, 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movieAverageBitRate(c.w, c.h, c.fps, c.multiplier), c.expected) << c.w << "x" << c.h;

    struct SizeCase {
        int sw, sh;
        double pw, ph;
        std::pair<int, int> expected;
    };
    const SizeCase sizes[] = {
        {1920, 1080, 720, 1280, {1280, 720}},
        {1080, 1920, 720, 1280, {720, 1280}},
        {1000, 1000, 720, 1280, {1280, 720}},  // a square source exchanges the preference
        {640, 480, 0, 0, {640, 480}},
        {640, 480, 320.9, 240.9, {320, 240}},
    };
    for (const SizeCase& c : sizes) EXPECT_EQ(orientedOutputSize(c.sw, c.sh, c.pw, c.ph), c.expected);

    EXPECT_EQ(imageSequenceMovieSize({1000, 750}), std::make_pair(1008, 752));
    EXPECT_EQ(imageSequenceMovieSize({1280, 720}), std::make_pair(1280, 720));
    EXPECT_EQ(imageSequenceMovieSize({1287, 711}), std::make_pair(1280, 704));  // the nearest, not up
    EXPECT_EQ(imageSequenceRepetitions(60, 5, 1.0 / 24), 2);
    EXPECT_EQ(imageSequenceRepetitions(100, 2, 1.0 / 24), 1);  // rounds to 0: written once
}

TEST(MovieFileWriter, ShortMovieReadsBackWithItsFormat) {
    EXPECT_TRUE(missingMovieEncoders().empty());  // libavcodec with libx264 and its own AAC
    const fs::path dir = test::makeTestFolder("movie-format");
    const fs::path path = dir / "short.mov";
    const AffineTransform quarter{0, 1, -1, 0, 24, 0};
    ASSERT_TRUE(test::makeTestMovie(path, 32, 24, 31, 15, quarter, true));
    const std::optional<test::MovieProbe> probe = test::probeMovie(path);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->videoCodec, "h264");
    EXPECT_EQ(probe->width, 32);
    EXPECT_EQ(probe->height, 24);
    EXPECT_EQ(probe->videoPackets, 31);
    EXPECT_NEAR(probe->frameRate, 15.0, 0.01);
    EXPECT_NEAR(probe->duration, 31.0 / 15.0, 0.01);
    EXPECT_LE(probe->longestKeyFrameGap, 15);  // a key frame at least every 15 frames
    EXPECT_GE(probe->keyFrames, 3);
    EXPECT_TRUE(probe->hasAudio);
    EXPECT_EQ(probe->audioCodec, "aac");
    EXPECT_EQ(probe->sampleRate, 44100);
    EXPECT_EQ(probe->channels, 1);
    EXPECT_EQ(probe->matrix.a, 0);
    EXPECT_EQ(probe->matrix.b, 1);
    EXPECT_EQ(probe->matrix.c, -1);
    EXPECT_EQ(probe->matrix.d, 0);
    const std::optional<qt::MovieBoxInfo> boxes = qt::readMovieBoxInfo(path);
    ASSERT_TRUE(boxes);
    EXPECT_TRUE(boxes->items.empty());
    std::string userData;  // the muxer writes none of its own (no software entry)
    for (std::uint32_t type : boxes->userData) userData += qt::fourccText(type) + ' ';
    EXPECT_EQ(userData, "");
    // Our facts agree: the natural size turned by the transform.
    VideoAssetRef asset = VideoAsset::open(path);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->normalizedVideoDimensions(), (Size{24, 32}));
    EXPECT_TRUE(asset->isPortrait());
    EXPECT_TRUE(asset->facts().hasAudio);
    fs::remove_all(dir);
}

// File managers date a movie by its headers: every header of a movie made here carries the time
// it was made, and a copy passed through carries its source's.
TEST(MovieFileWriter, MoviesCarryTheTimeTheyWereMade) {
    const fs::path dir = test::makeTestFolder("movie-times");
    const auto secondsNow = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = secondsNow();
    ASSERT_TRUE(test::makeTestMovie(dir / "made.mov", 32, 24, 10, 15, std::nullopt, true));
    const std::int64_t after = secondsNow();
    const std::optional<std::vector<test::HeaderTime>> made = test::movieHeaderTimes(dir / "made.mov");
    if (!made) GTEST_SKIP() << "no exiftool";
    // The movie's two, and two for each of the video and sound tracks' track and media headers.
    ASSERT_EQ(made->size(), 10u);
    for (const test::HeaderTime& t : *made) {
        EXPECT_GE(t.seconds, before) << t.tag;
        EXPECT_LE(t.seconds, after + 1) << t.tag;
    }

    VideoAssetRef source = VideoAsset::open(dir / "made.mov");
    ASSERT_TRUE(source);
    const std::optional<fs::path> copy = writeAVAssetToUrl(*source, dir / "copy.mov", nullptr);
    ASSERT_TRUE(copy);
    const std::optional<std::vector<test::HeaderTime>> copied = test::movieHeaderTimes(*copy);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), made->size());
    for (const test::HeaderTime& t : *copied) EXPECT_EQ(t.seconds, made->front().seconds) << t.tag;
    fs::remove_all(dir);
}

// Sound at a rate other than the movie's goes through the converter, which holds back the last
// few samples it was given until it is told the sound has ended. The decoder hands back whole
// frames of 1,024 samples and the track ends at its edit's whole millisecond, so every case
// lasts 2.74 s, 120,834 samples at 44.1 kHz: two samples past a whole frame. Those samples
// lost leave the movie a frame short of its sound.
TEST(MovieFileWriter, SoundAtAnotherRateKeepsItsWholeLength) {
    const fs::path dir = test::makeTestFolder("movie-sound-rate");
    struct Part {
        int rate, channels, samples, chunk;
    };
    struct Case {
        const char* name;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        {"48 kHz mono", {{48000, 1, 131520, 1024}}},
        {"48 kHz stereo", {{48000, 2, 131520, 480}}},
        {"22.05 kHz", {{22050, 1, 60417, 512}}},
        {"96 kHz", {{96000, 1, 263040, 4096}}},
        {"48 then 32 kHz", {{48000, 1, 60000, 1024}, {32000, 1, 47680, 1024}}},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / "sound.mov";
        MovieWriterSettings settings = MovieWriterSettings::sized(32, 24);
        settings.frameRate = 15;
        settings.aacAudio = true;
        std::string error;
        auto writer = MovieFileWriter::create(path, settings, &error);
        ASSERT_TRUE(writer) << error;
        writer->startSession(MediaTime{0, 600, true});
        for (int i = 0; i < 15; ++i) {
            const auto pixels = test::movingFrame(32, 24, i);
            ASSERT_TRUE(writer->appendVideoFrame(pixels.data(), 32 * 4, MediaTime{i * 40, 600, true}));
        }
        double expected = 0;  // samples at the movie's 44.1 kHz
        for (const Part& part : c.parts) {
            for (int start = 0; start < part.samples; start += part.chunk) {
                AudioSampleBuffer sound;
                sound.time = MediaTime{std::lround(expected) + start * 44100LL / part.rate, 44100, true};
                sound.sampleRate = part.rate;
                sound.channels = part.channels;
                const int n = std::min(part.chunk, part.samples - start);
                for (int i = 0; i < n * part.channels; ++i)
                    sound.samples.push_back(0.3f * std::sin(float(start * part.channels + i) * 0.05f));
                ASSERT_TRUE(writer->appendAudio(sound)) << c.name;
            }
            expected += double(part.samples) * 44100 / part.rate;
        }
        ASSERT_TRUE(writer->finish(&error)) << c.name << ": " << error;
        const std::optional<std::int64_t> decoded = test::decodedSoundSamples(path);
        ASSERT_TRUE(decoded) << c.name;
        // All of the sound, and at most the last frame's padding after it.
        EXPECT_GE(double(*decoded), expected - 1) << c.name;
        EXPECT_LT(double(*decoded), expected + 1024) << c.name;
        fs::remove(path);
    }
    fs::remove_all(dir);
}

// A frame source that hands out synthetic frames at times the test sets.
class TestFrameSource : public RecorderFrameSource {
public:
    TestFrameSource(int w, int h) : w_(w), h_(h) {}
    bool sample(void* pixels, std::size_t bytesPerRow) override {
        const auto frame = test::movingFrame(w_, h_, index_);
        for (int y = 0; y < h_; ++y)
            std::copy_n(frame.data() + static_cast<std::size_t>(y) * w_ * 4, w_ * 4,
                        static_cast<std::uint8_t*>(pixels) + y * bytesPerRow);
        return true;
    }
    bool sampleTime(MediaTime& time) override {
        time = time_;
        return true;
    }
    MediaTime startTime() override { return start_; }
    MediaTime time_{0, 600, true};
    MediaTime start_{0, 600, true};
    int index_ = 0;

private:
    int w_, h_;
};

TEST(RealTimeVideoRecorder, RecordsFramesAndSoundAndStopsWithoutTheMainThread) {
    HMRealTimeVideoRecorder recorder;
    recorder.setPreferredOutputSize({24.0, 32.0});  // exchanged for a landscape source
    auto source = std::make_shared<TestFrameSource>(32, 24);
    ASSERT_TRUE(recorder.startWithFrameRate(30, 0.5, 32, 24, std::nullopt, source, true, std::nullopt));
    EXPECT_FALSE(recorder.startWithFrameRate(30, 0.5, 32, 24, std::nullopt, source, false, std::nullopt));
    EXPECT_EQ(recorder.outputSize(), std::make_pair(32, 24));
    // Sound before the start time is refused; sound at it is taken.
    AudioSampleBuffer early;
    early.time = MediaTime{-60, 600, true};
    early.samples.assign(441, 0.1f);
    EXPECT_FALSE(recorder.recordSound(&early));
    int recorded = 0;
    for (int i = 0; i < 20; ++i) {
        source->time_ = MediaTime{i * 20, 600, true};
        source->index_ = i;
        while (!recorder.readyForAnotherFrame()) std::this_thread::yield();
        recorded += recorder.record() ? 1 : 0;
        AudioSampleBuffer sound;
        sound.time = source->time_;
        sound.samples.assign(1470, 0.2f);
        EXPECT_TRUE(recorder.recordSound(&sound));
    }
    // A frame whose time does not advance is dropped and answered true.
    while (!recorder.readyForAnotherFrame()) std::this_thread::yield();
    EXPECT_TRUE(recorder.record());
    EXPECT_EQ(recorded, 20);
    // Stopped from another thread while the main thread is busy waiting for it: no deadlock.
    std::thread stopper([&] { recorder.stop(); });
    stopper.join();
    const fs::path file = recorder.filename();
    ASSERT_FALSE(file.empty()) << recorder.lastError();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(file.parent_path(), HMFileUtility::temporaryDirectory());
    const std::optional<test::MovieProbe> probe = test::probeMovie(file);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->videoPackets, 20);
    EXPECT_EQ(probe->audioCodec, "aac");
    EXPECT_EQ(probe->channels, 1);
    EXPECT_EQ(probe->sampleRate, 44100);
    EXPECT_NEAR(probe->duration, 20 * 20 / 600.0, 0.04);
}

TEST(RealTimeVideoRecorder, TwoRecordersNeverShareAFile) {
    auto a = std::make_unique<HMRealTimeVideoRecorder>();
    HMRealTimeVideoRecorder b;
    auto source = std::make_shared<TestFrameSource>(16, 16);
    ASSERT_TRUE(a->start(16, 16, std::nullopt, source, false, std::nullopt));
    ASSERT_TRUE(b.start(16, 16, std::nullopt, source, false, std::nullopt));
    EXPECT_NE(a->filename(), b.filename());
    a->record();
    b.record();
    a->stop();
    b.stop();
    const fs::path first = a->filename();
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(b.filename()));
    a.reset();
    EXPECT_FALSE(fs::exists(first));  // given back when its recorder went away
    EXPECT_TRUE(fs::exists(b.filename()));
}

TEST(RealTimeVideoRecorder, RecordsTheEnginesFramesThroughItsHandOff) {
    std::unique_ptr<HM::Graphics::IDevice> device = HM::Graphics::createDevice(nullptr, true, false, false, false);
    ASSERT_TRUE(device && device->makeCurrent());
    auto engine = std::make_unique<MoxelGraphicsController>();
    engine->setStyleMode(StyleMode::None);  // the picture unchanged
    constexpr int kSide = 16;
    engine->setCameraViewport(0, 0, kSide, kSide);
    installRealTimeVideoRecorderFactory();
    auto grey = [](int n) { return std::vector<std::uint8_t>(kSide * kSide * 4, static_cast<std::uint8_t>(60 + 8 * n)); };
    std::vector<std::uint8_t> pixels = grey(0);
    ASSERT_TRUE(
        engine->setInputPixels(InputFrame::whole(MediaTime{0, 60, true}, kSide, kSide, 2, pixels.data())));
    ASSERT_TRUE(engine->beginVideoRecordingWithOrientation(0, false));
    for (int n = 1; n <= 20; ++n) {
        pixels = grey(n);
        ASSERT_TRUE(engine->setInputPixels(
            InputFrame::whole(MediaTime{4 * n, 60, true}, kSide, kSide, 2, pixels.data())));
        // A recorder whose encoder is behind refuses frames, as a real-time writer does; the
        // test waits for it so that every frame is taken.
        auto* recorder = dynamic_cast<HMRealTimeVideoRecorder*>(engine->activeRecorder());
        ASSERT_NE(recorder, nullptr);
        while (!recorder->readyForAnotherFrame()) std::this_thread::yield();
        engine->render();
    }
    const std::optional<fs::path> movie = engine->finishVideoRecording();
    MoxelGraphicsController::setRealTimeVideoRecorderFactory(nullptr);
    ASSERT_TRUE(movie);
    ASSERT_FALSE(movie->empty());
    const std::optional<test::MovieProbe> probe = test::probeMovie(*movie);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->videoCodec, "h264");
    EXPECT_EQ(probe->width, kSide);
    EXPECT_EQ(probe->videoPackets, 14);  // handed out from the seventh frame on
    // The frames are the engine's: uniform greys of the input levels, getting lighter.
    std::unique_ptr<VideoSource> reader = VideoSource::open(*movie);
    ASSERT_TRUE(reader);
    DecodedFrame frame;
    int previous = 0, frames = 0;
    while (reader->read(frame) == VideoSource::Read::Frame) {
        const int level = frame.pixels[(8 * kSide + 8) * 4 + 1];
        EXPECT_GT(level, previous);
        EXPECT_NEAR(level, frame.pixels[1], 3);
        previous = level;
        ++frames;
    }
    EXPECT_EQ(frames, 14);
    EXPECT_GE(previous, 60 + 8 * 15);
    engine.reset();
}

// A delegate that renders numbered frames and passes a source movie's sound and a timed-metadata
// track through; it can skip, end early or cancel.
class TestDelegate : public HMVideoRecorderDelegate {
public:
    explicit TestDelegate(int frames) : frames_(frames) {}
    void getVideoFrame(VideoRecorderFrameRecord& record) override {
        EXPECT_TRUE(platform::dispatch::isMainThread());
        if (skipsLeft_ > 0 && next_ == skipAt_) {
            --skipsLeft_;
            record.skip = true;
            record.hasFrame = true;
            ++skipped_;
            return;
        }
        if (next_ >= frames_) return;
        if (recorder) (void)recorder->isWriting();  // the delegate may ask the recorder at any time
        if (recorder && next_ == cancelAt_) recorder->cancel();
        const auto pixels = test::movingFrame(32, 24, next_);
        std::copy(pixels.begin(), pixels.end(), static_cast<std::uint8_t*>(record.pixels));
        record.time = MediaTime{next_ * 40 + firstTime_, 600, true};
        record.hasFrame = true;
        ++next_;
    }
    bool doesHaveAudio() override { return sound_ != nullptr; }
    bool doesHaveMetadata() override { return metadata_; }
    std::shared_ptr<const PassThroughFormat> audioFormat() override { return sound_ ? sound_->format() : nullptr; }
    std::optional<qt::TimedMetadataTrack> metadataFormat() override {
        qt::TimedMetadataTrack track = qt::stillImageTimeTrack();
        track.samples.clear();
        return track;
    }
    bool getAudioSample(CompressedSample& sample) override { return sound_ && sound_->next(sample); }
    bool getMetadataSample(CompressedSample& sample) override {
        if (metadataSent_ >= 2) return false;
        sample.time = MediaTime{metadataSent_ * 300, 600, true};
        sample.duration = MediaTime{100, 600, true};
        sample.data = qt::encodeTimedMetadataGroup({{0, {static_cast<std::uint8_t>(metadataSent_)}}});
        ++metadataSent_;
        return true;
    }
    void willFinishRecording() override { order_ += "will;"; }
    void didFinishRecording(const fs::path& path) override {
        order_ += "did;";
        finished_ = path;
        done_ = true;
    }

    HMVideoRecorder* recorder = nullptr;
    int frames_;
    int next_ = 0;
    int skipAt_ = -1, skipsLeft_ = 0, skipped_ = 0;
    int cancelAt_ = -1;
    std::int64_t firstTime_ = 0;
    std::unique_ptr<SoundSampleReader> sound_;
    bool metadata_ = false;
    int metadataSent_ = 0;
    std::string order_;
    fs::path finished_;
    bool done_ = false;
};

bool pumpUntil(const bool& flag) {
    return mainQueue().runUntil([&] { return flag; }, std::chrono::seconds(60));
}

TEST(OfflineVideoRecorder, PullsFramesAndPassesSoundAndMetadataThrough) {
    const fs::path dir = test::makeTestFolder("offline");
    ASSERT_TRUE(test::makeTestMovie(dir / "source.mov", 32, 24, 15, 15, std::nullopt, true));
    TestDelegate delegate(15);
    delegate.sound_ = SoundSampleReader::open(dir / "source.mov");
    delegate.metadata_ = true;
    delegate.skipAt_ = 5;
    delegate.skipsLeft_ = 3;  // three skips reuse one buffer and append nothing
    HMVideoRecorder recorder(&delegate);
    delegate.recorder = &recorder;
    const AffineTransform turn{0, -1, 1, 0, 0, 32};
    ASSERT_TRUE(recorder.startWithFrameRate(15, 0.5, 32, 24, turn, std::vector<MovieMetadataItem>{}));
    EXPECT_EQ(recorder.tracksToFinish(), 3);
    EXPECT_FALSE(recorder.startWithFrameRate(15, 0.5, 32, 24, std::nullopt, std::nullopt));
    ASSERT_TRUE(pumpUntil(delegate.done_));
    EXPECT_EQ(delegate.order_, "will;did;");
    EXPECT_EQ(delegate.skipped_, 3);
    ASSERT_FALSE(delegate.finished_.empty()) << recorder.lastError();
    const std::optional<test::MovieProbe> probe = test::probeMovie(delegate.finished_);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->videoPackets, 15);
    EXPECT_EQ(probe->audioCodec, "aac");
    EXPECT_EQ(probe->matrix.b, -1);
    // The timed metadata came through as a well-formed track with both samples.
    const std::optional<qt::MovieBoxInfo> boxes = qt::readMovieBoxInfo(delegate.finished_);
    ASSERT_TRUE(boxes);
    const qt::MovieTrackBoxes* meta = nullptr;
    for (const auto& t : boxes->tracks)
        if (t.sampleEntry == qt::fourcc("mebx")) meta = &t;
    ASSERT_NE(meta, nullptr);
    ASSERT_EQ(meta->samples.size(), 2u);
    // 300/600 s apart at timescale 3000 (the movie starts at the earliest sample, the sound's).
    EXPECT_EQ(meta->samples[1].time - meta->samples[0].time, 1500);
    const auto items = qt::decodeTimedMetadataGroup(meta->samples[1].bytes);
    ASSERT_TRUE(items);
    EXPECT_EQ((*items)[0].value, std::vector<std::uint8_t>{1});
    fs::remove_all(dir);
}

TEST(OfflineVideoRecorder, CancelFinishesWhatWasWritten) {
    TestDelegate delegate(40);
    delegate.cancelAt_ = 10;
    HMVideoRecorder recorder(&delegate);
    delegate.recorder = &recorder;
    ASSERT_TRUE(recorder.startWithFrameRate(15, 0.5, 32, 24, std::nullopt, std::nullopt));
    ASSERT_TRUE(pumpUntil(delegate.done_));
    EXPECT_EQ(delegate.order_, "will;did;");
    const std::optional<test::MovieProbe> probe = test::probeMovie(delegate.finished_);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->videoPackets, 10);
    // A recorder whose delegate renders nothing does not start.
    TestDelegate empty(0);
    HMVideoRecorder idle(&empty);
    EXPECT_FALSE(idle.startWithFrameRate(15, 0.5, 32, 24, std::nullopt, std::nullopt));
    EXPECT_FALSE(idle.isWriting());
}

// Where no thread can start (a task limit), the recorder's queue runs its pull on the thread that
// started the movie: the movie is written and reported all the same, with no lock of the
// recorder's held across it (its end takes that lock). A hang ends the child at its alarm.
TEST(OfflineVideoRecorder, WithNoThreadToStartStillWritesItsMovie) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir = test::makeTestFolder("offline-threadless");
    EXPECT_EXIT(
        {
            ::alarm(60);
            platform::testing::failStarts(true, true);
            TestDelegate delegate(12);
            HMVideoRecorder recorder(&delegate);
            delegate.recorder = &recorder;
            const bool started = recorder.startWithFrameRate(15, 0.5, 32, 24, std::nullopt, std::nullopt);
            const bool done = started && pumpUntil(delegate.done_);
            const std::optional<test::MovieProbe> probe =
                done ? test::probeMovie(delegate.finished_) : std::optional<test::MovieProbe>();
            std::fprintf(stderr, "started %d done %d packets %d order %s\n", started, done,
                         static_cast<int>(probe ? probe->videoPackets : -1), delegate.order_.c_str());
            ::_exit(probe && probe->videoPackets == 12 && delegate.order_ == "will;did;" ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "started 1 done 1 packets 12 order will;did;");
    fs::remove_all(dir);
}

// Under a task limit the H.264 encoder's threads cannot start: the movie is written without them,
// whether the limit is measured or goes unseen (the open with threads fails and is made again
// without), in a child process held to the one task it is (as root, whom the limit does not
// bind, the child becomes an unprivileged user first).
TEST(MovieFileWriter, UnderATaskLimitTheEncoderOpensWithoutThreads) {
    const fs::path dir = fs::temp_directory_path() / ("quillora-movie-limit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0777);
    for (const bool limitUnseen : {false, true}) {
        const fs::path path = dir / (limitUnseen ? "unseen.mov" : "measured.mov");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr int kCannotSetUp = 77;
            if (!test_support::leaveOneTask()) ::_exit(kCannotSetUp);
            if (limitUnseen) platform::process::testing::pretendFreeTasks(std::optional<long long>());
            ::_exit(test::makeTestMovie(path, 32, 24, 10, 15, std::nullopt, true) ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no unprivileged user or task limit to be had here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << (limitUnseen ? "the limit unseen" : "the limit measured");
        const std::optional<test::MovieProbe> probe = test::probeMovie(path);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->videoPackets, 10);
    }
    fs::remove_all(dir);
}

using quillora_test::FileSizeLimit;

TEST(MovieFileWriter, FailuresAreReportedAndLeaveNoFile) {
    const fs::path dir = test::makeTestFolder("movie-failures");
    std::ofstream(dir / "not-a-folder") << "x";
    struct Case {
        const char* name;
        fs::path destination;
        int frames;
        bool cancel;
        bool fullDisk;
    };
    const Case cases[] = {
        {"unwritable folder", dir / "not-a-folder" / "movie.mov", 5, false, false},
        {"zero frames", dir / "empty.mov", 0, false, false},
        {"cancelled mid-way", dir / "cancelled.mov", 5, true, false},
        {"full disk", dir / "full.mov", 40, false, true},
    };
    for (const Case& c : cases) {
        MovieWriterSettings settings;
        settings.width = settings.sourceWidth = 64;
        settings.height = settings.sourceHeight = 48;
        settings.frameRate = 15;
        settings.bitRateMultiplier = 4;
        std::optional<FileSizeLimit> limit;
        if (c.fullDisk) limit.emplace(6000);
        std::string error;
        auto writer = MovieFileWriter::create(c.destination, settings, &error);
        bool ok = writer != nullptr;
        if (writer) {
            for (int i = 0; i < c.frames; ++i) {
                const auto pixels = test::movingFrame(64, 48, i * 7);
                writer->appendVideoFrame(pixels.data(), 64 * 4, MediaTime{i * 40, 600, true});
                if (c.cancel && i == 2) break;
            }
            if (c.cancel) {
                writer->cancel();
                ok = false;
            } else {
                ok = writer->finish(&error);
            }
        }
        limit.reset();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_FALSE(fs::exists(c.destination)) << c.name;
        if (!c.cancel) {
            EXPECT_FALSE(error.empty()) << c.name;
        }
        // A full disk is named as the cause.
        if (c.fullDisk) {
            EXPECT_NE(error.find(FileSizeLimit::cause()), std::string::npos) << error;
        }
        EXPECT_EQ(test::folderEntries(dir), std::vector<std::string>{"not-a-folder"}) << c.name;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace media
