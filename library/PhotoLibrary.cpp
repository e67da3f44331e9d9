#include "library/PhotoLibrary.h"

#include "foundation/ProcessLeftovers.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include <QUrl>

#include "library/ImageHeader.h"
#include "library/Sidecar.h"
#include "library/Trash.h"
#include "media/FileUtility.h"
#include "media/LivePhoto.h"

namespace library {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRootKey = "root";

struct FileStamp {
    std::int64_t modified = 0;
    std::int64_t size = 0;
};

std::optional<FileStamp> stampOf(const fs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_size)};
}

bool hidden(const fs::path& name) {
    std::string s = name.filename().string();
    return !s.empty() && s[0] == '.';
}

std::string lowerStem(const fs::path& p) {
    std::string s = p.stem().string();
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct SmartAlbumInfo {
    int subtype;
    const char* title;
};
constexpr SmartAlbumInfo kSmartAlbums[] = {
    {kSmartAlbumUserLibrary, "All Photos"}, {kSmartAlbumFavorites, "Favorites"},
    {kSmartAlbumVideos, "Videos"},          {kSmartAlbumSelfPortraits, "Selfies"},
    {kSmartAlbumLivePhotos, "Live Photos"}, {kSmartAlbumPanoramas, "Panoramas"},
    {kSmartAlbumTimelapses, "Time-lapse"},  {kSmartAlbumSlomoVideos, "Slo-mo"},
    {kSmartAlbumDepthEffect, "Portrait"},   {kSmartAlbumRecentlyAdded, "Recently Added"},
};

// One folder's listing during a scan.
struct Listing {
    std::vector<fs::path> images;
    std::vector<fs::path> videos;
};

// What a walk of the picture folder found: the pictures and movies of each readable folder (hidden
// files and folders left out, links to folders not followed).
struct FolderWalk {
    std::map<fs::path, Listing> folders;
    std::vector<std::string> unreadable;  // relative folders whose rows are kept as they are
};

FolderWalk walkFolders(const fs::path& root, std::vector<LibraryError>& errors,
                       const std::function<void(const fs::path&)>& watch, const std::atomic<bool>* stop) {
    FolderWalk walk;
    std::vector<fs::path> pending{root};
    while (!pending.empty() && !(stop && *stop)) {
        fs::path folder = pending.back();
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) {
            errors.push_back({folder.string(), "The folder " + folder.string() + " cannot be read: " + ec.message()});
            walk.unreadable.push_back(relativePathInside(root, folder));
            continue;
        }
        watch(folder);
        Listing& listing = walk.folders[folder];
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& entry = *it;
            if (hidden(entry.path())) continue;
            std::error_code typeError;
            if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
                pending.push_back(entry.path());
            } else if (entry.is_regular_file(typeError)) {
                if (isImageExtension(entry.path())) listing.images.push_back(entry.path());
                else if (isVideoExtension(entry.path())) listing.videos.push_back(entry.path());
            }
        }
    }
    return walk;
}

// Adds a watch of the folder to the notification descriptor; its number, or -1.
int addWatch(int inotify, const fs::path& folder) {
    if (inotify < 0) return -1;
    return inotify_add_watch(inotify, folder.c_str(),
                             IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
}

// The path lies in one of the folders (relative paths; the empty folder is the whole store).
bool insideAny(const std::string& path, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (folder.empty()) return true;
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
            return true;
    }
    return false;
}

// The index rows of one folder's files, made anew where a file changed since its row was written.
class FolderRows {
public:
    FolderRows(const fs::path& root, const fs::path& folder, Listing& listing,
               const std::unordered_map<std::string, Asset>& existing, std::vector<LibraryError>& errors)
        : root_(root), album_(relativePathInside(root, folder)), listing_(listing), existing_(existing),
          errors_(errors) {
        // The same order on every scan, so that the same files always make the same pairs.
        std::sort(listing_.images.begin(), listing_.images.end());
        std::sort(listing_.videos.begin(), listing_.videos.end());
    }

    // A still and a movie of the same name (in any case) are a Live Photo only when both carry the
    // same content identifier; each movie goes with at most one still.
    void pairLivePhotos() {
        std::map<std::string, std::vector<fs::path>> videosByStem;
        for (const fs::path& v : listing_.videos) videosByStem[lowerStem(v)].push_back(v);
        for (const fs::path& image : listing_.images) {
            auto candidates = videosByStem.find(lowerStem(image));
            if (candidates == videosByStem.end()) continue;
            std::optional<std::string> stillIdentifier = stillIdentifierOf(image);
            if (!stillIdentifier || stillIdentifier->empty()) continue;
            for (const fs::path& video : candidates->second) {
                if (pairedVideos_.count(video)) continue;
                const std::string* movieIdentifier = movieIdentifierOf(video);
                if (movieIdentifier && *movieIdentifier == *stillIdentifier) {
                    pairs_[image] = video;
                    pairedVideos_.insert(video);
                    break;
                }
            }
        }
    }

    // Adds the rows to write and the paths listed; the movies of Live Photos are no rows of their own.
    void collect(std::vector<Asset>& toWrite, std::set<std::string>& seen, const std::atomic<bool>* stop) {
        for (const fs::path& image : listing_.images)
            if (!(stop && *stop)) consider(image, MediaType::Image, toWrite, seen);
        for (const fs::path& video : listing_.videos)
            if (!pairedVideos_.count(video) && !(stop && *stop)) consider(video, MediaType::Video, toWrite, seen);
    }

private:
    // Headers read ahead for pairing are kept for the rows.
    const std::optional<ImageHeader>& headerOf(const fs::path& file) {
        auto found = headers_.find(file);
        if (found != headers_.end()) return found->second;
        std::string error;
        auto& header = headers_[file] = readImageHeader(file, &error);
        if (!header) headerErrors_[file] = error;
        return header;
    }

    const Asset* existingRow(const fs::path& file) const {
        auto old = existing_.find(relativePathInside(root_, file));
        return old == existing_.end() ? nullptr : &old->second;
    }

    const Asset* unchangedRow(const fs::path& file, const FileStamp& stamp) const {
        const Asset* old = existingRow(file);
        if (!old || old->fileModified != stamp.modified || old->fileSize != stamp.size) return nullptr;
        return old;
    }

    // The still's identifier (from its row while the file is unchanged); none for a still that is
    // gone or cannot be read, which is not listed and so not paired.
    std::optional<std::string> stillIdentifierOf(const fs::path& image) {
        auto stamp = stampOf(image);
        if (!stamp) return std::nullopt;
        const Asset* row = unchangedRow(image, *stamp);
        if (row && row->contentIdentifier) return *row->contentIdentifier;
        const auto& header = headerOf(image);
        if (!header) return std::nullopt;
        return header->contentIdentifier;
    }

    // The movie's identifier, read once a scan (empty when it has none); null for a movie that is gone.
    const std::string* movieIdentifierOf(const fs::path& video) {
        auto known = videoIdentifiers_.find(video);
        if (known != videoIdentifiers_.end()) return &known->second;
        auto videoStamp = stampOf(video);
        if (!videoStamp) return nullptr;
        std::optional<std::string> id;
        // A movie paired before and unchanged since carries its still's identifier then.
        const std::string rel = relativePathInside(root_, video);
        for (const fs::path& other : listing_.images) {
            const Asset* old = existingRow(other);
            if (old && old->pairedVideo == rel && old->pairedModified == videoStamp->modified &&
                old->contentIdentifier) {
                id = old->contentIdentifier;
                break;
            }
        }
        if (!id)
            if (const Asset* videoRow = unchangedRow(video, *videoStamp)) id = videoRow->contentIdentifier;
        if (!id) {
            // A movie the reader cannot take in is no Live Photo movie; the scan goes on.
            try {
                id = media::movieContentIdentifier(video).value_or(std::string());
            } catch (const std::exception&) {
                id = std::string();
            }
        }
        return &videoIdentifiers_.emplace(video, *id).first->second;
    }

    void consider(const fs::path& file, MediaType type, std::vector<Asset>& toWrite, std::set<std::string>& seen) {
        auto stamp = stampOf(file);
        if (!stamp) return;
        Asset a;
        a.relativePath = relativePathInside(root_, file);
        a.localIdentifier = localIdentifierForPath(a.relativePath);
        a.album = album_;
        a.mediaType = type;
        a.fileModified = stamp->modified;
        a.fileSize = stamp->size;
        if (auto side = stampOf(sidecarPath(file))) a.sidecarModified = side->modified;
        if (type == MediaType::Image) {
            auto pair = pairs_.find(file);
            if (pair != pairs_.end()) {
                a.pairedVideo = relativePathInside(root_, pair->second);
                if (auto vs = stampOf(pair->second)) a.pairedModified = vs->modified;
            }
        } else {
            auto id = videoIdentifiers_.find(file);
            if (id != videoIdentifiers_.end()) a.contentIdentifier = id->second;
        }
        seen.insert(a.relativePath);
        auto old = existing_.find(a.relativePath);
        if (old != existing_.end() && old->second.sameContent(a)) {
            if (type == MediaType::Image && old->second.contentIdentifier) return;
            if (type == MediaType::Video && (!a.contentIdentifier || old->second.contentIdentifier == a.contentIdentifier))
                return;
        }
        if (type == MediaType::Image) {
            const auto& header = headerOf(file);
            if (!header) {
                errors_.push_back({file.string(), headerErrors_[file]});
                seen.erase(a.relativePath);  // an unreadable picture is not listed
                return;
            }
            a.pixelWidth = header->width;
            a.pixelHeight = header->height;
            if (header->orientation >= 5) std::swap(a.pixelWidth, a.pixelHeight);
            a.creationDate = header->dateOriginal.value_or(a.fileModified / 1000000);
            a.latitude = header->latitude;
            a.longitude = header->longitude;
            a.contentIdentifier = header->contentIdentifier;
            if (!a.pairedVideo.empty()) a.mediaSubtypes |= kSubtypePhotoLive;
            if (a.pixelWidth >= 2 * a.pixelHeight) a.mediaSubtypes |= kSubtypePhotoPanorama;
        } else {
            a.creationDate = a.fileModified / 1000000;
            // A movie's identifier, once read, stays known while the file is unchanged.
            if (!a.contentIdentifier && old != existing_.end() && old->second.fileModified == a.fileModified &&
                old->second.fileSize == a.fileSize)
                a.contentIdentifier = old->second.contentIdentifier;
        }
        std::string sidecarError;
        if (auto sidecar = readSidecar(file, &sidecarError)) {
            a.favorite = sidecar->favorite;
            a.hasAdjustments = sidecar->adjustment && canHandleAdjustmentData(*sidecar->adjustment);
        } else {
            errors_.push_back({sidecarPath(file).string(), sidecarError});
        }
        toWrite.push_back(std::move(a));
    }

    const fs::path& root_;
    const std::string album_;
    Listing& listing_;
    const std::unordered_map<std::string, Asset>& existing_;
    std::vector<LibraryError>& errors_;
    std::map<fs::path, std::optional<ImageHeader>> headers_;
    std::map<fs::path, std::string> headerErrors_;
    std::map<fs::path, std::string> videoIdentifiers_;  // of the movies that have a still's name
    std::map<fs::path, fs::path> pairs_;                // still -> its movie
    std::set<fs::path> pairedVideos_;
};

}  // namespace

std::string relativePathInside(const fs::path& root, const fs::path& path) {
    fs::path rel = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (rel.empty() || rel.is_absolute() || *rel.begin() == ".." || rel == ".") return {};
    return rel.generic_string();
}

std::optional<ChangeDetails> LibraryChange::changeDetailsForFetchResult(const FetchResult& before) const {
    FetchResult after = library_.fetchAssets(before.collection, before.options);
    ChangeDetails details = changeDetails(before, after);
    if (details.empty()) return std::nullopt;
    return details;
}

std::unique_ptr<PhotoLibrary> PhotoLibrary::open(const LibraryPaths& paths, std::string* error, bool scanNow) {
    std::unique_ptr<PhotoLibrary> library(new PhotoLibrary());
    library->paths_ = paths;
    library->index_ = LibraryIndex::open(paths.indexFile, error);
    if (!library->index_) return nullptr;
    if (!library->index_->recovery().empty()) std::fprintf(stderr, "quillora: %s\n", library->index_->recovery().c_str());
    std::error_code ec;
    if (!fs::exists(paths.pictures, ec)) fs::create_directories(paths.pictures, ec);
    // An index made for another picture folder is made again.
    std::string root = paths.pictures.lexically_normal().string();
    if (library->index_->value(kRootKey) != root) {
        library->index_->removeAll();
        library->index_->setValue(kRootKey, root);
    }
    if (scanNow) library->scan();
    return library;
}

PhotoLibrary::~PhotoLibrary() {
    if (inotify_ >= 0) ::close(inotify_);
}

std::chrono::system_clock::time_point PhotoLibrary::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

bool PhotoLibrary::picturesReadable(std::string* error) const {
    std::error_code ec;
    fs::directory_iterator it(paths_.pictures, ec);
    if (ec) {
        if (error) *error = "The picture folder " + paths_.pictures.string() + " cannot be read: " + ec.message();
        return false;
    }
    return true;
}

bool PhotoLibrary::scan() { return scanFolders(true); }

bool PhotoLibrary::healIndex() {
    if (!index_->recreate()) return false;
    std::fprintf(stderr, "quillora: %s\n", index_->recovery().c_str());
    return index_->setValue(kRootKey, paths_.pictures.lexically_normal().string());
}

template <class Query>
auto PhotoLibrary::answerFromIndex(const Query& query) const {
    auto answer = query();
    if (index_->damaged()) {
        // The library is only ever made by open(), never const: healing it here is sound. The
        // rows made anew hold what the folders hold, which is what the observers were told of,
        // so nobody is told again.
        auto* self = const_cast<PhotoLibrary*>(this);
        if (self->healIndex()) {
            self->scanFolders(false, true);
            answer = query();
        }
    }
    return answer;
}

void ScanReading::run(const std::atomic<bool>* stop) {
    const int inotify = inotify_;
    FolderWalk walk = walkFolders(
        root_, errors_,
        [this, inotify](const fs::path& folder) {
            if (int wd = addWatch(inotify, folder); wd >= 0) watches_.push_back(wd);
        },
        stop);
    std::set<std::string> seen;
    for (auto& [folder, listing] : walk.folders) {
        if (stop && *stop) return;
        FolderRows rows(root_, folder, listing, existing_, errors_);
        rows.pairLivePhotos();
        rows.collect(toWrite_, seen, stop);
    }
    if (stop && *stop) return;
    for (const auto& [path, asset] : existing_)
        if (!seen.count(path) && !insideAny(path, walk.unreadable)) toRemove_.push_back(path);
    complete_ = true;
}

bool PhotoLibrary::prepareScan(ScanReading& reading, bool& afterHeal) {
    // A damaged index is made again before it is read, and once more when what was read from it
    // cannot be trusted; false when it cannot be made.
    auto healedWhereDamaged = [&] {
        if (!index_->damaged() || afterHeal) return true;
        if (!healIndex()) {
            scanErrors_.push_back({index_->file().string(), "The index is damaged and cannot be made again."});
            return false;
        }
        afterHeal = true;
        return true;
    };
    if (!healedWhereDamaged()) return false;
    reading.root_ = paths_.pictures;
    reading.inotify_ = inotify_;
    for (Asset& a : index_->allAssets()) reading.existing_.emplace(a.relativePath, std::move(a));
    if (index_->damaged() && !afterHeal) {
        // What was read is not to be trusted: every row is made again.
        reading.existing_.clear();
        if (!healedWhereDamaged()) return false;
    }
    return true;
}

bool PhotoLibrary::scanFolders(bool notify, bool afterHeal) {
    scanErrors_.clear();
    ScanReading reading;
    if (!prepareScan(reading, afterHeal)) return false;
    reading.run();
    return writeScan(reading, notify, afterHeal, nullptr, false);
}

std::unique_ptr<ScanReading> PhotoLibrary::beginScan(bool afterNotifications) {
    scanErrors_.clear();
    auto reading = std::make_unique<ScanReading>();
    bool afterHeal = false;
    if (!prepareScan(*reading, afterHeal)) return nullptr;
    reading->afterNotifications_ = afterNotifications;
    ++readingsOut_;
    return reading;
}

bool PhotoLibrary::finishScan(ScanReading& reading, bool* again) {
    if (again) *again = false;
    // Rows written on this thread while the reading ran are newer than what it read.
    std::erase_if(reading.toRemove_, [&](const std::string& path) { return writtenWhileReading_.count(path) > 0; });
    std::erase_if(reading.toWrite_, [&](const Asset& a) { return writtenWhileReading_.count(a.relativePath) > 0; });
    if (readingsOut_ > 0 && --readingsOut_ == 0) writtenWhileReading_.clear();
    if (!reading.complete_) return false;
    scanErrors_.clear();
    const bool changed = writeScan(reading, true, false, again, true);
    if (!changed && reading.afterNotifications_) notifyObservers();
    return changed;
}

bool PhotoLibrary::writeScan(ScanReading& reading, bool notify, bool afterHeal, bool* again, bool background) {
    watches_.insert(reading.watches_.begin(), reading.watches_.end());
    scanErrors_.insert(scanErrors_.end(), reading.errors_.begin(), reading.errors_.end());
    const std::vector<Asset>& toWrite = reading.toWrite_;
    const std::vector<std::string>& toRemove = reading.toRemove_;
    if (toWrite.empty() && toRemove.empty()) return false;
    if (!background && readingsOut_ > 0) {
        for (const std::string& path : toRemove) writtenWhileReading_.insert(path);
        for (const Asset& a : toWrite) writtenWhileReading_.insert(a.relativePath);
    }
    index_->beginTransaction();
    // The first write that fails ends the transaction's work: its cause is what is said.
    bool ok = true;
    for (const std::string& path : toRemove)
        if (!(ok = index_->removePath(path))) break;
    for (std::size_t i = 0; ok && i < toWrite.size(); ++i) ok = index_->upsert(toWrite[i]);
    if (!ok || !index_->commit()) {
        const std::string cause = index_->lastError();
        index_->rollback();
        // A write that finds the file damaged: once more into an index made anew.
        if (index_->damaged() && !afterHeal && healIndex()) {
            if (again) return *again = true, false;
            return scanFolders(notify, true);
        }
        // A file that cannot take the writes (the disk is full): the index goes on in memory for
        // this run, and the scan once more into it.
        if (index_->writeRefused() && index_->keepInMemory(cause)) {
            std::fprintf(stderr, "quillora: %s\n", index_->recovery().c_str());
            index_->setValue(kRootKey, paths_.pictures.lexically_normal().string());
            if (again) return *again = true, false;
            return scanFolders(notify, afterHeal);
        }
        scanErrors_.push_back({index_->file().string(), "The index could not be updated: " + cause});
        return false;
    }
    if (notify) notifyObservers();
    return true;
}

bool PhotoLibrary::rebuildIndex() {
    if (!index_->removeAll()) return false;
    scan();
    return true;
}

bool PhotoLibrary::startWatching(bool scanNow) {
    if (inotify_ >= 0) return true;
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) return false;
    if (scanNow) scan();  // adds a watch to every folder it lists
    return true;
}

bool PhotoLibrary::processNotifications(int timeoutMs) {
    if (!takeNotifications(timeoutMs)) return false;
    // Another library on the same index (or another process) may have indexed these files
    // already: the scan then finds nothing new, but what the observers show was made before.
    if (!scan()) notifyObservers();
    return true;
}

bool PhotoLibrary::takeNotifications(int timeoutMs) {
    if (inotify_ < 0) return false;
    alignas(struct inotify_event) char buffer[16384];
    bool any = false;
    int wait = timeoutMs;
    for (;;) {
        pollfd pfd{inotify_, POLLIN, 0};
        int ready = ::poll(&pfd, 1, wait);
        if (ready <= 0) break;
        ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (char* p = buffer; p < buffer + n;) {
            auto* event = reinterpret_cast<struct inotify_event*>(p);
            if (event->mask & IN_IGNORED) watches_.erase(event->wd);
            // Our own partial copies and other hidden files change nothing.
            if (!(event->len > 0 && event->name[0] == '.')) any = true;
            p += sizeof(struct inotify_event) + event->len;
        }
        wait = 30;  // let a burst of events settle before scanning
    }
    return any;
}

int PhotoLibrary::addChangeObserver(Observer observer) {
    int token = nextObserver_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void PhotoLibrary::removeChangeObserver(int token) { observers_.erase(token); }

void PhotoLibrary::notifyObservers() {
    LibraryChange change(*this);
    // Copy: an observer may remove itself while it runs.
    auto observers = observers_;
    for (auto& [token, observer] : observers)
        if (observers_.count(token)) observer(change);
}

AssetCollection PhotoLibrary::smartAlbum(int subtype) const {
    AssetCollection c;
    c.type = CollectionType::SmartAlbum;
    c.subtype = subtype;
    c.localIdentifier = "smart/" + std::to_string(subtype);
    for (const SmartAlbumInfo& info : kSmartAlbums)
        if (info.subtype == subtype) c.localizedTitle = info.title;
    return c;
}

std::optional<AssetCollection> PhotoLibrary::albumForFolder(const std::string& folder) const {
    if (folder.empty()) return std::nullopt;
    AssetCollection c;
    c.type = CollectionType::Album;
    c.subtype = kAlbumRegular;
    c.folder = folder;
    c.localIdentifier = "album/" + folder;
    c.localizedTitle = fs::path(folder).filename().string();
    return c;
}

std::vector<AssetCollection> PhotoLibrary::albums() const {
    std::vector<AssetCollection> out;
    for (const std::string& folder : answerFromIndex([&] { return index_->albumFolders(); }))
        if (auto c = albumForFolder(folder)) out.push_back(*c);
    return out;
}

std::optional<AssetCollection> PhotoLibrary::applicationAlbum() {
    std::error_code ec;
    fs::create_directories(paths_.applicationAlbum(), ec);
    if (ec || !fs::is_directory(paths_.applicationAlbum(), ec)) return std::nullopt;
    return albumForFolder(kApplicationAlbumTitle);
}

FetchResult PhotoLibrary::fetchAssets(const AssetCollection& collection, const FetchOptions& options) const {
    FetchResult result;
    result.collection = collection;
    result.options = options;
    result.assets = answerFromIndex([&] { return index_->fetch(collection, options, now()); });
    return result;
}

std::optional<Asset> PhotoLibrary::assetWithIdentifier(const std::string& id) const {
    return answerFromIndex([&] { return index_->assetWithIdentifier(id); });
}

fs::path PhotoLibrary::absolutePath(const Asset& asset) const {
    return paths_.pictures / fs::path(asset.relativePath);
}

std::optional<Asset> PhotoLibrary::assetForFile(const fs::path& file) const {
    std::string rel = relativePathInside(paths_.pictures, file);
    if (rel.empty()) return std::nullopt;
    return answerFromIndex([&] { return index_->assetAtPath(rel); });
}

bool PhotoLibrary::canEditContent(const Asset& asset) const {
    return asset.mediaType == MediaType::Image && ::access(absolutePath(asset).parent_path().c_str(), W_OK) == 0;
}

bool PhotoLibrary::canDelete(const Asset& asset) const {
    return ::access(absolutePath(asset).parent_path().c_str(), W_OK) == 0;
}

bool PhotoLibrary::canChangeProperties(const Asset& asset) const {
    return ::access(absolutePath(asset).parent_path().c_str(), W_OK) == 0;
}

bool PhotoLibrary::setFavorite(const Asset& asset, bool favorite, std::string* error) {
    fs::path file = absolutePath(asset);
    auto sidecar = readSidecar(file, error);
    if (!sidecar) return false;
    sidecar->favorite = favorite;
    if (!writeSidecar(file, *sidecar, error)) return false;
    scan();
    return true;
}

bool PhotoLibrary::deleteAsset(const Asset& asset, std::string* error) {
    const fs::path file = absolutePath(asset);
    // The picture, its sidecar and a Live Photo's movie go together or not at all: when one
    // cannot be trashed, those trashed before it are put back. A part already gone is no part.
    std::vector<fs::path> parts = {file};
    std::error_code ec;
    if (fs::exists(fs::symlink_status(sidecarPath(file), ec))) parts.push_back(sidecarPath(file));
    if (!asset.pairedVideo.empty() && fs::exists(fs::symlink_status(paths_.pictures / asset.pairedVideo, ec)))
        parts.push_back(paths_.pictures / asset.pairedVideo);
    std::vector<TrashedFile> trashed;
    for (const fs::path& part : parts) {
        TrashedFile placed;
        std::string reason;
        if (trashFile(part, &reason, trashLocations_, &placed)) {
            trashed.push_back(placed);
            continue;
        }
        for (auto it = trashed.rbegin(); it != trashed.rend(); ++it) {
            std::string lost;
            if (!restoreFromTrash(*it, &lost)) reason += "; " + lost;
        }
        if (error) *error = reason;
        if (!trashed.empty()) scan();
        return false;
    }
    scan();
    return true;
}

std::optional<fs::path> moveFileIntoFolder(const fs::path& source, const fs::path& folder, const std::string& name,
                                           std::string* error) {
    auto fail = [&](const std::string& reason) -> std::optional<fs::path> {
        if (error) *error = "cannot move " + source.string() + " into " + folder.string() + ": " + reason;
        return std::nullopt;
    };
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path leaf = fs::path(name).filename();
    if (leaf.empty() || hidden(leaf)) {
        if (error) *error = "not a usable file name: " + name;
        return std::nullopt;
    }
    std::string stem = leaf.stem().string(), ext = leaf.extension().string();
    auto nameFor = [&](int n) { return n == 0 ? leaf.string() : stem + " " + std::to_string(n) + ext; };
    for (int n = 0; n < 10000; ++n) {
        fs::path target = folder / nameFor(n);
        if (media::renameWithoutReplacing(source, target)) {
            media::syncFolder(folder);
            return target;
        }
        if (errno == EEXIST) continue;
        if (errno != EXDEV) return fail(std::strerror(errno));
        // Another file system: the bytes are streamed into a partial copy in the folder, synced,
        // and renamed into place; then the source goes.
        std::string reason;
        auto copy = media::copyFileIntoFolder(source, folder, nameFor, &reason);
        if (!copy) return fail(reason);
        if (::unlink(source.c_str()) != 0) {
            int saved = errno;
            ::unlink(copy->c_str());
            return fail(std::string("cannot remove the original: ") + std::strerror(saved));
        }
        return copy;
    }
    return fail("no free name");
}

namespace {

// The source itself when it can be renamed into the folder, else a hidden copy streamed into it.
std::optional<fs::path> stageInFolder(const fs::path& source, const fs::path& folder, bool* copied, std::string* error) {
    struct stat from, to;
    if (::stat(source.c_str(), &from) != 0 || ::stat(folder.c_str(), &to) != 0) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    *copied = from.st_dev != to.st_dev;
    if (!*copied) return source;
    const std::string hiddenName = std::string(foundation::kPairFilePrefix) + foundation::processTag() + "-";
    return media::copyFileIntoFolder(source, folder, [&](int n) { return hiddenName + std::to_string(n) + source.extension().string(); },
                                     error);
}

}  // namespace

std::optional<std::pair<fs::path, fs::path>> movePairIntoFolder(const fs::path& still, const fs::path& movie,
                                                                const fs::path& folder, const std::string& stem,
                                                                std::string* error) {
    auto fail = [&](const std::string& reason) -> std::optional<std::pair<fs::path, fs::path>> {
        if (error) *error = "cannot move the Live Photo into " + folder.string() + ": " + reason;
        return std::nullopt;
    };
    if (stem.empty() || stem[0] == '.' || fs::path(stem).has_parent_path()) return fail("not a usable name: " + stem);
    std::error_code ec;
    fs::create_directories(folder, ec);
    bool stillCopied = false, movieCopied = false;
    std::string reason;
    auto stagedStill = stageInFolder(still, folder, &stillCopied, &reason);
    if (!stagedStill) return fail(reason);
    auto stagedMovie = stageInFolder(movie, folder, &movieCopied, &reason);
    auto dropStaged = [&] {
        if (stillCopied) ::unlink(stagedStill->c_str());
        if (movieCopied && stagedMovie) ::unlink(stagedMovie->c_str());
    };
    if (!stagedMovie) {
        dropStaged();
        return fail(reason);
    }
    // The stems already in the folder, whatever their case or extension: the pair takes a stem of
    // its own, so neither half can meet a file of another picture.
    std::set<std::string> taken;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        taken.insert(lowerStem(it->path()));
    const std::string stillExt = still.extension().string(), movieExt = movie.extension().string();
    for (int n = 0; n < 10000; ++n) {
        const std::string name = n == 0 ? stem : stem + " " + std::to_string(n);
        if (taken.count(lowerStem(fs::path(name + stillExt)))) continue;
        const fs::path stillTarget = folder / (name + stillExt), movieTarget = folder / (name + movieExt);
        if (!media::renameWithoutReplacing(*stagedStill, stillTarget)) {
            if (errno == EEXIST) continue;
            int saved = errno;
            dropStaged();
            return fail(std::strerror(saved));
        }
        if (!media::renameWithoutReplacing(*stagedMovie, movieTarget)) {
            int saved = errno;
            // The still goes back to where it was staged; the pair tries the next stem.
            media::renameWithoutReplacing(stillTarget, *stagedStill);
            if (saved == EEXIST) continue;
            dropStaged();
            return fail(std::strerror(saved));
        }
        if (stillCopied) ::unlink(still.c_str());
        if (movieCopied) ::unlink(movie.c_str());
        media::syncFolder(folder);
        return std::make_pair(stillTarget, movieTarget);
    }
    dropStaged();
    return fail("no free name");
}

}  // namespace library
