#include "platform/gl/ProgramCacheCheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files/RegularFile.h"

namespace platform {

namespace {

// An entry is, as Mesa 22.3 writes it: the driver's keys (a version byte, the driver's identity
// and the GPU's name each ending in a zero, the pointer size in a byte, 8 bytes of driver flags),
// the item's type (4 bytes; a GLSL item then has a count of keys and that many 20-byte keys), the
// checksum of the compressed program and the program's size (4 bytes each), then the program
// compressed (one zstd frame) to the end of the file.
constexpr std::size_t kKeyBytes = 20;
constexpr std::uint32_t kGlslItem = 1;
// Far more than any program the driver keeps: a size past this is garbled.
constexpr std::uint32_t kLargestProgram = 64u << 20;
// An entry larger than this is no entry of ours (the largest seen was 28 KB).
constexpr std::size_t kLargestEntry = 64u << 20;

struct Reader {
    const unsigned char* at;
    const unsigned char* end;
    bool take(std::size_t n) {
        if (static_cast<std::size_t>(end - at) < n) return false;
        at += n;
        return true;
    }
    bool string() {
        const void* zero = std::memchr(at, 0, static_cast<std::size_t>(end - at));
        if (zero == nullptr) return false;
        at = static_cast<const unsigned char*>(zero) + 1;
        return true;
    }
    bool u32(std::uint32_t& value) {
        if (static_cast<std::size_t>(end - at) < 4) return false;
        std::memcpy(&value, at, 4);
        at += 4;
        return true;
    }
};

bool isHex(std::string_view name, std::size_t length) {
    return name.size() == length && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// What an older build named its probes of the folder's room: "probe-" and six letters or digits.
bool isProbeLeftOver(std::string_view name) {
    constexpr std::string_view kProbe = "probe-";
    if (name.size() != kProbe.size() + 6 || !name.starts_with(kProbe)) return false;
    for (const char c : name.substr(kProbe.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// What tells an entry's file from the one checked before: any write, a file renamed over it, a
// change of its times (which moves the inode's change time, whatever the times are set to) changes
// one of these.
struct Stamp {
    long long size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Stamp& other) const {
        return size == other.size && modified == other.modified && changed == other.changed;
    }
};

Stamp stampOf(const struct stat& st) {
    return {static_cast<long long>(st.st_size), st.st_mtim, st.st_ctim};
}

// The file system's clock now, as it stamps a file made in `folder` (an unnamed one where the file
// system has them; else one named as a probe and removed at once, so the check removes it should
// the process end before), in `now`; false when no file can be made there.
bool fileSystemNow(const std::filesystem::path& folder, timespec& now) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = (folder / "probe-XXXXXX").string();
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return false;
        ::unlink(name.c_str());
    }
    struct stat st {};
    const bool stamped = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!stamped) return false;
    now = earlier(st.st_ctim, st.st_mtim) ? st.st_ctim : st.st_mtim;
    return true;
}

// The entries found whole at the last check, each by its name (its folder's two digits and its
// own 38) and stamp, with the driver's keys it begins with.
//
// Written as lines: "quillora checked programs 1", then "k HEX" for each set of the driver's keys
// (numbered from 0 in order), "e NAME SIZE MTIME_S MTIME_NS CTIME_S CTIME_NS KEYS" for each
// entry, and "end CRC" (the CRC-32 of every byte before that line, in hexadecimal) last.
struct Record {
    struct Entry {
        Stamp stamp;
        std::size_t keys = 0;
    };
    using Entries = std::unordered_map<std::string, Entry>;
    std::vector<std::string> keys;
    Entries entries;
    std::map<std::string, std::size_t, std::less<>> keysNumbered;

    void add(const std::string& name, const Stamp& stamp, const std::string& driverKeys) {
        const auto [at, added] = keysNumbered.try_emplace(driverKeys, keys.size());
        if (added) keys.push_back(driverKeys);
        entries[name] = Entry{stamp, at->second};
    }
    const Entry* find(const std::string& name) const {
        const auto at = entries.find(name);
        return at == entries.end() ? nullptr : &at->second;
    }
};

constexpr std::string_view kRecordFirstLine = "quillora checked programs 1\n";
// Far more than the record of the most entries the driver keeps in its bound.
constexpr std::size_t kLargestRecord = 256u << 20;
constexpr const char* kRecordWhat = "the record of the checked programs";

void appendNumber(std::string& text, long long value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    if (error == std::errc()) text.append(digits, end);
}

std::string recordText(const Record& record) {
    std::string text(kRecordFirstLine);
    text.reserve(text.size() + record.entries.size() * 112);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const std::string& keys : record.keys) {
        text += "k ";
        for (const char c : keys) {
            text += kDigits[static_cast<unsigned char>(c) >> 4];
            text += kDigits[static_cast<unsigned char>(c) & 15];
        }
        text += '\n';
    }
    for (const auto& [name, entry] : record.entries) {
        text += "e ";
        text += name;
        for (const long long value :
             {entry.stamp.size, static_cast<long long>(entry.stamp.modified.tv_sec),
              static_cast<long long>(entry.stamp.modified.tv_nsec), static_cast<long long>(entry.stamp.changed.tv_sec),
              static_cast<long long>(entry.stamp.changed.tv_nsec), static_cast<long long>(entry.keys)}) {
            text += ' ';
            appendNumber(text, value);
        }
        text += '\n';
    }
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const unsigned char*>(text.data()), static_cast<uInt>(text.size())));
    char digits[9];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, crc, 16);
    text += "end ";
    text.append(digits, error == std::errc() ? end : digits);
    text += '\n';
    return text;
}

// The next field of a line: up to the next space or its end.
std::string_view field(std::string_view& line) {
    const std::size_t space = line.find(' ');
    const std::string_view taken = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    return taken;
}

template <typename Number>
bool number(std::string_view text, Number& value, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && at == end && !text.empty();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The record read from `text`; none for anything but a whole record as written above (another
// program's file, one cut short or garbled: every entry is then read again).
std::optional<Record> parseRecord(std::string_view text) {
    if (!text.starts_with(kRecordFirstLine) || !text.ends_with('\n')) return std::nullopt;
    const std::size_t last = text.rfind('\n', text.size() - 2);
    if (last == std::string_view::npos) return std::nullopt;
    std::string_view end = text.substr(last + 1, text.size() - last - 2);
    std::uint32_t crc = 0;
    if (field(end) != "end" || !number(field(end), crc, 16) || !end.empty()) return std::nullopt;
    const std::string_view body = text.substr(0, last + 1);
    if (crc != static_cast<std::uint32_t>(::crc32(0L, reinterpret_cast<const unsigned char*>(body.data()),
                                                  static_cast<uInt>(body.size()))))
        return std::nullopt;
    Record record;
    std::string_view rest = body.substr(kRecordFirstLine.size());
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline + 1);
        const std::string_view kind = field(line);
        if (kind == "k") {
            if (line.size() % 2 != 0) return std::nullopt;
            std::string keys;
            for (std::size_t i = 0; i < line.size(); i += 2) {
                const int high = hexDigit(line[i]);
                const int low = hexDigit(line[i + 1]);
                if (high < 0 || low < 0) return std::nullopt;
                keys += static_cast<char>(high * 16 + low);
            }
            if (!record.keysNumbered.try_emplace(keys, record.keys.size()).second) return std::nullopt;
            record.keys.push_back(std::move(keys));
            continue;
        }
        if (kind != "e") return std::nullopt;
        const std::string_view name = field(line);
        Record::Entry entry;
        long long values[6] = {};
        for (long long& value : values)
            if (!number(field(line), value) || value < 0) return std::nullopt;
        if (!line.empty() || !isHex(name, 2 * kKeyBytes) || values[2] >= 1000000000 || values[4] >= 1000000000 ||
            static_cast<unsigned long long>(values[5]) >= record.keys.size())
            return std::nullopt;
        entry.stamp.size = values[0];
        entry.stamp.modified = {static_cast<time_t>(values[1]), static_cast<long>(values[2])};
        entry.stamp.changed = {static_cast<time_t>(values[3]), static_cast<long>(values[4])};
        entry.keys = static_cast<std::size_t>(values[5]);
        if (!record.entries.emplace(std::string(name), entry).second) return std::nullopt;
    }
    return record;
}

std::optional<Record> readRecord(const std::filesystem::path& path) {
    const std::optional<std::string> text = readOwnFile(path, kLargestRecord, kRecordWhat);
    if (!text) return std::nullopt;
    return parseRecord(*text);
}

// Written beside the record and renamed over it once whole, so a record is always one check's.
void writeRecord(const std::filesystem::path& path, const Record& record) {
    const std::string text = recordText(record);
    const std::string next = path.string() + ".new";
    std::error_code error;
    std::filesystem::remove_all(next, error);
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (written != text.size() || !closed || ::rename(next.c_str(), path.c_str()) != 0) ::unlink(next.c_str());
}

}  // namespace

bool programCacheEntryHolds(const unsigned char* bytes, std::size_t size, std::string* driverKeys) {
    Reader r{bytes, bytes + size};
    const unsigned char* versionAt = r.at;
    if (!r.take(1) || *versionAt != 1) return false;
    if (!r.string() || !r.string()) return false;  // the driver's identity, the GPU's name
    const unsigned char* pointerSize = r.at;
    if (!r.take(1) || (*pointerSize != 4 && *pointerSize != 8)) return false;
    if (!r.take(8)) return false;  // the driver's flags
    if (driverKeys != nullptr) driverKeys->assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(r.at - bytes));
    std::uint32_t type = 0;
    if (!r.u32(type) || type > kGlslItem) return false;
    if (type == kGlslItem) {
        std::uint32_t keys = 0;
        if (!r.u32(keys) || keys > static_cast<std::size_t>(r.end - r.at) / kKeyBytes) return false;
        r.take(keys * kKeyBytes);
    }
    std::uint32_t checksum = 0;
    std::uint32_t programSize = 0;
    if (!r.u32(checksum) || !r.u32(programSize) || programSize > kLargestProgram) return false;
    const std::size_t compressed = static_cast<std::size_t>(r.end - r.at);
    if (compressed == 0) return false;
    // The checksum is of every byte from here to the end of the file (the compressed program),
    // the CRC-32 before its last inversion: a file cut short, grown or garbled past its header
    // fails it.
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0L, r.at, static_cast<uInt>(compressed)));
    return checksum == ~crc;
}

namespace {

// A folder open for reading its names, closed with the object.
class Folder {
public:
    // `name` in the folder `at` (or a path, with AT_FDCWD), never through a link; with
    // `throughALinkToOwn`, through one that leads to a folder of this user's.
    Folder(int at, const char* name, bool throughALinkToOwn = false) {
        const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | (throughALinkToOwn ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && throughALinkToOwn && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())) {
            ::close(fd);
            return;
        }
        if (fd >= 0 && (dir_ = ::fdopendir(fd)) == nullptr) ::close(fd);
    }
    ~Folder() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    bool isOpen() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    // The next name, "." and ".." left out; null at the end.
    const dirent* next() {
        for (const dirent* item = ::readdir(dir_); item != nullptr; item = ::readdir(dir_))
            if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) return item;
        return nullptr;
    }

private:
    DIR* dir_ = nullptr;
};

// An entry found whole: its name (folder and file), stamp and the number of its driver's keys.
struct Whole {
    std::string name;
    Stamp stamp;
    std::size_t keys = 0;
    bool remembered = false;  // to be in the record written
    bool removed = false;
};

}  // namespace

ProgramCacheCheck removeDamagedProgramCacheEntries(const std::filesystem::path& folder,
                                                   const std::filesystem::path& record) {
    ProgramCacheCheck check;
    const auto remove = [&check](const std::filesystem::path& path) {
        std::error_code removing;
        if (std::filesystem::remove_all(path, removing) > 0 && !removing) ++check.damaged;
        return !removing;
    };
    const bool remembering = !record.empty();
    // What a check ended while it wrote its record left.
    std::error_code leftOver;
    if (remembering) std::filesystem::remove_all(record.string() + ".new", leftOver);
    // What the file system's clock says now, before any entry is looked at: an entry whose times
    // are not before it may still change within the same tick, so it is never remembered.
    timespec now{};
    const bool clockRead = remembering && fileSystemNow(folder, now);
    const std::optional<Record> before = remembering ? readRecord(record) : std::nullopt;
    // Whether the record to write differs from the one read.
    bool changed = !before;
    // The driver's keys the whole entries begin with, numbered, and how many begin with each.
    std::vector<std::string> keys;
    std::map<std::string, std::size_t, std::less<>> keysNumbered;
    std::vector<std::size_t> keysOfRecord(before ? before->keys.size() : 0, SIZE_MAX);
    std::vector<int> keysSeen;
    const auto numbered = [&](const std::string& driverKeys) {
        const auto [at, added] = keysNumbered.try_emplace(driverKeys, keys.size());
        if (added) {
            keys.push_back(driverKeys);
            keysSeen.push_back(0);
        }
        return at->second;
    };
    std::vector<Whole> whole;
    if (before) whole.reserve(before->entries.size());
    // The cache's folder itself may be a link the user made (to keep it on another disk): the
    // folder it leads to is checked where it is the user's. Its sub-folders never are links.
    struct stat topLink {};
    const bool linked = ::lstat(folder.c_str(), &topLink) == 0 && S_ISLNK(topLink.st_mode);
    Folder top(AT_FDCWD, folder.c_str(), linked);
    for (const dirent* sub = top.isOpen() ? top.next() : nullptr; sub != nullptr; sub = top.next()) {
        const std::string_view name = sub->d_name;
        if (isProbeLeftOver(name)) {
            // A probe of the folder's room that an older build left when it ended while probing.
            struct stat st {};
            if (::fstatat(top.fd(), sub->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                ::unlinkat(top.fd(), sub->d_name, 0);
            continue;
        }
        if (!isHex(name, 2)) continue;
        // A link in a folder's place is not followed: what it points at is no part of the cache.
        Folder inner(top.fd(), sub->d_name);
        if (!inner.isOpen()) continue;
        const std::filesystem::path subPath = folder / sub->d_name;
        for (const dirent* item = inner.next(); item != nullptr; item = inner.next()) {
            const std::string_view entry = item->d_name;
            const bool isEntry = isHex(entry, 2 * kKeyBytes - 2);
            if (!isEntry && !entry.ends_with(".tmp")) continue;
            // What the driver opens there (an entry, its ".tmp" while written) never blocks it.
            struct stat st {};
            if (::fstatat(inner.fd(), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(st.st_mode)) {
                if (isEntry) {
                    ++check.entries;
                    remove(subPath / item->d_name);
                } else {
                    // The driver's scratch file, no entry: it goes without counting.
                    std::error_code removing;
                    std::filesystem::remove_all(subPath / item->d_name, removing);
                }
                continue;
            }
            if (!isEntry) continue;
            ++check.entries;
            Whole found{std::string(name) + std::string(entry), stampOf(st)};
            const Record::Entry* known = before ? before->find(found.name) : nullptr;
            if (known != nullptr && known->stamp == found.stamp) {
                // Found whole before and not touched since.
                std::size_t& mine = keysOfRecord[known->keys];
                if (mine == SIZE_MAX) mine = numbered(before->keys[known->keys]);
                found.keys = mine;
                found.remembered = true;
            } else {
                ++check.read;
                changed = true;
                const std::filesystem::path path = subPath / item->d_name;
                const std::optional<std::string> bytes = readRegularFile(path, kLargestEntry);
                std::string driverKeys;
                if (!bytes || !programCacheEntryHolds(reinterpret_cast<const unsigned char*>(bytes->data()),
                                                      bytes->size(), &driverKeys)) {
                    remove(path);
                    continue;
                }
                found.keys = numbered(driverKeys);
                // One too new is read again at the next check.
                found.remembered = clockRead && earlier(found.stamp.modified, now) && earlier(found.stamp.changed, now);
            }
            ++keysSeen[found.keys];
            whole.push_back(std::move(found));
        }
    }
    // The driver refuses an entry whose keys are not its own, and the entries of one driver share
    // theirs: keys no other entry has, where others share some, were garbled.
    const int mostShared = keysSeen.empty() ? 0 : *std::max_element(keysSeen.begin(), keysSeen.end());
    if (mostShared >= 2)
        for (Whole& found : whole)
            if (keysSeen[found.keys] == 1) {
                found.removed = remove(folder / found.name.substr(0, 2) / found.name.substr(2));
                changed = true;
            }
    if (!clockRead) return check;
    // An entry remembered that is gone changes the record too.
    std::size_t kept = 0;
    for (const Whole& found : whole) kept += found.remembered && !found.removed ? 1 : 0;
    if (!changed && kept == before->entries.size()) return check;
    Record after;
    after.entries.reserve(kept);
    for (const Whole& found : whole)
        if (found.remembered && !found.removed) after.add(found.name, found.stamp, keys[found.keys]);
    writeRecord(record, after);
    return check;
}

}  // namespace platform
