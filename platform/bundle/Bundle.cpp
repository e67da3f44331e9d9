/*
 * Turns a resource name and type into the path of an existing file in one resource folder. A
 * folder set explicitly takes precedence; otherwise the folder is searched for once and the result
 * is kept.
 */
#include "platform/bundle/Bundle.h"

#include <mutex>
#include <system_error>

namespace platform {

namespace {

// A file that every complete resource folder holds.
constexpr const char* kMarkerFile = "featureMask.png";

std::mutex gMutex;
std::filesystem::path gExplicitDirectory;

// The error_code overload makes an unreadable or missing folder count as false instead of
// throwing.
bool holdsResources(const std::filesystem::path& directory) {
    std::error_code error;
    return std::filesystem::is_regular_file(directory / kMarkerFile, error);
}

std::optional<std::filesystem::path> searchDirectory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Climbs from the executable's folder: for /opt/app/bin/tool it tries
        // /opt/app/bin/resources, then /opt/app/resources, and so on. The root is its own parent,
        // so the loop needs the explicit break.
        for (std::filesystem::path p = executable.parent_path(); !p.empty(); p = p.parent_path()) {
            if (holdsResources(p / "resources")) return p / "resources";
            if (p == p.root_path()) break;
        }
    }
#ifdef QUILLORA_SOURCE_DIR
    const std::filesystem::path source = std::filesystem::path(QUILLORA_SOURCE_DIR) / "resources";
    if (holdsResources(source)) return source;
#endif
    return std::nullopt;
}

}  // namespace

// The folder is taken without looking for the marker file. An empty path brings back the searched
// one.
void Bundle::setResourceDirectory(const std::filesystem::path& directory) {
    std::lock_guard lock(gMutex);
    gExplicitDirectory = directory;
}

std::optional<std::filesystem::path> Bundle::resourceDirectory() {
    {
        std::lock_guard lock(gMutex);
        if (!gExplicitDirectory.empty()) return gExplicitDirectory;
    }
    // A failed search is remembered too, so resources that appear later need setResourceDirectory.
    static const std::optional<std::filesystem::path> found = searchDirectory();
    return found;
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name, const std::string& type) {
    // Only direct entries of the folder can be named. An empty type means the name already carries
    // its extension.
    if (name.empty() || name.find('/') != std::string::npos || name.starts_with('.') ||
        type.find('/') != std::string::npos)
        return std::nullopt;
    const std::optional<std::filesystem::path> directory = resourceDirectory();
    if (!directory) return std::nullopt;
    const std::filesystem::path path = *directory / (type.empty() ? name : name + "." + type);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

}  // namespace platform
