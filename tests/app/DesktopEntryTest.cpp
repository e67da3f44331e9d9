// The desktop entry offers the program for the picture types it opens, as the one list of them
// gives: a small file of every one of them opens, with its size and its colours, and the library
// lists it and makes its thumbnail.
#include "app/OpenedFiles.h"
#include "library/LibraryPaths.h"
#include "library/PhotoLibrary.h"
#include "library/Thumbnails.h"
#include "media/PictureTypes.h"
#include "media/AnimatedGif.h"
#include "media/Bitmap.h"
#include "media/ImageFiles.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

namespace {

constexpr int kWidth = 8, kHeight = 6;
const QColor kLeft(200, 40, 40), kRight(40, 40, 200);

// The image/* types of the entry's MimeType line.
QStringList claimedPictureTypes() {
    QFile entry(QStringLiteral(QUILLORA_DESKTOP_ENTRY));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&entry);
    QStringList types;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.startsWith(QLatin1String("MimeType="))) continue;
        for (const QString& type : line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (type.startsWith(QLatin1String("image/"))) types << type;
    }
    return types;
}

// Left half one colour, right half another.
QImage twoColours() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) image.setPixelColor(x, y, x < kWidth / 2 ? kLeft : kRight);
    return image;
}

bool writeWithQt(const QString& path, const char* format) {
    QImageWriter writer(path, format);
    writer.setQuality(95);
    return writer.write(twoColours());
}

// The same picture as our own bitmap.
media::ImageRef twoColoursImage() {
    const QImage image = twoColours().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto bitmap = media::Bitmap::create(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(bitmap->row(y), image.constScanLine(y), static_cast<std::size_t>(kWidth) * 4);
    return media::Image::create(bitmap);
}

std::filesystem::path pathOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Through our own writers: Qt writes no GIF, and TIFF only with the image-format plugins.
bool writeGif(const QString& path) {
    return media::writeGifFile(pathOf(path), {{twoColoursImage()->bitmap(), 10}});
}

bool writeTiff(const QString& path) { return media::writeTiffRepresentation(*twoColoursImage(), 1, nullptr, pathOf(path)); }

// A lossless WebP of the same picture, stored (Qt writes WebP only with the reader's own plugin).
bool writeWebp(const QString& path) {
    QFile file(path);
    const QByteArray bytes = QByteArray::fromHex(
        "5249464626000000574542505650384c1a0000002f074001000f302847013d18f2fc470b008248f0df6b22a2ff21");
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24;
}

// How a file of each type is made, with the name it is given.
const std::map<QString, std::pair<QString, std::function<bool(const QString&)>>>& fixtureMakers() {
    static const std::map<QString, std::pair<QString, std::function<bool(const QString&)>>> makers = {
        {QStringLiteral("image/jpeg"), {QStringLiteral("p.jpg"), [](const QString& p) { return writeWithQt(p, "jpeg"); }}},
        {QStringLiteral("image/png"), {QStringLiteral("p.png"), [](const QString& p) { return writeWithQt(p, "png"); }}},
        {QStringLiteral("image/tiff"), {QStringLiteral("p.tif"), writeTiff}},
        {QStringLiteral("image/bmp"), {QStringLiteral("p.bmp"), [](const QString& p) { return writeWithQt(p, "bmp"); }}},
        {QStringLiteral("image/webp"), {QStringLiteral("p.webp"), writeWebp}},
        {QStringLiteral("image/gif"), {QStringLiteral("p.gif"), writeGif}},
    };
    return makers;
}

QStringList listedMimeTypes() {
    QStringList types;
    for (const media::PictureType& type : media::openedPictureTypes())
        types << QString::fromLatin1(type.mimeType.data(), static_cast<qsizetype>(type.mimeType.size()));
    return types;
}

TEST(DesktopEntry, ItClaimsThePictureTypesTheAppOpens) {
    QStringList claimed = claimedPictureTypes();
    QStringList listed = listedMimeTypes();
    claimed.sort();
    listed.sort();
    EXPECT_EQ(claimed, listed);
}

TEST(DesktopEntry, EveryPictureTypeItClaimsOpens) {
    const auto& makers = fixtureMakers();
    const QStringList claimed = claimedPictureTypes();
    ASSERT_FALSE(claimed.isEmpty()) << "no image types read from " << QUILLORA_DESKTOP_ENTRY;
    QTemporaryDir dir;
    for (const QString& type : claimed) {
        SCOPED_TRACE(type.toStdString());
        const auto maker = makers.find(type);
        ASSERT_NE(maker, makers.end()) << "the entry claims a type this test cannot make a file of";
        const QString path = dir.filePath(maker->second.first);
        ASSERT_TRUE(maker->second.second(path)) << "could not write the fixture";
        const app::OpenedPicture opened = app::openPictureFile(pathOf(path));
        ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
        EXPECT_EQ(opened.image->pixelWidth(), kWidth);
        EXPECT_EQ(opened.image->pixelHeight(), kHeight);
        const QImage shown = app::toQImage(*opened.image);
        ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
        EXPECT_TRUE(near(shown.pixelColor(1, kHeight / 2), kLeft)) << shown.pixelColor(1, kHeight / 2).name().toStdString();
        EXPECT_TRUE(near(shown.pixelColor(kWidth - 2, kHeight / 2), kRight))
            << shown.pixelColor(kWidth - 2, kHeight / 2).name().toStdString();
    }
}

TEST(DesktopEntry, EveryListedPictureTypeIsListedByTheLibraryAndThumbnailed) {
    // A file of every type, under each of its names, in the picture folder: the scan lists each
    // one, and each has its thumbnail with its colours.
    QTemporaryDir dir;
    library::LibraryPaths paths;
    paths.pictures = pathOf(dir.filePath(QStringLiteral("Pictures")));
    paths.indexFile = pathOf(dir.filePath(QStringLiteral("data/library.sqlite")));
    paths.thumbnails = pathOf(dir.filePath(QStringLiteral("cache/thumbnails")));
    std::filesystem::create_directories(paths.pictures);
    std::vector<std::filesystem::path> files;
    for (const media::PictureType& type : media::openedPictureTypes()) {
        const QString mime = QString::fromLatin1(type.mimeType.data(), static_cast<qsizetype>(type.mimeType.size()));
        const auto maker = fixtureMakers().find(mime);
        ASSERT_NE(maker, fixtureMakers().end()) << "no fixture for " << type.mimeType;
        for (std::string_view extension : type.extensions) {
            // Upper case, as cameras name them, for the second name of a type.
            std::string name = "p-" + std::string(extension) + "." + std::string(extension);
            if (extension != type.extensions.front())
                for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            files.push_back(paths.pictures / name);
            ASSERT_TRUE(maker->second.second(QFile::decodeName(QByteArray::fromStdString(files.back().string()))))
                << name;
        }
    }
    std::string error;
    std::unique_ptr<library::PhotoLibrary> photos = library::PhotoLibrary::open(paths, &error);
    ASSERT_TRUE(photos) << error;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_TRUE(photos->assetForFile(file)) << "not listed";
        const std::optional<QImage> thumbnail =
            library::thumbnailForFile(paths.thumbnails, library::ThumbnailSize::Normal, file, &error);
        ASSERT_TRUE(thumbnail) << error;
        ASSERT_FALSE(thumbnail->isNull());
        EXPECT_TRUE(near(thumbnail->pixelColor(0, thumbnail->height() / 2), kLeft));
        EXPECT_TRUE(near(thumbnail->pixelColor(thumbnail->width() - 1, thumbnail->height() / 2), kRight));
    }
    EXPECT_TRUE(photos->scanErrors().empty()) << photos->scanErrors().front().message;
}

}  // namespace
