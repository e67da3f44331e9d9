#include "media/Orientation.h"

namespace media {

bool HMImageOrientation::fromTransform(const AffineTransform* t, std::int64_t* out) {
    std::int64_t code = 0;
    bool known = false;
    if (t) {
        struct Row {
            double a, b, c, d;
            std::int64_t code;
        };
        static constexpr Row rows[] = {
            {1, 0, 0, 1, 0}, {-1, 0, 0, -1, 1}, {0, -1, 1, 0, 2}, {0, 1, -1, 0, 3}};
        for (const Row& r : rows) {
            if (t->a == r.a && t->b == r.b && t->c == r.c && t->d == r.d) {
                code = r.code;
                known = true;
                break;
            }
        }
    }
    if (out) *out = code;
    return known;
}

std::int32_t ImageMetadataUtility::metadataOrientationFromImageOrientation(std::int64_t orientation) {
    static constexpr std::int32_t table[] = {1, 3, 8, 6, 2, 4, 5, 7};
    if (orientation < 0 || orientation > 7) return 1;
    return table[orientation];
}

ImageOrientation ImageMetadataUtility::imageOrientationFromMetadataOrientation(std::int32_t orientation) {
    static constexpr std::int64_t table[] = {0, 4, 1, 5, 6, 3, 7, 2};
    if (orientation < 1 || orientation > 8) return ImageOrientation::Up;
    return static_cast<ImageOrientation>(table[orientation - 1]);
}

}  // namespace media
