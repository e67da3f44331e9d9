#include "media/PictureTypes.h"

#include "media/Bitmap.h"
#include "media/ImageFiles.h"
#include "platform/files/RegularFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace media {

const std::vector<PictureType>& openedPictureTypes() {
    static const std::vector<PictureType> types = {
        {"JPEG", "image/jpeg", {"jpg", "jpeg"}}, {"PNG", "image/png", {"png"}}, {"TIFF", "image/tiff", {"tif", "tiff"}},
        {"GIF", "image/gif", {"gif"}},           {"WebP", "image/webp", {"webp"}}, {"BMP", "image/bmp", {"bmp"}},
    };
    return types;
}

bool isOpenedPictureName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (extension.size() < 2) return false;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const PictureType& type : openedPictureTypes())
        if (std::find(type.extensions.begin(), type.extensions.end(), extension) != type.extensions.end()) return true;
    return false;
}

std::string openedPictureTypeNames() {
    const std::vector<PictureType>& types = openedPictureTypes();
    std::string names;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i > 0) names += i + 1 == types.size() ? " and " : ", ";
        names += types[i].name;
    }
    return names;
}

ImageRef decodeOtherPicture(const std::filesystem::path& path, int maxSide, std::string* error) {
    auto fail = [&](const std::string& why) -> ImageRef {
        if (error) *error = why;
        return nullptr;
    };
    // Opened by us without waiting: a pipe in the picture's place would hold Qt's open for ever.
    platform::RegularFile opened = platform::RegularFile::open(path);
    if (!opened.isOpen())
        return fail(opened.notRegular() ? "not a regular file (" + opened.problem() + ")" : opened.problem());
    QFile file;
    if (!file.open(opened.fd(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return fail(file.errorString().toStdString());
    opened.release();
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kOtherPictureAllocationLimitMB);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        return fail(tooLargeToOpen(size.width(), size.height()));
    const QImage read = reader.read();
    if (read.isNull()) return fail(reader.errorString().toStdString());
    if (read.width() > maxSide || read.height() > maxSide) return fail(tooLargeToOpen(read.width(), read.height()));
    // Premultiplied ARGB32 is B, G, R, A in memory on this little-endian machine, as our bitmaps are.
    const QImage image = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::shared_ptr<Bitmap> bitmap = Bitmap::create(image.width(), image.height());
    if (!bitmap) return fail("not enough memory to decode the picture");
    const std::size_t row = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) std::memcpy(bitmap->row(y), image.constScanLine(y), row);
    return Image::create(bitmap);
}

}  // namespace media
