#include "media/BundleImages.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "media/Canvas.h"
#include "media/ImageFiles.h"
#include "platform/bundle/Bundle.h"

namespace media {

namespace {

// The name without its path extension ("a.png" -> "a"; a leading dot is no extension).
std::string withoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Reads "<stem>.<type>" from the bundle; the stem's "@2x" or "@3x" gives the scale.
ImageRef readBundleImage(const std::string& stem, const std::string& type) {
    const auto path = platform::Bundle::pathForResource(stem, type);
    if (!path) return nullptr;
    const ImageRef image = imageWithContentsOfFile(*path);
    if (!image) return nullptr;
    double scale = 1;
    if (stem.ends_with("@2x")) scale = 2;
    if (stem.ends_with("@3x")) scale = 3;
    return scale == 1 ? image : Image::create(image->bitmap(), scale, image->imageOrientation());
}

std::mutex gCacheMutex;
std::map<std::string, ImageRef>& bundleImageCache() {
    static std::map<std::string, ImageRef> images;
    return images;
}

ImageRef cachedImageNamed(const std::string& name, const std::string& extension) {
    const std::string given = extensionOf(name);
    const std::string stem = withoutExtension(name);
    const std::string type = given.empty() ? extension : given;
    const std::string key = stem + "." + type;
    std::lock_guard lock(gCacheMutex);
    if (auto it = bundleImageCache().find(key); it != bundleImageCache().end()) return it->second;
    // The screen's own scale first, then the smaller ones, then the larger ones.
    const int screen = std::clamp(static_cast<int>(std::lround(screenScale())), 1, 3);
    std::vector<int> order;
    for (int s = screen; s >= 1; --s) order.push_back(s);
    for (int s = screen + 1; s <= 3; ++s) order.push_back(s);
    for (int s : order) {
        if (ImageRef image = readBundleImage(s == 1 ? stem : stem + "@" + std::to_string(s) + "x", type)) {
            bundleImageCache()[key] = image;
            return image;
        }
    }
    return nullptr;
}

}  // namespace

ImageRef imageFromBundleNamed(const std::string& name) {
    return imageNamed(name, false);
}

ImageRef imageNamed(const std::string& name, bool cache, const std::string& extension, bool useScreenScale) {
    if (cache) return cachedImageNamed(name, extension);
    std::string stem = withoutExtension(name);
    if (useScreenScale && screenScale() >= 2) stem += "@2x";
    return readBundleImage(stem, extension);
}

}  // namespace media
