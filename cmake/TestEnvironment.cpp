// Linked into every test program: a test started by hand behaves as under ctest. Qt draws off
// screen and Mesa keeps no shader cache between runs, and the background warm-up's processes run
// at the test's own priority (a test waits for them, among tests that fill every core), unless the
// caller has said otherwise.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {
const bool environmentSet = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("QUILLORA_BACKGROUND_NICE", "0", 0);
    return true;
}();

// Where no runtime folder is named (a build machine, a container), Qt makes one of its own in the
// temporary folder and leaves it there: each test program has a private one instead, removed at
// its end by the process that made it (never by a child forked from it, which ends first).
class RuntimeFolder {
public:
    RuntimeFolder() {
        const char* named = std::getenv("XDG_RUNTIME_DIR");
        if (named != nullptr && named[0] != '\0') return;
        std::string pattern = (std::filesystem::temp_directory_path() / "quillora-runtime-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        owner_ = ::getpid();
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~RuntimeFolder() {
        std::error_code error;
        if (!path_.empty() && ::getpid() == owner_) std::filesystem::remove_all(path_, error);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::string path_;
    pid_t owner_ = 0;
};
const RuntimeFolder runtimeFolder;
}  // namespace
