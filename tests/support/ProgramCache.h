// The tests' program caches (Mesa's on-disk cache, as the app keeps one): a program made again is
// read back instead of compiled again by the software rasteriser, which is most of the time of the
// tests that draw the same programs on several engines. A cache of the tests is always one of their
// own: a folder the caller named in MESA_SHADER_CACHE_DIR is set aside (never read, written or
// emptied), so a caller's cache can neither change what a test sees nor be changed by one.
//
// - ProgramCacheScope::Process: a fresh temporary folder of this process, removed when it ends.
//   For the tests that count, damage or empty the cache's entries or its warm-up markers (the
//   warm-ups'): they start on an empty cache whatever ran before or beside them.
// - ProgramCacheScope::Run: the folder of the whole test run when ctest names one
//   (QUILLORA_TEST_PROGRAMS, emptied by the run's first test, `program_cache_made_empty`), else one
//   of this process as above. For the sweeps, whose checks compare pictures drawn in the process
//   itself: what another process left there only saves compiling, it never decides a result (an
//   entry read back is the code the compiler makes; Mesa keys it by the driver, LLVM, the CPUs and
//   the compiler's settings).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quillora_test {

enum class ProgramCacheScope { Process, Run };

// The variable through which ctest names the run's folder.
inline constexpr const char* kRunProgramCacheVariable = "QUILLORA_TEST_PROGRAMS";

namespace detail {

inline const std::string& processProgramCacheFolder() {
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
    return folder.path;
}

// The run's folder, one inside it for each setting of the compiler's passes (GALLIVM_PERF), so
// that code made without the optimiser is never read back where it is on, nor the other way.
inline std::string runProgramCacheFolder() {
    const char* named = std::getenv(kRunProgramCacheVariable);
    if (named == nullptr || named[0] != '/') return {};
    std::string setting = "passes-";
    const char* passes = std::getenv("GALLIVM_PERF");
    for (const char* c = passes != nullptr && passes[0] != '\0' ? passes : "default"; *c != '\0'; ++c)
        setting += (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ? *c : '_';
    const std::filesystem::path folder = std::filesystem::path(named) / setting;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return !error && std::filesystem::is_directory(folder, error) ? folder.string() : std::string();
}

}  // namespace detail

// Points Mesa at the cache of `scope` and turns the cache on; call before the first context is
// made (EGL reads the setting then). The folder used; empty (and the cache turned off) when none
// could be made.
inline std::string useTestProgramCache(ProgramCacheScope scope) {
    std::string folder = scope == ProgramCacheScope::Run ? detail::runProgramCacheFolder() : std::string();
    if (folder.empty()) folder = detail::processProgramCacheFolder();
    if (folder.empty()) {
        // Without a folder of ours the cache stays off, rather than on in a folder of the caller's.
        ::unsetenv("MESA_SHADER_CACHE_DIR");
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        return folder;
    }
    ::unsetenv("MESA_GLSL_CACHE_DIR");
    ::setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1);
    ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
    return folder;
}

}  // namespace quillora_test
