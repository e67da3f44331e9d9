// The XMP sidecar reader beside a picture: the favourite flag, the adjustment data and the
// rendered version's file name. What it reads, written back, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/ScratchFolder.h"
#include "library/Sidecar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder("xmp_sidecar");
    const std::filesystem::path picture = folder.path() / "photo.jpg";
    folder.write("photo.jpg.xmp", data, size);
    std::string error;
    const std::optional<library::Sidecar> sidecar = library::readSidecar(picture, &error);
    if (!sidecar) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    // A rendered version is only ever a plain name inside the album's folder.
    if (sidecar->renderedVersion.find('/') != std::string::npos || sidecar->renderedVersion == "..")
        std::abort();
    library::Sidecar changed = *sidecar;
    changed.favorite = !changed.favorite;
    if (library::writeSidecar(picture, changed, &error)) {
        const std::optional<library::Sidecar> back = library::readSidecar(picture, &error);
        if (!back || back->favorite != changed.favorite) std::abort();
    }
    return 0;
}
