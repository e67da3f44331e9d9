// The desktop's trash, as the freedesktop trash rules lay it out. A file on the home's file system
// goes to the home trash ($XDG_DATA_HOME/Trash); a file on another file system goes to that
// volume's trash at its top directory (its mount point): "$topdir/.Trash/$uid" when
// "$topdir/.Trash" is a real folder (no link) with the sticky bit, otherwise "$topdir/.Trash-$uid".
// Trash folders are made on demand (0700) and used only when they are folders of this user and no
// links. Each file gets its ".trashinfo" (the original path, its bytes percent-encoded: absolute in
// the home trash, relative to the top directory on a volume; the local deletion time) before it is
// renamed into the trash's "files" folder, never over a file there.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace library {

struct TrashLocations {
    // Empty: $XDG_DATA_HOME/Trash.
    std::filesystem::path homeTrash;
    // The top directory of the file system holding the folder; empty: its mount point.
    std::function<std::filesystem::path(const std::filesystem::path& folder)> topDirectory;
    // Whether the file lies on the home trash's file system; empty: compared by device.
    std::function<bool(const std::filesystem::path& file, const std::filesystem::path& homeTrash)> onHomeFileSystem;
};

// Where a file went in the trash: its place under "files" and its info file.
struct TrashedFile {
    std::filesystem::path original;
    std::filesystem::path inTrash;
    std::filesystem::path info;
};

// Moves the file (or link, or folder) into its trash. False with a message naming the cause; the
// file then stays where it was and no info file is left. `placed` (when given) says where it went.
bool trashFile(const std::filesystem::path& file, std::string* error = nullptr, const TrashLocations& where = {},
               TrashedFile* placed = nullptr);
// Puts a file just trashed back where it was (never over a file there) and removes its info file.
bool restoreFromTrash(const TrashedFile& trashed, std::string* error = nullptr);

// The mount point of the file system that holds the folder ("/" at most).
std::filesystem::path mountTopDirectory(const std::filesystem::path& folder);

// The path's bytes percent-encoded for a ".trashinfo" file: letters, digits, "-._~" and "/" kept.
std::string trashInfoEncoded(const std::string& path);

}  // namespace library
