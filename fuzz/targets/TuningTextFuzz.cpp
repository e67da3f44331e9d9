// The tuning text a user pastes into the panel: the checked reader, the literal replace and the
// summary of what did not load.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "parameters/ParameterVocabulary.h"
#include "render_view/TuningText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const render_view::TuningParse parse = render_view::parseTuningText(text);
    // Whatever loads names a known parameter and is a finite value within 0..1.
    for (const render_view::TuningEntry& entry : parse.entries)
        if (!parameters::findParameter(entry.name) || !std::isfinite(entry.value) || entry.value < 0.0f ||
            entry.value > 1.0f)
            std::abort();
    (void)render_view::tuningSummary(parse);
    // The first line is what to search for, the second what to put in its place.
    const std::size_t first = text.find('\n');
    if (first != std::string_view::npos) {
        const std::size_t second = text.find('\n', first + 1);
        if (second != std::string_view::npos) {
            const std::string out = render_view::replacedText(text.substr(second + 1), text.substr(0, first),
                                                              text.substr(first + 1, second - first - 1));
            if (first == 0 && out != text.substr(second + 1)) std::abort();  // an empty search changes nothing
        }
    }
    return 0;
}
