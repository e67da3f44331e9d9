// The photo library over the user's picture folder: its subfolders are the albums, the
// subfolder "Quillora" is the application's album, smart albums are queries of the index. The
// index is brought up to date by a scan at start and by file-system notifications (inotify)
// while the library runs; observers receive each change and ask it for the change details of
// their fetch results. Everything runs on the thread that owns the library (the main thread); only
// a scan's reading of the files may run on another (`ScanReading`).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/Asset.h"
#include "library/ChangeDetails.h"
#include "library/LibraryIndex.h"
#include "library/LibraryPaths.h"
#include "library/Trash.h"

namespace library {

// A file or folder the library could not use, with a message a person can act on.
struct LibraryError {
    std::string path;
    std::string message;
};

class PhotoLibrary;

// A scan's reading of the folders, for a caller that reads them off the library's thread: made by
// `PhotoLibrary::beginScan` from what the index holds, run on any thread (it touches nothing of
// the library), and written by `PhotoLibrary::finishScan` on the library's thread.
class ScanReading {
public:
    // Walks the folders and reads the headers, sidecars and movies of new and changed files.
    // Stops between files once `stop` is set; a stopped reading writes nothing.
    void run(const std::atomic<bool>* stop = nullptr);

private:
    friend class PhotoLibrary;
    std::filesystem::path root_;
    std::unordered_map<std::string, Asset> existing_;
    int inotify_ = -1;
    bool afterNotifications_ = false;
    bool complete_ = false;
    std::vector<int> watches_;
    std::vector<Asset> toWrite_;
    std::vector<std::string> toRemove_;
    std::vector<LibraryError> errors_;
};

// One change of the library as its observers receive it.
class LibraryChange {
public:
    explicit LibraryChange(const PhotoLibrary& library) : library_(library) {}
    // The details for a fetch result made before the change; null when the change does not
    // touch it.
    std::optional<ChangeDetails> changeDetailsForFetchResult(const FetchResult& before) const;

private:
    const PhotoLibrary& library_;
};

class PhotoLibrary {
public:
    using Observer = std::function<void(const LibraryChange&)>;

    // Opens the index for the paths (making the picture folder when it does not exist yet) and
    // runs the start-up scan. A damaged index is set aside and made again from the folders, here
    // and whenever a query finds it damaged later. Null with a message when no index can be made.
    // `scanNow` false: the index is used as it is, and the caller scans (`beginScan`).
    static std::unique_ptr<PhotoLibrary> open(const LibraryPaths& paths, std::string* error = nullptr,
                                              bool scanNow = true);
    ~PhotoLibrary();

    const LibraryPaths& paths() const { return paths_; }
    LibraryIndex& index() { return *index_; }
    const LibraryIndex& index() const { return *index_; }

    // Whether the picture folder can be listed; the message says why not.
    bool picturesReadable(std::string* error = nullptr) const;

    // Brings the index up to date with the folders (only new and changed files are read) and
    // tells the observers when anything changed. Answers whether anything changed. A still and a
    // movie of the same name in one folder are one Live Photo only when both carry the same
    // content identifier; otherwise each is an asset of its own.
    bool scan();
    // The same scan in halves, its reading off this thread: what the index holds now, with the
    // picture folder; null when the index is damaged and cannot be made again (said in
    // `scanErrors`). `afterNotifications`: the observers are told even when nothing changed (another
    // library may have indexed the files already).
    std::unique_ptr<ScanReading> beginScan(bool afterNotifications = false);
    // Writes what the reading found and tells the observers; rows that a scan on this thread wrote
    // while it ran are left as that scan wrote them. Answers whether anything changed; `again` is
    // set when the index had to be made anew or moved to memory, so that the folders are to be
    // read once more.
    bool finishScan(ScanReading& reading, bool* again = nullptr);
    // Empties the index and makes it again from the folders.
    bool rebuildIndex();
    // Files and folders the last scan could not read (they keep what the index had of them).
    const std::vector<LibraryError>& scanErrors() const { return scanErrors_; }

    // File-system notifications: watches every folder of the store. The descriptor becomes
    // readable when something changed (for the app's event loop); `processNotifications` waits
    // up to the time-out for events, lets a burst settle, then scans. Answers whether a scan ran.
    // `scanNow` false: the watches come with the next scan the caller begins.
    bool startWatching(bool scanNow = true);
    int notificationDescriptor() const { return inotify_; }
    bool processNotifications(int timeoutMs);
    // Reads the waiting notifications without scanning: whether anything changed.
    bool takeNotifications(int timeoutMs);

    int addChangeObserver(Observer observer);
    void removeChangeObserver(int token);

    // Collections: the smart albums in the album list's order, then the folder albums.
    AssetCollection smartAlbum(int subtype) const;
    std::vector<AssetCollection> albums() const;
    std::optional<AssetCollection> albumForFolder(const std::string& folder) const;
    // The application's album, its folder made on demand; null when it cannot be made.
    std::optional<AssetCollection> applicationAlbum();

    FetchResult fetchAssets(const AssetCollection& collection, const FetchOptions& options = {}) const;
    std::optional<Asset> assetWithIdentifier(const std::string& localIdentifier) const;
    std::filesystem::path absolutePath(const Asset& asset) const;
    std::optional<Asset> assetForFile(const std::filesystem::path& file) const;

    // Per-asset capabilities and changes.
    bool canEditContent(const Asset& asset) const;
    bool canDelete(const Asset& asset) const;
    bool canChangeProperties(const Asset& asset) const;
    bool setFavorite(const Asset& asset, bool favorite, std::string* error = nullptr);
    // Moves the file with its sidecar and Live Photo movie to the desktop's trash: all of them or,
    // when one cannot go, none (false with the cause).
    bool deleteAsset(const Asset& asset, std::string* error = nullptr);
    // Where the trash is (tests: a volume whose trash cannot be used).
    void setTrashLocations(TrashLocations where) { trashLocations_ = std::move(where); }

    std::chrono::system_clock::time_point now() const;
    void setClock(std::function<std::chrono::system_clock::time_point()> clock) { clock_ = std::move(clock); }

private:
    PhotoLibrary() = default;
    bool scanFolders(bool notify, bool afterHeal = false);
    // Heals a damaged index and reads the rows a scan starts from; false when it cannot be made.
    bool prepareScan(ScanReading& reading, bool& afterHeal);
    // Writes a reading; `again` (null for a scan on this thread, which then scans once more
    // itself) is set when the index was made anew or moved to memory.
    bool writeScan(ScanReading& reading, bool notify, bool afterHeal, bool* again, bool background);
    // Sets a damaged index aside for an empty one (its root recorded); false when none can be made.
    bool healIndex();
    // Answers the query, again from an index made anew when it found the index damaged.
    template <class Query>
    auto answerFromIndex(const Query& query) const;
    void notifyObservers();

    LibraryPaths paths_;
    std::unique_ptr<LibraryIndex> index_;
    std::vector<LibraryError> scanErrors_;
    std::map<int, Observer> observers_;
    int nextObserver_ = 1;
    int inotify_ = -1;
    std::set<int> watches_;
    std::function<std::chrono::system_clock::time_point()> clock_;
    TrashLocations trashLocations_;
    // Readings begun and not yet written, and the paths scans on this thread wrote meanwhile.
    int readingsOut_ = 0;
    std::set<std::string> writtenWhileReading_;
};

// The picture folder relative form of a path inside it ("a/b.jpg"); empty when outside.
std::string relativePathInside(const std::filesystem::path& root, const std::filesystem::path& path);

// Moves a finished file into the folder under the name (or "<stem> <n><ext>" when taken) with one
// atomic rename that never replaces a file: directly when the file lies on the same file system,
// otherwise through a hidden partial copy in the folder (the bytes streamed, then synced) that is
// renamed into place. The source is gone afterwards. Null with a message naming the real cause on
// failure, the source untouched.
std::optional<std::filesystem::path> moveFileIntoFolder(const std::filesystem::path& source,
                                                        const std::filesystem::path& folder,
                                                        const std::string& name, std::string* error = nullptr);

// Moves a Live Photo's still and movie into the folder under one stem chosen for both: "<stem>" or
// "<stem> <n>", a stem no file of the folder has (whatever its case or extension), so the two
// stay a pair. Never replaces a file. The two new paths; null with a message on failure, both
// sources untouched.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> movePairIntoFolder(
    const std::filesystem::path& still, const std::filesystem::path& movie, const std::filesystem::path& folder,
    const std::string& stem, std::string* error = nullptr);

}  // namespace library
