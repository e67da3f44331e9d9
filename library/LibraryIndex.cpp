#include "library/LibraryIndex.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QCryptographicHash>

#include "platform/files/RegularFile.h"

namespace library {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS assets(
  identifier TEXT PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  album TEXT NOT NULL,
  media_type INTEGER NOT NULL,
  subtypes INTEGER NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  created INTEGER NOT NULL,
  latitude REAL,
  longitude REAL,
  favorite INTEGER NOT NULL,
  adjusted INTEGER NOT NULL,
  modified INTEGER NOT NULL,
  size INTEGER NOT NULL,
  sidecar_modified INTEGER NOT NULL,
  paired_video TEXT NOT NULL,
  paired_modified INTEGER NOT NULL,
  content_identifier TEXT);
CREATE INDEX IF NOT EXISTS assets_created ON assets(created, path);
CREATE INDEX IF NOT EXISTS assets_album ON assets(album, created, path);
CREATE TABLE IF NOT EXISTS properties(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

// The layout of the rows; an index of another version is emptied and made again from the folders.
constexpr int kSchemaVersion = 2;

constexpr const char* kColumns =
    "identifier, path, album, media_type, subtypes, width, height, created, latitude, longitude, favorite, "
    "adjusted, modified, size, sidecar_modified, paired_video, paired_modified, content_identifier";

// Results that say the file itself is damaged (and not merely busy or full).
bool isDamage(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Results that say the file cannot take a write (the disk is full, read-only or failing, the file
// gone), where a copy in memory still can.
bool isWriteRefused(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY ||
           primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

// A prepared statement released with its scope; a result that says the file is damaged is
// noted in `damaged`.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql, bool& damaged) : damaged_(damaged) {
        note(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    int step() { return note(sqlite3_step(stmt_)); }
    void bind(int i, const std::string& v) { sqlite3_bind_text(stmt_, i, v.c_str(), -1, SQLITE_TRANSIENT); }
    void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, const std::optional<double>& v) {
        if (v) sqlite3_bind_double(stmt_, i, *v);
        else sqlite3_bind_null(stmt_, i);
    }
    void bind(int i, const std::optional<std::string>& v) {
        if (v) bind(i, *v);
        else sqlite3_bind_null(stmt_, i);
    }

private:
    int note(int rc) {
        if (isDamage(rc)) damaged_ = true;
        return rc;
    }
    sqlite3_stmt* stmt_ = nullptr;
    bool& damaged_;
};

std::string columnText(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : std::string();
}

Asset readRow(sqlite3_stmt* s) {
    Asset a;
    a.localIdentifier = columnText(s, 0);
    a.relativePath = columnText(s, 1);
    a.album = columnText(s, 2);
    a.mediaType = static_cast<MediaType>(sqlite3_column_int(s, 3));
    a.mediaSubtypes = static_cast<std::uint32_t>(sqlite3_column_int64(s, 4));
    a.pixelWidth = sqlite3_column_int(s, 5);
    a.pixelHeight = sqlite3_column_int(s, 6);
    a.creationDate = sqlite3_column_int64(s, 7);
    if (sqlite3_column_type(s, 8) != SQLITE_NULL) a.latitude = sqlite3_column_double(s, 8);
    if (sqlite3_column_type(s, 9) != SQLITE_NULL) a.longitude = sqlite3_column_double(s, 9);
    a.favorite = sqlite3_column_int(s, 10) != 0;
    a.hasAdjustments = sqlite3_column_int(s, 11) != 0;
    a.fileModified = sqlite3_column_int64(s, 12);
    a.fileSize = sqlite3_column_int64(s, 13);
    a.sidecarModified = sqlite3_column_int64(s, 14);
    a.pairedVideo = columnText(s, 15);
    a.pairedModified = sqlite3_column_int64(s, 16);
    if (sqlite3_column_type(s, 17) != SQLITE_NULL) a.contentIdentifier = columnText(s, 17);
    return a;
}

std::vector<Asset> readAll(Statement& st) {
    std::vector<Asset> out;
    while (st.step() == SQLITE_ROW) out.push_back(readRow(st.get()));
    return out;
}

constexpr std::int64_t kRecentlyAddedWindowMs = 30LL * 24 * 3600 * 1000;

// What stood in the index's place when it was no regular file.
struct NoFile {
    bool found = false;    // something that is no regular file was there
    bool removed = false;  // it went, so the index can be made there anew
    std::string kind;      // what it was ("a named pipe")
    std::string why;       // why it stayed
};

// SQLite takes a pipe, a socket or a device in the index's place for a failing disk, and the index
// would then live in memory at every start: what stands there is removed, a link rather than what
// it points to. A folder goes only when empty; one that holds anything is the user's and stays.
NoFile removeWhatIsNoFile(const fs::path& file) {
    NoFile found;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return found;
    found.found = true;
    found.kind = platform::fileKindName(st.st_mode);
    struct stat link {};
    const bool isLink = ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if ((isLink || !S_ISDIR(st.st_mode)) ? ::unlink(file.c_str()) == 0 : ::rmdir(file.c_str()) == 0) {
        found.removed = true;
        return found;
    }
    const int cause = errno;
    found.why = !isLink && S_ISDIR(st.st_mode) && (cause == ENOTEMPTY || cause == EEXIST)
                    ? "it is a folder that holds files; it is left as it is"
                    : "it is " + found.kind + " that cannot be removed: " + std::strerror(cause);
    return found;
}

}  // namespace

std::string localIdentifierForPath(const std::string& relativePath) {
    QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(relativePath), QCryptographicHash::Md5);
    return digest.toHex().toUpper().toStdString();
}

std::unique_ptr<LibraryIndex> LibraryIndex::open(const fs::path& file, std::string* error) {
    std::unique_ptr<LibraryIndex> index(new LibraryIndex());
    index->file_ = file;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const NoFile inPlace = ec ? NoFile{} : removeWhatIsNoFile(file);
    if (ec) {
        index->error_ = "cannot make the index folder " + file.parent_path().string() + ": " + ec.message();
    } else if (inPlace.found && !inPlace.removed) {
        index->error_ = inPlace.why;
    } else if (index->openFile(true)) {
        if (inPlace.removed)
            index->recovery_ = "the index " + file.string() + " was not a regular file (it was " + inPlace.kind +
                               "); it was removed and is made again from the folders";
        return index;
    } else if (index->damaged_) {
        // A damaged index is a cache gone bad: put aside, made anew from the folders.
        if (index->recreate()) return index;
    }
    // A file that cannot be used for another reason (no permission, no space): the library
    // still works, with an index in memory for this run.
    const std::string why = index->error_;
    if (index->openMemory()) {
        index->recovery_ = "the index " + file.string() + " cannot be used (" + why + "); it is kept in memory";
        return index;
    }
    if (error) *error = "cannot open the index " + file.string() + ": " + index->error_;
    return nullptr;
}

bool LibraryIndex::openFile(bool check) {
    close();
    damaged_ = false;
    inMemory_ = false;
    int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
        if (isDamage(rc)) damaged_ = true;
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    bool ok = exec("PRAGMA journal_mode=WAL;");
    if (ok && check) {
        // The whole file's structure, once per start: a few milliseconds for a large library.
        Statement st(db_, "PRAGMA quick_check(1)", damaged_);
        const int step = st ? st.step() : SQLITE_ERROR;
        if (step != SQLITE_ROW) {
            ok = false;
            error_ = sqlite3_errmsg(db_);
        } else if (columnText(st.get(), 0) != "ok") {
            ok = false;
            damaged_ = true;
            error_ = "the index fails its check: " + columnText(st.get(), 0);
        }
    }
    if (ok) {
        Statement version(db_, "PRAGMA user_version", damaged_);
        const int stored = version && version.step() == SQLITE_ROW ? sqlite3_column_int(version.get(), 0) : -1;
        if (stored != kSchemaVersion)
            ok = exec("DROP TABLE IF EXISTS assets;") &&
                 exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";").c_str());
    }
    ok = ok && exec(kSchema);
    // SQLite opens a file it may not write read-only, without a word: such an index could never
    // follow the folders. Writing the schema version (a real write) tells, as does the flag.
    if (ok && (sqlite3_db_readonly(db_, "main") == 1 ||
               !exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";").c_str()))) {
        ok = false;
        if (sqlite3_db_readonly(db_, "main") == 1) error_ = "the file cannot be written";
    }
    if (!ok) {
        error_ = "cannot set up the index " + file_.string() + ": " + error_;
        close();
        return false;
    }
    struct stat st;
    if (::stat(file_.c_str(), &st) == 0) {
        device_ = static_cast<std::uint64_t>(st.st_dev);
        inode_ = static_cast<std::uint64_t>(st.st_ino);
    }
    return true;
}

bool LibraryIndex::openMemory() {
    close();
    damaged_ = false;
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
        !exec(kSchema)) {
        close();
        return false;
    }
    inMemory_ = true;
    return true;
}

void LibraryIndex::close() {
    sqlite3_close(db_);
    db_ = nullptr;
}

bool LibraryIndex::recreate() {
    close();
    // Another library of this program on the same file may have made it anew already: that file
    // is used, not set aside in its turn.
    struct stat st;
    if (!inMemory_ && ::stat(file_.c_str(), &st) == 0 &&
        (static_cast<std::uint64_t>(st.st_dev) != device_ || static_cast<std::uint64_t>(st.st_ino) != inode_) &&
        openFile(true)) {
        recovery_ = "the index " + file_.string() + " was damaged; another connection has made it anew";
        return true;
    }
    const std::string name = file_.filename().string();
    const fs::path aside = file_.parent_path() / (name + ".damaged");
    std::error_code ec;
    // The damaged file is kept (the last one only) for whoever wants to look into it; its
    // write-ahead log goes with it, the shared-memory file is made again.
    fs::rename(file_, aside, ec);
    const bool setAside = !ec || !fs::exists(file_);
    std::error_code ignored;
    fs::remove(aside.string() + "-wal", ignored);
    if (fs::exists(file_.string() + "-wal", ignored)) fs::rename(file_.string() + "-wal", aside.string() + "-wal", ignored);
    fs::remove(file_.string() + "-shm", ignored);
    if (setAside && openFile(false)) {
        recovery_ = "the index " + file_.string() + " was damaged; it was set aside as " + aside.string() +
                    " and is made again from the folders";
        return true;
    }
    const std::string why = ec ? ec.message() : error_;
    if (!openMemory()) return false;
    recovery_ = "the index " + file_.string() + " was damaged and cannot be replaced (" + why +
                "); it is kept in memory";
    return true;
}

bool LibraryIndex::keepInMemory(const std::string& why) {
    if (inMemory_ || !db_) return false;
    sqlite3* memory = nullptr;
    if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(memory);
        return false;
    }
    // The rows the file holds come along, so only what changed since has to be read again; when
    // they cannot be read either, the index starts empty and the folders give them again.
    sqlite3_backup* backup = sqlite3_backup_init(memory, "main", db_, "main");
    bool ready = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    ready = sqlite3_backup_finish(backup) == SQLITE_OK && ready;
    if (!ready) ready = sqlite3_exec(memory, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ready) {
        sqlite3_close(memory);
        return false;
    }
    close();
    db_ = memory;
    inMemory_ = true;
    damaged_ = false;
    writeRefused_ = false;
    recovery_ = "the index " + file_.string() + " cannot be written (" + why + "); it is kept in memory";
    return true;
}

LibraryIndex::~LibraryIndex() {
    close();
}

bool LibraryIndex::exec(const char* sql) {
    char* message = nullptr;
    errno = 0;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    const int systemError = errno;
    if (isDamage(rc)) damaged_ = true;
    if (rc != SQLITE_OK) {
        error_ = message ? message : "unknown database error";
        sqlite3_free(message);
        noteWriteRefused(rc, systemError);
        return false;
    }
    return true;
}

void LibraryIndex::noteWriteRefused(int rc, int systemError) {
    if (!isWriteRefused(rc)) return;
    writeRefused_ = true;
    // SQLite's words ("disk I/O error") with the system's, which say what to do about it: SQLite
    // keeps them for some failures, the others leave them in errno.
    const int cause = sqlite3_system_errno(db_) != 0 ? sqlite3_system_errno(db_) : systemError;
    if (cause != 0) error_ += std::string(": ") + std::strerror(cause);
}

bool LibraryIndex::beginTransaction() {
    writeRefused_ = false;
    return exec("BEGIN IMMEDIATE;");
}
bool LibraryIndex::commit() { return exec("COMMIT;"); }
void LibraryIndex::rollback() { exec("ROLLBACK;"); }

bool LibraryIndex::upsert(const Asset& a) {
    Statement st(db_, std::string("INSERT OR REPLACE INTO assets(") + kColumns +
                          ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", damaged_);
    if (!st) return false;
    st.bind(1, a.localIdentifier);
    st.bind(2, a.relativePath);
    st.bind(3, a.album);
    st.bind(4, static_cast<std::int64_t>(a.mediaType));
    st.bind(5, static_cast<std::int64_t>(a.mediaSubtypes));
    st.bind(6, static_cast<std::int64_t>(a.pixelWidth));
    st.bind(7, static_cast<std::int64_t>(a.pixelHeight));
    st.bind(8, a.creationDate);
    st.bind(9, a.latitude);
    st.bind(10, a.longitude);
    st.bind(11, static_cast<std::int64_t>(a.favorite));
    st.bind(12, static_cast<std::int64_t>(a.hasAdjustments));
    st.bind(13, a.fileModified);
    st.bind(14, a.fileSize);
    st.bind(15, a.sidecarModified);
    st.bind(16, a.pairedVideo);
    st.bind(17, a.pairedModified);
    st.bind(18, a.contentIdentifier);
    errno = 0;
    if (const int rc = st.step(); rc != SQLITE_DONE) {
        const int systemError = errno;
        error_ = sqlite3_errmsg(db_);
        noteWriteRefused(rc, systemError);
        return false;
    }
    return true;
}

bool LibraryIndex::removePath(const std::string& relativePath) {
    Statement st(db_, "DELETE FROM assets WHERE path = ?", damaged_);
    if (!st) return false;
    st.bind(1, relativePath);
    errno = 0;
    const int rc = st.step();
    const int systemError = errno;
    if (rc == SQLITE_DONE) return true;
    error_ = sqlite3_errmsg(db_);
    noteWriteRefused(rc, systemError);
    return false;
}

bool LibraryIndex::removeAll() { return exec("DELETE FROM assets;"); }

std::vector<Asset> LibraryIndex::allAssets() const {
    Statement st(db_, std::string("SELECT ") + kColumns + " FROM assets ORDER BY path", damaged_);
    return st ? readAll(st) : std::vector<Asset>{};
}

std::optional<Asset> LibraryIndex::assetWhere(const char* column, const std::string& value) const {
    Statement st(db_, std::string("SELECT ") + kColumns + " FROM assets WHERE " + column + " = ?", damaged_);
    if (!st) return std::nullopt;
    st.bind(1, value);
    auto rows = readAll(st);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::optional<Asset> LibraryIndex::assetWithIdentifier(const std::string& id) const {
    return assetWhere("identifier", id);
}

std::optional<Asset> LibraryIndex::assetAtPath(const std::string& relativePath) const {
    return assetWhere("path", relativePath);
}

std::vector<Asset> LibraryIndex::fetch(const AssetCollection& c, const FetchOptions& options,
                                       std::chrono::system_clock::time_point now, std::optional<int> limit,
                                       int offset, bool newestFirst) const {
    std::string where = options.includeVideos ? "media_type IN (1, 2)" : "media_type = 1";
    bool bindFolder = false, bindSince = false;
    if (c.type == CollectionType::Album) {
        where += " AND album = ?";
        bindFolder = true;
    } else {
        switch (c.subtype) {
            case kSmartAlbumUserLibrary: break;
            case kSmartAlbumFavorites: where += " AND favorite = 1"; break;
            case kSmartAlbumVideos: where += " AND media_type = 2"; break;
            case kSmartAlbumLivePhotos: where += " AND (subtypes & 8) != 0"; break;
            case kSmartAlbumPanoramas: where += " AND (subtypes & 1) != 0"; break;
            case kSmartAlbumRecentlyAdded:
                where += " AND modified >= ?";
                bindSince = true;
                break;
            default: where += " AND 0"; break;  // nothing in the folders tells these apart
        }
    }
    std::string order = newestFirst ? " ORDER BY created DESC, path DESC" : " ORDER BY created, path";
    std::string sql = std::string("SELECT ") + kColumns + " FROM assets WHERE " + where + order;
    if (limit) sql += " LIMIT ? OFFSET ?";
    Statement st(db_, sql, damaged_);
    if (!st) return {};
    int i = 1;
    if (bindFolder) st.bind(i++, c.folder);
    if (bindSince) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        st.bind(i++, (ms - kRecentlyAddedWindowMs) * 1000000);
    }
    if (limit) {
        st.bind(i++, static_cast<std::int64_t>(*limit));
        st.bind(i++, static_cast<std::int64_t>(offset));
    }
    return readAll(st);
}

std::vector<std::string> LibraryIndex::albumFolders() const {
    Statement st(db_, "SELECT DISTINCT album FROM assets WHERE album != '' ORDER BY album", damaged_);
    std::vector<std::string> out;
    if (!st) return out;
    while (st.step() == SQLITE_ROW) out.push_back(columnText(st.get(), 0));
    return out;
}

std::int64_t LibraryIndex::count() const {
    Statement st(db_, "SELECT COUNT(*) FROM assets", damaged_);
    if (!st || st.step() != SQLITE_ROW) return 0;
    return sqlite3_column_int64(st.get(), 0);
}

std::string LibraryIndex::value(const std::string& key) const {
    Statement st(db_, "SELECT value FROM properties WHERE key = ?", damaged_);
    if (!st) return {};
    st.bind(1, key);
    if (st.step() != SQLITE_ROW) return {};
    return columnText(st.get(), 0);
}

bool LibraryIndex::setValue(const std::string& key, const std::string& value) {
    Statement st(db_, "INSERT OR REPLACE INTO properties(key, value) VALUES(?, ?)", damaged_);
    if (!st) return false;
    st.bind(1, key);
    st.bind(2, value);
    return st.step() == SQLITE_DONE;
}

}  // namespace library
