/*
 * Reads the prepared files back through the media library and compares them with the expected
 * values, one branch per share type. An ASSERT leaves the function at once, guarding the
 * dereferences after it, while an EXPECT lets the remaining checks run.
 */
#include "tests/app/support/ShareFiles.h"

#include <gtest/gtest.h>

#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"

namespace apptest {

void expectSharedFiles(int type, const std::vector<std::filesystem::path>& files, const SharedFilesExpected& expected) {
    // Every branch below reads files[0].
    ASSERT_FALSE(files.empty());
    switch (type) {
        case 0: {
            const auto bytes = media::readFile(files[0]);
            ASSERT_TRUE(bytes);
            const auto gif = media::decodeGif(bytes->data(), bytes->size(), 4096);
            ASSERT_TRUE(gif);
            // Compared even when gifFrames is left at 0, unlike the width and delays, which are
            // skipped when unset.
            EXPECT_EQ(gif->frames.size(), expected.gifFrames);
            if (expected.gifWidth) {
                EXPECT_EQ(gif->width, *expected.gifWidth);
            }
            if (expected.gifDelay) {
                // The tolerance admits whole-number delays: 8 passes for an expected 8.33, but 9
                // does not.
                for (int delay : gif->delays) EXPECT_NEAR(delay, *expected.gifDelay, 0.5);
            }
            break;
        }
        case 1: {
            const auto movie = media::VideoAsset::open(files[0]);
            ASSERT_TRUE(movie);
            EXPECT_NEAR(movie->facts().duration, expected.movieSeconds, 0.3);
            break;
        }
        case 2: {
            // The order matters: the still comes first, its movie second.
            ASSERT_EQ(files.size(), 2u);
            const auto still = media::stillContentIdentifier(files[0]);
            // Without this, two missing identifiers could compare equal below and pass as a pair.
            ASSERT_TRUE(still);
            EXPECT_EQ(still, media::movieContentIdentifier(files[1]));
            EXPECT_TRUE(media::livePhotoWithPhotoUrl(files[0], files[1]));
            if (expected.pairMovieSeconds) {
                const auto movie = media::VideoAsset::open(files[1]);
                ASSERT_TRUE(movie);
                EXPECT_NEAR(movie->facts().duration, *expected.pairMovieSeconds, 0.3);
            }
            break;
        }
        case 3: {
            const media::ImageRef still = media::imageWithContentsOfFile(files[0]);
            ASSERT_TRUE(still);
            EXPECT_EQ(still->pixelWidth(), expected.stillWidth);
            EXPECT_EQ(still->pixelHeight(), expected.stillHeight);
            break;
        }
        default:
            // An unknown type fails the test instead of passing with nothing checked.
            ADD_FAILURE() << "no share type " << type;
    }
}

}  // namespace apptest
