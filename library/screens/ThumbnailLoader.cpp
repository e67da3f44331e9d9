/*
 * Turns picture requests into images on worker threads: request() puts a key in one of two queues,
 * work() takes from them, and serve() reads the picture and posts the result back to the main
 * thread, where it enters the cache or the failed set and pictureReady is emitted. The mutex
 * guards the queues, queued_ and stop_; cache_ and failed_ are used without it, on the main
 * thread. A key stays in queued_ after a worker has taken its request, so a picture being read
 * still counts as pending.
 */
#include "library/screens/ThumbnailLoader.h"

#include "library/Thumbnails.h"
#include "platform/process/Starts.h"
#include "platform/qt/HandOff.h"

#include <QImageReader>

#include <algorithm>

namespace library {

ThumbnailLoader::ThumbnailLoader(std::filesystem::path thumbnailsRoot, int workers, QObject* parent)
    : QObject(parent), root_(std::move(thumbnailsRoot)) {
    // The cost unit is bytes: 96 MiB holds 24 pictures of 1024x1024 at 4 bytes a pixel.
    cache_.setMaxCost(96 * 1024 * 1024);
    workersWanted_ = std::max(1, workers);
    startWorkers(workersWanted_);
}

void ThumbnailLoader::startWorkers(int workers) {
    while (static_cast<int>(workers_.size()) < workers) {
        std::thread worker = platform::startThread("the thumbnails' threads", [this] { work(); });
        if (!worker.joinable()) return;
        workers_.push_back(std::move(worker));
    }
}

ThumbnailLoader::~ThumbnailLoader() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a worker can't find nothing to do, miss the notify and then
        // sleep on, which would hang the join.
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

// Identity "a" at 128x96 gives a|128x96|thumb or a|128x96|page, so one file has separate entries
// for each size and kind.
QString ThumbnailLoader::keyFor(const QString& identity, const QSize& size, Kind kind) {
    return QStringLiteral("%1|%2x%3|%4")
        .arg(identity)
        .arg(size.width())
        .arg(size.height())
        .arg(kind == Kind::Page ? QStringLiteral("page") : QStringLiteral("thumb"));
}

QImage ThumbnailLoader::cached(const QString& key) const {
    const QImage* image = cache_.object(key);
    // The cache owns its image and may evict it at a later insert; the returned copy shares the
    // pixels and outlives that.
    return image ? *image : QImage();
}

bool ThumbnailLoader::pending(const QString& key) const {
    std::lock_guard lock(mutex_);
    return queued_.count(key) != 0;
}

int ThumbnailLoader::queuedCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(urgent_.size() + preheat_.size());
}

void ThumbnailLoader::request(const Request& request, bool urgent) {
    if (cache_.contains(request.key) || failed(request.key)) return;
    {
        std::lock_guard lock(mutex_);
        auto drop = [&](std::deque<Request>& queue) {
            queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const Request& r) { return r.key == request.key; }),
                        queue.end());
        };
        if (queued_.count(request.key)) {
            if (!urgent) return;  // already asked for; a preheat never demotes it
            // An urgent repeat gives up its old place in either queue, so that the key waits there
            // once, at the front of urgent_.
            drop(urgent_);
            drop(preheat_);
        }
        queued_.insert(request.key);
        if (urgent)
            urgent_.push_front(request);
        else
            preheat_.push_back(request);
    }
    if (workers_.empty()) startWorkers(workersWanted_);
    if (!workers_.empty()) {
        wake_.notify_one();
        return;
    }
    // No thread to read on: the picture is read here, its answer coming from the event loop.
    {
        // The request just queued is taken out again, so that a worker started later doesn't serve
        // it a second time. Its key stays in queued_, without which the answer would be thrown
        // away.
        std::lock_guard lock(mutex_);
        std::deque<Request>& queue = urgent ? urgent_ : preheat_;
        const auto asked = std::find_if(queue.begin(), queue.end(), [&](const Request& r) { return r.key == request.key; });
        if (asked == queue.end()) return;
        queue.erase(asked);
    }
    serve(request);
}

void ThumbnailLoader::startCaching(const std::vector<Request>& requests) {
    for (const Request& r : requests) request(r, false);
}

void ThumbnailLoader::stopCaching(const std::vector<QString>& keys) {
    std::lock_guard lock(mutex_);
    std::unordered_set<QString> gone(keys.begin(), keys.end());
    auto drop = [&](std::deque<Request>& queue) {
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [&](const Request& r) {
                                       if (!gone.count(r.key)) return false;
                                       // The key goes with its request; left behind, it would make
                                       // a later preheat return as already asked for.
                                       queued_.erase(r.key);
                                       return true;
                                   }),
                    queue.end());
    };
    drop(preheat_);
    drop(urgent_);
}

void ThumbnailLoader::stopCachingAll() {
    std::lock_guard lock(mutex_);
    for (const auto& r : urgent_) queued_.erase(r.key);
    for (const auto& r : preheat_) queued_.erase(r.key);
    urgent_.clear();
    preheat_.clear();
}

void ThumbnailLoader::clear() {
    stopCachingAll();
    cache_.clear();
    failed_.clear();
}

void ThumbnailLoader::work() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !urgent_.empty() || !preheat_.empty(); });
            if (stop_) return;
            // Urgent requests are pushed to the front, so the newest is read first; preheats are
            // pushed to the back and are read in the order asked, once urgent_ is empty.
            std::deque<Request>& queue = urgent_.empty() ? preheat_ : urgent_;
            request = std::move(queue.front());
            queue.pop_front();
        }
        serve(request);
    }
}

void ThumbnailLoader::serve(const Request& request) {
    bool failed = false;
    QImage image = make(request, failed);
    platform::qt::postTo(this, [this, key = request.key, image = std::move(image), failed] {
        {
            std::lock_guard lock(mutex_);
            // Dropped while it was read (stopCaching, clear): nobody wants it.
            if (!queued_.erase(key)) return;
        }
        // The cache takes ownership of the new image and deletes it at once if it alone exceeds
        // the limit, so a receiver of pictureReady can still find cached() null.
        if (failed)
            failed_.insert(key);
        else
            cache_.insert(key, new QImage(image), std::max<qint64>(1, image.sizeInBytes()));
        emit pictureReady(key);
    });
}

QImage ThumbnailLoader::make(const Request& request, bool& failed) const {
    QImage image;
    if (request.kind == Kind::Thumbnail) {
        // The freedesktop cache's picture: "normal" (128) is enough for small cells, "large" (256)
        // for the others.
        const int longest = std::max(request.size.width(), request.size.height());
        const ThumbnailSize size = longest <= 128 ? ThumbnailSize::Normal : ThumbnailSize::Large;
        auto thumbnail = thumbnailForFile(root_, size, request.file);
        if (!thumbnail || thumbnail->isNull()) {
            failed = true;
            return {};
        }
        image = *thumbnail;
    } else {
        QFile file;
        if (!openForReading(file, request.file)) {
            failed = true;
            return {};
        }
        QImageReader reader(&file);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (full.isValid() && !request.size.isEmpty()) {
            // Read at the page's size (decoders that can scale while reading do so); the turn of an
            // EXIF orientation is applied after scaling, so the fitted size is of the raw picture.
            QSize target = full.scaled(request.size, Qt::KeepAspectRatio);
            const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
            // A raw 4000x3000 picture turned by 90 degrees, for a 900x1600 page, is fitted into
            // 1600x900 as 1200x900 and comes out upright at 900x1200. Fitted into the page
            // untransposed it would be 900x675, and only 675x900 once turned.
            if (turned) target = full.scaled(request.size.transposed(), Qt::KeepAspectRatio);
            // Only scales down: a picture smaller than the page is read at its own size.
            if (target.width() < full.width()) reader.setScaledSize(target);
        }
        image = reader.read();
        if (image.isNull()) {
            failed = true;
            return {};
        }
    }
    // Catches thumbnails larger than the cell and pages whose size the reader could not tell
    // beforehand.
    if (!request.size.isEmpty() && (image.width() > request.size.width() || image.height() > request.size.height()))
        image = image.scaled(request.size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

}  // namespace library
