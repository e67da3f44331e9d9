// Linked into the test programs that build the same programs on several engines in one case (a
// fresh engine to compare with, a sweep of option sets): the process gets a program cache of its
// own (Mesa's on-disk cache, as the app keeps one) in a fresh temporary folder removed when the
// process ends. A program made again is then read back instead of compiled again by the software
// rasteriser, which is most of the time of those tests; the programs, draws and checks stay the
// same, and nothing is kept between runs. A cache folder the caller chose stands, the cache on in it.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateProgramCache {
    std::string path;
    PrivateProgramCache() {
        if (std::getenv("MESA_SHADER_CACHE_DIR") != nullptr) {
            ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
            return;
        }
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "quillora-programs-XXXXXX").string();
        if (error || ::mkdtemp(pattern.data()) == nullptr) return;
        path = pattern;
        ::setenv("MESA_SHADER_CACHE_DIR", path.c_str(), 1);
        ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
    }
    ~PrivateProgramCache() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
    }
};

const PrivateProgramCache cache;

}  // namespace
