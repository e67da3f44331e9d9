/*
 * Moves a file into the trash of its own file system and can put it back. trashFile resolves the
 * file's folder, picks the home trash or the one at the volume's top directory, writes the info
 * file under a free name, then renames the file in under that same name. The choice of trash comes
 * first because a rename cannot cross file systems. When the rename fails the info file is removed
 * again, so the two exist together or not at all. restoreFromTrash works from the three paths that
 * trashFile reported.
 */
#include "library/Trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "library/LibraryPaths.h"
#include "media/FileUtility.h"
#include "foundation/PercentEncoding.h"

namespace library {

namespace fs = std::filesystem;

namespace {

std::string causeOf(int error) { return std::strerror(error); }

// The folder made when missing (0700); usable only as a folder of this user that is no link.
bool ownFolder(const fs::path& folder) {
    // Something already there passes this line and is judged by the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // lstat does not follow links, so a link to a folder shows up as a link and is refused.
    if (::lstat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        // lstat succeeded, so errno is set by hand: the callers build their message from it.
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// The device of the path, or of its nearest existing ancestor.
std::optional<dev_t> deviceOf(fs::path path) {
    // The home trash may not exist yet, so a missing ".../share/Trash" is answered by ".../share",
    // and so on upwards. The climb ends at the root, which is its own parent, or at the empty path
    // that a relative one runs out to.
    for (;;) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) return st.st_dev;
        if (path == path.parent_path() || path.empty()) return std::nullopt;
        path = path.parent_path();
    }
}

// The trash of a volume: "$topdir/.Trash/$uid" under a real, sticky "$topdir/.Trash", else
// "$topdir/.Trash-$uid".
std::optional<fs::path> volumeTrash(const fs::path& topdir, std::string* reason) {
    const std::string uid = std::to_string(::geteuid());
    struct stat st;
    const fs::path shared = topdir / ".Trash";
    // The sticky bit keeps users from removing each other's entries in a shared folder. When this
    // folder is unsuitable, or the user's own one inside it cannot be used, the search goes on to
    // ".Trash-$uid".
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        if (ownFolder(shared / uid)) return shared / uid;
    }
    const fs::path mine = topdir / (".Trash-" + uid);
    if (ownFolder(mine)) return mine;
    *reason = "the volume " + topdir.string() + " has no trash this user can use (" + causeOf(errno) + ")";
    return std::nullopt;
}

std::string deletionDate() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    return date;
}

}  // namespace

std::string trashInfoEncoded(const std::string& path) {
    // With "/" kept, "/a b/c" becomes "/a%20b/c". A newline in a name is encoded too and so cannot
    // start a new line in the info file.
    return foundation::percentEncoded(path, "-._~/");
}

fs::path mountTopDirectory(const fs::path& folder) {
    std::error_code ec;
    fs::path p = fs::canonical(folder, ec);
    // canonical fails for a folder that does not exist; the stat below then decides, and an empty
    // result means that no volume was found.
    if (ec) p = fs::absolute(folder, ec).lexically_normal();
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return {};
    const dev_t device = st.st_dev;
    while (p != p.root_path()) {
#ifdef STATX_ATTR_MOUNT_ROOT
        // A bind mount keeps the device of its source: the kernel says where a mount begins.
        struct statx sx;
        // The mask says whether the kernel reports this attribute at all. Where it does not, the
        // comparison of devices below decides alone.
        if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS, &sx) == 0 &&
            (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return p;
#endif
        const fs::path parent = p.parent_path();
        // With "/media/usb" mounted, "/media/usb/a" first climbs to "/media/usb" on the same
        // device; "/media" has another device, so "/media/usb" is returned.
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) return p;
        p = parent;
    }
    return p;
}

bool trashFile(const fs::path& file, std::string* error, const TrashLocations& where, TrashedFile* placed) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = "cannot move " + file.string() + " to the trash: " + reason;
        return false;
    };
    struct stat st;
    // lstat looks at a link itself, so a link whose target is gone can be trashed too.
    if (::lstat(file.c_str(), &st) != 0) return fail(causeOf(errno));
    // The original place with its folder's links resolved (the file itself may be a link).
    std::error_code ec;
    fs::path folder = fs::canonical(fs::absolute(file, ec).parent_path(), ec);
    if (ec) return fail(ec.message());
    const fs::path original = folder / file.filename();

    const fs::path home = where.homeTrash.empty() ? xdgDataHome() / "Trash" : where.homeTrash;
    bool onHome = false;
    if (where.onHomeFileSystem) {
        onHome = where.onHomeFileSystem(original, home);
    } else {
        const auto homeDevice = deviceOf(home);
        // When no device is found for the home trash, the file is treated as lying on another
        // volume.
        onHome = homeDevice && *homeDevice == st.st_dev;
    }
    fs::path trash;
    std::string recorded;
    if (onHome) {
        // ownFolder makes one level only, so the parents must be there first.
        fs::create_directories(home.parent_path(), ec);
        if (!ownFolder(home)) return fail("the trash " + home.string() + " cannot be used (" + causeOf(errno) + ")");
        trash = home;
        recorded = original.string();
    } else {
        const fs::path topdir = where.topDirectory ? where.topDirectory(folder) : mountTopDirectory(folder);
        if (topdir.empty()) return fail("the volume of " + folder.string() + " cannot be found");
        std::string reason;
        auto found = volumeTrash(topdir, &reason);
        if (!found) return fail(reason);
        trash = *found;
        const fs::path relative = original.lexically_relative(topdir);
        // Under the top directory "/media/usb", the file "/media/usb/a/b.txt" is recorded as
        // "a/b.txt". A path that would have to climb out with ".." is recorded absolute.
        recorded = relative.empty() || *relative.begin() == ".." ? original.string() : relative.string();
    }
    if (!ownFolder(trash / "files") || !ownFolder(trash / "info"))
        return fail("the trash " + trash.string() + " cannot be used (" + causeOf(errno) + ")");

    const std::string text =
        "[Trash Info]\nPath=" + trashInfoEncoded(recorded) + "\nDeletionDate=" + deletionDate() + "\n";
    const std::string name = file.filename().string();
    const std::string stem = file.stem().string(), ext = file.extension().string();
    for (int n = 0; n < 10000; ++n) {
        // The number goes before the last extension: "a.jpg", then "a.1.jpg", "a.2.jpg", up to
        // 9999.
        const std::string candidate = n == 0 ? name : stem + "." + std::to_string(n) + ext;
        const fs::path info = trash / "info" / (candidate + ".trashinfo");
        // O_EXCL makes creating the info file the claim on the name: of two processes trashing the
        // same name at once, one gets EEXIST and tries the next number.
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail("cannot write in " + (trash / "info").string() + ": " + causeOf(errno));
        }
        std::size_t done = 0;
        int cause = 0;
        while (done < text.size()) {
            ssize_t w = ::write(fd, text.data() + done, text.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write of zero bytes sets no errno, so EIO stands in for the cause.
                cause = w < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(w);
        }
        // close can report a late write error; an earlier cause is kept.
        if (::close(fd) != 0 && cause == 0) cause = errno;
        if (cause == 0) {
            const fs::path target = trash / "files" / candidate;
            if (media::renameWithoutReplacing(file, target)) {
                if (placed) *placed = TrashedFile{file, target, info};
                return true;
            }
            // Saved now, because the unlink below may change errno.
            cause = errno;
        }
        ::unlink(info.c_str());
        if (cause == EEXIST) continue;  // a file of that name without its info file
        return fail(causeOf(cause));
    }
    return fail("no free name in " + trash.string());
}

bool restoreFromTrash(const TrashedFile& trashed, std::string* error) {
    // The info file goes only after the rename has succeeded, so a failed restore leaves the trash
    // entry whole.
    if (!media::renameWithoutReplacing(trashed.inTrash, trashed.original)) {
        if (error) *error = "cannot put " + trashed.original.string() + " back from the trash: " + causeOf(errno);
        return false;
    }
    ::unlink(trashed.info.c_str());
    return true;
}

}  // namespace library
