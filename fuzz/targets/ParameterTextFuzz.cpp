// The parameter text forms: "NAME=TEXT" assignments, and the describe and parse rules of one key
// (chosen by the first two bytes) for a value (the next four) and a text (the rest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parameters/ParameterAssignment.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto assignment = parameters::parseParameterAssignment(text, error)) {
        const parameters::Parameter* p = parameters::findParameter(assignment->key);
        // What an assignment gives is always within the parameter's range.
        if (!p || !parameters::isWithinRange(*p, assignment->value)) std::abort();
    }
    if (size >= 6) {
        const auto& vocabulary = parameters::vocabulary();
        const std::size_t index = (std::size_t(data[0]) << 8 | data[1]) % vocabulary.size();
        float x;
        std::memcpy(&x, data + 2, sizeof x);
        const parameters::Parameter& p = vocabulary[index];
        (void)parameters::describeValue(p.key, x);
        (void)parameters::parseValue(p.key, text.substr(6));
        (void)parameters::parseValueStrict(p, text.substr(6));
        (void)parameters::heldToRange(p, x);
    }
    return 0;
}
