// Animated GIF: the written file loops endlessly, has one frame per step with the step as its
// delay, decodes into the animation, and a failure part-way leaves no file; the decoder turns
// delays into repeated frames by their greatest common divisor.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "tests/support/OneTaskLeft.h"
#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "platform/process/Starts.h"
#include "tests/media/support/TestImages.h"

namespace media {
namespace {

namespace fs = std::filesystem;

std::size_t filesIn(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

// A frame whose colour depends on its index, so frames differ.
BitmapRef frameFor(int index) {
    auto bm = test::patternBitmap(3, 2);
    bm->row(0)[0] = static_cast<std::uint8_t>(index * 60);
    return bm;
}

TEST(AnimatedGif, WritesLoopingFramesWithStepDelays) {
    const float step = 0.1f;
    const int count = 4;
    std::vector<double> times;
    ImageRef result;
    std::size_t filesBefore = filesIn(HMFileUtility::temporaryDirectory());
    gifFromImageBlock(
        [&](double t) {
            times.push_back(t);
            return frameFor(static_cast<int>(times.size()) - 1);
        },
        step, count, [&](ImageRef image) { result = image; }, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(times, (std::vector<double>{0, 0.1, 0.2, 0.3}));
    ASSERT_TRUE(result->hasAssociatedGifData());
    auto bytes = result->associatedGifData();

    // The file's own records, read with the GIF library.
    fs::path copy = HMFileUtility::temporaryDirectory() / "readback.gif";
    ASSERT_TRUE(writeFileAtomically(copy, *bytes));
    int error = 0;
    GifFileType* gif = DGifOpenFileName(copy.c_str(), &error);
    ASSERT_TRUE(gif);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, count);
    // The loop record comes before the first frame, so the library files it with that frame.
    int loop = -1;
    const SavedImage& first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = first.ExtensionBlocks[i];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
            const ExtensionBlock& sub = first.ExtensionBlocks[i + 1];
            loop = sub.Bytes[1] | (sub.Bytes[2] << 8);
        }
    }
    EXPECT_EQ(loop, 0);
    EXPECT_EQ(decodeGif(bytes->data(), bytes->size(), 100)->loopCount, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, 10);
    }
    DGifCloseFile(gif, &error);
    fs::remove(copy);

    // The decoded animation, and the temporary file has been given back.
    EXPECT_EQ(result->images().size(), 4u);
    EXPECT_DOUBLE_EQ(result->duration(), 0.4);
    EXPECT_TRUE(test::samePixels(*result->images()[2]->bitmap(), *frameFor(2), 8));
    EXPECT_EQ(filesIn(HMFileUtility::temporaryDirectory()), filesBefore);
}

TEST(AnimatedGif, NullFramePartWayLeavesNoFile) {
    std::size_t filesBefore = filesIn(HMFileUtility::temporaryDirectory());
    bool called = false;
    ImageRef result = Image::create(frameFor(0));
    int asked = 0;
    gifFromImageBlock([&](double) -> BitmapRef { return ++asked == 3 ? nullptr : frameFor(asked); }, 0.05f,
                      10,
                      [&](ImageRef image) {
                          called = true;
                          result = image;
                      },
                      true);
    EXPECT_TRUE(called);
    EXPECT_FALSE(result);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(filesIn(HMFileUtility::temporaryDirectory()), filesBefore);
}

TEST(AnimatedGif, AsynchronousWritesDoNotShareAFile) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<ImageRef> results;
    for (int g = 0; g < 2; ++g) {
        gifFromImageBlock([g](double) { return frameFor(g); }, 0.1f, 3,
                          [&](ImageRef image) {
                              std::lock_guard lock(m);
                              results.push_back(image);
                              cv.notify_all();
                          },
                          false);
    }
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return results.size() == 2; });
    ASSERT_TRUE(results[0] && results[1]);
    EXPECT_NE(*results[0]->associatedGifData(), *results[1]->associatedGifData());
}

// Without a thread to write on (a task limit), an asynchronous write is made on the caller's
// thread, its completion called all the same.
TEST(AnimatedGif, AnAsynchronousWriteWithoutAThreadIsMadeOnTheCaller) {
    platform::testing::failStarts(true, false);
    ImageRef result;
    int called = 0;
    gifFromImageBlock([](double) { return frameFor(1); }, 0.1f, 3,
                      [&](ImageRef image) {
                          ++called;
                          result = image;
                      },
                      false);
    platform::testing::failStarts(false, false);
    EXPECT_EQ(called, 1);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->hasAssociatedGifData());
}

// The quantiser's threads (OpenMP's, whose runtime ends the process when one cannot start) are
// sized to the task limit before it starts them: held to the one task it is, a child process still
// writes a frame large enough for the quantiser to share out (as root, whom the limit does not
// bind, the child becomes an unprivileged user first).
TEST(AnimatedGif, UnderATaskLimitTheQuantiserStartsNoThreadItCannotHave) {
    const fs::path dir = fs::temp_directory_path() / ("quillora-gif-limit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0777);
    auto frame = Bitmap::create(320, 240);
    std::uint32_t noise = 12345;
    for (auto& byte : frame->data) {
        noise = noise * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(noise >> 24);
    }
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) frame->row(y)[x * 4 + 3] = 255;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr int kCannotSetUp = 77;
        if (!test_support::leaveOneTask()) ::_exit(kCannotSetUp);
        std::string error;
        const bool written = writeGifFile(dir / "limited.gif", {{frame, 10}, {frame, 10}}, 0, &error);
        ::_exit(written ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no unprivileged user or task limit to be had here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(dir / "limited.gif"));
    fs::remove_all(dir);
}

TEST(AnimatedGif, DecoderTable) {
    struct Case {
        std::vector<std::optional<int>> delays;
        std::vector<int> repeats;
        double duration;
    } cases[] = {
        {{10, 5}, {2, 1}, 0.15},            // 0.1 s and 0.05 s: unit 5
        {{std::nullopt, 3}, {1, 3}, 0.04},  // no delay record: one hundredth
        {{0, 2}, {1, 2}, 0.03},             // zero delay: one hundredth
        {{7, 7, 7}, {1, 1, 1}, 0.21},
    };
    fs::path dir = test::makeTestFolder("gifdecoder");
    for (const Case& c : cases) {
        std::vector<GifFrame> frames;
        for (std::size_t i = 0; i < c.delays.size(); ++i)
            frames.push_back({frameFor(static_cast<int>(i)), c.delays[i]});
        fs::path path = dir / "case.gif";
        ASSERT_TRUE(writeGifFile(path, frames));
        ImageRef image = imageFromGifUrl(path);
        ASSERT_TRUE(image);
        std::size_t expected = 0;
        for (int r : c.repeats) expected += static_cast<std::size_t>(r);
        ASSERT_EQ(image->images().size(), expected);
        std::size_t at = 0;
        for (std::size_t f = 0; f < c.repeats.size(); ++f)
            for (int k = 0; k < c.repeats[f]; ++k, ++at)
                EXPECT_EQ(image->images()[at], image->images()[at - k]) << "frames repeat by sharing";
        EXPECT_NEAR(image->duration(), c.duration, 1e-12);
    }
    fs::remove_all(dir);
    // Not a GIF, or a logical screen beyond the limit: nothing.
    std::vector<std::uint8_t> junk(64, 7);
    EXPECT_FALSE(imageFromGif(junk));
    std::vector<GifFrame> one{{frameFor(0), 10}};
    fs::path dir2 = test::makeTestFolder("gifbig");
    ASSERT_TRUE(writeGifFile(dir2 / "a.gif", one));
    auto bytes = readFile(dir2 / "a.gif");
    EXPECT_FALSE(imageFromGif(bytes->data(), bytes->size(), 2));
    EXPECT_TRUE(imageFromGif(bytes->data(), bytes->size(), 3));
    fs::remove_all(dir2);
}

TEST(AnimatedGif, SizeForWidth) {
    EXPECT_EQ(gifSizeForWidth(320, {1280, 960}), (Size{320, 240}));
}

}  // namespace
}  // namespace media
