// A picture's place in the user's folder holding a pipe, a socket, a folder or a link to a device:
// the scan's header read, the thumbnailer and the decoder for editing refuse it with a cause, on
// a thread that returns (a pipe with no writer would hold an open for ever, and the metadata
// reader opens what it is given without asking what it is).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "library/EditingInput.h"
#include "library/ImageHeader.h"
#include "library/Sidecar.h"
#include "library/Thumbnails.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/TemporaryFolder.h"

namespace {

using test_support::InPlace;

class APicturesPlace : public ::testing::TestWithParam<InPlace> {};

TEST_P(APicturesPlace, HoldingNoRegularFileIsRefusedWithACauseWithoutBlocking) {
    test_support::TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::filesystem::path thumbnails = folder.path / "thumbnails";
    const struct {
        const char* reader;
        std::function<bool(const std::filesystem::path&, std::string&)> read;  // whether it read anything
    } readers[] = {
        {"header", [](const std::filesystem::path& path,
                      std::string& why) { return library::readImageHeader(path, &why).has_value(); }},
        {"thumbnail",
         [&](const std::filesystem::path& path, std::string& why) {
             return library::thumbnailForFile(thumbnails, library::ThumbnailSize::Normal, path, &why).has_value();
         }},
        {"decoder", [](const std::filesystem::path& path,
                       std::string& why) { return library::loadImageScaledToFit(path, 256, &why) != nullptr; }},
    };
    // The header read takes GIFs and BMPs by their first bytes, the others through the metadata
    // reader: each name reaches its own branch.
    for (const char* name : {"photo.gif", "photo.bmp", "photo.jpg", "photo.png", "photo.tif", "photo.webp"}) {
        for (const auto& reader : readers) {
            SCOPED_TRACE(std::string(name) + " " + reader.reader);
            test_support::expectRefusedWithoutBlocking(GetParam(), folder.path / "Pictures" / name, reader.read);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InItsPlace, APicturesPlace,
                         ::testing::Values(InPlace::NamedPipe, InPlace::Socket, InPlace::Folder, InPlace::LinkToDevice,
                                           InPlace::LinkToNamedPipe),
                         [](const auto& info) { return std::string(test_support::inPlaceName(info.param)); });

// A sidecar's place holding no regular file: reading it, and favouriting the picture (which reads
// it first), are refused with what stands there, and that thing is left as it is.
class ASidecarsPlace : public ::testing::TestWithParam<InPlace> {};

TEST_P(ASidecarsPlace, HoldingNoRegularFileIsRefusedWithWhatIsThere) {
    const auto said = [](InPlace kind) {
        switch (kind) {
            case InPlace::NamedPipe:
            case InPlace::LinkToNamedPipe: return "not a regular file (a named pipe)";
            case InPlace::Socket: return "not a regular file (a socket)";
            case InPlace::Folder: return "not a regular file (a folder)";
            case InPlace::LinkToDevice: return "not a regular file (a device)";
        }
        return "?";
    };
    test_support::TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::filesystem::path photo = folder.path / "Pictures" / "photo.jpg";
    const std::filesystem::path sidecar = library::sidecarPath(photo);
    const struct {
        const char* reader;
        std::function<bool(const std::filesystem::path&, std::string&)> read;  // whether it went through
    } readers[] = {
        {"read", [](const std::filesystem::path& file,
                    std::string& why) { return library::readSidecar(file, &why).has_value(); }},
        {"favourite",
         [](const std::filesystem::path& file, std::string& why) {
             library::Sidecar favourite;
             favourite.favorite = true;
             return library::writeSidecar(file, favourite, &why);
         }},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.reader);
        int socketFd = -1;
        ASSERT_TRUE(test_support::makeInPlace(GetParam(), sidecar, &socketFd));
        std::string why;
        bool through = true;
        EXPECT_TRUE(test_support::returnsWithin([&] { through = reader.read(photo, why); }, sidecar));
        EXPECT_FALSE(through);
        EXPECT_NE(why.find(sidecar.string() + ": " + said(GetParam())), std::string::npos) << why;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(sidecar))) << "a user's file stays";
        if (socketFd >= 0) ::close(socketFd);
    }
}

INSTANTIATE_TEST_SUITE_P(InItsPlace, ASidecarsPlace,
                         ::testing::Values(InPlace::NamedPipe, InPlace::Socket, InPlace::Folder, InPlace::LinkToDevice,
                                           InPlace::LinkToNamedPipe),
                         [](const auto& info) { return std::string(test_support::inPlaceName(info.param)); });

}  // namespace
