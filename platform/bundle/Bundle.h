// The application's bundle: the one "resources" folder its images and other files ship in,
// found next to the executable or in a folder above it (a build folder inside the source tree
// finds the tree's own), else in the source tree the program was built from. A test or the
// application may name another folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct Bundle {
    // Uses this folder from now on (an empty path returns to the search).
    static void setResourceDirectory(const std::filesystem::path& directory);
    // The folder in use, or none when no folder was found.
    static std::optional<std::filesystem::path> resourceDirectory();

    // The path of "<name>.<type>" (just "<name>" for an empty type) in the resource folder when
    // that file exists. Only plain names are looked up: a name with a '/' or a leading '.' never
    // reaches outside the folder and gives none.
    static std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type);
};

}  // namespace platform
