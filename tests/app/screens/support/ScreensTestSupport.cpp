// The screens' tests share the UI toolkit's test support: one QApplication and the fake clock.
#include "tests/ui/support/UiTestSupport.cpp"
#include "tests/support/QtWarnings.h"

namespace {
// Every screen test fails on a Qt warning printed while its screens are drawn (set up after the
// QApplication, whose environment is registered first).
class StrictWarnings : public ::testing::Environment {
public:
    void SetUp() override { quillora_test::installStrictQtWarnings(); }
};
const auto* const gStrictWarnings = ::testing::AddGlobalTestEnvironment(new StrictWarnings);
}  // namespace
