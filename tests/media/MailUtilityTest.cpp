// The mail utility's attachments (names paired with the pictures after them, fewer names than
// pictures, names that try to leave the attachment folder) and the app's own "Open In" and
// Instagram activities, with program starts recorded instead of made.
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/MailUtility.h"
#include "media/ShareController.h"
#include "tests/media/support/TestImages.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class RecordingLauncher : public media::ProgramLauncher {
public:
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override {
        calls.push_back({program, arguments});
        return true;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
};

class MailTest : public ::testing::Test {
protected:
    void SetUp() override { media::setProgramLauncher(launcher_); }
    void TearDown() override { media::setProgramLauncher(nullptr); }

    // The attachments of the last mail, by file name.
    std::vector<std::string> attachmentNames() const {
        std::vector<std::string> names;
        if (launcher_->calls.empty()) return names;
        const auto& [program, arguments] = launcher_->calls.back();
        EXPECT_EQ(program, "xdg-email");
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "--attach") names.push_back(fs::path(arguments[i + 1]).filename().string());
        return names;
    }

    std::shared_ptr<RecordingLauncher> launcher_ = std::make_shared<RecordingLauncher>();
};

media::ImageRef picture(int w = 6, int h = 4) { return media::Image::create(media::test::patternBitmap(w, h)); }

TEST_F(MailTest, AttachmentsTakeTheNamesBeforeThemAndTheirPositionsOtherwise) {
    using Step = std::pair<char, std::string>;  // 'n' a name, 'i' an image
    struct Case {
        const char* what;
        bool withNames;
        std::vector<Step> steps;
        std::vector<std::string> attachments;
    };
    const Case cases[] = {
        {"name, name, image, name", true, {{'n', "first"}, {'n', "second"}, {'i', ""}, {'n', "trailing"}}, {"second.png"}},
        {"no names", false, {{'i', ""}, {'i', ""}, {'i', ""}}, {"1.png", "2.png", "3.png"}},
        // Fewer names than images: the rest are named by position, never read past the list.
        {"one name, three images", true, {{'n', "cat"}, {'i', ""}, {'i', ""}, {'i', ""}}, {"cat.png", "2.png", "3.png"}},
        // Names are file names: no way out of the attachment folder, no hidden "..".
        {"hostile names", true, {{'n', "../../escape"}, {'i', ""}, {'n', ".."}, {'i', ""}}, {".._.._escape.png", "2.png"}},
        {"the same name twice", true, {{'n', "a"}, {'i', ""}, {'n', "a"}, {'i', ""}}, {"a.png", "a 2.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launcher_->calls.clear();
        if (c.withNames)
            media::MailUtility::beginCachingImagesAndFilenames();
        else
            media::MailUtility::beginCachingImages();
        for (const Step& step : c.steps) {
            if (step.first == 'n')
                media::MailUtility::addCachedFilename(step.second);
            else
                media::MailUtility::addCachedImage(picture());
        }
        media::MailUtility::mailCachedImages();
        ASSERT_EQ(launcher_->calls.size(), 1u);
        EXPECT_EQ(attachmentNames(), c.attachments);
        // Every attachment is a PNG of the picture, inside the private temporary folder.
        const auto& arguments = launcher_->calls.back().second;
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments[i] != "--attach") continue;
            const fs::path file = arguments[i + 1];
            EXPECT_EQ(file.parent_path().parent_path(), media::HMFileUtility::temporaryDirectory());
            const media::ImageRef back = media::imageWithContentsOfFile(file);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->pixelWidth(), 6);
        }
    }
    // Nothing collected: nothing mailed; the lists end with a mail.
    launcher_->calls.clear();
    media::MailUtility::mailCachedImages();
    EXPECT_TRUE(launcher_->calls.empty());
}

TEST_F(MailTest, OpenInReadsThePictureFromItsFileAndInstagramIsNeverOffered) {
    const fs::path dir = media::HMFileUtility::temporaryDirectory();
    const fs::path jpeg = dir / "MailTestSource.jpg";
    ASSERT_TRUE(media::writeJpegRepresentation(*picture(10, 8), 0.9, nullptr, jpeg));
    const std::vector<media::ShareItem> items{{nullptr, jpeg, {}}, {nullptr, {}, "Created with Quillora"}};

    media::OpenActivity open;
    EXPECT_EQ(open.activityType(), "com.hollowmere.open");
    ASSERT_TRUE(open.canPerformWithActivityItems(items));
    EXPECT_EQ(media::stringFromItems(items), "Created with Quillora");
    ASSERT_TRUE(open.performActivity(items, *launcher_));
    EXPECT_EQ(open.writtenFile().filename(), "Quillora.jpg");
    const media::ImageRef back = media::imageWithContentsOfFile(open.writtenFile());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 10);
    ASSERT_EQ(launcher_->calls.size(), 1u);
    EXPECT_EQ(launcher_->calls[0].first, "xdg-open");
    EXPECT_EQ(launcher_->calls[0].second, std::vector<std::string>{open.writtenFile().string()});

    // Items without a picture: not offered.
    const std::vector<media::ShareItem> textOnly{{nullptr, {}, "text"}, {nullptr, dir / "notes.txt", {}}};
    EXPECT_FALSE(open.canPerformWithActivityItems(textOnly));

    // Instagram: never offered, and its app's address opens nowhere here.
    media::InstagramActivity instagram;
    EXPECT_FALSE(instagram.canPerformWithActivityItems(items));
    EXPECT_FALSE(media::InstagramActivity::isInstagramAvailable(*launcher_));
    EXPECT_FALSE(instagram.performActivity(items, *launcher_));
    EXPECT_EQ(launcher_->calls.size(), 1u);
}

}  // namespace
