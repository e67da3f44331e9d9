#pragma once

#include <string>
#include <string_view>

namespace foundation {

// Escapes every byte of `bytes` as %XX (upper-case hex) except the ASCII letters and digits and
// the punctuation listed in `kept`. Works on raw bytes, whatever the locale: a file name that is
// not UTF-8 keeps its own bytes.
std::string percentEncoded(std::string_view bytes, std::string_view kept = {});

}  // namespace foundation
