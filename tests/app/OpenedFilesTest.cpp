// Opening picture files: only regular files within the size cap, pictures that decode, turned
// upright.
#include "app/OpenedFiles.h"
#include "media/Bitmap.h"
#include "media/ImageFiles.h"
#include "media/Metadata.h"
#include "tests/app/support/AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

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
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString garbage = dir.filePath(QStringLiteral("garbage.jpg"));
    writeBytes(garbage, QByteArray(3000, 'x'));
    const QString cutJpeg = dir.filePath(QStringLiteral("cut.jpg"));
    {
        QImage big(200, 200, QImage::Format_RGB32);
        big.fill(Qt::blue);
        big.save(cutJpeg, "JPG");
        QFile file(cutJpeg);
        file.resize(file.size() / 2);
    }
    const QString link = dir.filePath(QStringLiteral("link.png"));
    QFile::link(png, link);

    struct Case {
        const char* name;
        QString path;
        qint64 cap;
        bool opens;
        const char* reason;
    };
    const Case cases[] = {
        {"a PNG", png, app::kMaxOpenedFileSize, true, ""},
        {"a link to a PNG", link, app::kMaxOpenedFileSize, true, ""},
        {"a format of Qt's reader", bmp, app::kMaxOpenedFileSize, true, ""},
        {"a folder", folder, app::kMaxOpenedFileSize, false, "not a regular file"},
        {"a pipe (never opened, so never blocks)", fifo, app::kMaxOpenedFileSize, false, "not a regular file"},
        {"no such file", dir.filePath(QStringLiteral("none.png")), app::kMaxOpenedFileSize, false, "does not exist"},
        {"larger than the cap", png, 64, false, "too large"},
        {"not a picture", garbage, app::kMaxOpenedFileSize, false, "not a picture"},
        {"a JPEG cut short", cutJpeg, app::kMaxOpenedFileSize, false, "not a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::OpenedPicture opened = app::openPictureFile(c.path, c.cap);
        EXPECT_EQ(opened.ok(), c.opens) << opened.error.toStdString();
        if (c.opens) {
            EXPECT_EQ(opened.image->pixelWidth(), 40);
            EXPECT_EQ(opened.image->pixelHeight(), 30);
            const QImage shown = app::toQImage(*opened.image);
            EXPECT_EQ(shown.pixelColor(5, 5).red(), 255);
        } else {
            EXPECT_TRUE(opened.error.contains(QLatin1String(c.reason))) << opened.error.toStdString();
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
    ASSERT_TRUE(media::writeJpegRepresentation(*stored, 0.9, &metadata, path.toStdString()));
    const app::OpenedPicture opened = app::openPictureFile(path);
    ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
    EXPECT_EQ(opened.image->imageOrientation(), media::ImageOrientation::Up);
    EXPECT_EQ(opened.image->pixelWidth(), 20);
    EXPECT_EQ(opened.image->pixelHeight(), 40);
    ASSERT_TRUE(opened.metadata);
    EXPECT_EQ(opened.metadata->imageOrientation(), media::ImageOrientation::Up);
}

}  // namespace
