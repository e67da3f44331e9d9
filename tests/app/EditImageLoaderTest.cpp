// The edit screen's picture loading on its own: what the render view is handed, which thread reads
// a full-size picture given only as a way to read it, and results that arrive out of date.
#include "app/EditImageLoader.h"
#include "parameters/AdjustmentStyle.h"
#include "app/OpenedFiles.h"
#include "tests/app/support/AppTestSupport.h"

#include <QImage>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {

using app::EditImageLoader;

media::ImageRef picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return app::imageFromQImage(image);
}

int longestSide(const media::ImageRef& image) { return std::max(image->pixelWidth(), image->pixelHeight()); }

struct Handed {
    explicit Handed(EditImageLoader& loader) {
        QObject::connect(&loader, &EditImageLoader::displayImageReady, &loader,
                         [this](const media::ImageRef& image) { images.push_back(image); });
        QObject::connect(&loader, &EditImageLoader::imageWillBeSet, &loader, [this] { ++willSet; });
    }
    std::vector<media::ImageRef> images;
    int willSet = 0;
};

TEST(EditImageLoader, APictureReachesTheViewResizedWhetherGivenAtFullSizeOrAsADisplayPicture) {
    // A full-size picture, and a display-size picture whose full size is read only when asked.
    for (const bool displayFirst : {false, true}) {
        SCOPED_TRACE(displayFirst ? "display-size picture" : "full-size picture");
        EditImageLoader loader{parameters::AdjustmentStyleController::shared()};
        loader.maximumDisplaySide = 64;
        Handed handed(loader);
        const media::ImageRef full = picture(400, 200);
        const media::ImageRef display = picture(200, 100);
        std::atomic<int> reads{0};
        std::atomic<bool> readOnMain{false};
        QThread* const main = QThread::currentThread();
        loader.beginAsyncImageLoading([&] {
            if (!displayFirst) {
                loader.setFullSizeImage(full, nullptr);
                return;
            }
            loader.setDisplaySizeImage(display, nullptr, [&, main] {
                ++reads;
                if (QThread::currentThread() == main) readOnMain = true;
                return full;
            });
        });
        EXPECT_EQ(handed.willSet, 1);
        EXPECT_TRUE(handed.images.empty()) << "resized on a worker, handed back later";
        EXPECT_TRUE(loader.isLoadingImage());
        loader.waitForImageLoading();
        ASSERT_FALSE(loader.isLoadingImage());
        ASSERT_EQ(handed.images.size(), 1u);
        EXPECT_EQ(longestSide(handed.images[0]), 64);
        // The display picture given stays the screen's; else the resized one becomes it.
        EXPECT_EQ(loader.displaySizeImage() == display, displayFirst);
        EXPECT_EQ(loader.displaySizeImage() == handed.images[0], !displayFirst);
        // The full size was read once, on the worker, and is kept.
        EXPECT_EQ(loader.fullSizeImage(), full);
        EXPECT_EQ(loader.fullSizeImage(), full);
        EXPECT_EQ(reads.load(), displayFirst ? 1 : 0);
        EXPECT_FALSE(readOnMain.load());
    }
}

TEST(EditImageLoader, AResultOvertakenByAnotherPictureIsDropped) {
    EditImageLoader loader{parameters::AdjustmentStyleController::shared()};
    loader.maximumDisplaySide = 48;
    Handed handed(loader);
    loader.setFullSizeImage(picture(300, 300), nullptr);
    ASSERT_EQ(handed.images.size(), 1u);
    // A new detail level's resize runs on a worker; a crop set meanwhile makes it out of date.
    loader.resizeForDetailLevel(loader.fullSizeImage(), 32, true);
    loader.supersedePendingResults();
    loader.waitForImageLoading();
    EXPECT_EQ(handed.images.size(), 1u) << "the late resize replaced the newer picture";
    // One not overtaken arrives.
    loader.resizeForDetailLevel(loader.fullSizeImage(), 32, true);
    loader.waitForImageLoading();
    ASSERT_EQ(handed.images.size(), 2u);
    EXPECT_EQ(longestSide(handed.images[1]), 32);
    EXPECT_EQ(loader.displaySizeImage(), handed.images[1]);
    // Cleared, nothing is left to share or crop.
    loader.clear();
    EXPECT_EQ(loader.fullSizeImage(), nullptr);
    EXPECT_EQ(loader.displaySizeImage(), nullptr);
}


// Pictures handed over in quick succession (starts, drops) replace one another while they wait for
// a worker: only the one being read when the others came and the last are read and resized; the
// last alone reaches the view. The pool is held to one worker, so the others wait their turn.
TEST(EditImageLoader, PicturesWaitingForAWorkerAreReplacedByTheLast) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    EditImageLoader loader{parameters::AdjustmentStyleController::shared()};
    loader.maximumDisplaySide = 32;
    Handed handed(loader);
    std::mutex mutex;
    std::condition_variable changed;
    bool firstRead = false, release = false;
    std::vector<int> read;
    constexpr int kPictures = 20;
    for (int i = 0; i < kPictures; ++i) {
        const media::ImageRef full = picture(100 + i, 50);
        loader.beginAsyncImageLoading([&, i, full] {
            loader.setDisplaySizeImage(nullptr, nullptr, [&, i, full] {
                std::unique_lock lock(mutex);
                read.push_back(i);
                if (i == 0) {
                    firstRead = true;
                    changed.notify_all();
                    changed.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
                }
                return full;
            });
        });
        if (i == 0) {
            // The first is under way on the worker before the others come.
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return firstRead; }));
        }
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    loader.waitForImageLoading();
    pool.setMaxThreadCount(threads);
    EXPECT_FALSE(loader.isLoadingImage());
    EXPECT_EQ(read, (std::vector<int>{0, kPictures - 1})) << "pictures already replaced were read";
    ASSERT_EQ(handed.images.size(), 1u);
    EXPECT_EQ(handed.images[0]->pixelWidth(), 32);
    EXPECT_EQ(loader.fullSizeImage()->pixelWidth(), 100 + kPictures - 1);
}

}  // namespace
