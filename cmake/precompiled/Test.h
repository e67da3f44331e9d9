// What the test programs that use no Qt share: the standard headers and GoogleTest.
#include "cmake/precompiled/Standard.h"

#include <gtest/gtest.h>
