// The listed looks by their place in the list, and the name a test reports a look by.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "styles/StyleRegistry.h"

namespace styles_test {

// How many looks the style list holds.
inline int listedCount() {
    return static_cast<int>(styles::listedLooks().size());
}

// The listed look at `index` (taken round the list).
inline const styles::StylePreset& listedLook(std::size_t index) {
    const auto& listed = styles::listedLooks();
    const styles::StylePreset* look = styles::findLook(listed[index % listed.size()].className);
    EXPECT_NE(look, nullptr);
    return *look;
}

// The look's title, or its class name where it has none.
inline std::string titleOf(const styles::StylePreset& look) {
    return look.title().empty() ? std::string(look.className()) : std::string(look.title());
}

}  // namespace styles_test
