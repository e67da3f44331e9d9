// Exiv2 with its deprecation warnings silenced (its auto pointers), set up once per process.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace library {

// Our XMP namespace and its prefix.
inline constexpr const char* kXmpNamespace = "http://ns.hollowmere.com/quillora/1.0/";
inline constexpr const char* kXmpPrefix = "quillora";

// Mutes exiv2's log, initialises its XMP toolkit and registers our namespace "quillora".
void ensureExiv2();

}  // namespace library
