// Opening picture files: only regular files within the size cap, pictures that decode (their
// type told by their content, as the library's scan and thumbnails tell it), turned upright, at
// the size the library opens them for editing.
#include "app/OpenedFiles.h"
#include "library/Asset.h"
#include "library/EditingInput.h"
#include "media/Bitmap.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/Metadata.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/support/BmpBytes.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/PngBytes.h"
#include "tests/support/TemporaryFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdio>
#include <jpeglib.h>

#include <gtest/gtest.h>

namespace {

// A failed ASSERT returns from this helper alone, so the calling test is marked failed but runs
// on. The file is closed, and so flushed, when the helper ends, which lets callers open the path
// straight after. Opening for writing also empties a file already there, so a test may write one
// name again and again.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A well-formed PNG header declaring the size, with a token of pixel data.
QByteArray pngDeclaring(std::uint32_t width, std::uint32_t height) {
    // The token's length is spelled out because it holds zero bytes: built from the plain literal,
    // the string would end after three bytes instead of eight.
    return QByteArray::fromStdString(testpng::declaring(width, height, '\x02', std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)));
}

// Carries a Qt path over to the type openPictureFile takes, as the bytes Qt itself would use for
// the name on disk, so both sides mean the same file.
std::filesystem::path pathOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Every kind of entry is laid out in one folder first, then a single table runs them all through
// openPictureFile. A refusal must come with its own reason, so a case refused for the wrong cause
// fails too.
TEST(OpenedFiles, OnlyRegularPictureFilesWithinTheLimitsOpen) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    const QString bmp = dir.filePath(QStringLiteral("photo.bmp"));
    ASSERT_TRUE(image.save(bmp));
    const QString folder = dir.filePath(QStringLiteral("folder.jpg"));
    QDir().mkpath(folder);
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever.
    // That the test gets past this case at all is part of what it shows.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString socket = dir.filePath(QStringLiteral("socket.jpg"));
    int socketFd = -1;  // bound while the cases run
    ASSERT_TRUE(test_support::makeInPlace(test_support::InPlace::Socket, pathOf(socket), &socketFd));
    const QString garbage = dir.filePath(QStringLiteral("garbage.jpg"));
    writeBytes(garbage, QByteArray(3000, 'x'));
    // A JPEG's start and then noise: no frame header gives its size, and the decoder says why.
    const QString noisyJpeg = dir.filePath(QStringLiteral("noise.jpg"));
    {
        // Twenty bytes make the start complete: two for the start marker, two for the segment's
        // marker and sixteen for the segment, whose length field says 0x0010. The noise thus
        // begins exactly where the next marker is due. The length is passed because the bytes
        // include zeros.
        QByteArray bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
        // The noise is the same on every run: 13, 252, 235 and so on. As 7919 is odd, each stretch
        // of 256 bytes holds every byte value once, and the largest product, 4095 * 7919, still
        // fits an int.
        for (int i = 0; i < 4096; ++i) bytes.append(static_cast<char>((i * 7919 + 13) & 0xFF));
        writeBytes(noisyJpeg, bytes);
    }
    const QString cutJpeg = dir.filePath(QStringLiteral("cut.jpg"));
    {
        QImage big(200, 200, QImage::Format_RGB32);
        big.fill(Qt::blue);
        big.save(cutJpeg, "JPG");
        QFile file(cutJpeg);
        // The file is shortened by its name, without being opened, once save has finished with it.
        // Half a picture must be refused as a whole, not opened with the lost part filled in.
        file.resize(file.size() / 2);
    }
    const QString link = dir.filePath(QStringLiteral("link.png"));
    QFile::link(png, link);
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    writeBytes(empty, {});
    const QString loopA = dir.filePath(QStringLiteral("loop-a.jpg")), loopB = dir.filePath(QStringLiteral("loop-b.jpg"));
    // The first link is made while its target does not exist yet, which symbolic links allow. Once
    // the second is there, each names the other and following them never arrives at a file.
    QFile::link(loopB, loopA);
    QFile::link(loopA, loopB);
    const QString huge = dir.filePath(QStringLiteral("huge.jpg"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 3LL << 30 is 3221225472 bytes, the 3072 MB the refusal names; it needs the LL, since the
        // value does not fit an int.
        ASSERT_TRUE(file.resize(3LL << 30));  // sparse: no disk taken
    }
    const QString vast = dir.filePath(QStringLiteral("vast.png"));
    // Only the header speaks of 900 million pixels, and the file itself is tiny, so the cap on
    // file size cannot catch it. The refusal has to come from the declared sides.
    writeBytes(vast, pngDeclaring(30000, 30000));
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    // Two whole boxes: a file type box of 0x18 = 24 bytes and an empty one of 8, 32 in all. The
    // literal is split before "ftyp" and "free" because f is a hexadecimal digit and would
    // otherwise be read as part of the escape before it.
    writeBytes(clip, QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom\0\0\0\x08" "free", 32));
    const QString quickTime = dir.filePath(QStringLiteral("clip.jpg"));
    // The file type box is 0x14 = 20 bytes and the one after it 8, so 28. With a picture's name on
    // it, only its content can give the movie away.
    writeBytes(quickTime, QByteArray("\0\0\0\x14" "ftypqt  \0\0\0\0qt  \0\0\0\x08" "wide", 28));

    struct Case {
        const char* name;
        std::filesystem::path path;
        // The limit in bytes handed to openPictureFile. The same PNG stands in the table twice: it
        // opens under the usual limit and is refused under one of 64 bytes.
        qint64 cap;
        bool opens;
        // A part of the message a refusal must contain; it is not looked at where the case opens.
        const char* reason;
    };
    const Case cases[] = {
        {"a PNG", pathOf(png), app::kMaxOpenedFileSize, true, ""},
        {"a link to a PNG", pathOf(link), app::kMaxOpenedFileSize, true, ""},
        {"a format of Qt's reader", pathOf(bmp), app::kMaxOpenedFileSize, true, ""},
        {"a folder", pathOf(folder), app::kMaxOpenedFileSize, false,
         "is not a regular file (it is a folder)"},
        {"a pipe (never read, so never blocks)", pathOf(fifo), app::kMaxOpenedFileSize, false,
         "is not a regular file (it is a pipe)"},
        {"/dev/zero (never read)", "/dev/zero", app::kMaxOpenedFileSize, false,
         "is not a regular file (it is a device)"},
        {"a socket (which no open takes)", pathOf(socket), app::kMaxOpenedFileSize, false,
         "is not a regular file (it is a socket)"},
        {"no such file", pathOf(dir.filePath(QStringLiteral("none.png"))), app::kMaxOpenedFileSize, false,
         "does not exist"},
        {"a loop of links", pathOf(loopA), app::kMaxOpenedFileSize, false, "is a loop of symbolic links"},
        {"an empty file", pathOf(empty), app::kMaxOpenedFileSize, false, "is empty"},
        {"larger than the cap", pathOf(png), 64, false, "too large"},
        {"a 3 GB file", pathOf(huge), app::kMaxOpenedFileSize, false,
         "is too large (3072 MB; at most 200 MB)"},
        {"a PNG of 30000 x 30000 pixels", pathOf(vast), app::kMaxOpenedFileSize, false,
         "vast.png is too large to open (30000 x 30000 pixels)"},
        {"a video", pathOf(clip), app::kMaxOpenedFileSize, false,
         "is a video. Quillora opens still pictures"},
        {"a QuickTime movie named as a picture", pathOf(quickTime), app::kMaxOpenedFileSize, false,
         "is a video"},
        {"not a picture", pathOf(garbage), app::kMaxOpenedFileSize, false, "not a picture"},
        {"a JPEG cut short", pathOf(cutJpeg), app::kMaxOpenedFileSize, false, "not a picture"},
        {"a JPEG of noise", pathOf(noisyJpeg), app::kMaxOpenedFileSize, false,
         "noise.jpg is not a picture Quillora can open: damaged JPEG: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::OpenedPicture opened = app::openPictureFile(c.path, c.cap);
        EXPECT_EQ(opened.ok(), c.opens) << opened.error.toStdString();
        if (c.opens) {
            EXPECT_EQ(opened.image->pixelWidth(), 40);
            EXPECT_EQ(opened.image->pixelHeight(), 30);
            const QImage shown = app::toQImage(*opened.image);
            // Pure red also checks the order of the channels: with red and blue exchanged this
            // would read 0.
            EXPECT_EQ(shown.pixelColor(5, 5).red(), 255);
        } else {
            EXPECT_TRUE(opened.error.contains(QLatin1String(c.reason))) << opened.error.toStdString();
            // The message must stay on one line, whatever text a decoder added to it.
            EXPECT_FALSE(opened.error.contains(QLatin1Char('\n'))) << opened.error.toStdString();
        }
    }
    ::close(socketFd);
}

TEST(OpenedFiles, AMovieOpeningWithPaddingBoxesIsToldAVideo) {
    // ISO and QuickTime files may open with "free" or "skip" boxes; the box after them tells.
    const QByteArray ftypMp4(
        "\0\0\0\x18"
        "ftypmp42\0\0\0\0mp42isom",
        24);
    // Built just like the MP4's box, 24 bytes long, and different only in its brands, so these
    // alone decide between a still and a video.
    const QByteArray ftypHeic(
        "\0\0\0\x18"
        "ftypheic\0\0\0\0mif1heic",
        24);
    // A movie box that is a bare 8-byte header, and a data box of 0x10 = 16 bytes: header and
    // eight bytes of payload. Neither holds anything playable; the box types are enough.
    const QByteArray moov(
        "\0\0\0\x08"
        "moov",
        8),
        mdat(
            "\0\0\0\x10"
            "mdat12345678",
            16);
    // The false cases are those where no video's box can be reached. A size of 0 stretches the
    // padding to the end of the file, swallowing the file type after it; 4 is less than the 8-byte
    // header itself; 0x1000 = 4096 lies far beyond the 32 bytes there are. A size of 1 is valid
    // and means that a 64-bit size follows: 8 + 8 + 8 = 24.
    const struct Case {
        const char* name;
        QByteArray bytes;
        // Whether the refusal calls the file a video. No case opens, the HEIF one included, since
        // it has a file type box and no picture behind it.
        bool video;
    } cases[] = {
        {"free, then the file type of an MP4",
         QByteArray("\0\0\0\x08"
                    "free",
                    8) +
             ftypMp4 + mdat,
         true},
        {"skip with a payload, then the movie box",
         QByteArray("\0\0\0\x10"
                    "skip"
                    "12345678",
                    16) +
             moov,
         true},
        {"two padding boxes, then the data box",
         QByteArray("\0\0\0\x08"
                    "free\0\0\0\x0c"
                    "skip1234",
                    20) +
             mdat + moov,
         true},
        {"free with a 64-bit size",
         QByteArray("\0\0\0\x01"
                    "free\0\0\0\0\0\0\0\x18"
                    "12345678",
                    24) +
             ftypMp4,
         true},
        {"free, then the file type of a HEIF still",
         QByteArray("\0\0\0\x08"
                    "free",
                    8) +
             ftypHeic,
         false},
        {"free running to the end",
         QByteArray("\0\0\0\0"
                    "free",
                    8) +
             ftypMp4,
         false},
        {"free of an impossible size",
         QByteArray("\0\0\0\x04"
                    "free",
                    8) +
             ftypMp4,
         false},
        {"free pointing past the end",
         QByteArray("\0\0\x10\x00"
                    "free",
                    8) +
             ftypMp4,
         false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("movie.jpg"));
        writeBytes(file, c.bytes);
        const app::OpenedPicture opened = app::openPictureFile(pathOf(file), app::kMaxOpenedFileSize);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error.contains(QLatin1String("is a video")), c.video) << opened.error.toStdString();
    }
}

// Each file has a colour of its own, so opening the wrong one shows in the pixels and not just as
// a failure.
TEST(OpenedFiles, ANameThatIsNoUtf8OpensThatVeryFile) {
    // The byte 0xFF and the replacement character it would become as text: two files; and a
    // format of Qt's reader under such a name. (A folder Qt removes keeps such names.)
    const test_support::TemporaryFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::filesystem::path& folder = dir.path;
    // The bytes EF BF BD are the replacement character in UTF-8. A path taken through text on the
    // way would turn the first name into the second, and the red file would open as the green one.
    const std::filesystem::path red = folder / "x-\xff.png", green = folder / "x-\xef\xbf\xbd.png", blue = folder / "y-\xfe.bmp";
    const struct {
        std::filesystem::path path;
        Qt::GlobalColor color;
        const char* format;
    } files[] = {{red, Qt::red, "PNG"}, {green, Qt::green, "PNG"}, {blue, Qt::blue, "BMP"}};
    for (const auto& file : files) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(file.color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The picture is encoded in memory because QImage saves to a name given as a QString,
        // which cannot carry the bytes FF and FE. The bytes are then written under a filesystem
        // path, which keeps them.
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, file.format));
        ASSERT_TRUE(media::writeFileAtomically(file.path, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                               static_cast<std::size_t>(bytes.size())));
    }
    for (const auto& file : files) {
        SCOPED_TRACE(file.format);
        const app::OpenedPicture opened = app::openPictureFile(file.path);
        ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
        EXPECT_EQ(app::toQImage(*opened.image).pixelColor(1, 1), QColor(file.color));
    }
    // With the green file gone, a name changed on the way would now lead nowhere, so the red one
    // opening shows that its bytes were used as they are.
    std::filesystem::remove(green);
    EXPECT_TRUE(app::openPictureFile(red).ok()) << "not confused with a name that is not there";
}

// The BMP forms and the misnamed pictures the library lists open at their size, upright.
TEST(OpenedFiles, APicturesTypeIsToldByItsContent) {
    QImage rows(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < rows.height(); ++y) {
        // Each row takes the colour that the bitmap helper gives it, so rows in the wrong order
        // show. The colour's bytes come blue first, hence the indices running from 2 down to 0 for
        // qRgb.
        const std::string c = testbmp::rowColour(y);
        for (int x = 0; x < rows.width(); ++x)
            rows.setPixel(x, y, qRgb(static_cast<unsigned char>(c[2]), static_cast<unsigned char>(c[1]),
                                     static_cast<unsigned char>(c[0])));
    }
    QByteArray webp;
    QBuffer buffer(&webp);
    // Quality 100 matters: the rows are compared exactly below, which leaves no room for a lossy
    // encoder's small changes.
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && rows.save(&buffer, "WEBP", 100));
    const struct {
        const char* name;
        std::string bytes;
        int width, height;
    } cases[] = {
        {"top-down.bmp", testbmp::bitmap(40, 5, 3, true), 5, 3},
        {"one-pixel.bmp", testbmp::bitmap(40, 1, 1), 1, 1},
        {"old-header.bmp", testbmp::bitmap(12, 5, 3), 5, 3},
        {"v4-header.bmp", testbmp::bitmap(108, 5, 3, true), 5, 3},
        {"v5-header.bmp", testbmp::bitmap(124, 5, 3), 5, 3},
        {"bitmap-named.png", testbmp::bitmap(40, 5, 3, true), 5, 3},
        {"webp-named.jpg", webp.toStdString(), 5, 3},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeBytes(path, QByteArray::fromStdString(c.bytes));
        const app::OpenedPicture opened = app::openPictureFile(pathOf(path));
        ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
        const QImage image = app::toQImage(*opened.image);
        ASSERT_EQ(image.size(), QSize(c.width, c.height));
        // The first and the last row are enough to catch a picture opened upside down: at height 3
        // these are rows 0 and 2. The one-pixel picture has its single row checked twice.
        for (int y : {0, c.height - 1}) {
            const std::string expected = testbmp::rowColour(y);
            // The mask drops the alpha byte, so only the colour counts.
            EXPECT_EQ(image.pixel(0, y) & 0xFFFFFFu, qRgb(static_cast<unsigned char>(expected[2]),
                                                          static_cast<unsigned char>(expected[1]),
                                                          static_cast<unsigned char>(expected[0])) & 0xFFFFFFu)
                << "row " << y;
        }
    }
}

TEST(OpenedFiles, APictureStoredOnItsSideOpensUpright) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("side.jpg"));
    // 40 x 20 pixels stored, shown turned a quarter (EXIF orientation 6): 20 x 40 upright.
    auto bitmap = media::Bitmap::create(40, 20);
    std::fill(bitmap->data.begin(), bitmap->data.end(), std::uint8_t{200});
    const media::ImageRef stored = media::Image::create(bitmap);
    media::Metadata metadata;
    metadata.setOrientation(6);
    // The pixels go to disk lying down, 40 x 20; the turn exists only in the metadata, so a reader
    // ignoring it would give the wrong sides below.
    ASSERT_TRUE(media::writeJpegRepresentation(*stored, 0.9, &metadata, path.toStdString()));
    const app::OpenedPicture opened = app::openPictureFile(pathOf(path));
    ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
    EXPECT_EQ(opened.image->imageOrientation(), media::ImageOrientation::Up);
    EXPECT_EQ(opened.image->pixelWidth(), 20);
    EXPECT_EQ(opened.image->pixelHeight(), 40);
    ASSERT_TRUE(opened.metadata);
    // The metadata must say upright as well: had it kept the 6, whoever applied it to the already
    // turned pixels would turn them a second time.
    EXPECT_EQ(opened.metadata->imageOrientation(), media::ImageOrientation::Up);
}

TEST(OpenedFiles, TheFlightPictureIsThePictureUprightAndAtMost1024OnASide) {
    // The picture that flies into the edit screen is made where the file is read; a picture in the
    // screens' layout is scaled where it lies, any other is converted first: both give the same.
    struct Case {
        const char* what;
        int width, height;
        std::size_t padding;  // bytes after each row
        media::PixelFormat format;
        media::ImageOrientation orientation;
        // The size after turning and scaling. 1600 x 800 stored on its side stands 800 x 1600 and
        // becomes 512 x 1024; 300 x 200 is within the limit and stays, as nothing is enlarged.
        QSize shown;
    } cases[] = {
        {"a camera's photo", 3024, 1512, 0, media::PixelFormat::bgraPremultiplied(), media::ImageOrientation::Up, {1024, 512}},
        {"rows with padding", 1200, 300, 64, media::PixelFormat::bgraPremultiplied(), media::ImageOrientation::Up, {1024, 256}},
        {"small", 300, 200, 16, media::PixelFormat::bgraPremultiplied(), media::ImageOrientation::Up, {300, 200}},
        {"stored on its side", 1600, 800, 0, media::PixelFormat::bgraPremultiplied(), media::ImageOrientation::Right, {512, 1024}},
        {"another layout", 1600, 800, 0, media::PixelFormat::rgbaPremultiplied(), media::ImageOrientation::Up, {1024, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bitmap = media::Bitmap::create(c.width, c.height, c.format);
        ASSERT_TRUE(bitmap);
        // The row length grows first and the buffer is then sized from it, so the last row's
        // padding has room too. The padding stays zero: scaling that took it for pixels would
        // darken the right edge and fail the comparison.
        bitmap->bytesPerRow += c.padding;
        bitmap->data.assign(bitmap->bytesPerRow * static_cast<std::size_t>(c.height), 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                std::uint8_t* p = bitmap->row(y) + x * 4;
                // The channels differ: one rises with x, one with y, one runs in diagonals, so a
                // mirrored or turned picture or exchanged channels cannot pass. Full alpha makes
                // the premultiplied values equal to the plain ones.
                p[0] = static_cast<std::uint8_t>(x * 255 / c.width);
                p[1] = static_cast<std::uint8_t>(y * 255 / c.height);
                p[2] = static_cast<std::uint8_t>((x + y) & 0xff);
                p[3] = 255;
            }
        const media::ImageRef image = media::Image::create(bitmap, 1, c.orientation);
        const QImage flight = app::flightPicture(*image);
        EXPECT_EQ(flight.size(), c.shown);
        QImage expected = app::toQImage(*image);
        // Without this condition the small picture would be enlarged, as scaled() fits to the box
        // in both directions: 300 x 200 would become about 1024 x 683.
        if (expected.width() > 1024 || expected.height() > 1024)
            expected = expected.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Both sides are brought to one format before an exact comparison, as pictures of
        // different formats do not compare by their pixels alone.
        EXPECT_TRUE(flight.convertToFormat(QImage::Format_ARGB32_Premultiplied) == expected);
    }

    // A file opened comes with it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    QImage wide(2400, 600, QImage::Format_RGB32);
    wide.fill(QColor(10, 120, 200));
    ASSERT_TRUE(wide.save(path));
    const app::OpenedPicture opened = app::openPictureFile(pathOf(path));
    ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
    EXPECT_EQ(opened.preview.size(), QSize(1024, 256));
    EXPECT_EQ(opened.preview.pixelColor(512, 128), QColor(10, 120, 200));
}

// A grey JPEG of any size written a row at a time (a strip of 60000 pixels takes one row of
// memory here, and a few hundred kilobytes on disk).
void writeFlatJpeg(const QString& path, int width, int height, std::uint8_t grey) {
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    ASSERT_TRUE(out);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error handler is set before the compressor is created, because creating it can already
    // report an error.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults are derived from the input colour space, so that has to be set above; the
    // quality comes after, or the defaults would replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width), grey);
    // The one row is handed over again for each line, while the library counts next_scanline up to
    // the height. The sides must stay within libjpeg's limit of 65500.
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
    // Finishing writes out what the compressor still holds, so it must come before the file is
    // closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

// A JPEG past the decode bound (twice the full-resolution maximum on a side) opens at the largest
// of the decoder's scales in eighths within the bound, then is capped by area as every full-size
// picture is, from the library and from a start alike; only one past the bound even at 1/8 is
// refused, with its size. Its type is told by its content: under a PNG's name it opens the same.
TEST(OpenedFiles, AJpegPastTheDecodeBoundOpensAtTheLargestScaleWithinItFromTheLibraryAndAStart) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        int width, height;
        // Given per case so that the bound can be reached with modest files: 5500 puts it at 11000
        // and 1000 at 2000.
        int maxSide;                    // the full-resolution maximum: the bound is twice it
        int openedWidth, openedHeight;  // 0: refused as too large to open
    } cases[] = {
        // A panorama strip under the area cap: 8/8 passes 11000, 7/8 is within it.
        {"panorama.jpg", 12000, 800, 5500, 10500, 700},
        {"panorama-jpeg.png", 12000, 800, 5500, 10500, 700},
        // On the bound: decoded whole.
        {"bound.jpg", 11000, 600, 5500, 11000, 600},
        // Only 1/8 is within the bound (2/8 is 15000), and the area is under the cap.
        {"strip.jpg", 60000, 400, 5500, 7500, 50},
        // Over the cap in area: 1/8 (6000 x 88), then exactly to the maximum on its longer side.
        {"capped.jpg", 48000, 700, 5500, 5500, 80},
        // Past the bound of 2000 even at 1/8 (2500).
        {"past.jpg", 20000, 100, 1000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFlatJpeg(path, c.width, c.height, 150);
        // Built from the stored sides, not from a reduced scale's, and expected in the refusals of
        // both ways in.
        const std::string tooLarge = media::tooLargeToOpen(c.width, c.height);

        const app::OpenedPicture opened =
            app::openPictureFile(pathOf(path), app::kMaxOpenedFileSize, c.maxSide);
        library::Asset asset;
        asset.mediaType = library::MediaType::Image;
        std::string error;
        const std::optional<library::EditingInput> input =
            library::requestEditingInputForFile(asset, pathOf(path), &error);
        // An input is required even for the picture that is refused later: the display-size image
        // is still made, and only the full-size step below fails.
        ASSERT_TRUE(input) << error;
        EXPECT_LE(std::max(input->displaySizeImage->pixelWidth(), input->displaySizeImage->pixelHeight()),
                  library::kDisplaySizeImageMaxSide);
        const media::ImageRef full = library::imageForEditingFromInput(*input, {}, 0, 0, c.maxSide, &error);

        if (c.openedWidth == 0) {
            EXPECT_FALSE(opened.ok());
            // A start's message is compared whole, path included, while the library's need only
            // contain the same wording.
            EXPECT_EQ(opened.error, app::displayPath(pathOf(path)) + QStringLiteral(" is ") +
                                        QString::fromStdString(tooLarge));
            EXPECT_FALSE(full);
            EXPECT_NE(error.find(tooLarge), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
        ASSERT_TRUE(full) << error;
        // The two ways in must agree on the size and the content, so one loop holds both pictures
        // to the same numbers.
        for (const media::ImageRef& picture : {opened.image, full}) {
            EXPECT_EQ(picture->pixelWidth(), c.openedWidth);
            EXPECT_EQ(picture->pixelHeight(), c.openedHeight);
            const QImage shown = app::toQImage(*picture);
            // Compression and scaling may shift the grey slightly, hence the margin of 2; a middle
            // that was never decoded would be far from 150.
            EXPECT_NEAR(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)), 150, 2);
        }
    }
}

}  // namespace
