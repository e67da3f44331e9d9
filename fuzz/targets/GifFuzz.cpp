// The GIF reader: frames composed, delays and the loop count, and the animated picture.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/AnimatedGif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    media::imageFromGif(data, size, 256, &error);
    return 0;
}
