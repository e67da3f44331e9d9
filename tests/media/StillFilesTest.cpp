// Every still format written with the product's stamps reads back, through the metadata
// library and (where installed) exiftool, with orientation, software and version, keywords,
// dates, GPS references and the maker-note identifier; failed writes report failure and leave
// nothing behind.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <regex>

#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/Metadata.h"
#include "media/MetadataCodec.h"
#include "tests/media/support/TestImages.h"

namespace media {
namespace {

namespace fs = std::filesystem;

const char* kIdentifier = "6C4F9A52-1D2B-4E0A-9B71-3D8E5F2A7C10";

Metadata stampedMetadata() {
    Metadata md;
    md.autoPopulateMetadata(kAutoPopulateDateOriginal | kAutoPopulateDateDigitized | kAutoPopulateSoftware |
                            kAutoPopulateEditKeyword);
    md.setImageOrientation(ImageOrientation::Right);  // EXIF 6
    Location where;
    where.latitude = -33.9;
    where.longitude = -151.25;
    where.altitude = -12.5;
    where.horizontalAccuracy = 5;
    where.timestamp =
        std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));  // 2023-11-14 22:13:20 UTC
    md.setLocation(where);
    md.setHeading(87.5);
    md.setLivePhotoIdentifier(kIdentifier);
    return md;
}

class StillFiles : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { dir = test::makeTestFolder("still" + std::to_string(GetParam())); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_P(StillFiles, MetadataReadsBack) {
    const int kind = GetParam();
    const auto type = static_cast<ImageSaveType>(kind);
    ImageRef image = Image::create(test::patternBitmap(3, 2));
    Metadata md = stampedMetadata();
    auto path = writeImage(*image, dir, "Share", type, &md);
    ASSERT_TRUE(path);
    static const char* extensions[] = {".jpg", ".png", ".tiff"};
    EXPECT_EQ(path->filename().string(), std::string("Share") + extensions[kind]);

    // The metadata library.
    auto file = Exiv2::ImageFactory::open(path->string());
    file->readMetadata();
    Exiv2::ExifData& exif = file->exifData();
    EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), 6);
    EXPECT_EQ(exif["Exif.Image.Software"].toString(), softwareText());
    EXPECT_EQ(softwareText(), "Quillora " + productVersion());
    std::regex date(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(exif["Exif.Photo.DateTimeOriginal"].toString(), date));
    EXPECT_TRUE(std::regex_match(exif["Exif.Photo.DateTimeDigitized"].toString(), date));
    EXPECT_EQ(exif["Exif.Image.DateTime"].toString(), exif["Exif.Photo.DateTimeOriginal"].toString());
    EXPECT_EQ(exif["Exif.GPSInfo.GPSLatitudeRef"].toString(), "S");
    EXPECT_EQ(exif["Exif.GPSInfo.GPSLongitudeRef"].toString(), "W");
    EXPECT_EQ(exif["Exif.GPSInfo.GPSAltitudeRef"].toLong(), 1);
    EXPECT_NEAR(exif["Exif.GPSInfo.GPSAltitude"].toFloat(), 12.5, 1e-3);
    EXPECT_EQ(exif["Exif.GPSInfo.GPSDateStamp"].toString(), "2023:11:14");
    EXPECT_EQ(exif["Exif.GPSInfo.GPSTimeStamp"].toString(), "22/1 13/1 2000/100");
    std::vector<std::string> keywords;
    for (const auto& d : file->iptcData())
        if (d.key() == "Iptc.Application2.Keywords") keywords.push_back(d.toString());
    EXPECT_EQ(keywords, (std::vector<std::string>{"Quillora", "Quillora Edit"}));
    auto makerNote = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
    ASSERT_NE(makerNote, exif.end());
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(makerNote->size()));
    makerNote->value().copy(raw.data(), Exiv2::bigEndian);
    auto entries = decodeMakerNote(raw.data(), raw.size());
    ASSERT_TRUE(entries);
    EXPECT_EQ(std::get<std::string>(entries->at("17")), kIdentifier);

    // Our own reader gives the same dictionary values back.
    auto bytes = readFile(*path);
    ASSERT_TRUE(bytes);
    auto back = readMetadata(bytes->data(), bytes->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->livePhotoIdentifier(), kIdentifier);
    EXPECT_EQ(back->imageOrientation(), ImageOrientation::Right);
    EXPECT_EQ(back->keywords(), keywords);
    EXPECT_TRUE(back->hasSoftwareMetadata("Quillora"));
    auto location = back->location();
    ASSERT_TRUE(location);
    EXPECT_NEAR(location->latitude, -33.9, 1e-5);
    EXPECT_NEAR(location->longitude, -151.25, 1e-5);
    EXPECT_NEAR(location->altitude, -12.5, 1e-3);
    EXPECT_NEAR(back->trueHeading(), 87.5, 1e-3);

    // The decoded picture keeps the stored pixels and carries the orientation.
    ImageRef decoded = imageWithData(bytes->data(), bytes->size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->imageOrientation(), ImageOrientation::Right);
    if (type != ImageSaveType::JPEG) {
        EXPECT_TRUE(test::samePixels(*decoded->bitmap(), *image->bitmap()));
    }
    EXPECT_EQ(decoded->pixelWidth(), 3);
    EXPECT_EQ(decoded->pixelHeight(), 2);

    // exiftool, where installed.
    if (!fs::exists("/usr/bin/exiftool")) GTEST_SKIP() << "exiftool not installed";
    std::string out = test::runProgram(
        {"/usr/bin/exiftool", "-s", "-n", "-Orientation", "-Software", "-Keywords", "-DateTimeOriginal",
         "-GPSLatitudeRef", "-GPSLongitudeRef", "-GPSAltitudeRef", "-GPSDateStamp", "-GPSTimeStamp",
         "-ContentIdentifier", "-MediaGroupUUID", path->string()});
    auto field = [&](const std::string& name) {
        std::smatch m;
        std::regex re("(^|\\n)" + name + "\\s*: ([^\\n]*)");
        return std::regex_search(out, m, re) ? m[2].str() : std::string("<missing>");
    };
    EXPECT_EQ(field("Orientation"), "6") << out;
    EXPECT_EQ(field("Software"), softwareText());
    EXPECT_EQ(field("Keywords"), "Quillora, Quillora Edit");
    EXPECT_TRUE(std::regex_match(field("DateTimeOriginal"), date));
    EXPECT_EQ(field("GPSLatitudeRef"), "S");
    EXPECT_EQ(field("GPSLongitudeRef"), "W");
    EXPECT_EQ(field("GPSAltitudeRef"), "1");
    EXPECT_EQ(field("GPSDateStamp"), "2023:11:14");
    EXPECT_EQ(field("GPSTimeStamp"), "22:13:20");
    // Tag 0x0011 of the maker note; older exiftool releases name it MediaGroupUUID.
    std::string identifier = field("ContentIdentifier");
    if (identifier == "<missing>") identifier = field("MediaGroupUUID");
    EXPECT_EQ(identifier, kIdentifier) << out;
}

TEST_P(StillFiles, RemovingTheLocationTakesEveryPlaceAndKeepsTheRest) {
    // A still as a camera or another program leaves it: the position in EXIF and its XMP form,
    // the IPTC Extension's place shown and created (coordinates and city), the city, region and
    // country of IPTC Core, Photoshop and IPTC-IIM.
    Metadata md = stampedMetadata();
    auto path = writeImage(*Image::create(test::patternBitmap(3, 2)), dir, "Live", static_cast<ImageSaveType>(GetParam()), &md);
    ASSERT_TRUE(path);
    const char* places[][2] = {
        {"Xmp.exif.GPSLatitude", "33,54.0S"},
        {"Xmp.iptcExt.LocationCreated[1]/exif:GPSLatitude", "48,51.0N"},
        {"Xmp.iptcExt.LocationCreated[1]/iptcExt:City", "Paris"},
        {"Xmp.iptcExt.LocationShown[1]/exif:GPSLongitude", "2,21.0E"},
        {"Xmp.iptcExt.LocationShown[1]/iptcExt:City", "Paris"},
        {"Xmp.photoshop.City", "Paris"},
        {"Xmp.photoshop.State", "Ile-de-France"},
        {"Xmp.photoshop.Country", "France"},
        {"Xmp.iptc.Location", "Montmartre"},
        {"Xmp.iptc.CountryCode", "FR"},
        {"Iptc.Application2.City", "Paris"},
        {"Iptc.Application2.SubLocation", "Montmartre"},
        {"Iptc.Application2.ProvinceState", "Ile-de-France"},
        {"Iptc.Application2.CountryName", "France"},
        {"Iptc.Application2.CountryCode", "FRA"},
    };
    {
        auto file = Exiv2::ImageFactory::open(path->string());
        file->readMetadata();
        Exiv2::XmpData& xmp = file->xmpData();
        // Each place is a structure in a bag.
        for (const char* bag : {"Xmp.iptcExt.LocationCreated", "Xmp.iptcExt.LocationShown"}) {
            Exiv2::XmpTextValue value;
            value.setXmpArrayType(Exiv2::XmpValue::xaBag);
            xmp.add(Exiv2::XmpKey(bag), &value);
            value.setXmpArrayType(Exiv2::XmpValue::xaNone);
            value.setXmpStruct();
            xmp.add(Exiv2::XmpKey(std::string(bag) + "[1]"), &value);
        }
        for (const auto& [key, value] : places) {
            if (std::string(key).rfind("Xmp.", 0) == 0) xmp[key] = value;
            else file->iptcData()[key] = value;
        }
        xmp["Xmp.xmp.Rating"] = "4";
        file->writeMetadata();
    }
    auto bytes = readFile(*path);
    ASSERT_TRUE(bytes);
    {
        auto before = Exiv2::ImageFactory::open(bytes->data(), static_cast<long>(bytes->size()));
        before->readMetadata();
        ASSERT_NE(before->xmpData().findKey(Exiv2::XmpKey("Xmp.photoshop.City")), before->xmpData().end())
            << "the places were written";
    }
    ASSERT_TRUE(removeLocation(*bytes));
    auto after = Exiv2::ImageFactory::open(bytes->data(), static_cast<long>(bytes->size()));
    after->readMetadata();
    for (const Exiv2::Exifdatum& d : after->exifData()) EXPECT_NE(d.groupName(), "GPSInfo") << d.key();
    for (const Exiv2::Xmpdatum& d : after->xmpData())
        for (const char* word : {"GPS", "Location", "City", "State", "Country"})
            EXPECT_EQ(d.key().find(word), std::string::npos) << d.key();
    for (const auto& place : places) {
        const std::string key = place[0];
        if (key.rfind("Iptc.", 0) == 0)
            EXPECT_EQ(after->iptcData().findKey(Exiv2::IptcKey(key)), after->iptcData().end()) << key;
        else
            EXPECT_EQ(after->xmpData().findKey(Exiv2::XmpKey(key)), after->xmpData().end()) << key;
    }
    // Everything else stays: the pair's identifier, the keywords, the rating.
    const auto metadata = readMetadata(bytes->data(), bytes->size());
    ASSERT_TRUE(metadata);
    EXPECT_FALSE(metadata->location());
    EXPECT_EQ(metadata->livePhotoIdentifier(), kIdentifier);
    EXPECT_FALSE(metadata->keywords().empty());
    EXPECT_NE(after->xmpData().findKey(Exiv2::XmpKey("Xmp.xmp.Rating")), after->xmpData().end());
}

INSTANTIATE_TEST_SUITE_P(Types, StillFiles, ::testing::Values(0, 1, 2));

TEST(StillFileWriting, FailuresReportAndLeaveNothing) {
    fs::path dir = test::makeTestFolder("stillfail");
    ImageRef image = Image::create(test::patternBitmap(3, 2));
    // Type 3 writes nothing.
    EXPECT_FALSE(writeImage(*image, dir, "Share", static_cast<ImageSaveType>(3), nullptr));
    // A folder that does not exist: failure, and no stray file anywhere.
    EXPECT_FALSE(writeImage(*image, dir / "missing", "Share", ImageSaveType::JPEG, nullptr));
    EXPECT_FALSE(writeJpegRepresentation(*image, 0.9, nullptr, dir / "missing" / "x.jpg"));
    // An existing result survives a failed rewrite untouched.
    auto first = writeImage(*image, dir, "Keep", ImageSaveType::PNG, nullptr);
    ASSERT_TRUE(first);
    auto before = readFile(*first);
    auto unreadable = std::make_shared<Bitmap>(*test::patternBitmap(3, 2));
    unreadable->format.bitsPerPixel = 24;  // a layout nobody can read
    EXPECT_FALSE(writeImage(*Image::create(unreadable), dir, "Keep", ImageSaveType::PNG, nullptr));
    EXPECT_EQ(readFile(*first), before);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    fs::remove_all(dir);
}

TEST(StillFileWriting, TemporaryFolderNamesAreUnique) {
    ImageRef image = Image::create(test::patternBitmap(3, 2));
    auto a = writeImage(*image, "Share", ImageSaveType::PNG, nullptr);
    auto b = writeImage(*image, "Share", ImageSaveType::PNG, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->filename(), "Share.png");
    EXPECT_EQ(a->parent_path(), HMFileUtility::temporaryDirectory());
    EXPECT_NE(HMFileUtility::temporaryDirectory().parent_path(), fs::path());
    EXPECT_EQ(fs::status(HMFileUtility::temporaryDirectory()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    HMFileUtility::markUniqueFilenameForDelete(a->string());
    HMFileUtility::markUniqueFilenameForDelete(b->string());
    EXPECT_FALSE(fs::exists(*a));
    EXPECT_FALSE(fs::exists(*b));
}

TEST(StillFileWriting, SharingSwitchMarksDisplayP3Only) {
    auto p3 = test::patternBitmap(2, 2);
    p3->colorSpace = ColorSpace::DisplayP3;
    ImageRef p3Image = Image::create(p3);
    ImageRef srgb = Image::create(test::patternBitmap(2, 2));
    EXPECT_FALSE(destinationOptions(*p3Image, 0.9).optimizeColorForSharing);
    optimizeImageDestinationForSharing([&] {
        EXPECT_TRUE(destinationOptions(*p3Image, 0.9).optimizeColorForSharing);
        EXPECT_FALSE(destinationOptions(*srgb, 0.9).optimizeColorForSharing);
    });
    EXPECT_FALSE(isOptimizingImageDestinationForSharing());
}

TEST(StillFileDecoding, ChecksSizeBeforeDecoding) {
    ImageRef image = Image::create(Bitmap::create(64, 40));
    auto png = pngRepresentationWithMetadata(*image, nullptr);
    auto jpeg = jpegRepresentation(*image, 0.9, nullptr);
    auto tiff = tiffRepresentation(*image, 1, nullptr);
    // Within the limit: full size.
    EXPECT_EQ(imageWithData(png.data(), png.size(), 64)->pixelWidth(), 64);
    // Beyond it: PNG and TIFF are refused, JPEG decodes reduced to fit.
    EXPECT_FALSE(imageWithData(png.data(), png.size(), 63));
    EXPECT_FALSE(imageWithData(tiff.data(), tiff.size(), 39));
    ImageRef reduced = imageWithData(jpeg.data(), jpeg.size(), 20);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->pixelWidth(), 16);
    EXPECT_EQ(reduced->pixelHeight(), 10);
    EXPECT_FALSE(imageWithData(jpeg.data(), jpeg.size(), 7));
    // A header that claims a huge picture is refused before anything is allocated.
    std::vector<std::uint8_t> forged = png;
    forged[16] = 0x00, forged[17] = 0x01, forged[18] = 0x00, forged[19] = 0x00;  // width 65536
    EXPECT_FALSE(imageWithData(forged.data(), forged.size()));
    std::vector<std::uint8_t> garbage(100, 0x42);
    EXPECT_FALSE(imageWithData(garbage.data(), garbage.size()));
}

TEST(MakerNote, EncodesAndRejectsDamage) {
    MetadataDictionary maker{
        {"17", std::string(kIdentifier)}, {"11", std::int64_t{-4}}, {"name", std::string("x")}};
    auto block = encodeMakerNote(maker);
    ASSERT_GT(block.size(), 14u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 9), "Apple iOS");
    auto back = decodeMakerNote(block.data(), block.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 2u);
    EXPECT_EQ(std::get<std::string>(back->at("17")), kIdentifier);
    EXPECT_EQ(std::get<std::int64_t>(back->at("11")), -4);
    // Truncated blocks never read outside themselves: the long text is dropped, nothing crashes.
    for (std::size_t cut = 0; cut + 2 < block.size(); ++cut) {  // the last byte is padding
        auto partial = decodeMakerNote(block.data(), cut);
        if (partial && partial->count("17")) ADD_FAILURE() << "entry read past the end at " << cut;
    }
    EXPECT_TRUE(encodeMakerNote({}).empty());
}

}  // namespace
}  // namespace media
