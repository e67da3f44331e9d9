#include "media/FileUtility.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <set>

namespace media {

namespace fs = std::filesystem;

namespace {

struct FileNames {
    std::mutex mutex;
    std::set<std::string> pendingDelete;
    std::set<std::string> inUse;
    std::set<std::string> handedOut;
};

FileNames& names() {
    static FileNames* n = new FileNames();  // lives for the whole process, also during exit
    return *n;
}

std::mutex& directoryMutex() {
    static std::mutex m;
    return m;
}

fs::path& privateDirectory() {
    static fs::path p;
    return p;
}

void removePrivateDirectory() {
    std::error_code ec;
    const fs::path& dir = privateDirectory();
    if (!dir.empty()) fs::remove_all(dir, ec);
}

bool insidePrivateDirectory(const fs::path& path) {
    fs::path dir = HMFileUtility::temporaryDirectory();
    if (dir.empty()) return false;
    fs::path normal = path.lexically_normal();
    fs::path rel = normal.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != ".." && *rel.begin() != "." && rel.is_relative();
}

void cleanUpLocked(FileNames& n) {
    for (auto it = n.pendingDelete.begin(); it != n.pendingDelete.end();) {
        if (n.inUse.count(*it)) {
            ++it;
            continue;
        }
        if (insidePrivateDirectory(*it)) {
            std::error_code ec;
            fs::remove(*it, ec);  // a file already gone is fine
        }
        n.handedOut.erase(*it);
        it = n.pendingDelete.erase(it);
    }
}

}  // namespace

fs::path HMFileUtility::temporaryDirectory() {
    std::lock_guard lock(directoryMutex());
    fs::path& dir = privateDirectory();
    if (!dir.empty()) return dir;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "quillora-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return {};  // mkdtemp makes the folder with mode 0700
    dir = fs::path(buffer.data());
    std::atexit(removePrivateDirectory);
    return dir;
}

std::string HMFileUtility::temporaryFilename(const std::string& name) {
    fs::path dir = temporaryDirectory();
    fs::path leaf = fs::path(name).filename();
    if (dir.empty() || leaf.empty() || leaf == "." || leaf == "..") return {};
    auto unique = uniqueFilename(std::optional<std::string>((dir / leaf).string()));
    return unique.value_or(std::string());
}

void HMFileUtility::ensureInitialization() {
    (void)names();
}

std::string HMFileUtility::uniqueFilename(const std::string& path, std::int32_t iteration) {
    FileNames& n = names();
    for (std::int32_t i = iteration; i >= 0; ++i) {
        std::string candidate = path;
        if (i > 0) {
            fs::path p(path);
            fs::path stem = p;
            stem.replace_extension();
            std::string ext = p.extension().string();
            if (!ext.empty()) ext.erase(0, 1);
            char digits[16];
            auto r = std::to_chars(digits, digits + sizeof digits, i);
            candidate = stem.string() + std::string(digits, r.ptr) + "." + ext;
        }
        if (!n.pendingDelete.count(candidate) && !n.inUse.count(candidate) && !n.handedOut.count(candidate))
            return candidate;
    }
    return {};
}

std::optional<std::string> HMFileUtility::uniqueFilename(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    FileNames& n = names();
    std::lock_guard lock(n.mutex);
    cleanUpLocked(n);
    std::string name = uniqueFilename(*path, 0);
    if (!name.empty()) n.handedOut.insert(name);
    return name;
}

void HMFileUtility::markUniqueFilenameForDelete(const std::optional<std::string>& path) {
    if (!path) return;
    FileNames& n = names();
    std::lock_guard lock(n.mutex);
    n.pendingDelete.insert(*path);
    cleanUpLocked(n);
}

void HMFileUtility::markUniqueFilename(const std::optional<std::string>& path, bool inUse) {
    if (!path) return;
    FileNames& n = names();
    std::lock_guard lock(n.mutex);
    if (inUse)
        n.inUse.insert(*path);
    else
        n.inUse.erase(*path);
    cleanUpLocked(n);
}

void HMFileUtility::checkAndValidateFileNames() {
    FileNames& n = names();
    std::lock_guard lock(n.mutex);
    cleanUpLocked(n);
}

unsigned newFileMode() {
    // The umask is read without changing it (umask(2) can only set it, racing other threads).
    unsigned mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "Umask:", 6) != 0) continue;
            const char* p = line + 6;
            while (*p == ' ' || *p == '\t') ++p;
            unsigned value = 0;
            auto [end, ec] = std::from_chars(p, p + std::strlen(p), value, 8);
            if (ec == std::errc() && end != p) mask = value & 0777;
            break;
        }
        std::fclose(status);
    }
    return 0644u & ~mask;
}

bool writeFileAtomically(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
    if (path.empty() || path.filename().empty()) return false;
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::string pattern = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) return false;
    std::string temp(buffer.data());
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < size) {
        ssize_t w = ::write(fd, bytes + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(w);
    }
    if (ok && ::fchmod(fd, static_cast<mode_t>(newFileMode())) != 0) ok = false;
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::optional<std::vector<std::uint8_t>> readFileChecked(const fs::path& path, std::size_t headerSize,
                                                         const FileSizeLimit& limitFor, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<std::vector<std::uint8_t>> {
        if (error) *error = path.string() + ": " + std::move(message);
        return std::nullopt;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    const std::size_t expected = static_cast<std::size_t>(info.st_size);
    std::vector<std::uint8_t> out;
    // Reads until `want` bytes are there or the file ends.
    auto readUpTo = [&](std::size_t want) -> bool {
        std::uint8_t chunk[65536];
        while (out.size() < want) {
            std::size_t n = std::min(sizeof chunk, want - out.size());
            ssize_t r = ::read(fd, chunk, n);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            if (r == 0) break;
            out.insert(out.end(), chunk, chunk + r);
        }
        return true;
    };
    if (!readUpTo(std::min(headerSize, expected))) return fail(std::strerror(errno));
    const std::size_t limit = limitFor(std::span<const std::uint8_t>(out));
    if (limit == 0) return fail("not a file of a kind this reader takes");
    if (expected > limit) return fail("larger than " + std::to_string(limit) + " bytes");
    out.reserve(expected);
    // One byte more than the limit tells a file that grew while being read.
    if (!readUpTo(limit + 1)) return fail(std::strerror(errno));
    if (out.size() > limit) return fail("larger than " + std::to_string(limit) + " bytes");
    return out;
}

std::optional<std::vector<std::uint8_t>> readFile(const fs::path& path, std::size_t maxBytes) {
    return readFileChecked(path, 0, [maxBytes](std::span<const std::uint8_t>) { return maxBytes; });
}

}  // namespace media
