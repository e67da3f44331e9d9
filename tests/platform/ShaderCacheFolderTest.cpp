// Where Mesa is told to keep its compiled programs: in the application's cache folder unless the
// user named a folder or turned the cache off. The setting is read once, when EGL starts, so each
// case runs in a child process that starts EGL after setting up its environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gl/Context.h"

namespace {

struct Case {
    const char* name;
    const char* userFolder;  // MESA_SHADER_CACHE_DIR before start, or none
    const char* disable;     // MESA_SHADER_CACHE_DISABLE before start, or none
    bool expectApplicationFolder;
    const char* freshCache = nullptr;  // XDG_CACHE_HOME below the test's folder, not made yet
};

const Case kCases[] = {
    {"DefaultGoesToTheApplicationFolder", nullptr, nullptr, true},
    {"DisabledCacheIsLeftOff", nullptr, "true", false},
    {"DisabledSetToFalseStillUsesTheFolder", nullptr, "false", true},
    {"UserFolderIsKept", "/tmp/quillora-user-shader-cache", nullptr, false},
    // A fresh account: the cache folder named by XDG_CACHE_HOME does not exist yet.
    {"FreshAccountMakesTheFolderWithItsParents", nullptr, nullptr, true, "home/.cache"},
};

class ShaderCacheFolder : public ::testing::TestWithParam<Case> {};

TEST_P(ShaderCacheFolder, ChosenWhenEglStarts) {
    const Case& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("quillora-cache-test-" + std::to_string(::getpid()));
    EXPECT_EXIT(
        {
            std::filesystem::create_directories(cache);
            const std::filesystem::path xdg = c.freshCache ? cache / c.freshCache : cache;
            ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
            ::unsetenv("MESA_SHADER_CACHE_DIR");
            ::unsetenv("MESA_GLSL_CACHE_DIR");
            ::unsetenv("MESA_SHADER_CACHE_DISABLE");
            if (c.userFolder) ::setenv("MESA_SHADER_CACHE_DIR", c.userFolder, 1);
            if (c.disable) ::setenv("MESA_SHADER_CACHE_DISABLE", c.disable, 1);
            const auto context = platform::GLContext::create();
            const char* folder = std::getenv("MESA_SHADER_CACHE_DIR");
            const std::string application = (xdg / "quillora").string();
            bool ok = context != nullptr;
            if (c.expectApplicationFolder) {
                ok = ok && folder != nullptr && application == folder && std::filesystem::is_directory(application);
            } else if (c.userFolder) {
                ok = ok && folder != nullptr && std::string(folder) == c.userFolder;
            } else {
                ok = ok && folder == nullptr && !std::filesystem::exists(application);
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::error_code ec;
    std::filesystem::remove_all(cache, ec);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderCacheFolder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
