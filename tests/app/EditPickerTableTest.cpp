// The edit screen's two tables agree: every child on the button row other than the wave control is
// a picker with a row of its own (else it would be made as a second wave control), each picker's
// picks take a throttle slot of their own (two pickers sharing one would replace each other's
// changes) and run at once as picks do, and each has its maker, its pick and its example's entry.
#include "app/EditChildScreens.h"
#include "app/EditUpdateThrottle.h"

#include <set>

#include <gtest/gtest.h>

namespace {

TEST(EditPickerTable, EveryChildButTheWaveControlIsAPickerWithASlotOfItsOwn) {
    std::set<app::EditUpdateThrottle::Kind> taken;
    for (const app::EditChildRow& child : app::kEditChildRows) {
        SCOPED_TRACE(child.screenName);
        const app::EditPickerRow* picker = app::pickerRow(child.child);
        if (child.child == app::EditChild::Wave) {
            EXPECT_EQ(picker, nullptr);
            continue;
        }
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->child, child.child);
        EXPECT_TRUE(app::EditUpdateThrottle::isPick(picker->kind));
        EXPECT_TRUE(taken.insert(picker->kind).second) << "a throttle slot taken by two pickers";
        EXPECT_NE(picker->make, nullptr);
        EXPECT_NE(picker->pick, nullptr);
        EXPECT_NE(picker->exampleEntry, nullptr);
    }
}

}  // namespace
