// Thumbnails in the freedesktop cache: where they go, the keys that make them valid, the
// permissions, stale thumbnails made again, damaged files, names that are not UTF-8 (each its
// own URI and thumbnail), and pictures whose type and size the scan and the thumbnail tell by
// their content, whatever their names say.
#include <sys/stat.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>

#include "library/EditingInput.h"
#include "library/Thumbnails.h"
#include "media/AnimatedGif.h"
#include "media/Bitmap.h"
#include "media/ImageFiles.h"
#include "support/LibraryFixture.h"
#include "tests/support/BmpBytes.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

class ThumbnailsTest : public LibraryTest {};

// The GIF the app saves (four frames of 1280 x 1280) has its thumbnail in the grid and opens for
// editing: a GIF's frames are decoded within the memory a picture opened at full size gets.
TEST_F(ThumbnailsTest, TheGifTheAppSavesHasAThumbnailAndOpens) {
    std::vector<media::GifFrame> frames;
    for (int i = 0; i < 4; ++i) {
        auto bitmap = media::Bitmap::create(1280, 1280);
        ASSERT_TRUE(bitmap);
        for (int y = 0; y < 1280; ++y) {
            std::uint8_t* row = bitmap->row(y);
            for (int x = 0; x < 1280; ++x) {
                row[x * 4 + 0] = static_cast<std::uint8_t>(i * 60);
                row[x * 4 + 1] = static_cast<std::uint8_t>(x / 5);
                row[x * 4 + 2] = static_cast<std::uint8_t>(y / 5);
                row[x * 4 + 3] = 255;
            }
        }
        frames.push_back({bitmap, 13});
    }
    const fs::path file = pictures_ / "Quillora result.gif";
    std::string error;
    ASSERT_TRUE(media::writeGifFile(file, frames, 0, &error)) << error;
    auto thumb = thumbnailForFile(paths_.thumbnails, ThumbnailSize::Normal, file, &error);
    ASSERT_TRUE(thumb) << error;
    EXPECT_EQ(thumb->width(), static_cast<int>(ThumbnailSize::Normal));
    media::ImageRef shown = loadImageScaledToFit(file, 1280, &error);
    ASSERT_TRUE(shown) << error;
    EXPECT_EQ(shown->size().width, 1280);
}

// A GIF of `frames` one-pixel frames on a logical screen of w x h: a few bytes that ask a decoder
// for w x h pixels per composed frame.
std::string tinyGifOnScreen(int w, int h, int frames) {
    std::string gif = "GIF89a";
    gif += {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8), static_cast<char>(h & 0xFF),
            static_cast<char>(h >> 8), static_cast<char>(0x80), 0, 0};
    gif += std::string("\xff\0\0\0\0\xff", 6);  // two colours: red, blue
    for (int i = 0; i < frames; ++i)
        gif += std::string("\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
    return gif + ";";
}

// A thumbnail decodes a GIF within what opening it allows (a screen larger is refused as opening
// refuses it, before any pixel memory is taken) and composes only the first frame, which it shows:
// a GIF with more frames than the memory for all of them still has its thumbnail, also under
// another type's name.
TEST_F(ThumbnailsTest, AGifThumbnailDecodesWithinWhatOpeningAllowsAndOnlyItsFirstFrame) {
    struct Case {
        const char* name;
        int side, frames;
        bool made;
    };
    const int opens = media::maximumHighResolutionImageSize();
    for (const Case& c : {Case{"huge-screen.gif", 2 * opens, 1, false}, Case{"just-over.gif", opens + 1, 1, false},
                          Case{"many-frames.gif", 3000, 40, true}, Case{"gif-named.jpg", 3000, 40, true}}) {
        const fs::path file = pictures_ / c.name;
        writeBytes(file, tinyGifOnScreen(c.side, c.side, c.frames));
        EXPECT_TRUE(withinAddressSpace(320u << 20, [&] {
            std::string error;
            auto thumb = thumbnailForFile(paths_.thumbnails, ThumbnailSize::Normal, file, &error);
            if (thumb.has_value() != c.made) std::fprintf(stderr, "%s: %s\n", c.name, error.c_str());
            if (!c.made) return !thumb && error.find("too large to open") != std::string::npos;
            return thumb && thumb->width() == static_cast<int>(ThumbnailSize::Normal) &&
                   thumb->height() == static_cast<int>(ThumbnailSize::Normal);
        })) << c.name;
    }
}

TEST_F(ThumbnailsTest, ThumbnailsFollowTheCacheRules) {
    fs::path file = pictures_ / "A folder" / "wide photo.jpg";
    writePicture(file, {.width = 400, .height = 200, .exifOrientation = 6});
    std::string uri = fileUri(file);
    EXPECT_EQ(uri, "file://" + (pictures_ / "A%20folder" / "wide%20photo.jpg").string());

    for (ThumbnailSize size : {ThumbnailSize::Normal, ThumbnailSize::Large}) {
        std::string error;
        auto thumb = thumbnailForFile(paths_.thumbnails, size, file, &error);
        ASSERT_TRUE(thumb) << error;
        int side = static_cast<int>(size);
        EXPECT_EQ(thumb->height(), side) << "upright: the turned picture stands";
        EXPECT_EQ(thumb->width(), side / 2);

        // What any file manager does: MD5 of the URI names the PNG; URI and MTime must match.
        std::string md5 = QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex().toStdString();
        fs::path png = root_ / "cache" / "thumbnails" / (size == ThumbnailSize::Normal ? "normal" : "large") / (md5 + ".png");
        ASSERT_TRUE(fs::exists(png));
        auto text = pngTextChunks(png);
        EXPECT_EQ(text["Thumb::URI"], uri);
        struct stat st;
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(text["Thumb::MTime"], std::to_string(st.st_mtim.tv_sec));
        EXPECT_FALSE(QImageReader(QString::fromStdString(png.string())).read().isNull());
        ASSERT_EQ(::stat(png.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(png.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // A changed file makes its thumbnail stale until it is made again.
    EXPECT_TRUE(cachedThumbnail(paths_.thumbnails, ThumbnailSize::Normal, file));
    writePicture(file, {.width = 100, .height = 300});
    shiftModificationTime(file, 10);
    EXPECT_FALSE(cachedThumbnail(paths_.thumbnails, ThumbnailSize::Normal, file));
    auto fresh = thumbnailForFile(paths_.thumbnails, ThumbnailSize::Normal, file);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->height(), 128);
    EXPECT_TRUE(cachedThumbnail(paths_.thumbnails, ThumbnailSize::Normal, file));
}

TEST_F(ThumbnailsTest, UrisEscapeTheNamesOwnBytes) {
    struct Case {
        std::string name;
        std::string encoded;
    };
    const Case cases[] = {
        {"plain.jpg", "plain.jpg"},
        {"a b#1?.jpg", "a%20b%231%3F.jpg"},
        {"caf\xC3\xA9.jpg", "caf%C3%A9.jpg"},
        {"x-\xFF.jpg", "x-%FF.jpg"},  // not UTF-8: the byte itself, not a replacement character
        {"x-\xFE.jpg", "x-%FE.jpg"},
        {"keep!$&'()*+,=@:~.jpg", "keep!$&'()*+,=@:~.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(fileUri(pictures_ / c.name), "file://" + pictures_.string() + "/" + c.encoded) << c.encoded;

    // Two pictures whose names differ only in a byte that is not UTF-8: each its own thumbnail.
    writePicture(pictures_ / "x-\xFF.jpg", {.width = 40, .height = 20});
    writePicture(pictures_ / "x-\xFE.jpg", {.width = 20, .height = 40});
    EXPECT_NE(thumbnailPath(paths_.thumbnails, ThumbnailSize::Normal, pictures_ / "x-\xFF.jpg"),
              thumbnailPath(paths_.thumbnails, ThumbnailSize::Normal, pictures_ / "x-\xFE.jpg"));
    auto wide = thumbnailForFile(paths_.thumbnails, ThumbnailSize::Normal, pictures_ / "x-\xFF.jpg");
    auto tall = thumbnailForFile(paths_.thumbnails, ThumbnailSize::Normal, pictures_ / "x-\xFE.jpg");
    ASSERT_TRUE(wide && tall);
    EXPECT_GT(wide->width(), wide->height());
    EXPECT_GT(tall->height(), tall->width()) << "not the other picture's cached thumbnail";
    QFile file;
    ASSERT_TRUE(openForReading(file, pictures_ / "x-\xFE.jpg"));
    EXPECT_EQ(QImageReader(&file).read().size(), QSize(20, 40));
}

TEST_F(ThumbnailsTest, SmallPicturesAreNotEnlargedAndDamagedFilesGiveAnError) {
    fs::path small = pictures_ / "small.png";
    writePicture(small, {.width = 30, .height = 20});
    auto thumb = thumbnailForFile(paths_.thumbnails, ThumbnailSize::Normal, small);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 30);

    fs::path broken = pictures_ / "broken.png";
    writeBytes(broken, "\x89PNG\r\n\x1a\n and nothing else");
    std::string error;
    EXPECT_FALSE(thumbnailForFile(paths_.thumbnails, ThumbnailSize::Normal, broken, &error));
    EXPECT_NE(error.find("broken.png"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(thumbnailPath(paths_.thumbnails, ThumbnailSize::Normal, broken)));
    EXPECT_TRUE(fs::exists(broken));
}

// A lossless WebP of w x h in three bands of the BMP rows' colours, top to bottom.
std::string webpBands(int w, int h) {
    QImage bands(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const std::string c = testbmp::rowColour(y * 3 / h);
        for (int x = 0; x < w; ++x)
            bands.setPixel(x, y, qRgb(static_cast<unsigned char>(c[2]), static_cast<unsigned char>(c[1]),
                                      static_cast<unsigned char>(c[0])));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(bands.save(&buffer, "WEBP", 100));
    return bytes.toStdString();
}

// The BMP forms a start opens (the old 12-byte header, one stored top-down, a single pixel, the
// 108- and 124-byte headers) and a WebP or BMP under another type's name: each is listed at its
// size and has its thumbnail, upright, as a start shows it.
TEST_F(ThumbnailsTest, APicturesTypeAndSizeAreToldByItsContent) {
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;  // the picture's
        QSize thumbnail;
        int bottomRow;  // the colour of the thumbnail's last row: the picture's row of that colour
    };
    const std::vector<Case> cases = {
        {"bottom-up.bmp", testbmp::bitmap(40, 5, 3), 5, 3, {5, 3}, 2},
        {"top-down.bmp", testbmp::bitmap(40, 5, 3, true), 5, 3, {5, 3}, 2},
        {"one-pixel.bmp", testbmp::bitmap(40, 1, 1), 1, 1, {1, 1}, 0},
        {"old-header.bmp", testbmp::bitmap(12, 5, 3), 5, 3, {5, 3}, 2},
        {"v4-header.bmp", testbmp::bitmap(108, 5, 3, true), 5, 3, {5, 3}, 2},
        {"v5-header.bmp", testbmp::bitmap(124, 5, 3), 5, 3, {5, 3}, 2},
        {"bitmap-named.png", testbmp::bitmap(40, 5, 3, true), 5, 3, {5, 3}, 2},
        {"webp-named.jpg", webpBands(400, 240), 400, 240, {128, 77}, 2},
    };
    for (const Case& c : cases) writeBytes(pictures_ / c.name, c.bytes);
    auto library = openLibrary();
    for (const LibraryError& e : library->scanErrors()) ADD_FAILURE() << e.path << ": " << e.message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = pictures_ / c.name;
        const auto asset = library->assetForFile(file);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->pixelWidth, c.width);
        EXPECT_EQ(asset->pixelHeight, c.height);
        std::string error;
        const auto thumb = thumbnailForFile(paths_.thumbnails, ThumbnailSize::Normal, file, &error);
        ASSERT_TRUE(thumb) << error;
        ASSERT_EQ(thumb->size(), c.thumbnail);
        for (const auto& [y, row] : {std::pair{0, 0}, std::pair{c.thumbnail.height() - 1, c.bottomRow}}) {
            const std::string expected = testbmp::rowColour(row);
            const QRgb got = thumb->pixel(0, y);
            EXPECT_NEAR(qRed(got), static_cast<unsigned char>(expected[2]), 2) << "row " << y;
            EXPECT_NEAR(qGreen(got), static_cast<unsigned char>(expected[1]), 2) << "row " << y;
            EXPECT_NEAR(qBlue(got), static_cast<unsigned char>(expected[0]), 2) << "row " << y;
        }
    }
}

}  // namespace
}  // namespace library::test
