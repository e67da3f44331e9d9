// The records of the photo library: an asset (one picture or movie file of the user's picture
// folders, with what the index knows of it), a collection (a folder album or a smart album) and a
// fetch result (the assets of one collection in fetch order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace library {

enum class MediaType : int { Unknown = 0, Image = 1, Video = 2 };

// Media-subtype bits.
enum MediaSubtype : std::uint32_t {
    kSubtypePhotoPanorama = 1u << 0,
    kSubtypePhotoLive = 1u << 3,
    kSubtypeVideoHighFrameRate = 0x20000u,
};

struct Asset {
    std::string localIdentifier;  // stable for the file's place in the picture folders
    std::string relativePath;     // inside the picture folder, '/' separated
    std::string album;            // the folder holding it, relative ("" for the top folder)
    MediaType mediaType = MediaType::Unknown;
    std::uint32_t mediaSubtypes = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::int64_t creationDate = 0;  // milliseconds since 1970 UTC: EXIF original date, else the file's
    std::optional<double> latitude;
    std::optional<double> longitude;
    bool favorite = false;
    bool hasAdjustments = false;        // the sidecar holds our adjustment data
    std::int64_t fileModified = 0;      // modification time of the file, nanoseconds
    std::int64_t fileSize = 0;
    std::int64_t sidecarModified = 0;   // of "<file>.xmp", 0 without one
    std::string pairedVideo;            // relative path of the Live Photo movie beside a still
    std::int64_t pairedModified = 0;
    // The Live Photo content identifier of the file (a still's maker note, a movie's metadata
    // item): empty when it carries none, unset when it was not read (a movie is read only when a
    // still of the same name lies beside it).
    std::optional<std::string> contentIdentifier;

    bool isLivePhoto() const { return (mediaSubtypes & kSubtypePhotoLive) != 0; }
    // Whether the file or what rides beside it changed between two records of one asset.
    bool sameContent(const Asset& other) const {
        return fileModified == other.fileModified && fileSize == other.fileSize &&
               sidecarModified == other.sidecarModified && pairedModified == other.pairedModified &&
               pairedVideo == other.pairedVideo;
    }
    bool operator==(const Asset&) const = default;
};

enum class CollectionType : int { Album = 1, SmartAlbum = 2 };

// Smart-album subtypes (and the subtype of folder albums).
enum CollectionSubtype : int {
    kAlbumRegular = 2,
    kSmartAlbumPanoramas = 201,
    kSmartAlbumVideos = 202,
    kSmartAlbumFavorites = 203,
    kSmartAlbumTimelapses = 204,
    kSmartAlbumRecentlyAdded = 206,
    kSmartAlbumSlomoVideos = 208,
    kSmartAlbumUserLibrary = 209,
    kSmartAlbumSelfPortraits = 210,
    kSmartAlbumDepthEffect = 212,
    kSmartAlbumLivePhotos = 213,
};

struct AssetCollection {
    CollectionType type = CollectionType::SmartAlbum;
    int subtype = kSmartAlbumUserLibrary;
    std::string localIdentifier;  // "smart/<subtype>" or "album/<folder>"
    std::string localizedTitle;
    std::string folder;           // the album's folder, relative; empty for smart albums
    bool operator==(const AssetCollection&) const = default;
};

// What a fetch lists: images only, or images and videos.
struct FetchOptions {
    bool includeVideos = false;
    bool operator==(const FetchOptions&) const = default;
};

struct FetchResult {
    AssetCollection collection;
    FetchOptions options;
    std::vector<Asset> assets;  // fetch order: oldest creation date first, then by path

    std::size_t count() const { return assets.size(); }
    std::optional<std::size_t> indexOf(const std::string& localIdentifier) const;
};

}  // namespace library
