// What the test programs on Qt share: the standard and Qt headers and GoogleTest.
#include "cmake/precompiled/Qt.h"

#include <gtest/gtest.h>
