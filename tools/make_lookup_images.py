#!/usr/bin/env python3
"""Writes the lookup images the engine loads from resources/: one tone-map curve image per named
tone map ("toneMap" + name + ".png") and the two soft feature-mask stamps ("featureMask.png",
"featureMaskInverted.png").

Run from anywhere: python3 tools/make_lookup_images.py [output folder, default resources/]. Only
the standard library is used, and the output is deterministic; the build never runs this script,
its output is kept in the source tree.

Image forms, as the colour-adjustment program reads them:
- per-channel maps: 256 x 1 RGB; the red curve in red, green in green, blue in blue, input value
  x at column x (read at (value, 0.5));
- "Gotham": 256 x 64 RGB; row j holds the curves for the gray value (j + 0.5) / 64 (read at
  (value, gray)), rows stored first to last as texture rows 0 to 63;
- "Inkwell": 256 x 1 gray; one curve read through the gray value.
"""

import math
import os
import struct
import sys
import zlib

# Row 0 "None" has no image; rows 1 to 64 in table order.
NAMES = [
    "Gotham", "Amaro", "Mayfair", "Rise", "Hudson", "Valencia", "XProII", "Sierra", "Willow", "LoFi",
    "Earlybird", "Sutro", "Toaster", "Brannan", "Inkwell", "Walden", "Hefe", "Nashville", "1977", "Kelvin",
    "CrossProcess", "Portra", "Provia", "Velvia", "Afterglow", "August March", "Aurora", "Cold Heart",
    "Electric", "Golden Hour", "Humming Bees", "Midnight Hour", "Moth Wings", "Rivers and Rain",
    "Snow White", "Sparks", "Twin Lungs", "Wild at Heart", "Window Warmth", "Alice in Wonderland",
    "Ambers", "Blue Poppies", "Blue Yellow Field", "Carousel", "Cold Desert", "Digital Film",
    "Documentary", "Ghosts in Your Head", "Good Luck Charm", "Green Envy", "Hummingbirds", "Kiss Kiss",
    "Left Hand Blues", "Light Paradise", "Lullabye", "Old Postcards I", "Old Postcards II",
    "Peacock Feathers", "Pistol", "Ragdoll", "Rose Thorns One", "Rose Thorns Two", "Set You Free",
    "Toes in the Ocean",
]

# Film-like character of each map: contrast (S-curve amount, negative flattens), fade (lifted
# blacks), crush (lowered whites), warmth (+ warm, - cool), tint (+ magenta, - green), and a
# shadow tint and highlight tint (r, g, b offsets) for split toning.
#            contrast fade  crush warmth tint  shadow tint            highlight tint
LOOKS = {
    "Gotham":              (0.55, 0.00, 0.04, -0.20, 0.00, (0.00, 0.01, 0.04), (0.00, 0.00, 0.02)),
    "Amaro":               (0.10, 0.10, 0.02, 0.05, 0.02, (0.02, 0.00, 0.05), (0.03, 0.02, 0.00)),
    "Mayfair":             (0.15, 0.04, 0.02, 0.15, 0.05, (0.03, 0.00, 0.02), (0.04, 0.02, 0.00)),
    "Rise":                (-0.05, 0.08, 0.00, 0.20, 0.02, (0.04, 0.02, 0.00), (0.03, 0.02, 0.00)),
    "Hudson":              (0.20, 0.05, 0.03, -0.25, 0.00, (0.00, 0.02, 0.05), (0.00, 0.02, 0.04)),
    "Valencia":            (0.05, 0.07, 0.03, 0.25, 0.03, (0.04, 0.01, 0.00), (0.03, 0.02, 0.00)),
    "XProII":              (0.45, 0.00, 0.00, 0.10, -0.04, (0.00, 0.00, 0.06), (0.05, 0.04, 0.00)),
    "Sierra":              (-0.10, 0.12, 0.04, 0.15, 0.02, (0.03, 0.02, 0.02), (0.02, 0.01, 0.00)),
    "Willow":              (0.10, 0.08, 0.05, 0.05, 0.04, (0.02, 0.00, 0.03), (0.02, 0.02, 0.00)),
    "LoFi":                (0.60, 0.00, 0.00, 0.10, 0.00, (0.00, 0.00, 0.00), (0.02, 0.02, 0.00)),
    "Earlybird":           (0.10, 0.10, 0.08, 0.35, 0.02, (0.05, 0.02, 0.00), (0.04, 0.03, 0.00)),
    "Sutro":               (0.30, 0.02, 0.10, 0.05, 0.06, (0.03, 0.00, 0.03), (0.02, 0.00, 0.00)),
    "Toaster":             (0.25, 0.06, 0.05, 0.40, 0.03, (0.06, 0.00, 0.00), (0.05, 0.03, 0.00)),
    "Brannan":             (0.40, 0.03, 0.06, 0.10, -0.03, (0.02, 0.03, 0.00), (0.03, 0.03, 0.00)),
    "Inkwell":             (0.25, 0.03, 0.02, 0.00, 0.00, (0.00, 0.00, 0.00), (0.00, 0.00, 0.00)),
    "Walden":              (-0.05, 0.10, 0.00, 0.20, -0.02, (0.04, 0.04, 0.00), (0.04, 0.04, 0.00)),
    "Hefe":                (0.35, 0.00, 0.03, 0.25, 0.00, (0.02, 0.00, 0.00), (0.04, 0.02, 0.00)),
    "Nashville":           (0.05, 0.12, 0.02, 0.20, 0.06, (0.02, 0.00, 0.06), (0.06, 0.03, 0.00)),
    "1977":                (0.00, 0.14, 0.05, 0.15, 0.08, (0.06, 0.02, 0.02), (0.04, 0.02, 0.00)),
    "Kelvin":              (0.15, 0.05, 0.00, 0.50, 0.00, (0.06, 0.02, 0.00), (0.05, 0.03, 0.00)),
    "CrossProcess":        (0.35, 0.04, 0.02, 0.00, -0.10, (0.00, 0.02, 0.08), (0.06, 0.06, 0.00)),
    "Portra":              (0.05, 0.05, 0.02, 0.12, 0.02, (0.01, 0.01, 0.02), (0.03, 0.02, 0.00)),
    "Provia":              (0.25, 0.02, 0.01, -0.05, 0.00, (0.00, 0.00, 0.02), (0.00, 0.01, 0.01)),
    "Velvia":              (0.40, 0.01, 0.01, 0.05, 0.04, (0.02, 0.00, 0.03), (0.02, 0.01, 0.00)),
    "Afterglow":           (0.10, 0.08, 0.03, 0.30, 0.08, (0.05, 0.00, 0.03), (0.05, 0.03, 0.00)),
    "August March":        (0.05, 0.10, 0.04, 0.25, -0.02, (0.03, 0.03, 0.00), (0.04, 0.03, 0.00)),
    "Aurora":              (0.15, 0.06, 0.02, -0.15, -0.08, (0.00, 0.04, 0.05), (0.02, 0.04, 0.02)),
    "Cold Heart":          (0.20, 0.05, 0.03, -0.40, 0.02, (0.00, 0.02, 0.07), (0.00, 0.02, 0.05)),
    "Electric":            (0.50, 0.00, 0.00, -0.10, 0.10, (0.03, 0.00, 0.08), (0.04, 0.00, 0.04)),
    "Golden Hour":         (0.10, 0.06, 0.02, 0.55, 0.03, (0.06, 0.02, 0.00), (0.06, 0.04, 0.00)),
    "Humming Bees":        (0.15, 0.07, 0.03, 0.30, -0.06, (0.03, 0.04, 0.00), (0.05, 0.04, 0.00)),
    "Midnight Hour":       (0.30, 0.04, 0.12, -0.45, 0.04, (0.00, 0.01, 0.08), (0.00, 0.02, 0.06)),
    "Moth Wings":          (-0.10, 0.15, 0.06, 0.10, 0.02, (0.03, 0.03, 0.03), (0.02, 0.02, 0.01)),
    "Rivers and Rain":     (0.05, 0.10, 0.04, -0.30, -0.04, (0.00, 0.03, 0.05), (0.01, 0.03, 0.04)),
    "Snow White":          (-0.05, 0.06, 0.00, -0.15, 0.00, (0.02, 0.03, 0.05), (0.03, 0.03, 0.04)),
    "Sparks":              (0.45, 0.00, 0.02, 0.35, 0.05, (0.05, 0.00, 0.00), (0.06, 0.04, 0.00)),
    "Twin Lungs":          (0.25, 0.08, 0.05, 0.00, 0.10, (0.04, 0.00, 0.05), (0.03, 0.01, 0.02)),
    "Wild at Heart":       (0.35, 0.03, 0.02, 0.20, 0.12, (0.06, 0.00, 0.02), (0.05, 0.02, 0.02)),
    "Window Warmth":       (0.05, 0.08, 0.02, 0.40, 0.02, (0.04, 0.02, 0.00), (0.05, 0.03, 0.01)),
    "Alice in Wonderland": (0.10, 0.10, 0.03, -0.05, 0.12, (0.04, 0.00, 0.06), (0.04, 0.02, 0.04)),
    "Ambers":              (0.20, 0.05, 0.03, 0.45, -0.02, (0.05, 0.03, 0.00), (0.06, 0.04, 0.00)),
    "Blue Poppies":        (0.20, 0.06, 0.02, -0.35, 0.06, (0.01, 0.00, 0.07), (0.02, 0.02, 0.05)),
    "Blue Yellow Field":   (0.25, 0.04, 0.02, 0.00, -0.04, (0.00, 0.02, 0.07), (0.05, 0.05, 0.00)),
    "Carousel":            (0.15, 0.08, 0.04, 0.15, 0.10, (0.05, 0.01, 0.03), (0.04, 0.03, 0.02)),
    "Cold Desert":         (0.10, 0.10, 0.05, -0.20, -0.03, (0.02, 0.03, 0.05), (0.04, 0.04, 0.03)),
    "Digital Film":        (0.30, 0.02, 0.01, 0.00, 0.00, (0.00, 0.01, 0.02), (0.01, 0.01, 0.00)),
    "Documentary":         (0.20, 0.05, 0.04, -0.05, -0.02, (0.01, 0.02, 0.02), (0.01, 0.01, 0.01)),
    "Ghosts in Your Head": (-0.15, 0.18, 0.10, -0.10, 0.04, (0.03, 0.03, 0.05), (0.02, 0.02, 0.03)),
    "Good Luck Charm":     (0.10, 0.06, 0.02, 0.10, -0.10, (0.01, 0.05, 0.02), (0.03, 0.04, 0.01)),
    "Green Envy":          (0.20, 0.05, 0.03, -0.05, -0.18, (0.00, 0.06, 0.02), (0.01, 0.05, 0.01)),
    "Hummingbirds":        (0.25, 0.04, 0.02, 0.05, -0.08, (0.00, 0.04, 0.04), (0.04, 0.03, 0.00)),
    "Kiss Kiss":           (0.15, 0.08, 0.02, 0.20, 0.18, (0.06, 0.00, 0.04), (0.05, 0.02, 0.03)),
    "Left Hand Blues":     (0.20, 0.07, 0.05, -0.50, 0.00, (0.00, 0.02, 0.08), (0.01, 0.02, 0.05)),
    "Light Paradise":      (-0.10, 0.12, 0.00, 0.15, 0.04, (0.04, 0.03, 0.03), (0.04, 0.04, 0.02)),
    "Lullabye":            (-0.05, 0.14, 0.05, 0.05, 0.08, (0.04, 0.02, 0.05), (0.03, 0.02, 0.03)),
    "Old Postcards I":     (0.05, 0.16, 0.08, 0.35, 0.02, (0.06, 0.04, 0.01), (0.05, 0.04, 0.01)),
    "Old Postcards II":    (0.15, 0.12, 0.10, 0.25, -0.04, (0.04, 0.05, 0.02), (0.04, 0.04, 0.00)),
    "Peacock Feathers":    (0.30, 0.04, 0.02, -0.20, -0.10, (0.00, 0.05, 0.06), (0.02, 0.04, 0.03)),
    "Pistol":              (0.55, 0.02, 0.03, 0.10, -0.02, (0.02, 0.02, 0.00), (0.03, 0.03, 0.00)),
    "Ragdoll":             (0.05, 0.10, 0.04, 0.15, 0.14, (0.05, 0.01, 0.04), (0.04, 0.02, 0.03)),
    "Rose Thorns One":     (0.25, 0.05, 0.03, 0.20, 0.20, (0.07, 0.00, 0.03), (0.05, 0.02, 0.02)),
    "Rose Thorns Two":     (0.35, 0.02, 0.06, 0.10, 0.25, (0.06, 0.00, 0.05), (0.04, 0.01, 0.03)),
    "Set You Free":        (0.00, 0.10, 0.02, 0.05, -0.05, (0.02, 0.04, 0.04), (0.03, 0.04, 0.02)),
    "Toes in the Ocean":   (0.15, 0.06, 0.02, -0.25, -0.06, (0.00, 0.04, 0.06), (0.02, 0.04, 0.04)),
}



def file_name(name):
    """"toneMap" + each word with its first letter capitalised, blanks removed + ".png"."""
    return "toneMap" + "".join(word[:1].upper() + word[1:] for word in name.split(" ")) + ".png"


def clamp(x, lo=0.0, hi=1.0):
    return max(lo, min(hi, x))


def s_curve(x, amount):
    """A contrast curve through (0, 0), (0.5, 0.5) and (1, 1): smoothstep-shaped for a positive
    amount, flattened towards the middle for a negative one."""
    smooth = x * x * (3.0 - 2.0 * x)
    if amount >= 0.0:
        return x + amount * (smooth - x)
    return x + amount * (x - 0.5) * 0.8


def channel_curve(x, channel, look):
    contrast, fade, crush, warmth, tint, shadow, highlight = look
    y = s_curve(x, contrast)
    # Warmth and tint bend each channel's midtones with a gamma.
    exponents = (1.0 - 0.3 * warmth, 1.0 + 0.3 * tint, 1.0 + 0.3 * warmth)
    y = y ** exponents[channel]
    # Split toning: shadow tint weighted towards black, highlight tint towards white.
    y += shadow[channel] * (1.0 - y) ** 2 + highlight[channel] * y ** 2
    # Film base: lifted blacks and a softened shoulder.
    y = fade + (1.0 - fade - crush) * y
    return clamp(y)


def to_byte(v):
    return int(clamp(v) * 255.0 + 0.5)


def png_bytes(width, height, channels, rows):
    """A PNG of 8-bit gray (channels 1), gray and alpha (2), RGB (3) or RGBA (4) rows; each row a
    bytes object."""
    color_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def per_channel_image(look):
    row = bytearray()
    for i in range(256):
        x = i / 255.0
        row += bytes(to_byte(channel_curve(x, c, look)) for c in range(3))
    return png_bytes(256, 1, 3, [bytes(row)])


def gotham_image(look):
    """Cool, high-contrast, partly desaturated: each channel's curve is pulled towards the curve
    of the pixel's gray value, more in the dark rows."""
    rows = []
    height = 64
    for j in range(height):
        g = (j + 0.5) / height
        pull = 0.75 - 0.35 * g
        row = bytearray()
        for i in range(256):
            x = i / 255.0
            for c in range(3):
                own = channel_curve(x, c, look)
                gray = channel_curve(g, c, look)
                row.append(to_byte(own + pull * (gray - own)))
        rows.append(bytes(row))
    return png_bytes(256, height, 3, rows)


def inkwell_image(look):
    row = bytes(to_byte(channel_curve(i / 255.0, 1, look)) for i in range(256))
    return png_bytes(256, 1, 1, [row])


def feature_mask_image(inverted, size=128):
    """A soft round stamp: 1 in the middle, falling smoothly to 0 at the inscribed circle."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx = (x + 0.5) / size * 2.0 - 1.0
            dy = (y + 0.5) / size * 2.0 - 1.0
            r = math.sqrt(dx * dx + dy * dy)
            t = clamp((1.0 - r) / 0.5)
            t = t * t * (3.0 - 2.0 * t)
            row.append(to_byte(1.0 - t if inverted else t))
        rows.append(bytes(row))
    return png_bytes(size, size, 1, rows)


def write_images(images):
    """Writes the {file name: PNG bytes} images into the folder named by the first argument
    (default: the source tree's resources/)."""
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(images.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("wrote %d images to %s" % (len(images), os.path.normpath(out)))


def main():
    assert len(NAMES) == 64 and set(NAMES) == set(LOOKS)
    images = {}
    for name in NAMES:
        look = LOOKS[name]
        if name == "Gotham":
            images[file_name(name)] = gotham_image(look)
        elif name == "Inkwell":
            images[file_name(name)] = inkwell_image(look)
        else:
            images[file_name(name)] = per_channel_image(look)
    images["featureMask.png"] = feature_mask_image(False)
    images["featureMaskInverted.png"] = feature_mask_image(True)
    write_images(images)


if __name__ == "__main__":
    main()
