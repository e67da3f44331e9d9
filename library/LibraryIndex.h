// The index of the picture folders in SQLite: one row per asset (identifier, path, album, media
// type and subtypes, pixel size, creation date, position, favourite, modification stamps). The
// folders stay the source of truth: every row can be made again from them.
#pragma once

#include <chrono>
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
    // Opens (making it and its folder when missing) the database file; null with a message.
    static std::unique_ptr<LibraryIndex> open(const std::filesystem::path& file, std::string* error = nullptr);
    ~LibraryIndex();
    LibraryIndex(const LibraryIndex&) = delete;
    LibraryIndex& operator=(const LibraryIndex&) = delete;

    const std::filesystem::path& file() const { return file_; }
    const std::string& lastError() const { return error_; }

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
    bool exec(const char* sql);
    std::optional<Asset> assetWhere(const char* column, const std::string& value) const;
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    mutable std::string error_;
};

// The identifier of the asset at a relative path.
std::string localIdentifierForPath(const std::string& relativePath);

}  // namespace library
