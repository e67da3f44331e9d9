// The still decoders (JPEG, PNG, TIFF and GIF through the one entry point), with the metadata
// that goes with a picture.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/ImageFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    media::imageWithData(data, size, 512, &error);
    return 0;
}
