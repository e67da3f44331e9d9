// The metadata dictionary's stamps and readers, and the bridge to movie metadata.
#include <gtest/gtest.h>

#include "media/Metadata.h"

namespace media {
namespace {

TEST(Metadata, AutoPopulateBits) {
    MetadataEnvironment env;
    env.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
    env.deviceModel = "Test Model";
    setMetadataEnvironment(env);
    Metadata md;
    md.setKeywords({"Quillora"});
    md.autoPopulateMetadata(kAutoPopulateDateOriginal | kAutoPopulateDateDigitized | kAutoPopulateSoftware |
                            kAutoPopulateEditKeyword | kAutoPopulateOrientationUp | kAutoPopulateMakeModel |
                            kAutoPopulateLocation);
    EXPECT_EQ(md.keywords(), (std::vector<std::string>{"Quillora", "Quillora Edit"}));
    EXPECT_EQ(md.softwareMetadata(), softwareText());
    EXPECT_TRUE(md.hasSoftwareMetadata("Quillora"));
    std::string when = Metadata::getLocalFormattedDate(env.now());
    EXPECT_EQ(md.string(kMetadataExif, "DateTimeOriginal"), when);
    EXPECT_EQ(md.string(kMetadataTIFF, "DateTime"), when);
    EXPECT_EQ(md.string(kMetadataExif, "DateTimeDigitized"), when);
    EXPECT_EQ(Metadata::getUTCFormattedDate(env.now()), "2023:11:14 22:13:20");
    EXPECT_EQ(md.orientation(), 1);
    EXPECT_EQ(md.string(kMetadataTIFF, "Model"), "Test Model");
    EXPECT_EQ(md.findDictionary(kMetadataGPS), nullptr) << "no location held: no GPS dictionary";
    setMetadataEnvironment({});
    EXPECT_FALSE(Metadata().hasSoftwareMetadata("Quillora"));
}

TEST(Metadata, LocationOrientationAndBurst) {
    Metadata md;
    Location l;
    l.latitude = -33.9;
    l.longitude = 151.2;
    l.altitude = 30;
    md.setLocation(l);
    EXPECT_EQ(md.string(kMetadataGPS, "LatitudeRef"), "S");
    EXPECT_FLOAT_EQ(static_cast<float>(*md.number(kMetadataGPS, "Latitude")), 33.9f);
    EXPECT_EQ(md.string(kMetadataGPS, "LongitudeRef"), "E");
    EXPECT_EQ(md.number(kMetadataGPS, "AltitudeRef"), 0);
    EXPECT_EQ(md.string(kMetadataGPS, "DateStamp"), "1970:01:01");
    EXPECT_EQ(md.string(kMetadataGPS, "TimeStamp"), "00:00:00");
    md.setLocation(std::nullopt);

    md.setImageOrientation(ImageOrientation::Right);
    EXPECT_EQ(md.orientation(), 6);
    EXPECT_EQ(md.number(kMetadataTIFF, "Orientation"), 6);
    Metadata none;
    EXPECT_EQ(none.imageOrientation(), ImageOrientation::Up);
    none.setOrientation(9);
    EXPECT_EQ(none.imageOrientation(), ImageOrientation::Up);

    md.removeBurstMetadata();
    EXPECT_EQ(md.findDictionary(kMetadataMakerApple), nullptr);
    md.dictionaryForKey(kMetadataMakerApple)["11"] = std::string("burst");
    md.setLivePhotoIdentifier("ID");
    EXPECT_TRUE(md.hasBurstMetadata());
    md.removeBurstMetadata();
    EXPECT_FALSE(md.hasBurstMetadata());
    EXPECT_TRUE(md.isLivePhoto());
}

TEST(Metadata, MovieBridge) {
    EXPECT_FALSE(assetMetadataForImageMetadata(nullptr));
    Metadata empty;
    EXPECT_FALSE(assetMetadataForImageMetadata(&empty));
    Metadata md;
    md.setSoftware("Quillora 1.0");
    md.setKeywords({"Quillora", "Quillora Edit"});
    auto items = assetMetadataForImageMetadata(&md);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[1].value, "Quillora,Quillora Edit");
    auto back = imageMetadataFromMovieItems(*items);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->keywords(), md.keywords());
    EXPECT_EQ(back->softwareMetadata(), "Quillora 1.0");
    auto withId = metadataWithLivePhotoIdentifier(*items, "A");
    withId = metadataWithLivePhotoIdentifier(withId, "B");
    EXPECT_EQ(withId.size(), 3u);
    EXPECT_EQ(livePhotoIdentifier(withId), "B");
}

}  // namespace
}  // namespace media
