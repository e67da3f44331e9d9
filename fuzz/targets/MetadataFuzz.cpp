// The metadata reader of still files.
#include <cstddef>
#include <cstdint>

#include "media/Metadata.h"
#include "media/MetadataCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto metadata = media::readMetadata(data, size)) (void)metadata->imageOrientation();
    return 0;
}
