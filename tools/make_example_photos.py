#!/usr/bin/env python3
"""Writes the example photographs the library's examples header shows (resources/example*.jpg):
freely licensed photographs from Debian packages, each chosen to suit the look its example opens
with (portraits for the looks that treat faces apart, a landscape, a pet, a street at night...),
brought down to at most 1280 pixels on the longer side and written as JPEG (quality 85).

The sources, their authors and licences are listed below (and credited in README.md); the
licence of each picture is the one its package's copyright file (or, for python3-skimage, its
data module's notes) gives. The packages needed to run this tool, not to build the program:
python3-skimage, python-matplotlib-data, palapeli-data, plasma-workspace-wallpapers,
gcompris-qt-data, and imagemagick's `convert`. A package may also be unpacked anywhere
(`dpkg-deb -x PACKAGE.deb DIR`) and DIR given with --root (several may be given).

Run from anywhere: python3 tools/make_example_photos.py [--root DIR ...] [output folder,
default resources/]. The build never runs this script; its output is kept in the source tree.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

LONGER_SIDE = 1280
QUALITY = 85

SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data/"
MATPLOTLIB = "/usr/share/matplotlib/mpl-data/sample_data/"
PALAPELI = "/usr/share/palapeli/collection/"
PLASMA = "/usr/share/wallpapers/"
GCOMPRIS = "/usr/share/gcompris-qt/rcc/"

# (output name, package, path in the package [or "rcc file:resource path"], author, licence)
PHOTOS = [
    ("exampleAstronaut", "python3-skimage", SKIMAGE + "astronaut.png",
     "NASA (Eileen Collins)", "public domain"),
    ("exampleCoffee", "python3-skimage", SKIMAGE + "coffee.png", "Rachel Michetti", "CC0"),
    ("exampleChelsea", "python3-skimage", SKIMAGE + "chelsea.png", "Stefan van der Walt", "CC0"),
    ("exampleCamera", "python3-skimage", SKIMAGE + "camera.png", "Lav Varshney", "CC0"),
    ("exampleRocket", "python3-skimage", SKIMAGE + "rocket.jpg", "SpaceX", "public domain"),
    ("exampleDeepField", "python3-skimage", SKIMAGE + "hubble_deep_field.jpg", "NASA",
     "public domain"),
    ("exampleGraceHopper", "python-matplotlib-data", MATPLOTLIB + "grace_hopper.jpg",
     "U.S. Navy", "public domain"),
    ("exampleBridge", "palapeli-data", PALAPELI + "cincinnati-bridge.jpg", "Derek Jensen",
     "public domain"),
    ("exampleCitrus", "palapeli-data", PALAPELI + "citrus-fruits.jpg",
     "US Department of Agriculture", "public domain"),
    ("exampleHoneyBee", "palapeli-data", PALAPELI + "european-honey-bee.jpg", "John Severns",
     "public domain"),
    ("exampleEveningGlow", "plasma-workspace-wallpapers",
     PLASMA + "EveningGlow/contents/images/2560x1600.jpg", "Ian Hex", "LGPL-3"),
    ("exampleColorfulCups", "plasma-workspace-wallpapers",
     PLASMA + "ColorfulCups/contents/images/2560x1600.jpg", "Dmitri Popov", "LGPL-3"),
    ("exampleSummerNight", "plasma-workspace-wallpapers",
     PLASMA + "summer_1am/contents/images/2560x1600.jpg", "Risto Saukonpää", "LGPL-3"),
    ("exampleByTheWater", "plasma-workspace-wallpapers",
     PLASMA + "BytheWater/contents/images/2560x1600.jpg", "Maciej Wiklo", "LGPL-3"),
    ("exampleFallenLeaf", "plasma-workspace-wallpapers",
     PLASMA + "FallenLeaf/contents/images/2560x1600.jpg", "Martin Klapetek", "LGPL-3"),
    ("exampleSea", "plasma-workspace-wallpapers", PLASMA + "Volna/contents/images/5120x2880.jpg",
     "Nikita Babin", "CC-BY-SA-4.0"),
    ("exampleMacaw", "gcompris-qt-data", GCOMPRIS + "explore_world_animals.rcc:"
     "gcompris/src/activities/explore_world_animals/resource/animals/scarlet_macaw.webp",
     "Jar0d", "CC-BY-SA-2.0"),
    ("exampleLemur", "gcompris-qt-data", GCOMPRIS + "explore_world_animals.rcc:"
     "gcompris/src/activities/explore_world_animals/resource/animals/lemur.webp",
     "Sannse", "CC-BY-SA-3.0"),
    ("examplePanda", "gcompris-qt-data", GCOMPRIS + "explore_world_animals.rcc:"
     "gcompris/src/activities/explore_world_animals/resource/animals/panda.webp",
     "Aaron Logan", "CC-BY-1.0"),
]


def rcc_file(path, resource):
    """One file of a Qt resource bundle (format 1 to 3; stored or zlib-compressed data)."""
    with open(path, "rb") as f:
        b = f.read()
    if b[:4] != b"qres":
        raise ValueError(path + " is no Qt resource bundle")
    version, tree, data, names = struct.unpack(">IIII", b[4:20])
    node = 14 if version == 1 else 22

    def name(offset):
        (length,) = struct.unpack(">H", b[names + offset:names + offset + 2])
        return b[names + offset + 6:names + offset + 6 + 2 * length].decode("utf-16-be")

    def find(index, parts):
        at = tree + index * node
        _, flags = struct.unpack(">IH", b[at:at + 6])
        if not parts:
            if flags & 2:
                return None
            (offset,) = struct.unpack(">I", b[at + 10:at + 14])
            (length,) = struct.unpack(">I", b[data + offset:data + offset + 4])
            blob = b[data + offset + 4:data + offset + 4 + length]
            if flags & 4:
                raise ValueError(resource + " is compressed with zstd")
            return zlib.decompress(blob[4:]) if flags & 1 else blob
        if not flags & 2:
            return None
        count, first = struct.unpack(">II", b[at + 6:at + 14])
        for child in range(first, first + count):
            (offset,) = struct.unpack(">I", b[tree + child * node:tree + child * node + 4])
            if name(offset) == parts[0]:
                return find(child, parts[1:])
        return None

    blob = find(0, resource.split("/"))
    if blob is None:
        raise FileNotFoundError(resource + " in " + path)
    return blob


def locate(roots, path):
    for root in roots:
        candidate = os.path.join(root, path.lstrip("/"))
        if os.path.isfile(candidate):
            return candidate
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", action="append", default=[],
                        help="a folder a package was unpacked into (searched before /)")
    parser.add_argument("out", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                             "resources"))
    args = parser.parse_args()
    roots = args.root + ["/"]
    missing = []
    with tempfile.TemporaryDirectory() as work:
        for out, package, source, author, licence in PHOTOS:
            bundle, _, resource = source.partition(":")
            found = locate(roots, bundle)
            if not found:
                missing.append(package)
                continue
            if resource:
                picture = os.path.join(work, os.path.basename(resource))
                with open(picture, "wb") as f:
                    f.write(rcc_file(found, resource))
                found = picture
            target = os.path.join(args.out, out + ".jpg")
            subprocess.run(["convert", found, "-auto-orient", "-background", "white", "-flatten",
                            "-colorspace", "sRGB", "-resize",
                            "%dx%d>" % (LONGER_SIDE, LONGER_SIDE), "-strip",
                            "-sampling-factor", "4:2:0", "-quality", str(QUALITY), target],
                           check=True)
            print("%s.jpg  %s (%s), %s" % (out, author, licence, package))
    if missing:
        sys.exit("missing packages: " + " ".join(sorted(set(missing))))


if __name__ == "__main__":
    main()
