#include "tests/styles/support/WarmUps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "styles/LookWarmUp.h"
#include "styles/ProgramWarmer.h"
#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"

namespace styles_test {

void compileQuickly() {
    setenv("GALLIVM_PERF", "nopt", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    usePrivateProgramCache();
    styles::useWarmingSizes({{96, 72}, {96, 64}});
}

void markWarmAllBut(const std::set<std::string, std::less<>>& left) {
    const std::optional<styles::WarmLooks> markers = styles::WarmLooks::forThisProcess();
    ASSERT_TRUE(markers) << "the test's program cache has no markers";
    const char* cache = std::getenv("MESA_SHADER_CACHE_DIR");
    ASSERT_NE(cache, nullptr);
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(cache) / "quillora-warm-looks", error);
    for (const styles::ListedLook& listed : styles::listedLooks()) {
        if (left.count(listed.title)) continue;
        const styles::StylePreset* look = styles::findLook(listed.className);
        ASSERT_NE(look, nullptr) << listed.title;
        const std::optional<styles::ProgramKeyHashes> keys =
            styles::lookProgramKeys(*look, "Noise", styles::ProgramWarmer::kLayout);
        ASSERT_TRUE(keys.has_value()) << listed.title;
        markers->markWarm(listed.className, *keys);
    }
}

}  // namespace styles_test
