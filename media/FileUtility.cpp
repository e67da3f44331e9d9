#include "media/FileUtility.h"

#include "foundation/ProcessLeftovers.h"
#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sendfile.h>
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
    // The folder's name carries this process's tag: a later start removes it if we were killed.
    std::string pattern =
        (base / (std::string(foundation::kTemporaryFolderPrefix) + foundation::processTag() + "-XXXXXX"))
            .string();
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

namespace {

// Renames the synced file over the target, then syncs the folder (the file is in place whatever
// that sync answers).
bool renameSynced(const fs::path& temporary, const fs::path& target) {
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return false;
    fs::path folder = target.parent_path();
    syncFolder(folder.empty() ? fs::path(".") : folder);
    return true;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, bytes + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        if (w == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace

bool syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // A file system without the flag: a hard link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    // Nor hard links: the name is taken first, then the file renamed over our own placeholder.
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
}

namespace {

// A hidden name in the folder for a file on its way: the partial prefix and the process's tag, so
// that one left by a killed process goes at the next start. An exclusive create (mode 0600) of a
// free one; -1 with errno set.
int makePartialFile(const fs::path& folder, std::string* name) {
    std::string pattern =
        (folder / (std::string(foundation::kPartialFilePrefix) + foundation::processTag() + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd >= 0) *name = buffer.data();
    return fd;
}

fs::path folderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Gives the new file that will replace `target` the old file's mode and, as far as this process
// may, its owner and group; a new name gets the mode every file we write gets. Where the owner or
// group cannot be kept, the set-user and set-group bits are not carried over to a file of ours.
bool takeModeOf(int fd, const fs::path& target) {
    struct stat old{};
    if (::lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return ::fchmod(fd, static_cast<mode_t>(newFileMode())) == 0;
    struct stat made{};
    if (::fstat(fd, &made) != 0) return false;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        // The group alone where the owner cannot be given (a group of ours).
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (::fstat(fd, &made) != 0) return false;
    }
    mode_t mode = old.st_mode & 07777;
    if (made.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (made.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    return ::fchmod(fd, mode) == 0;
}

}  // namespace

bool commitFile(const fs::path& temporary, const fs::path& target, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + reason(errno);
        return false;
    };
    int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail("cannot open the finished file");
    const bool moded = takeModeOf(fd, target);
    bool synced = moded && ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    errno = saved;
    if (!moded) return fail("cannot give the file the mode of the one it replaces");
    if (!synced) return fail("cannot write the file to the disk");
    if (!renameSynced(temporary, target)) return fail("cannot move the file into place");
    return true;
}

bool copyFileContents(int from, int to) {
    constexpr std::size_t kChunk = std::size_t(1) << 30;
    // In the kernel, file system to file system where it can.
    bool started = false;
    for (;;) {
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
        if (n > 0) {
            started = true;
            continue;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        if (started || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) return false;
        break;
    }
    started = false;
    for (;;) {
        ssize_t n = ::sendfile(to, from, nullptr, kChunk);
        if (n > 0) {
            started = true;
            continue;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        if (started || (errno != EINVAL && errno != ENOSYS)) return false;
        break;
    }
    std::vector<std::uint8_t> buffer(std::size_t(1) << 16);
    for (;;) {
        ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(n))) return false;
    }
}

namespace {

// A descriptor closed with the object.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// The source of a copy, opened without waiting on it and kept only when it is a regular file:
// its descriptor, or -1 with what failed and the cause.
int openCopySource(const fs::path& source, std::string* what, int* cause) {
    platform::RegularFile in = platform::RegularFile::open(source);
    if (in.isOpen()) return in.release();
    if (in.notRegular()) {
        *what = "cannot copy " + source.string();
        *cause = EINVAL;
    } else {
        *what = "cannot read " + source.string();
        *cause = in.error();
    }
    return -1;
}

}  // namespace

std::optional<fs::path> copyFileIntoFolder(const fs::path& source, const fs::path& folder,
                                           const std::function<std::string(int)>& nameFor, std::string* error) {
    std::string partial;
    auto fail = [&](const std::string& what, int cause) -> std::optional<fs::path> {
        if (!partial.empty()) ::unlink(partial.c_str());
        if (error) *error = what + ": " + reason(cause);
        return std::nullopt;
    };
    std::string notOpened;
    int openCause = 0;
    const int in = openCopySource(source, &notOpened, &openCause);
    if (in < 0) return fail(notOpened, openCause);
    FdCloser closeIn{in};
    std::string pattern =
        (folder / (std::string(foundation::kPartialFilePrefix) + foundation::processTag() + "-XXXXXX"))
            .string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int out = ::mkstemp(buffer.data());
    if (out < 0) return fail("cannot write into " + folder.string(), errno);
    partial = buffer.data();
    bool ok = copyFileContents(in, out) && ::fchmod(out, static_cast<mode_t>(newFileMode())) == 0 && ::fsync(out) == 0;
    int cause = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (!ok) return fail("cannot copy " + source.string() + " into " + folder.string(), cause);
    for (int n = 0; n < 100000; ++n) {
        const std::string name = nameFor(n);
        if (name.empty()) break;
        const fs::path target = folder / name;
        if (renameWithoutReplacing(partial, target)) {
            syncFolder(folder);
            return target;
        }
        if (errno != EEXIST) return fail("cannot put the copy into " + folder.string(), errno);
    }
    return fail("no free name in " + folder.string(), EEXIST);
}

bool copyFilesOver(const std::vector<std::pair<fs::path, fs::path>>& copies, std::string* error) {
    struct Staged {
        std::string partial;  // the new bytes, beside the target
        std::string kept;     // a second name of the old file while the others are put in place
    };
    std::vector<Staged> staged(copies.size());
    auto fail = [&](const std::string& what, int cause) {
        for (const Staged& s : staged) {
            if (!s.partial.empty()) ::unlink(s.partial.c_str());
            if (!s.kept.empty()) ::unlink(s.kept.c_str());
        }
        if (error) *error = what + ": " + reason(cause);
        return false;
    };
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const auto& [source, target] = copies[i];
        std::string notOpened;
        int openCause = 0;
        const int in = openCopySource(source, &notOpened, &openCause);
        if (in < 0) return fail(notOpened, openCause);
        FdCloser closeIn{in};
        if (target.filename().empty()) return fail("cannot write " + target.string(), EINVAL);
        const int out = makePartialFile(folderOf(target), &staged[i].partial);
        if (out < 0) return fail("cannot write " + target.string(), errno);
        bool ok = copyFileContents(in, out) && takeModeOf(out, target) && ::fsync(out) == 0;
        int cause = errno;
        if (::close(out) != 0 && ok) {
            ok = false;
            cause = errno;
        }
        if (!ok) return fail("cannot write " + target.string(), cause);
    }
    // Every new file is whole: each is renamed over its target in turn. Where there are several,
    // each old file keeps a second name until all are in place, so that a rename that fails puts
    // back the ones already done: all the new files, or all the old ones.
    if (copies.size() > 1)
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const fs::path& target = copies[i].second;
            if (::access(target.c_str(), F_OK) != 0) continue;
            std::string& kept = staged[i].kept;
            const int fd = makePartialFile(folderOf(target), &kept);
            if (fd < 0) return fail("cannot write " + target.string(), errno);
            // The placeholder's name, taken by the old file (a hard link keeps the target there);
            // where the file system has no hard links, a copy of the old file is kept instead.
            if (::unlink(kept.c_str()) == 0 && ::link(target.c_str(), kept.c_str()) == 0) {
                ::close(fd);
                continue;
            }
            ::close(fd);
            const platform::RegularFile oldFile = platform::RegularFile::open(target);
            const int old = oldFile.isOpen() ? oldFile.fd() : -1;
            const int copy = old < 0 ? -1 : ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            struct stat oldInfo{};
            bool ok = copy >= 0 && ::fstat(old, &oldInfo) == 0 && S_ISREG(oldInfo.st_mode) &&
                      copyFileContents(old, copy) && ::fchmod(copy, oldInfo.st_mode & 07777) == 0 && ::fsync(copy) == 0;
            int cause = old >= 0 ? errno : oldFile.notRegular() ? EINVAL : oldFile.error();
            if (copy >= 0 && ::close(copy) != 0 && ok) {
                ok = false;
                cause = errno;
            }
            if (copy < 0) kept.clear();  // the name was not ours again
            if (!ok) return fail("cannot write " + target.string(), cause);
        }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const fs::path& target = copies[i].second;
        if (std::rename(staged[i].partial.c_str(), target.c_str()) == 0) {
            staged[i].partial.clear();
            continue;
        }
        const int cause = errno;
        for (std::size_t j = 0; j < i; ++j) {
            const fs::path& done = copies[j].second;
            if (staged[j].kept.empty()) ::unlink(done.c_str());
            else if (std::rename(staged[j].kept.c_str(), done.c_str()) == 0) staged[j].kept.clear();
        }
        return fail("cannot move the file into place: " + target.string(), cause);
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (!staged[i].kept.empty()) ::unlink(staged[i].kept.c_str());
        syncFolder(folderOf(copies[i].second));
    }
    return true;
}

bool copyFileOver(const fs::path& source, const fs::path& target, std::string* error) {
    return copyFilesOver({{source, target}}, error);
}

bool writeFileAtomically(const fs::path& path, const std::uint8_t* bytes, std::size_t size,
                         std::string* error) {
    // The first failure's cause is what the caller is told.
    int cause = 0;
    auto failed = [&] {
        if (cause == 0) cause = errno != 0 ? errno : EIO;
        return false;
    };
    auto fail = [&] {
        if (error) *error = reason(cause);
        return false;
    };
    if (path.empty() || path.filename().empty()) {
        cause = EINVAL;
        return fail();
    }
    std::string temp;
    const int fd = makePartialFile(folderOf(path), &temp);
    if (fd < 0) {
        failed();
        return fail();
    }
    bool ok = writeAll(fd, bytes, size) || failed();
    if (ok && !takeModeOf(fd, path)) ok = failed();
    if (ok && ::fsync(fd) != 0) ok = failed();
    if (::close(fd) != 0 && ok) ok = failed();
    if (ok && !renameSynced(temp, path)) ok = failed();
    if (!ok) {
        ::unlink(temp.c_str());
        return fail();
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> readFileChecked(const fs::path& path, std::size_t headerSize,
                                                         const FileSizeLimit& limitFor, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<std::vector<std::uint8_t>> {
        if (error) *error = path.string() + ": " + std::move(message);
        return std::nullopt;
    };
    const platform::RegularFile file = platform::RegularFile::open(path);
    if (file.notRegular()) return fail("not a regular file (" + file.problem() + ")");
    if (!file.isOpen()) return fail(file.problem());
    const int fd = file.fd();
    const std::size_t expected = static_cast<std::size_t>(file.size());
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
