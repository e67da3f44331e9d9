/*
 * Collects pictures and optional names in one process-wide cache, writes them as PNG files into a
 * fresh folder and hands these to the mail launcher. The cached path ends in the same two
 * mailImages overloads that callers can use directly, so naming and writing happen in one place.
 * One mutex guards the cache and is released before any file is written or the launcher is called.
 */
#include "media/MailUtility.h"

#include <mutex>

#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/ShareController.h"

namespace media {

namespace fs = std::filesystem;

namespace {

// An empty optional means that list was not started, which differs from a started list with
// nothing in it: without images nothing is mailed, and without names the attachments are numbered.
// lastWasName is true only while the newest entry is a name with no image call after it.
struct Cache {
    std::mutex mutex;
    std::optional<std::vector<ImageRef>> images;
    std::optional<std::vector<std::string>> names;
    bool lastWasName = false;
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

void MailUtility::beginCachingImages() {
    std::lock_guard lock(cache().mutex);
    cache().images.emplace();
    cache().names.reset();
    cache().lastWasName = false;
}

void MailUtility::beginCachingImagesAndFilenames() {
    std::lock_guard lock(cache().mutex);
    cache().images.emplace();
    cache().names.emplace();
    cache().lastWasName = false;
}

// Starts the name list if needed, so no begin call has to come first. Adding "a", then "b", with
// no image between them leaves only "b".
void MailUtility::addCachedFilename(const std::string& name) {
    std::lock_guard lock(cache().mutex);
    Cache& c = cache();
    if (!c.names) c.names.emplace();
    if (c.lastWasName && !c.names->empty())
        c.names->back() = name;
    else
        c.names->push_back(name);
    c.lastWasName = true;
}

void MailUtility::addCachedImage(const ImageRef& image) {
    std::lock_guard lock(cache().mutex);
    if (!cache().images) cache().images.emplace();
    if (image) cache().images->push_back(image);
    cache().lastWasName = false;
}

// Takes the lists out under the lock and mails after releasing it, so slow PNG writing does not
// block other threads that are collecting. Resetting both lists means a second call returns at
// once until an image list is started again.
void MailUtility::mailCachedImages() {
    std::vector<ImageRef> images;
    std::optional<std::vector<std::string>> names;
    {
        std::lock_guard lock(cache().mutex);
        Cache& c = cache();
        if (!c.images) return;
        images = std::move(*c.images);
        c.images.reset();
        if (c.names) {
            if (c.lastWasName && !c.names->empty()) c.names->pop_back();
            names = std::move(*c.names);
            c.names.reset();
        }
        c.lastWasName = false;
    }
    if (names)
        mailImages(images, *names);
    else
        mailImages(images);
}

void MailUtility::mailImages(const std::vector<ImageRef>& images) { mailImages(images, {}); }

// Replaces separators and NUL characters, then swaps an empty or all-dots name for the position:
// "a/b" gives "a_b.png", and ".." at position 2 gives "2.png".
std::string MailUtility::attachmentName(const std::optional<std::string>& name, std::size_t position) {
    std::string leaf = name.value_or(std::string());
    for (char& c : leaf)
        if (c == '/' || c == '\0') c = '_';
    if (leaf.find_first_not_of('.') == std::string::npos) leaf = std::to_string(position);
    return leaf + ".png";
}

std::vector<fs::path> MailUtility::mailImages(const std::vector<ImageRef>& images, const std::vector<std::string>& names) {
    if (images.empty()) return {};
    // A folder of its own, so that two attachments of one name do not meet other files.
    const std::string folder = HMFileUtility::temporaryFilename("Mail");
    std::error_code ec;
    // create_directory also answers false when the folder already exists, so a folder with earlier
    // contents is not reused.
    if (folder.empty() || !fs::create_directory(folder, ec)) return {};
    HMFileUtility::markUniqueFilename(folder, true);
    std::vector<fs::path> attachments;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The names may be fewer than the images: a missing one is the position.
        const std::optional<std::string> name = i < names.size() ? std::optional<std::string>(names[i]) : std::nullopt;
        const std::string leaf = attachmentName(name, i + 1);
        fs::path file = fs::path(folder) / leaf;
        const std::string stem = fs::path(leaf).stem().string();
        // Three images named "Cat" become "Cat.png", "Cat 2.png" and "Cat 3.png". The number is
        // added to the stem so that it lands before the extension.
        for (int n = 2; fs::exists(file, ec); ++n)
            file = fs::path(folder) / attachmentName(stem + " " + std::to_string(n), i + 1);
        // One null or unwritable image gives up the whole mail; the launcher is not called with a
        // partial set.
        if (!images[i] || !writePngRepresentationWithMetadata(*images[i], nullptr, file)) return {};
        attachments.push_back(file);
    }
    if (!mailFiles(*programLauncher(), attachments, "")) return {};
    return attachments;
}

}  // namespace media
