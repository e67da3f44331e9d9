// Pictures loaded by name from the application's bundle (platform::Bundle, the "resources"
// folder). A file whose name ends in "@2x" or "@3x" before its extension holds a picture of that
// scale. The uncached form reads the file each time; the cached form keeps what it read for the
// life of the process and answers the same picture for the same name.
#pragma once

#include <string>

#include "media/Image.h"

namespace media {

// imageNamed(name, false).
ImageRef imageFromBundleNamed(const std::string& name);

// With cache, the process-wide named-picture lookup: the file of the name (in the extension when
// the name has none) best fitting the screen's scale ("@3x", "@2x", then the plain name, for a
// 3x screen), read once. Without cache: the name without its extension, with "@2x" appended when
// the screen's scale is 2 or more and useScreenScale is set, looked up as a file of the extension
// and read anew. A missing or unreadable file gives null (and nothing is cached).
ImageRef imageNamed(const std::string& name, bool cache, const std::string& extension = "png",
                    bool useScreenScale = true);

}  // namespace media
