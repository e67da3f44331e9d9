// Files read so that what stands in a file's place never blocks: a named pipe without a writer, a
// socket, a folder or a link to a device is refused as no regular file, on a thread that returns;
// the program's own file with such a thing in its place is removed, to be written anew, and that
// is said once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/files/RegularFile.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/TemporaryFolder.h"

namespace {

using test_support::InPlace;

struct Case {
    InPlace kind;
    const char* said;  // the kind the refusal names
    mode_t type;       // the file type it finds there
};

const Case kCases[] = {
    {InPlace::NamedPipe, "a named pipe", S_IFIFO},   {InPlace::Socket, "a socket", S_IFSOCK},
    {InPlace::Folder, "a folder", S_IFDIR},          {InPlace::LinkToDevice, "a device", S_IFCHR},
    {InPlace::LinkToNamedPipe, "a named pipe", S_IFIFO},
};

class NotARegularFile : public ::testing::TestWithParam<Case> {};

TEST_P(NotARegularFile, IsRefusedWithoutBlocking) {
    const Case& c = GetParam();
    test_support::TemporaryFolder folder;
    const std::filesystem::path path = folder.path / "settings.json";
    int socketFd = -1;
    ASSERT_TRUE(test_support::makeInPlace(c.kind, path, &socketFd));
    std::optional<std::string> read;
    std::string problem;
    platform::RegularFile opened;
    EXPECT_TRUE(test_support::returnsWithin(
        [&] {
            read = platform::readRegularFile(path, 1 << 20, &problem);
            opened = platform::RegularFile::open(path);
        },
        path));
    EXPECT_FALSE(read.has_value());
    EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
    EXPECT_FALSE(opened.isOpen());
    EXPECT_TRUE(opened.notRegular());
    EXPECT_FALSE(opened.missing());
    // A user's file is refused, never removed.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    if (socketFd >= 0) ::close(socketFd);
}

// Opened to be written, or made when missing: a pipe with no reader would hold an open for
// writing for ever, and a folder refuses it with a cause of its own; each is refused as what it is.
TEST_P(NotARegularFile, IsRefusedForWritingWithoutBlocking) {
    const Case& c = GetParam();
    test_support::TemporaryFolder folder;
    const std::filesystem::path path = folder.path / "index";
    int socketFd = -1;
    ASSERT_TRUE(test_support::makeInPlace(c.kind, path, &socketFd));
    for (const int access : {O_WRONLY, O_RDWR, O_RDWR | O_CREAT}) {
        SCOPED_TRACE(access);
        platform::RegularFile opened;
        EXPECT_TRUE(test_support::returnsWithin([&] { opened = platform::RegularFile::open(path, access); }, path));
        EXPECT_FALSE(opened.isOpen());
        EXPECT_TRUE(opened.notRegular());
        EXPECT_EQ(opened.type(), c.type);
        EXPECT_EQ(opened.problem(), c.said);
        EXPECT_EQ(opened.error(), 0);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    }
    if (socketFd >= 0) ::close(socketFd);
}

TEST_P(NotARegularFile, InPlaceOfOurOwnIsReplacedAndSaidOnce) {
    const Case& c = GetParam();
    test_support::TemporaryFolder folder;
    const std::filesystem::path path = folder.path / "marker";
    int socketFd = -1;
    ASSERT_TRUE(test_support::makeInPlace(c.kind, path, &socketFd));
    if (c.kind == InPlace::Folder) std::ofstream(path / "inside") << "kept by nobody";
    std::optional<std::string> first, second;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(test_support::returnsWithin([&] { first = platform::readOwnFile(path, 1 << 20, "the marker"); }, path));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(first.has_value());
    // Left in place, a pipe would hold the write below for ever.
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << "left in place";
    EXPECT_NE(said.find(path.string()), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // Written anew, it is read; the same thing in its place again is removed without a word more.
    std::ofstream(path) << "0123";
    EXPECT_EQ(platform::readOwnFile(path, 1 << 20, "the marker"), "0123");
    std::filesystem::remove(path);
    if (socketFd >= 0) ::close(socketFd);
    ASSERT_TRUE(test_support::makeInPlace(c.kind, path, &socketFd));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(test_support::returnsWithin([&] { second = platform::readOwnFile(path, 1 << 20, "the marker"); }, path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(second.has_value());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    if (socketFd >= 0) ::close(socketFd);
}

INSTANTIATE_TEST_SUITE_P(InItsPlace, NotARegularFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(test_support::inPlaceName(info.param.kind)); });

TEST(RegularFile, ReadsWholeFilesUpToTheLimitAndSaysWhatIsMissing) {
    test_support::TemporaryFolder folder;
    const std::filesystem::path path = folder.path / "index";
    const std::string bytes(40000, 'q');
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(platform::readRegularFile(path, bytes.size()), bytes);
    std::string problem;
    EXPECT_FALSE(platform::readRegularFile(path, bytes.size() - 1, &problem));
    EXPECT_EQ(problem, "too large");
    const platform::RegularFile opened = platform::RegularFile::open(path);
    ASSERT_TRUE(opened.isOpen());
    EXPECT_EQ(opened.size(), static_cast<off_t>(bytes.size()));
    // Blocking again: whoever takes the descriptor over reads as from any file.
    EXPECT_EQ(::fcntl(opened.fd(), F_GETFL) & O_NONBLOCK, 0);
    const platform::RegularFile none = platform::RegularFile::open(folder.path / "none");
    EXPECT_TRUE(none.missing());
    EXPECT_FALSE(none.notRegular());
    EXPECT_EQ(none.error(), ENOENT);
    EXPECT_EQ(none.type(), 0u);
    // Nothing in its place is no damage: nothing is said.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::readOwnFile(folder.path / "none", 100, "the marker"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Made when missing, with the mode asked for (less the umask) and nothing in it; one already there
// is opened as it is, its bytes and mode kept.
TEST(RegularFile, MakesAMissingFileWithItsModeAndKeepsOneThere) {
    test_support::TemporaryFolder folder;
    const std::filesystem::path path = folder.path / "index";
    const mode_t umask = ::umask(022);
    platform::RegularFile made = platform::RegularFile::open(path, O_RDWR | O_CREAT, 0640);
    ::umask(umask);
    ASSERT_TRUE(made.isOpen()) << made.problem();
    EXPECT_EQ(made.size(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::write(made.fd(), "kept", 4), 4) << "open for writing";
    made = platform::RegularFile();
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const platform::RegularFile again = platform::RegularFile::open(path, O_RDWR | O_CREAT, 0644);
    ASSERT_TRUE(again.isOpen());
    EXPECT_EQ(again.size(), 4);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Without O_CREAT nothing is made.
    EXPECT_TRUE(platform::RegularFile::open(folder.path / "other", O_RDWR).missing());
    EXPECT_FALSE(std::filesystem::exists(folder.path / "other"));
}

}  // namespace
