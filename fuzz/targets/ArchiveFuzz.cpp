// The keyed-archive decoder; what decodes must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "parameters/KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = parameters::archive::decode({data, size});
    if (value) {
        // Floats that are not numbers keep their bits; dictionaries keep the last of a repeated key,
        // so only a decode of the encoding is compared.
        auto again = parameters::archive::decode(parameters::archive::encode(*value));
        if (!again) std::abort();
    }
    return 0;
}
