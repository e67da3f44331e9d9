// Access levels and their alerts, the album road of the share popover, and the hand-offs to apps
// this system does not have.
#include <sys/stat.h>

#include "library/Access.h"
#include "library/HandOff.h"
#include "support/LibraryFixture.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

class AccessHandOffTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        setAlertPresenter([this](const Alert& a) { alerts_.push_back(a); });
        setOpenSettingsHandler([this] { ++settingsOpened_; });
    }
    void TearDown() override {
        setAlertPresenter(nullptr);
        setOpenSettingsHandler(nullptr);
        setHandOffEnvironment(nullptr, nullptr);
        LibraryTest::TearDown();
    }
    std::vector<Alert> alerts_;
    int settingsOpened_ = 0;
};

TEST_F(AccessHandOffTest, StatusMappings) {
    struct Case {
        std::int64_t status;
        AccessLevel photo, location;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 0, 3}, {5, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(accessForPhotoStatus(c.status), c.photo) << c.status;
        EXPECT_EQ(accessForMediaAccess(c.status), c.photo) << c.status;
        EXPECT_EQ(accessForLocationStatus(static_cast<std::int32_t>(c.status)), c.location) << c.status;
    }
    AccessLevel answered = -1;
    requestPhotoAccess(pictures_, [&](AccessLevel l) { answered = l; });
    EXPECT_EQ(answered, kAccessAuthorized) << "answered before the request returns";
    EXPECT_FALSE(hasLimitedPhotoAccess());
}

TEST_F(AccessHandOffTest, PhotoAlertButtons) {
    showPhotoNotAuthorizedPrompt();
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].title, "Photos Access Required");
    EXPECT_EQ(alerts_[0].buttons, std::vector<std::string>{"Settings"});
    alerts_[0].buttonPressed(0);
    EXPECT_EQ(settingsOpened_, 1);

    std::vector<std::string> order;
    setOpenSettingsHandler([&] { order.push_back("settings"); });
    showPhotoNotAuthorizedPrompt([&] { order.push_back("dismiss"); });
    ASSERT_EQ(alerts_.size(), 2u);
    EXPECT_EQ(alerts_[1].buttons, (std::vector<std::string>{"Dismiss", "Settings"}));
    alerts_[1].buttonPressed(1);
    alerts_[1].buttonPressed(0);
    EXPECT_EQ(order, (std::vector<std::string>{"settings", "dismiss", "dismiss"}));
}

TEST_F(AccessHandOffTest, AlbumRoadsSaveGifsAndStillsAndRefuseWithoutAccess) {
    auto library = openLibrary();
    AssetSaver saver(*library, [] { return SaveSettings{}; });
    std::vector<ShareReport> reports;
    auto report = [&](const ShareReport& r) { reports.push_back(r); };

    // A GIF goes in as its own bytes.
    auto gif = std::make_shared<std::vector<std::uint8_t>>();
    const std::string gifBytes =
        std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);
    gif->assign(gifBytes.begin(), gifBytes.end());
    shareToAlbum(saver, SharedPicture{.picture = patternImage(2, 2), .gifData = gif}, nullptr, report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].completed) << reports[0].error.value_or("");
    EXPECT_EQ(reports[0].activityType, kActivityTypeSaveToAlbum);
    EXPECT_EQ(fs::path(saver.lastAsset()->relativePath).extension(), ".gif");

    shareToAlbum(saver, SharedPicture{.picture = patternImage(2, 2)}, nullptr, report);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[1].completed);
    EXPECT_EQ(fs::path(saver.lastAsset()->relativePath).extension(), ".jpg");

    // A picture folder that cannot be read: the photo alert, and no error for the caller.
    fs::path pictures = pictures_;
    ::chmod(root_.c_str(), 0755);
    bool ok = runUnprivileged({root_}, [&] {
        auto lib = PhotoLibrary::open(paths_);
        if (!lib) return false;
        AssetSaver s(*lib, [] { return SaveSettings{}; });
        ::chmod(pictures.c_str(), 0);
        std::vector<Alert> shown;
        setAlertPresenter([&](const Alert& a) { shown.push_back(a); });
        bool called = false, noError = false;
        saveToAlbum(s, patternImage(2, 2), nullptr, 0, [&](const std::optional<std::string>& e) {
            called = true;
            noError = !e;
        });
        ::chmod(pictures.c_str(), 0755);
        return called && noError && shown.size() == 1 && shown[0].title == "Photos Access Required";
    });
    EXPECT_TRUE(ok);
}

TEST_F(AccessHandOffTest, HandOffsToMissingAppsShowTheirErrorAndReportTheFailureOnce) {
    auto library = openLibrary();
    AssetSaver saver(*library, [] { return SaveSettings{}; });
    std::vector<ShareReport> reported;
    auto report = [&](const ShareReport& r) { reported.push_back(r); };
    SharedPicture still{.picture = patternImage(2, 2)};
    shareToMessage(saver, still, report);
    shareToInstagram(saver, still, report);
    shareToFacebook(saver, still, report);
    shareToMessenger(saver, still, report);
    ASSERT_EQ(alerts_.size(), 4u);
    EXPECT_EQ(alerts_[0].message, handOffError("Messages").description);
    EXPECT_EQ(alerts_[1].message,
              "Instagram is not available. To share with Instagram, make sure you have Instagram installed on your device.");
    EXPECT_EQ(alerts_[3].title, "Messenger");
    // Each road reports its failure once, with the alert's text.
    const char* names[] = {"Messages", "Instagram", "Facebook", "Messenger"};
    ASSERT_EQ(reported.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reported[i].activityType, names[i]);
        EXPECT_FALSE(reported[i].completed);
        EXPECT_EQ(reported[i].error, alerts_[i].message);
    }
    EXPECT_EQ(library->index().count(), 0) << "nothing was saved";

    // Where Messenger can be opened: "Cancel" saves and opens nothing and reports a cancelled
    // share, "OK" saves and opens it and reports a completed one.
    std::vector<std::string> opened;
    setHandOffEnvironment([](const std::string&) { return true; }, [&](const std::string& url) { opened.push_back(url); });
    reported.clear();
    shareToMessenger(saver, still, report);
    alerts_.back().buttonPressed(0);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(library->index().count(), 0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FALSE(reported[0].completed);
    EXPECT_FALSE(reported[0].error);
    reported.clear();
    shareToMessenger(saver, still, report);
    alerts_.back().buttonPressed(1);
    EXPECT_EQ(opened, std::vector<std::string>{"fb-messenger://"});
    EXPECT_EQ(library->index().count(), 1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].completed);

    EXPECT_EQ(instagramHandOffURL("file:///a b/c?d=e&f", ""),
              "instagram://library?AssetPath=file%3A%2F%2F%2Fa%20b%2Fc%3Fd%3De%26f&InstagramCaption=");
}

}  // namespace
}  // namespace library::test
