// A user's file whose place holds a pipe, a socket, a folder or a link to a device: the picture
// and movie readers refuse it as no regular file, on a thread that returns (a pipe with no writer
// would hold their open for ever).
#include <gtest/gtest.h>

#include <string>

#include "media/PictureTypes.h"
#include "media/QuickTimeBoxes.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/TemporaryFolder.h"

namespace {

using test_support::InPlace;

class AUsersFileInPlace : public ::testing::TestWithParam<InPlace> {};

TEST_P(AUsersFileInPlace, IsRefusedByThePictureAndMovieReadersWithoutBlocking) {
    test_support::TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const struct {
        const char* name;
        std::function<bool(const std::filesystem::path&, std::string&)> read;  // whether it read anything
    } readers[] = {
        {"picture.webp",
         [](const std::filesystem::path& path, std::string& why) {
             return media::decodeOtherPicture(path, 4096, &why) != nullptr;
         }},
        {"movie.mov",
         [](const std::filesystem::path& path, std::string& why) {
             return media::qt::readMovieBoxInfo(path, &why).has_value() ||
                    media::qt::readTopLevelBoxes(path).has_value();
         }},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        test_support::expectRefusedWithoutBlocking(GetParam(), folder.path / reader.name, reader.read);
    }
}

INSTANTIATE_TEST_SUITE_P(InItsPlace, AUsersFileInPlace,
                         ::testing::Values(InPlace::NamedPipe, InPlace::Socket, InPlace::Folder, InPlace::LinkToDevice,
                                           InPlace::LinkToNamedPipe),
                         [](const auto& info) { return std::string(test_support::inPlaceName(info.param)); });

}  // namespace
