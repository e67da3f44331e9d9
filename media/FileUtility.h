// Temporary files and safe file writing.
//
// Every temporary file of the process lives in one private folder (mode 0700, made on first
// use under the system's temporary directory and removed when the process exits; its name carries
// the process's tag, so that a later start removes it when the process was killed), so that
// concurrent processes never meet and cleaning up never touches anything else. Names handed
// out stay reserved until they are given back, so two writers in one process never get the
// same name either.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace media {

class HMFileUtility {
public:
    // The process's private temporary folder; empty when it cannot be made.
    static std::filesystem::path temporaryDirectory();
    // A free name in the private folder for the file name ("QuilloraVideo.mov" gives that
    // name, or QuilloraVideo1.mov ... while earlier ones are held). Empty on failure.
    static std::string temporaryFilename(const std::string& name);

    // A free name for the path: the path itself or "<path without extension><n>.<extension>"
    // (a path without extension keeps the dot: a -> a1.), skipping names that are pending
    // deletion, in use or handed out and not yet given back. Runs the clean-up first. Null in,
    // null out.
    static std::optional<std::string> uniqueFilename(const std::optional<std::string>& path);
    static std::string uniqueFilename(const std::string& path, std::int32_t iteration);
    // Gives the name back: it joins the pending-delete set and the clean-up removes its file
    // unless it is in use. Only files inside the private folder are ever removed.
    static void markUniqueFilenameForDelete(const std::optional<std::string>& path);
    // Holds (true) or releases (false) a name; a held name is neither removed nor handed out.
    static void markUniqueFilename(const std::optional<std::string>& path, bool inUse);
    // The clean-up: removes the file of every pending name that is not in use.
    static void checkAndValidateFileNames();
    static void ensureInitialization();
};

// The mode every file we write gets: 0644 less the process's umask. (Files private by design, in
// the private temporary folder, keep the 0600 they are made with.)
unsigned newFileMode();

// Writes the bytes to a hidden partial file in the target's folder (named with the process's tag)
// and renames it into place, so the target is either the complete new file or untouched. A file it
// replaces keeps its mode and owner as copyFileOver's does. False on any failure, with nothing left
// behind and the cause (the system's words for it: "No space left on device") in error.
bool writeFileAtomically(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size,
                         std::string* error = nullptr);
inline bool writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                                std::string* error = nullptr) {
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}
// Flushes the folder's entries (a name renamed into it) to the disk. False with errno set.
bool syncFolder(const std::filesystem::path& folder);
// Renames without ever replacing a file: renameat2 with RENAME_NOREPLACE; where the file system
// does not offer it, a hard link then an unlink; where it has no hard links either, the name is
// first taken with an exclusive create and the file renamed over that empty placeholder. False
// with errno set (EEXIST when the name is taken).
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Puts a finished file in place: given the mode and owner of the file it replaces (as
// copyFileOver does), synced to the disk, renamed over the target, then the folder synced, so that
// after a crash the target is the whole old file or the whole new one.
// False with the reason (the temporary file is left for the caller).
bool commitFile(const std::filesystem::path& temporary, const std::filesystem::path& target,
                std::string* error = nullptr);
// Copies everything from one open file to another in a stream (copy_file_range, else sendfile,
// else read and write through a small buffer): never more than a buffer is held in memory. False
// with errno set to the cause.
bool copyFileContents(int from, int to);
// Copies the file into the folder under the first free name of `nameFor(0)`, `nameFor(1)`...: the
// bytes streamed into a hidden partial file in the folder (named with the process's tag, mode 0644
// less the umask) and synced, then renamed without replacing; the folder synced. A name taken
// meanwhile is skipped, never replaced. The new path, or null with the reason (nothing left behind).
std::optional<std::filesystem::path> copyFileIntoFolder(const std::filesystem::path& source,
                                                        const std::filesystem::path& folder,
                                                        const std::function<std::string(int)>& nameFor,
                                                        std::string* error = nullptr);
// Copies the file over the target: the bytes streamed into a hidden partial file beside it (named
// with the process's tag) and synced, renamed over the target, the folder synced. The new file
// keeps the mode of the file it replaces and, as far as the process may, its owner and group (a
// new name gets 0644 less the umask); the set-user and set-group bits go where the owner cannot be
// kept, the set-group bit where the group cannot. The target is the whole new file, or on any
// failure as it was, with nothing left behind;
// false with the cause ("cannot write <target>: No space left on device") in error.
bool copyFileOver(const std::filesystem::path& source, const std::filesystem::path& target,
                  std::string* error = nullptr);
// The same for files that go together (a Live Photo's still and movie): all are copied beside their
// targets before any is put in place, and a failure at any step leaves every target as it was.
bool copyFilesOver(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& copies,
                   std::string* error = nullptr);
// Reads a whole regular file. The file is opened without blocking and refused unless it is a
// regular file (a FIFO or a device never stalls or floods the reader). The first headerSize bytes
// are read first; limitFor answers, from them, the most bytes the whole file may hold (0 refuses
// it), and a larger file is refused before its body is read. On failure nullopt, with a one-line
// reason in error when given.
using FileSizeLimit = std::function<std::size_t(std::span<const std::uint8_t> header)>;
std::optional<std::vector<std::uint8_t>> readFileChecked(const std::filesystem::path& path,
                                                         std::size_t headerSize, const FileSizeLimit& limitFor,
                                                         std::string* error = nullptr);
// Reads a whole regular file; nullopt when it cannot be read or is larger than maxBytes.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path,
                                                  std::size_t maxBytes = std::size_t(1) << 31);

}  // namespace media
