// Metadata in files: the dictionary written into and read from JPEG, PNG and TIFF bytes as
// EXIF (image, photo and GPS directories), IPTC keywords and the maker note.
//
// The maker note is a small IFD of our own making, laid out as the phone camera lays out its
// maker notes: the 10-byte signature "Apple iOS" with a NUL, a 16-bit version (1), the byte
// order mark "MM", then a big-endian IFD (entry count, 12-byte entries, next-IFD offset 0) and
// its value area; value offsets count from the start of the maker note, so the block reads the
// same wherever the file places it. Entry tags are the dictionary's numeric keys ("17" is tag
// 0x0011, the content identifier of a Live Photo still).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/Metadata.h"

namespace media {

// The maker-note block for the dictionary's entries with numeric keys (texts as ASCII, whole
// numbers as signed 32-bit, other numbers as signed rationals). Empty when there is no entry.
std::vector<std::uint8_t> encodeMakerNote(const MetadataDictionary& makerNote);
// The entries of a maker-note block in that layout; nullopt when the block is not one or is
// damaged (every offset and count is checked against the block).
std::optional<MetadataDictionary> decodeMakerNote(const std::uint8_t* bytes, std::size_t size);

// Writes the dictionary into encoded JPEG, PNG or TIFF bytes (replacing the metadata the
// dictionary covers). False, with the bytes unchanged, when they cannot be updated.
bool embedMetadata(std::vector<std::uint8_t>& encoded, const Metadata& metadata);
// Removes every trace of a place from encoded JPEG, PNG or TIFF bytes: the EXIF GPS directory and
// its XMP form, the IPTC Extension's places (coordinates and names), the IPTC Core, Photoshop and
// IPTC-IIM city, region and country, leaving the rest of the metadata as it was. Every road that
// hands on a file while "Geotagging" is off goes through it. False, with the bytes unchanged,
// when they cannot be updated.
bool removeLocation(std::vector<std::uint8_t>& encoded);
// The dictionary of encoded image bytes; null when the bytes are no readable image.
std::shared_ptr<Metadata> readMetadata(const std::uint8_t* bytes, std::size_t size);

// Where a PNG or TIFF keeps its XMP: the type of each PNG text chunk that carries it
// ("XML:com.adobe.xmp", "Raw profile type xmp"), the tag of a TIFF's XMP entry in its first
// directory. Empty for other files and for pictures without XMP.
std::vector<std::size_t> xmpMarks(const std::uint8_t* bytes, std::size_t size);
// Renames the marked chunks and entries so that a metadata reader passes them by unread: the
// XMP parser's time and memory grow much faster than the packet, and what is read of a picture's
// metadata needs none of it.
void hideXmp(std::uint8_t* bytes, std::size_t size, const std::vector<std::size_t>& marks);

}  // namespace media
