// The lookup images the application ships next to its executable: the tone-map curves of the
// colour-adjustment stages and the soft feature-mask stamps. They live in one resource folder,
// "resources", found next to the executable or in a folder above it (a build folder inside the
// source tree finds the tree's own), or in the source tree the engine was built from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// An 8-bit image: RGBA when the file has colour (channels 4), one gray channel otherwise
// (channels 1). Rows top first, packed.
struct LookupImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;
};

// Uses this folder from now on (an empty path returns to the search).
void setResourceDirectory(const std::filesystem::path& directory);
// The folder in use, or none when no folder holds the images.
std::optional<std::filesystem::path> resourceDirectory();

// Loads a PNG by file name from the resource folder. A missing or unreadable image gives none
// and one line on the error stream naming it.
std::optional<LookupImage> loadLookupImage(const std::string& fileName);

}  // namespace engine
