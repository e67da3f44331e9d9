// The screens' tests share the UI toolkit's test support: one QApplication and the fake clock.
#include "tests/ui/support/UiTestSupport.cpp"
