#include "tests/styles/support/EngineTarget.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

using engine::MoxelGraphicsController;

namespace styles_test {

bool EngineTarget::start() {
    device_ = HM::Graphics::createDevice(nullptr, true, false, false, false);
    if (!device_ || !device_->makeCurrent()) return false;
    engine_ = std::make_unique<MoxelGraphicsController>();
    setEngine(engine_.get());
    return true;
}

EngineTarget::~EngineTarget() {
    if (engine_ && device_) device_->makeCurrent();
    engine_.reset();
}

void usePrivateProgramCache() {
    // A cache folder the caller chose is kept, the cache on in it.
    if (std::getenv("MESA_SHADER_CACHE_DIR") != nullptr) {
        ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
        return;
    }
    static const struct Folder {
        std::string path;
        Folder() {
            std::error_code error;
            std::string pattern = (std::filesystem::temp_directory_path(error) / "quillora-programs-XXXXXX").string();
            if (!error && ::mkdtemp(pattern.data()) != nullptr) path = pattern;
        }
        ~Folder() {
            std::error_code error;
            if (!path.empty()) std::filesystem::remove_all(path, error);
        }
    } folder;
    if (folder.path.empty()) return;
    ::setenv("MESA_SHADER_CACHE_DIR", folder.path.c_str(), 1);
    ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
}

}  // namespace styles_test
