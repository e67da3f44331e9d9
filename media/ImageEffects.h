// Colour, effect and drawing utilities on pictures: colour-space tests and conversion, average
// colour, tint and gradient, grey and alpha edits, stack blur, rounded corners, solid-colour
// pictures and compositing. Results are new pictures.
#pragma once

#include "media/Canvas.h"
#include "media/Image.h"

namespace platform {
class PixelBuffer;
}

namespace media {

bool CGColorSpaceIsDisplayP3(ColorSpace space);
bool CGColorSpaceIsDisplayP3(const Image& image);
// Whether the buffer's colour-primaries attachment names the P3 D65 primaries.
bool CVImageBufferIsDisplayP3(const platform::PixelBuffer& buffer);
// The bitmap redrawn in the space (B, G, R, A premultiplied, scale 1).
ImageRef convertToColorSpace(const Image& image, ColorSpace space);

// The picture averaged to one pixel; alpha 1.
Color averageColor(const Image& image);
ImageRef tintedImage(const Image& image, const Color& color, BlendMode mode = BlendMode::Color,
                     double scale = 0);
ImageRef applyGradient(const Image& image, const Color& color, BlendMode mode = BlendMode::Color,
                       double scale = 0);
// Grey picture keeping the alpha, the scale and the orientation.
ImageRef grayscaleImage(const Image& image);
// R, G, B, A premultiplied-last redraw with every alpha 255 (removeAlpha) or 255 - alpha.
ImageRef removeAlpha(const Image& image);
ImageRef invertAlpha(const Image& image);
ImageRef addAlpha(const Image& image, double alpha);
// Pixels within 1.5 of the colour (per channel, in 0 ... 255) become transparent.
ImageRef makeColorTransparent(const Image& image, const Color& color);
// No automatic enhancement filters exist here: the picture itself.
ImageRef autoAdjust(const ImageRef& image);
ImageRef autoAdjustWithReferenceImage(const ImageRef& image, const ImageRef& reference);
// Stack blur of the colour channels with the radius; alpha bytes stay. Radius 0 or an empty
// picture gives the picture itself.
ImageRef blur(const ImageRef& image, unsigned radius);
// The picture itself when its bitmap has alpha, else a premultiplied-first redraw.
ImageRef imageWithAlpha(const ImageRef& image);
// Clipped to a rounded rectangle inset by the border, corner radius in points.
ImageRef roundCorners(const ImageRef& image, int cornerSize, int borderSize);

// A picture of the size (scale 1) filled with the colour; null without a colour.
ImageRef imageWithColor(const Color* color, Size size);
// The picture at its size with the other drawn over it in the rectangle (alpha 1 or given).
ImageRef drawImage(const Image& image, const Image& other, Rect rect);
ImageRef drawImage(const Image& image, const Image& other, double alpha, Rect rect);

}  // namespace media
