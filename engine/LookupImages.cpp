#include "engine/LookupImages.h"

#include <png.h>

#include <cstdio>
#include <mutex>
#include <system_error>

namespace engine {

namespace {

// A file that every complete resource folder holds.
constexpr const char* kMarkerFile = "featureMask.png";

std::mutex gMutex;
std::filesystem::path gExplicitDirectory;

bool holdsImages(const std::filesystem::path& directory) {
    std::error_code error;
    return std::filesystem::is_regular_file(directory / kMarkerFile, error);
}

std::optional<std::filesystem::path> searchDirectory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (std::filesystem::path p = executable.parent_path(); !p.empty(); p = p.parent_path()) {
            if (holdsImages(p / "resources")) return p / "resources";
            if (p == p.root_path()) break;
        }
    }
#ifdef QUILLORA_SOURCE_DIR
    const std::filesystem::path source = std::filesystem::path(QUILLORA_SOURCE_DIR) / "resources";
    if (holdsImages(source)) return source;
#endif
    return std::nullopt;
}

void logMissing(const std::string& fileName, const char* reason) {
    std::fprintf(stderr, "Lookup image \"%s\": %s\n", fileName.c_str(), reason);
}

}  // namespace

void setResourceDirectory(const std::filesystem::path& directory) {
    std::lock_guard lock(gMutex);
    gExplicitDirectory = directory;
}

std::optional<std::filesystem::path> resourceDirectory() {
    {
        std::lock_guard lock(gMutex);
        if (!gExplicitDirectory.empty()) return gExplicitDirectory;
    }
    static const std::optional<std::filesystem::path> found = searchDirectory();
    return found;
}

std::optional<LookupImage> loadLookupImage(const std::string& fileName) {
    // Only plain names: a name never reaches outside the resource folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName.starts_with('.')) {
        logMissing(fileName, "not a resource name");
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> directory = resourceDirectory();
    if (!directory) {
        logMissing(fileName, "no resource folder found");
        return std::nullopt;
    }
    const std::string path = (*directory / fileName).string();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        logMissing(fileName, "missing or unreadable");
        return std::nullopt;
    }
    const bool color = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    image.format = color ? PNG_FORMAT_RGBA : PNG_FORMAT_GRAY;
    LookupImage result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.channels = color ? 4 : 1;
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        logMissing(fileName, "could not be decoded");
        return std::nullopt;
    }
    return result;
}

}  // namespace engine
