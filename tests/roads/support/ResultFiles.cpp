/*
 * Reads a finished GIF, movie, still or Live Photo pair back from disk and reduces it to plain
 * facts that a test can compare. The readers share no state and can be called in any order. A GIF,
 * movie or still that cannot be read gives an empty optional, while a missing pair identifier
 * becomes an empty string.
 */
#include "tests/roads/support/ResultFiles.h"

#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/Metadata.h"
#include "media/MetadataCodec.h"
#include "media/VideoAsset.h"

#include <cstdint>
#include <variant>

namespace roads {

std::optional<GifFacts> readGif(const std::filesystem::path& file) {
    const auto bytes = media::readFile(file);
    if (!bytes) return std::nullopt;
    const auto gif = media::decodeGif(bytes->data(), bytes->size(), 4096);
    if (!gif) return std::nullopt;
    int repeated = 0;
    std::vector<std::uint8_t> before;
    for (std::size_t i = 0; i < gif->frames.size(); ++i) {
        const media::BitmapRef& frame = gif->frames[i];
        std::vector<std::uint8_t> pixels = frame ? media::convertedPixels(*frame) : std::vector<std::uint8_t>{};
        // Compares with the frame just before, not with all earlier ones: pictures A, A, B, A
        // count as one repeat. A null frame has no pixels, so two in a row count as well.
        if (i > 0 && pixels == before) ++repeated;
        before = std::move(pixels);
    }
    return GifFacts{gif->width, gif->height, static_cast<int>(gif->frames.size()), repeated, gif->loopCount};
}

std::optional<MovieFacts> readMovie(const std::filesystem::path& file) {
    const auto movie = media::VideoAsset::open(file);
    if (!movie) return std::nullopt;
    const media::VideoAssetFacts& facts = movie->facts();
    return MovieFacts{facts.pixelWidth, facts.pixelHeight, facts.duration, facts.hasVideo};
}

PairIdentifiers readPairIdentifiers(const std::filesystem::path& still, const std::filesystem::path& movie) {
    return {media::stillContentIdentifier(still).value_or(""), media::movieContentIdentifier(movie).value_or("")};
}

std::optional<StillFacts> readStill(const std::filesystem::path& file) {
    const media::ImageRef image = media::imageWithContentsOfFile(file);
    if (!image) return std::nullopt;
    StillFacts facts{image->pixelWidth(), image->pixelHeight(), {}, {}};
    // Metadata is optional: without it the size is still answered, with software and keywords left
    // empty.
    if (const auto bytes = media::readFile(file))
        if (const auto metadata = media::readMetadata(bytes->data(), bytes->size())) {
            if (const media::MetadataDictionary* tiff = metadata->findDictionary(media::kMetadataTIFF)) {
                // A Software entry that holds something other than text is passed over like a
                // missing one.
                const auto software = tiff->find("Software");
                if (software != tiff->end())
                    if (const auto* text = std::get_if<std::string>(&software->second)) facts.software = *text;
            }
            facts.keywords = metadata->keywords();
        }
    return facts;
}

}  // namespace roads
