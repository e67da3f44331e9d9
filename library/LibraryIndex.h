// The index of the picture folders in SQLite: one row per asset (identifier, path, album, media
// type and subtypes, pixel size, creation date, position, favourite, modification stamps, the
// Live Photo content identifier). The folders stay the source of truth: every row can be made
// again from them, so a damaged database file is never repaired but set aside and made anew.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/Asset.h"

struct sqlite3;

namespace library {

class LibraryIndex {
public:
    // Opens (making it and its folder when missing) the database file and checks it. A file that
    // is no database or fails the check is set aside ("<name>.damaged") and made anew; a pipe, a
    // socket, a link to a device or an empty folder in its place is removed and the index made
    // anew; when no file can be used (among them one that cannot be written, or a folder that
    // holds files), the index lives in memory for this run (`recovery` says what happened).
    // Null with a message only when not even that works.
    static std::unique_ptr<LibraryIndex> open(const std::filesystem::path& file, std::string* error = nullptr);
    ~LibraryIndex();
    LibraryIndex(const LibraryIndex&) = delete;
    LibraryIndex& operator=(const LibraryIndex&) = delete;

    const std::filesystem::path& file() const { return file_; }
    const std::string& lastError() const { return error_; }
    // Whether a statement found the file damaged ("malformed", "not a database") since it was
    // opened; the rows read then are not to be trusted.
    bool damaged() const { return damaged_; }
    // Sets the damaged file aside and starts an empty index (in memory when no file can be made);
    // false when not even that works.
    bool recreate();
    // What the last open or recreate had to do about a damaged or unusable file; empty when
    // nothing.
    const std::string& recovery() const { return recovery_; }
    bool inMemory() const { return inMemory_; }
    // Whether the file refused a write since the last transaction began (the disk is full,
    // read-only or failing): such a file cannot follow the folders.
    bool writeRefused() const { return writeRefused_; }
    // For a file that refuses writes (`why`: the cause): the index goes on in memory for this run,
    // with the rows the file holds (none when they cannot be read either; the folders give them
    // again), and `recovery` says so. False when not even that works; the file is then still used.
    bool keepInMemory(const std::string& why);

    bool beginTransaction();
    bool commit();
    void rollback();

    bool upsert(const Asset& asset);
    bool removePath(const std::string& relativePath);
    bool removeAll();

    std::vector<Asset> allAssets() const;  // ordered by path
    std::optional<Asset> assetWithIdentifier(const std::string& localIdentifier) const;
    std::optional<Asset> assetAtPath(const std::string& relativePath) const;
    // The assets of a collection in fetch order (oldest first), at most `limit` from `offset`
    // when a limit is given; `newestFirst` reverses the order (the grid of a smart album).
    std::vector<Asset> fetch(const AssetCollection& collection, const FetchOptions& options,
                             std::chrono::system_clock::time_point now, std::optional<int> limit = std::nullopt,
                             int offset = 0, bool newestFirst = false) const;
    std::vector<std::string> albumFolders() const;
    std::int64_t count() const;

    std::string value(const std::string& key) const;
    bool setValue(const std::string& key, const std::string& value);

private:
    LibraryIndex() = default;
    bool openFile(bool check);
    bool openMemory();
    void close();
    bool exec(const char* sql);
    // Notes a result that says the file refused a write, its system cause (SQLite's, else
    // `systemError`, the errno the call left) added to the error.
    void noteWriteRefused(int rc, int systemError);
    std::optional<Asset> assetWhere(const char* column, const std::string& value) const;
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    mutable std::string error_;
    mutable bool damaged_ = false;
    std::string recovery_;
    bool inMemory_ = false;
    bool writeRefused_ = false;
    // The file the connection opened, to tell whether another connection has replaced it since.
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

// The identifier of the asset at a relative path.
std::string localIdentifierForPath(const std::string& relativePath);

}  // namespace library
