// The preset statement parser and the resolution of bases, keys-of and layer maps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "styles/PresetLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const styles::PresetSource source{"fuzz.txt", text};
    styles::PresetLibrary library({&source, 1});
    library.resolveAll();
    for (std::string_view name : library.lookNames()) {
        if (const styles::StylePreset* preset = library.find(std::string(name))) (void)preset->dictionary();
    }
    return 0;
}
