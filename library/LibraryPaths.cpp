/*
 * Resolves the user's folders from the environment afresh on each call and caches nothing. A
 * variable that is unset, empty or relative counts as absent, and the fallback is then built on
 * the home folder. The picture folder has one step more: the user-dirs file is parsed between the
 * environment and the fallback. LibraryPaths::forUser joins the results and creates no folder
 * itself.
 */
#include "library/LibraryPaths.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/files/RegularFile.h"

namespace library {

namespace fs = std::filesystem;

namespace {

fs::path envPath(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return {};
    fs::path p(v);
    return p.is_absolute() ? p : fs::path();  // relative values are ignored, as the base-directory rules ask
}

}  // namespace

fs::path homeDirectory() {
    fs::path home = envPath("HOME");
    // Without a usable HOME the root stands in, so paths built on it stay absolute.
    return home.empty() ? fs::path("/") : home;
}

fs::path xdgDataHome() {
    fs::path p = envPath("XDG_DATA_HOME");
    return p.empty() ? homeDirectory() / ".local" / "share" : p;
}

fs::path xdgCacheHome() {
    fs::path p = envPath("XDG_CACHE_HOME");
    return p.empty() ? homeDirectory() / ".cache" : p;
}

fs::path xdgConfigHome() {
    fs::path p = envPath("XDG_CONFIG_HOME");
    return p.empty() ? homeDirectory() / ".config" : p;
}

// Reads the whole text and keeps the last line that fits, so a later entry overrides an earlier
// one; lines that do not parse are skipped.
fs::path parseUserDirsLine(const std::string& text, const std::string& key, const fs::path& home) {
    std::istringstream in(text);
    std::string line;
    fs::path found;
    while (std::getline(in, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        if (line.compare(start, key.size(), key) != 0) continue;
        std::size_t eq = start + key.size();
        // The '=' must follow the key at once, so a longer name that merely begins with the key is
        // no match.
        if (eq >= line.size() || line[eq] != '=') continue;
        std::string value = line.substr(eq + 1);
        if (value.size() < 2 || value.front() != '"') continue;
        std::size_t close = value.find('"', 1);
        if (close == std::string::npos) continue;
        value = value.substr(1, close - 1);
        if (value.rfind("$HOME", 0) == 0) {
            std::string rest = value.substr(5);
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            // With home /home/u, "$HOME/Pics/A" leaves "Pics/A" and gives /home/u/Pics/A; with its
            // leading slash kept, operator/ would drop the home part.
            found = rest.empty() ? home : home / rest;
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
    }
    return found;
}

fs::path xdgPicturesDirectory() {
    fs::path p = envPath("XDG_PICTURES_DIR");
    if (!p.empty()) return p;
    if (const std::optional<std::string> text = platform::readRegularFile(xdgConfigHome() / "user-dirs.dirs", 1u << 20)) {
        fs::path found = parseUserDirsLine(*text, "XDG_PICTURES_DIR", homeDirectory());
        // A value equal to the home folder means the user switched the folder off.
        if (!found.empty() && found != homeDirectory()) return found;
    }
    return homeDirectory() / "Pictures";
}

LibraryPaths LibraryPaths::forUser(const fs::path& picturesOverride) {
    LibraryPaths paths;
    paths.pictures = picturesOverride.empty() ? xdgPicturesDirectory() : picturesOverride;
    paths.indexFile = xdgDataHome() / "quillora" / "library.sqlite";
    paths.thumbnails = xdgCacheHome() / "thumbnails";
    return paths;
}

}  // namespace library
