// What the scan reads of a picture's metadata is bounded: the XMP a header does not need is not
// parsed at all (a PNG's XMP chunk, a TIFF's XMP entry, however large), and a sidecar larger than
// the bound is refused unread with its name and cause while the picture is still listed; the
// sidecars we write, and those of other programs within the bound, are read as before.
#include <cstdio>
#include <fstream>

#include "library/ImageHeader.h"
#include "library/Sidecar.h"
#include "support/LibraryFixture.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

class MetadataBounds : public LibraryTest {};

std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string littleEndian16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string littleEndian32(std::uint32_t v) { return littleEndian16(v & 0xFFFF) + littleEndian16(v >> 16); }

// An XMP packet of at least `bytes`: one bag with many short items, the kind of packet whose
// parse takes the toolkit many times its size in memory.
std::string largeXmpPacket(std::size_t bytes) {
    std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                         "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:subject><rdf:Bag>";
    while (packet.size() < bytes) packet += "<rdf:li>k</rdf:li>";
    return packet + "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The PNG with the packet in an "XML:com.adobe.xmp" iTXt chunk right after its header chunk.
void addPngXmp(const fs::path& png, const std::string& packet) {
    std::string bytes = readAll(png);
    const std::size_t afterHeader = 8 + 12 + 13;
    const std::string body = std::string("XML:com.adobe.xmp") + std::string(5, '\0') + packet;
    const std::string chunk = bigEndian(static_cast<std::uint32_t>(body.size())) + "iTXt" + body +
                              bigEndian(crc32Of("iTXt" + body));
    bytes.insert(afterHeader, chunk);
    writeBytes(png, bytes);
}

// A 3 x 2 grey TIFF turned by its orientation entry (6), with the packet as its XMP entry.
void writeTiffWithXmp(const fs::path& tiff, const std::string& packet) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const std::uint32_t pixels = 8, xmp = pixels + 6;
    const std::uint32_t directory = xmp + static_cast<std::uint32_t>(packet.size()) + (packet.size() & 1);
    const std::vector<Entry> entries = {
        {256, 3, 1, 3},   {257, 3, 1, 2},     {258, 3, 1, 8},  {259, 3, 1, 1},
        {262, 3, 1, 1},   {273, 4, 1, pixels}, {274, 3, 1, 6}, {277, 3, 1, 1},
        {278, 3, 1, 2},   {279, 4, 1, 6},     {700, 1, static_cast<std::uint32_t>(packet.size()), xmp},
    };
    std::string bytes = "II*" + std::string(1, '\0') + littleEndian32(directory) + std::string(6, '\x80') + packet;
    if (packet.size() & 1) bytes += '\0';
    bytes += littleEndian16(static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        bytes += littleEndian16(e.tag) + littleEndian16(e.type) + littleEndian32(e.count);
        bytes += e.type == 3 ? littleEndian16(static_cast<std::uint16_t>(e.value)) + littleEndian16(0) : littleEndian32(e.value);
    }
    bytes += littleEndian32(0);
    writeBytes(tiff, bytes);
}

// The PNG with the packet as ImageMagick writes it: hex digits in a "Raw profile type xmp" tEXt
// chunk, after a line with the profile's name and one with its length.
void addPngRawProfileXmp(const fs::path& png, const std::string& packet) {
    std::string bytes = readAll(png);
    const std::size_t afterHeader = 8 + 12 + 13;
    std::string body = std::string("Raw profile type xmp") + '\0' + "\nxmp\n" + std::to_string(packet.size()) + "\n";
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < packet.size(); ++i) {
        const auto c = static_cast<unsigned char>(packet[i]);
        body += digits[c >> 4];
        body += digits[c & 15];
        if (i % 36 == 35) body += '\n';
    }
    body += '\n';
    const std::string chunk = bigEndian(static_cast<std::uint32_t>(body.size())) + "tEXt" + body +
                              bigEndian(crc32Of("tEXt" + body));
    bytes.insert(afterHeader, chunk);
    writeBytes(png, bytes);
}

// The room a header's reading may take. The sanitizers' allocators take memory in large pieces
// and keep their own records beside what the code asks for: there the room is wider, and the
// ordinary build holds the reading to the narrow one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kHeaderReadingRoom = 64u << 20;
#else
constexpr std::size_t kHeaderReadingRoom = 8u << 20;
#endif

// A header needs the sides and the orientation, none of the XMP: a PNG's XMP chunk (either kind)
// is not even read into memory, and a TIFF whose directory has an XMP entry gives its sides and
// orientation without the packet being parsed. Each header is read in a child whose address space
// may grow by 8 MiB: the packet's parse takes many times its size (4 MiB here), the TIFF's
// mapping no more than the file.
TEST_F(MetadataBounds, XmpThatAHeaderDoesNotNeedIsNotRead) {
    const std::string packet = largeXmpPacket(4u << 20);
    writePicture(pictures_ / "large-xmp.png", {.width = 40, .height = 30});
    addPngXmp(pictures_ / "large-xmp.png", packet);
    writePicture(pictures_ / "raw-profile-xmp.png", {.width = 40, .height = 30});
    addPngRawProfileXmp(pictures_ / "raw-profile-xmp.png", packet);
    writeTiffWithXmp(pictures_ / "large-xmp.tif", packet);
    const struct {
        const char* name;
        int width, height, orientation;
    } cases[] = {{"large-xmp.png", 40, 30, 1}, {"raw-profile-xmp.png", 40, 30, 1}, {"large-xmp.tif", 3, 2, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(withinAddressSpace(kHeaderReadingRoom, [&] {
            std::string error;
            auto header = readImageHeader(pictures_ / c.name, &error);
            if (!header) std::fprintf(stderr, "%s: %s\n", c.name, error.c_str());
            return header && header->width == c.width && header->height == c.height &&
                   header->orientation == c.orientation;
        }));
    }
    // All are listed.
    auto library = openLibrary();
    for (const auto& c : cases) EXPECT_TRUE(library->assetForFile(pictures_ / c.name)) << c.name;
}

TEST_F(MetadataBounds, ASidecarOverTheBoundIsRefusedWithItsNameAndTheRestAreRead) {
    std::string other = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                        "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3' "
                        "xmlns:quillora='http://ns.hollowmere.com/quillora/1.0/' quillora:Favorite='True'>"
                        "<xmp:Label>";
    const std::string close = "</xmp:Label></rdf:Description></rdf:RDF></x:xmpmeta>";
    struct Case {
        const char* name;
        std::size_t packetBytes;  // 0: the sidecar we write for a favourite
        bool read;
    };
    for (const Case& c : {Case{"ours.jpg", 0, true}, Case{"within.jpg", kSidecarSizeLimit, true},
                          Case{"over.jpg", kSidecarSizeLimit + 1, false},
                          Case{"far-over.jpg", 6u << 20, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = pictures_ / c.name;
        writePicture(file);
        if (c.packetBytes == 0) {
            ASSERT_TRUE(writeSidecar(file, {.favorite = true}));
        } else {
            std::string packet = other;
            packet += std::string(c.packetBytes - packet.size() - close.size(), 'x');
            packet += close;
            ASSERT_EQ(packet.size(), c.packetBytes);
            writeBytes(sidecarPath(file), packet);
        }
        std::string error;
        auto sidecar = readSidecar(file, &error);
        EXPECT_EQ(sidecar.has_value(), c.read) << error;
        if (sidecar) {
            EXPECT_TRUE(sidecar->favorite);
        }
        if (!c.read) {
            EXPECT_NE(error.find(sidecarPath(file).string()), std::string::npos) << error;
            EXPECT_NE(error.find("too large"), std::string::npos) << error;
            // What the sidecar holds is not ours to change while it cannot be read.
            EXPECT_FALSE(writeSidecar(file, {.favorite = false}));
            EXPECT_EQ(fs::file_size(sidecarPath(file)), c.packetBytes);
        }
    }
    // The scan lists every picture, the favourites it could read, and says each refused sidecar once.
    auto library = openLibrary();
    for (const char* name : {"ours.jpg", "within.jpg", "over.jpg", "far-over.jpg"}) {
        auto asset = library->assetForFile(pictures_ / name);
        ASSERT_TRUE(asset) << name;
        EXPECT_EQ(asset->favorite, std::string(name) == "ours.jpg" || std::string(name) == "within.jpg") << name;
    }
    std::vector<std::string> refused;
    for (const LibraryError& e : library->scanErrors()) refused.push_back(e.path);
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, (std::vector<std::string>{sidecarPath(pictures_ / "far-over.jpg").string(),
                                                 sidecarPath(pictures_ / "over.jpg").string()}));
}

}  // namespace
}  // namespace library::test
