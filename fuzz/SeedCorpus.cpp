// Writes the seed corpora of the fuzz targets with our own writers: pictures of each kind with
// their metadata, GIFs, keyed archives, preset tables and parameter assignments, movies, Live
// Photo pairs and XMP sidecars.
//   quillora-fuzz-seeds DIR     (the committed corpora live in fuzz/corpus)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "library/Sidecar.h"
#include "media/LivePhoto.h"
#include "media/Metadata.h"
#include "media/MovieFile.h"
#include "media/QuickTimeBoxes.h"
#include "media/VideoAsset.h"
#include "parameters/KeyedArchive.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"
#include "render_view/TuningText.h"
#include "styles/PresetLibrary.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::shared_ptr<media::Bitmap> pattern(int w, int h, int seed) {
    auto bitmap = media::Bitmap::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = bitmap->row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(x * 40 + seed);
            p[1] = static_cast<std::uint8_t>(y * 60);
            p[2] = static_cast<std::uint8_t>((x + y) * 25 + seed * 3);
            p[3] = (x + y + seed) % 5 == 0 ? 128 : 255;
        }
    return bitmap;
}

bool put(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    if (bytes.empty() || !media::writeFileAtomically(dir / name, bytes)) {
        std::fprintf(stderr, "quillora-fuzz-seeds: cannot write %s\n", (dir / name).c_str());
        return false;
    }
    return true;
}
bool put(const fs::path& dir, const std::string& name, const std::string& text) {
    return put(dir, name, Bytes(text.begin(), text.end()));
}

// A movie of three 16 x 16 frames straight through our movie writer.
bool writeMovie(const fs::path& path, const media::MovieWriterSettings& settings) {
    fs::create_directories(path.parent_path());
    std::string error;
    auto writer = media::MovieFileWriter::create(path, settings, &error);
    if (!writer) {
        std::fprintf(stderr, "quillora-fuzz-seeds: cannot write %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    writer->startSession(MediaTime{0, 600, true});
    for (int i = 0; i < 3; ++i) {
        const auto frame = pattern(settings.sourceWidth, settings.sourceHeight, i * 9);
        if (!writer->appendVideoFrame(frame->data.data(), frame->bytesPerRow, MediaTime{i * 40, 600, true})) return false;
    }
    if (!writer->finish(&error)) {
        std::fprintf(stderr, "quillora-fuzz-seeds: cannot finish %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The Live Photo seed: the still's length (four bytes, most significant first), the still, the movie.
Bytes livePhotoSeed(const Bytes& still, const Bytes& movie) {
    Bytes out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(still.size() >> shift));
    out.insert(out.end(), still.begin(), still.end());
    out.insert(out.end(), movie.begin(), movie.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quillora-fuzz-seeds DIR\n", stderr);
        return 2;
    }
    const fs::path root = argv[1];
    bool ok = true;

    media::Metadata metadata;
    metadata.autoPopulateMetadata(media::kAutoPopulateDateOriginal | media::kAutoPopulateSoftware |
                                  media::kAutoPopulateEditKeyword);
    metadata.setImageOrientation(media::ImageOrientation::Right);
    const media::ImageRef picture = media::Image::create(pattern(8, 6, 0));
    const Bytes jpeg = media::jpegRepresentation(*picture, 0.9, &metadata);
    const Bytes png = media::pngRepresentationWithMetadata(*picture, &metadata);
    const Bytes tiff = media::tiffRepresentation(*picture, 1, &metadata);
    for (const fs::path& dir : {root / "image", root / "metadata"}) {
        ok &= put(dir, "still.jpg", jpeg);
        ok &= put(dir, "still.png", png);
        ok &= put(dir, "still.tiff", tiff);
        ok &= put(dir, "plain.jpg", media::jpegRepresentation(*picture, 0.5, nullptr));
    }

    std::vector<media::GifFrame> frames;
    for (int i = 0; i < 3; ++i) frames.push_back({pattern(6, 5, i * 7), i == 1 ? std::optional<int>() : 10 + i});
    const fs::path gifPath = root / "gif" / "three.gif";
    fs::create_directories(gifPath.parent_path());
    ok &= media::writeGifFile(gifPath, frames, 0);
    if (auto gif = media::readFile(gifPath)) ok &= put(root / "image", "three.gif", *gif);
    ok &= media::writeGifFile(root / "gif" / "one.gif", {frames.front()}, -1);

    using parameters::archive::Value;
    const Value archive = Value::ofObject(
        "EditorState",
        {{"numbers", Value::ofList({Value::ofDouble(0.25), Value::ofFloat(1.5f), Value::ofDouble(-3)})},
         {"data", Value::ofData({1, 2, 3, 4})},
         {"name", Value::ofText("Hatched")},
         {"nested", Value::ofDictionary({{"inner", Value::ofList({Value::ofList({}), Value::ofText("")})}})}});
    ok &= put(root / "archive", "object.qka", parameters::archive::encode(archive));
    ok &= put(root / "archive", "number.qka", parameters::archive::encode(Value::ofDouble(7)));

    // Preset tables: one of every statement, and the first lines of each compiled table.
    ok &= put(root / "presets", "statements.txt",
              std::string("# every kind of statement\n"
                          "preset Base\nbase defaults\ninternal\nset \"Sk High-pass Sigma\" = \"7.5000000\"\n"
                          "set \"Layer0 Color On/Off\" = 1\nend\n"
                          "preset Look\nbase Base\nlayer-map Layer1<-Layer0 Layer0<-Layer0\n"
                          "unset \"Layer0 Color On/Off\"\nunspecified \"ST SigmaC\"\nnote a look\nend\n"
                          "preset Kept\nbase none\nkeys-of Look\nend\n"
                          "listed \"A look\" Look\n"));
    int tableIndex = 0;
    for (const styles::PresetSource& source : styles::compiledPresetSources()) {
        std::string text(source.text.substr(0, 4000));
        text.resize(text.rfind("\nend\n") == std::string::npos ? text.size() : text.rfind("\nend\n") + 5);
        ok &= put(root / "presets", "table" + std::to_string(tableIndex++) + ".txt", text);
        if (tableIndex == 4) break;
    }

    // Parameter assignments: every tenth parameter at its default, in its text form.
    std::string lines;
    int count = 0;
    const auto& vocabulary = parameters::vocabulary();
    for (std::size_t i = 0; i < vocabulary.size(); i += 10) {
        const parameters::Parameter& p = vocabulary[i];
        const std::optional<std::string> text = parameters::describeValue(p.key, p.defaultNormalized());
        if (!text) continue;
        ok &= put(root / "parameter_text", "assignment" + std::to_string(count++) + ".txt", p.key + "=" + *text);
    }
    (void)lines;

    // Tuning texts: runs of parameters in both line forms, and a text with a replace to make.
    const std::vector<std::string> sample{"a\nb\n", "@\"x\"\n@\"y\"\n"};
    for (std::size_t start = 0, n = 0; start < vocabulary.size(); start += 300, ++n) {
        std::string tuning;
        for (std::size_t i = start; i < std::min(start + 12, vocabulary.size()); ++i) {
            const parameters::Parameter& p = vocabulary[i];
            const std::optional<std::string> text = parameters::describeValue(p.key, p.defaultNormalized());
            tuning += text && i % 2 ? render_view::tuningTextLine(p.key, *text)
                                    : render_view::tuningNumberLine(p.key, p.defaultNormalized());
        }
        ok &= put(root / "tuning_text", "lines" + std::to_string(n) + ".txt", sample[n % 2] + tuning);
    }
    // Movies: plain, turned, and the movie half of a Live Photo (the identifier item and the
    // still-image-time track).
    const fs::path movies = root / "quicktime";
    ok &= writeMovie(movies / "plain.mov", media::MovieWriterSettings::sized(16, 16));
    media::MovieWriterSettings turned = media::MovieWriterSettings::sized(16, 12);
    turned.transform = media::AffineTransform{0, 1, -1, 0, 12, 0};
    ok &= writeMovie(movies / "turned.mov", turned);
    media::MovieWriterSettings live = media::MovieWriterSettings::sized(16, 16);
    live.items = {{"mdta", media::kContentIdentifierKey, media::newContentIdentifier(), media::qt::kDataTypeNameUTF8}};
    live.metadataTrack = media::qt::stillImageTimeTrack();
    ok &= writeMovie(movies / "live.mov", live);

    // Live Photo pairs: one written by the pair writer, and one whose halves do not belong together.
    const fs::path scratch = fs::temp_directory_path() / ("quillora-fuzz-seeds-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    std::string error;
    const media::VideoAssetRef plainMovie = media::VideoAsset::open(movies / "plain.mov");
    const media::LivePhotoRef pair =
        plainMovie ? media::writeLivePhotoPair(*picture, *plainMovie, &metadata, scratch / "LivePhoto.jpg",
                                               scratch / "LivePhoto.mov", &error)
                   : nullptr;
    const std::optional<Bytes> pairStill = media::readFile(scratch / "LivePhoto.jpg");
    const std::optional<Bytes> pairMovie = media::readFile(scratch / "LivePhoto.mov");
    const std::optional<Bytes> otherMovie = media::readFile(movies / "live.mov");
    if (!pair || !pairStill || !pairMovie || !otherMovie) {
        std::fprintf(stderr, "quillora-fuzz-seeds: cannot write a Live Photo: %s\n", error.c_str());
        ok = false;
    } else {
        ok &= put(root / "live_photo", "pair.bin", livePhotoSeed(*pairStill, *pairMovie));
        ok &= put(root / "live_photo", "strangers.bin", livePhotoSeed(*pairStill, *otherMovie));
    }

    // Sidecars: a favourite, an edit with its adjustment data and rendered version, both.
    library::Sidecar favourite;
    favourite.favorite = true;
    library::Sidecar edited;
    edited.adjustment = library::applicationAdjustmentData({0, 1, 2, 250, 251, 252});
    edited.renderedVersion = "photo-edit.jpg";
    library::Sidecar both = edited;
    both.favorite = true;
    int sidecars = 0;
    for (const library::Sidecar& sidecar : {favourite, edited, both}) {
        const fs::path photo = scratch / ("photo" + std::to_string(sidecars) + ".jpg");
        const std::optional<Bytes> written =
            library::writeSidecar(photo, sidecar, &error) ? media::readFile(library::sidecarPath(photo)) : std::nullopt;
        if (!written) {
            std::fprintf(stderr, "quillora-fuzz-seeds: cannot write a sidecar: %s\n", error.c_str());
            ok = false;
            continue;
        }
        ok &= put(root / "xmp_sidecar", "sidecar" + std::to_string(sidecars++) + ".xmp", *written);
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return ok ? 0 : 1;
}
