#pragma once

#include <charconv>
#include <string_view>

namespace bench {

// A whole decimal number within [low, high], the whole text and nothing else; `value` is left as
// it was otherwise.
inline bool parseInt(std::string_view text, int low, int high, int& value) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

}  // namespace bench
