// Temporary names: numbered while names are held, free again once given back, removal only in
// the private folder; atomic writes replace whole files or nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "media/FileUtility.h"
#include "tests/media/support/TestImages.h"

namespace media {
namespace {

namespace fs = std::filesystem;

TEST(FileUtility, UniqueNames) {
    EXPECT_FALSE(HMFileUtility::uniqueFilename(std::optional<std::string>()));
    fs::path dir = HMFileUtility::temporaryDirectory();
    ASSERT_FALSE(dir.empty());
    std::string a = (dir / "a.mov").string();
    HMFileUtility::markUniqueFilename(a, true);
    EXPECT_EQ(HMFileUtility::uniqueFilename(a), (dir / "a1.mov").string());
    HMFileUtility::markUniqueFilename((dir / "a1.mov").string(), true);
    // a1 is handed out and held: a2 next.
    EXPECT_EQ(HMFileUtility::uniqueFilename(a), (dir / "a2.mov").string());
    // Handed-out names stay reserved until given back, even without being held.
    EXPECT_EQ(HMFileUtility::uniqueFilename(a), (dir / "a3.mov").string());
    EXPECT_EQ(HMFileUtility::uniqueFilename((dir / "a").string(), 1), (dir / "a1.").string());
    for (const char* name : {"a.mov", "a1.mov", "a2.mov", "a3.mov"}) {
        HMFileUtility::markUniqueFilename((dir / name).string(), false);
        HMFileUtility::markUniqueFilenameForDelete((dir / name).string());
    }
    EXPECT_EQ(HMFileUtility::uniqueFilename(a), a);
    HMFileUtility::markUniqueFilenameForDelete(a);
}

TEST(FileUtility, GivingBackRemovesOnlyPrivateFiles) {
    std::string mine = HMFileUtility::temporaryFilename("given.txt");
    ASSERT_FALSE(mine.empty());
    std::ofstream(mine) << "x";
    fs::path outsider = test::makeTestFolder("outsider") / "keep.txt";
    std::ofstream(outsider) << "x";
    HMFileUtility::markUniqueFilename(mine, true);
    HMFileUtility::markUniqueFilenameForDelete(mine);
    EXPECT_TRUE(fs::exists(mine)) << "held names are not removed";
    HMFileUtility::markUniqueFilename(mine, false);
    EXPECT_FALSE(fs::exists(mine));
    HMFileUtility::markUniqueFilenameForDelete(outsider.string());
    HMFileUtility::markUniqueFilenameForDelete(
        (HMFileUtility::temporaryDirectory() / ".." / outsider.filename()).string());
    EXPECT_TRUE(fs::exists(outsider));
    fs::remove_all(outsider.parent_path());
}

TEST(FileUtility, AtomicWrite) {
    fs::path dir = test::makeTestFolder("atomic");
    std::vector<std::uint8_t> first{1, 2, 3}, second{4, 5};
    EXPECT_TRUE(writeFileAtomically(dir / "f", first));
    EXPECT_TRUE(writeFileAtomically(dir / "f", second));
    EXPECT_EQ(readFile(dir / "f"), second);
    EXPECT_FALSE(writeFileAtomically(dir / "no" / "f", first));
    EXPECT_FALSE(writeFileAtomically(dir, first)) << "a folder in the way";
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace media
