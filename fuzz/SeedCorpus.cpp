// Writes the seed corpora of the fuzz targets with our own writers: pictures of each kind with
// their metadata, GIFs, keyed archives, preset tables and parameter assignments.
//   quillora-fuzz-seeds DIR     (the committed corpora live in fuzz/corpus)
#include <algorithm>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/Metadata.h"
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
                          "preset Kept\nbase none\nkeys-of Look\nend\n"));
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
    return ok ? 0 : 1;
}
