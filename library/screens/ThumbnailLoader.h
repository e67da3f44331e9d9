// Pictures for the library's screens, made off the main thread: thumbnails from the freedesktop
// cache (made and stored there when missing) scaled to the cell's pixel size, and page pictures
// read from the file at the pager's size. Results land in a cache bounded in bytes and are
// announced on the main thread. Requests are served newest first, so the cells on screen come
// before those scrolled past; a request nobody wants any more is dropped before it is read.
// Files that cannot be read are remembered as failed (the cell shows its placeholder).
#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

namespace library {

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    enum class Kind { Thumbnail, Page };
    struct Request {
        QString key;                  // identifies file, version and size (see `keyFor`)
        std::filesystem::path file;
        QSize size;                   // the picture is fitted inside this many pixels
        Kind kind = Kind::Thumbnail;
    };

    // `thumbnailsRoot`: <cache>/thumbnails; `workers` threads read pictures.
    explicit ThumbnailLoader(std::filesystem::path thumbnailsRoot, int workers = 2, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    static QString keyFor(const QString& identity, const QSize& size, Kind kind);

    // The picture when it is in the cache (null otherwise).
    QImage cached(const QString& key) const;
    bool failed(const QString& key) const { return failed_.count(key) != 0; }
    bool pending(const QString& key) const;
    // Asks for a picture (nothing when cached, failed or already asked for: then it moves to the
    // front). `urgent` requests go before the preheating ones.
    void request(const Request& request, bool urgent = true);
    // Preheating: start reading the pictures, behind every urgent request; stop wanting them.
    void startCaching(const std::vector<Request>& requests);
    void stopCaching(const std::vector<QString>& keys);
    void stopCachingAll();
    // Forgets the cached pictures and failures (a new album, a new size).
    void clear();

    qint64 cacheLimitBytes() const { return cache_.maxCost(); }
    void setCacheLimitBytes(qint64 bytes) { cache_.setMaxCost(bytes); }
    qint64 cachedBytes() const { return cache_.totalCost(); }
    int queuedCount() const;

signals:
    // A picture arrived (or failed) for the key.
    void pictureReady(const QString& key);

private:
    void work();
    // Reads the picture of `request` and hands it to the main thread.
    void serve(const Request& request);
    // Starts the workers not running yet, of `workers` in all (as many as start).
    void startWorkers(int workers);
    QImage make(const Request& request, bool& failed) const;

    std::filesystem::path root_;
    QCache<QString, QImage> cache_;
    std::unordered_set<QString> failed_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> urgent_, preheat_;
    std::unordered_set<QString> queued_;   // in one of the queues
    std::vector<std::thread> workers_;  // on the main thread only
    int workersWanted_ = 1;
    bool stop_ = false;
};

}  // namespace library
