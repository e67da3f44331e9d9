// Mailing pictures as PNG attachments through the desktop's mail composer (xdg-email, started
// through the program launcher). Pictures are collected first, optionally each with a file name
// given before it; the attachments are written into a folder of their own in the private
// temporary folder and handed to the composer, which reads them after we return, so they stay
// until the process ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/Image.h"
#include "media/ProgramLauncher.h"

namespace media {

class MailUtility {
public:
    static void beginCachingImages();
    static void beginCachingImagesAndFilenames();
    // A name belongs to the image added after it; a second name in a row replaces the first.
    static void addCachedFilename(const std::string& name);
    static void addCachedImage(const ImageRef& image);
    // Mails what was collected (a trailing name no image followed is dropped) and ends the lists.
    static void mailCachedImages();
    // Names the attachments "1", "2", ... by position.
    static void mailImages(const std::vector<ImageRef>& images);
    // Each image as "<name>.png"; an image without a name at its position is named by its
    // position. Names are file names only: a "/" or a name of dots cannot leave the attachment
    // folder. Answers the attachments handed over (empty when nothing could be mailed).
    static std::vector<std::filesystem::path> mailImages(const std::vector<ImageRef>& images,
                                                         const std::vector<std::string>& names);
    // The attachment's file name for the name at a 1-based position.
    static std::string attachmentName(const std::optional<std::string>& name, std::size_t position);
};

}  // namespace media
