#!/usr/bin/env python3
"""Writes the pictures the help bubbles and the introduction screen load by name from resources/,
each at scale 1 ("<name>.png") and scale 2 ("<name>@2x.png"):

- "popoverDownArrow": the help bubble's arrow, 36 x 13 points, a black triangle pointing down on
  a transparent ground (it is drawn as a template: only its alpha counts);
- "introBefore" and "introAfter": the introduction's example picture, 240 x 240 points, a small
  landscape (sky, sun, clouds, hills, a tree) first as a soft, flatly lit photograph, then as the
  drawing the app makes of it: flat, brighter colours in two tones, with ink outlines;
- the share destinations' icons, 40 x 40 points each, drawn as templates (black with coverage
  alpha; the chooser tints them): "shareSave" (an arrow down into a tray), "shareShare" (an arrow
  up out of a box), "shareMessages" (a speech bubble), "shareInstagram" (a camera),
  "shareFacebook" (two people) and "shareMessenger" (a round bubble with three dots).

Run from anywhere: python3 tools/make_interface_images.py [output folder, default resources/].
Only the standard library is used, and the output is deterministic; the build never runs this
script, its output is kept in the source tree.
"""

import math

from make_lookup_images import clamp, png_bytes, to_byte, write_images

ARROW_POINTS = (36, 13)
SHARE_ICON_POINTS = 40
INTRO_POINTS = 240
SUPERSAMPLE = 3  # samples per pixel side, for smooth edges

# Regions of the scene, in drawing order.
SKY, SUN, CLOUD, FAR_HILL, NEAR_HILL, TRUNK, CROWN = range(7)


def far_hill_top(u):
    return 0.54 + 0.045 * math.sin(u * 5.0 + 1.0) + 0.02 * math.sin(u * 13.0)


def near_hill_top(u):
    return 0.68 + 0.07 * math.sin(u * 3.3 + 2.2)


def in_cloud(u, v):
    puffs = ((0.30, 0.20, 0.070), (0.38, 0.17, 0.085), (0.46, 0.21, 0.060),
             (0.80, 0.40, 0.040), (0.86, 0.38, 0.050), (0.92, 0.41, 0.035))
    for cu, cv, r in puffs:
        if (u - cu) ** 2 + ((v - cv) * 1.4) ** 2 < r * r:
            return True
    return False


def region(u, v):
    """The topmost region at (u, v), both 0 to 1, v down."""
    if (u - 0.24) ** 2 + ((v - 0.44) * 1.15) ** 2 < 0.105 ** 2:
        return CROWN
    if 0.225 <= u <= 0.255 and 0.50 <= v <= near_hill_top(u) + 0.02:
        return TRUNK
    if v >= near_hill_top(u):
        return NEAR_HILL
    if v >= far_hill_top(u):
        return FAR_HILL
    if in_cloud(u, v):
        return CLOUD
    if (u - 0.72) ** 2 + (v - 0.27) ** 2 < 0.085 ** 2:
        return SUN
    return SKY


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def noise(x, y):
    """A deterministic value in -1 ... 1 for an integer position (film grain)."""
    h = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 32767.5 - 1.0


def photo_color(r, u, v):
    """The soft photograph: smooth light, muted colours."""
    if r == SKY:
        glow = max(0.0, 1.0 - math.hypot(u - 0.72, v - 0.27) / 0.45)
        return mix(mix((0.55, 0.66, 0.78), (0.86, 0.82, 0.74), clamp(v / 0.6)), (0.98, 0.93, 0.78), glow * 0.5)
    if r == SUN:
        return (0.99, 0.93, 0.74)
    if r == CLOUD:
        return mix((0.95, 0.95, 0.94), (0.78, 0.80, 0.84), clamp((v - 0.15) / 0.3))
    if r == FAR_HILL:
        return mix((0.52, 0.60, 0.60), (0.44, 0.52, 0.48), clamp((v - 0.5) / 0.2))
    if r == NEAR_HILL:
        return mix((0.50, 0.60, 0.38), (0.30, 0.40, 0.24), clamp((v - 0.62) / 0.38))
    if r == TRUNK:
        return (0.36, 0.28, 0.22)
    shade = clamp(((u - 0.19) + (v - 0.39)) / 0.25)  # lit from the upper left
    return mix((0.40, 0.54, 0.32), (0.20, 0.32, 0.18), shade)


def drawing_color(r, u, v):
    """The drawing: flat colours, light and shadow in two tones."""
    if r == SKY:
        return (0.56, 0.78, 0.95) if v < 0.3 else (0.99, 0.88, 0.70)
    if r == SUN:
        return (1.00, 0.82, 0.30)
    if r == CLOUD:
        return (1.00, 1.00, 1.00)
    if r == FAR_HILL:
        return (0.42, 0.68, 0.66)
    if r == NEAR_HILL:
        return (0.50, 0.76, 0.32) if v < near_hill_top(u) + 0.12 else (0.34, 0.58, 0.24)
    if r == TRUNK:
        return (0.50, 0.33, 0.22)
    return (0.30, 0.62, 0.30) if (u - 0.19) + (v - 0.39) < 0.12 else (0.16, 0.42, 0.22)


def intro_image(size, drawing):
    n = size * SUPERSAMPLE
    labels = [[region((x + 0.5) / n, (y + 0.5) / n) for x in range(n)] for y in range(n)]
    # Ink: where another region lies within the pen's reach (1.2 points).
    reach = max(1, round(1.2 * n / INTRO_POINTS))
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLE):
                y = py * SUPERSAMPLE + sy
                v = (y + 0.5) / n
                for sx in range(SUPERSAMPLE):
                    x = px * SUPERSAMPLE + sx
                    u = (x + 0.5) / n
                    r = labels[y][x]
                    if drawing:
                        ink = any(labels[min(n - 1, max(0, y + dy))][min(n - 1, max(0, x + dx))] != r
                                  for dx, dy in ((reach, 0), (-reach, 0), (0, reach), (0, -reach)))
                        c = (0.10, 0.08, 0.09) if ink else drawing_color(r, u, v)
                    else:
                        c = photo_color(r, u, v)
                    for i in range(3):
                        acc[i] += c[i]
            k = 1.0 / (SUPERSAMPLE * SUPERSAMPLE)
            grain = 0.0 if drawing else 0.012 * noise(px, py)
            row += bytes(to_byte(acc[i] * k + grain) for i in range(3))
        rows.append(bytes(row))
    return png_bytes(size, size, 3, rows)


def template_image(w, h, n, inside):
    """A template picture of w x h pixels: black, its alpha the share of the n x n samples of each
    pixel for which inside(u, v) holds (u across, v down, both 0 to 1)."""
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            hits = 0
            for sy in range(n):
                v = (y + (sy + 0.5) / n) / h
                for sx in range(n):
                    if inside((x + (sx + 0.5) / n) / w, v):
                        hits += 1
            row += bytes((0, to_byte(hits / (n * n))))
        rows.append(bytes(row))
    return png_bytes(w, h, 2, rows)


def arrow_image(scale):
    """A triangle from the top edge's full width to the bottom centre; black with coverage alpha."""
    return template_image(ARROW_POINTS[0] * scale, ARROW_POINTS[1] * scale, SUPERSAMPLE * 2,
                          lambda u, v: abs(u - 0.5) <= 0.5 * (1.0 - v))

# ---- The share destinations' icons: shapes in unit coordinates (0 to 1, y down), each a test of
# whether a point lies inside; an icon is the union of its strokes and fills less its holes.


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def stroke(points, width):
    """A polyline drawn with round ends and joins."""
    half = width * 0.5
    pairs = list(zip(points, points[1:]))
    return lambda x, y: any(segment_distance(x, y, a[0], a[1], b[0], b[1]) <= half for a, b in pairs)


def disc(cx, cy, r, ry=None):
    ry = r if ry is None else ry
    return lambda x, y: ((x - cx) / r) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width * 0.5


def polygon(points):
    """Even-odd fill of a closed polygon."""
    def inside(x, y):
        hit = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return math.hypot(x - cx, y - cy) <= r
    return inside


def half_disc(cx, cy, rx, ry):
    """The upper half of an ellipse (shoulders)."""
    return lambda x, y: y <= cy and ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


LINE = 0.085  # the icons' line width

SHARE_ICONS = {
    "shareSave": ([stroke([(0.5, 0.1), (0.5, 0.6)], LINE),
                   stroke([(0.3, 0.42), (0.5, 0.62), (0.7, 0.42)], LINE),
                   stroke([(0.12, 0.58), (0.12, 0.88), (0.88, 0.88), (0.88, 0.58)], LINE)], []),
    "shareShare": ([stroke([(0.5, 0.1), (0.5, 0.6)], LINE),
                    stroke([(0.31, 0.29), (0.5, 0.1), (0.69, 0.29)], LINE),
                    stroke([(0.36, 0.4), (0.18, 0.4), (0.18, 0.9), (0.82, 0.9), (0.82, 0.4), (0.64, 0.4)], LINE)],
                   []),
    "shareMessages": ([disc(0.5, 0.45, 0.42, 0.33), polygon([(0.2, 0.6), (0.36, 0.74), (0.1, 0.88)])], []),
    "shareInstagram": ([rounded_rect(0.06, 0.3, 0.94, 0.86, 0.1), polygon([(0.32, 0.3), (0.38, 0.17),
                                                                            (0.62, 0.17), (0.68, 0.3)])],
                       [ring(0.5, 0.575, 0.17, 0.07), disc(0.81, 0.41, 0.045)]),
    "shareFacebook": ([disc(0.34, 0.34, 0.14), half_disc(0.34, 0.86, 0.25, 0.3),
                       disc(0.7, 0.4, 0.115), half_disc(0.72, 0.86, 0.2, 0.26)],
                      [stroke([(0.52, 0.86), (0.52, 0.5)], 0.06)]),
    "shareMessenger": ([disc(0.5, 0.46, 0.4), polygon([(0.24, 0.66), (0.4, 0.8), (0.14, 0.92)])],
                       [disc(0.32, 0.46, 0.065), disc(0.5, 0.46, 0.065), disc(0.68, 0.46, 0.065)]),
}


def share_icon(name, scale):
    """The icon as gray and alpha: black, its alpha the share of samples inside the shape."""
    fills, holes = SHARE_ICONS[name]
    side = SHARE_ICON_POINTS * scale
    return template_image(side, side, SUPERSAMPLE + 1,
                          lambda u, v: any(f(u, v) for f in fills) and not any(h(u, v) for h in holes))

def main():
    images = {}
    for scale, suffix in ((1, ""), (2, "@2x")):
        images["popoverDownArrow%s.png" % suffix] = arrow_image(scale)
        images["introBefore%s.png" % suffix] = intro_image(INTRO_POINTS * scale, False)
        images["introAfter%s.png" % suffix] = intro_image(INTRO_POINTS * scale, True)
        for name in SHARE_ICONS:
            images["%s%s.png" % (name, suffix)] = share_icon(name, scale)
    write_images(images)


if __name__ == "__main__":
    main()
