// Where the library lives: the user's picture folder (XDG_PICTURES_DIR from the environment or
// the user-dirs file, a folder chosen in the settings taking its place), the index database in
// the XDG data folder and the freedesktop thumbnail cache in the XDG cache folder.
#pragma once

#include <filesystem>
#include <string>

namespace library {

inline constexpr const char* kApplicationAlbumTitle = "Quillora";

struct LibraryPaths {
    std::filesystem::path pictures;    // the store: its subfolders are the albums
    std::filesystem::path indexFile;   // the SQLite database
    std::filesystem::path thumbnails;  // <cache>/thumbnails with "normal" and "large"

    // The paths of this user's session. A non-empty `picturesOverride` (the settings' folder)
    // replaces the XDG picture folder.
    static LibraryPaths forUser(const std::filesystem::path& picturesOverride = {});
    std::filesystem::path applicationAlbum() const { return pictures / kApplicationAlbumTitle; }
};

// $HOME, XDG_DATA_HOME (~/.local/share), XDG_CACHE_HOME (~/.cache), XDG_CONFIG_HOME (~/.config).
std::filesystem::path homeDirectory();
std::filesystem::path xdgDataHome();
std::filesystem::path xdgCacheHome();
std::filesystem::path xdgConfigHome();
// XDG_PICTURES_DIR: the environment, else the line of "user-dirs.dirs" ("$HOME/..." or an
// absolute path), else ~/Pictures.
std::filesystem::path xdgPicturesDirectory();
// The value of one line of a user-dirs file for the key, expanded; empty when absent.
std::filesystem::path parseUserDirsLine(const std::string& text, const std::string& key,
                                        const std::filesystem::path& home);

}  // namespace library
