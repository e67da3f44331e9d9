#include "engine/LookupImages.h"

#include <png.h>

#include "platform/bundle/Bundle.h"

#include <cstdio>

namespace engine {

namespace {

void logMissing(const std::string& fileName, const char* reason) {
    std::fprintf(stderr, "Lookup image \"%s\": %s\n", fileName.c_str(), reason);
}

}  // namespace

void setResourceDirectory(const std::filesystem::path& directory) {
    platform::Bundle::setResourceDirectory(directory);
}

std::optional<std::filesystem::path> resourceDirectory() {
    return platform::Bundle::resourceDirectory();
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
