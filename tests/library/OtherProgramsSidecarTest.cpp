// Sidecars other programs wrote: one with a long edit history (as photo editors keep them, from
// a hundred kilobytes to several hundred) is read, and favouriting its photo keeps every entry of
// the other program beside ours; a packet whose structure would hold the toolkit for seconds is
// refused unparsed with its cause, and what it holds is never replaced. A compact sidecar near the
// size bound stays readable once favourited; one that our entries would take past a bound is
// left as it was, the favourite or the edit refused with that cause.
#include <cstring>
#include <fstream>
#include <map>

#include "library/AssetSaver.h"
#include "library/Exiv2Support.h"
#include "library/Sidecar.h"
#include "support/LibraryFixture.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

class OtherProgramsSidecar : public LibraryTest {};

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A photo editor's sidecar of at least `bytes`: camera and develop settings (a few hundred
// properties) and an xmpMM:History with one event per save, padded with white space to `bytes`.
std::string editorSidecar(std::size_t bytes) {
    std::string packet =
        "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='XMP Core 6.0.0'>\n"
        " <rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "  <rdf:Description rdf:about=''\n"
        "    xmlns:xmp='http://ns.adobe.com/xap/1.0/'\n"
        "    xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'\n"
        "    xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'\n"
        "    xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/'\n"
        "    xmlns:dc='http://purl.org/dc/elements/1.1/'\n"
        "   xmp:Rating='4' xmp:CreatorTool='An Editor 13.1'\n"
        "   xmpMM:DocumentID='xmp.did:5f1e6a' xmpMM:OriginalDocumentID='xmp.did:5f1e6a'>\n";
    for (int n = 0; n < 300; ++n)
        packet += "   <crs:Setting" + std::to_string(n) + ">" + std::to_string(n * 7 % 100) + "</crs:Setting" +
                  std::to_string(n) + ">\n";
    packet += "   <dc:subject><rdf:Bag><rdf:li>meadow</rdf:li><rdf:li>summer</rdf:li></rdf:Bag></dc:subject>\n"
              "   <xmpMM:History>\n    <rdf:Seq>\n";
    const std::string close = "    </rdf:Seq>\n   </xmpMM:History>\n  </rdf:Description>\n </rdf:RDF>\n"
                              "</x:xmpmeta>\n<?xpacket end='w'?>";
    for (int n = 0; packet.size() + close.size() + 400 < bytes; ++n)
        packet += "     <rdf:li rdf:parseType='Resource'>\n"
                  "      <stEvt:action>saved</stEvt:action>\n"
                  "      <stEvt:instanceID>xmp.iid:" +
                  std::to_string(1000000 + n) +
                  "</stEvt:instanceID>\n"
                  "      <stEvt:when>2024-03-11T10:15:42+01:00</stEvt:when>\n"
                  "      <stEvt:softwareAgent>An Editor 13.1 (Linux)</stEvt:softwareAgent>\n"
                  "      <stEvt:changed>/metadata</stEvt:changed>\n"
                  "     </rdf:li>\n";
    packet += close.substr(0, close.find("<?xpacket end"));
    packet += std::string(bytes - packet.size() - std::strlen("<?xpacket end='w'?>"), ' ');
    return packet + "<?xpacket end='w'?>";
}

// The entries of a sidecar by key, as the toolkit reads them.
std::map<std::string, std::string> entriesOf(const fs::path& sidecar) {
    ensureExiv2();
    Exiv2::XmpData xmp;
    EXPECT_EQ(Exiv2::XmpParser::decode(xmp, readAll(sidecar)), 0) << sidecar;
    std::map<std::string, std::string> entries;
    for (const Exiv2::Xmpdatum& d : xmp) entries[d.key()] = d.toString();
    return entries;
}

TEST_F(OtherProgramsSidecar, ALongHistoryIsReadAndFavouritingKeepsEveryEntry) {
    for (const std::size_t bytes : {std::size_t{107619}, std::size_t{600} << 10, kSidecarSizeLimit}) {
        SCOPED_TRACE(bytes);
        const fs::path file = pictures_ / ("edited-" + std::to_string(bytes) + ".jpg");
        writePicture(file);
        const std::string packet = editorSidecar(bytes);
        ASSERT_EQ(packet.size(), bytes);
        writeBytes(sidecarPath(file), packet);
        const auto before = entriesOf(sidecarPath(file));
        ASSERT_GT(before.size(), 1000u);

        std::string error;
        auto sidecar = readSidecar(file, &error);
        ASSERT_TRUE(sidecar) << error;
        EXPECT_FALSE(sidecar->favorite);

        auto library = openLibrary();
        EXPECT_TRUE(library->scanErrors().empty()) << library->scanErrors().front().message;
        auto asset = library->assetForFile(file);
        ASSERT_TRUE(asset);
        ASSERT_TRUE(library->setFavorite(*asset, true, &error)) << error;
        EXPECT_TRUE(library->assetForFile(file)->favorite);

        // Every entry of the other program is there as it was, ours beside them.
        auto after = entriesOf(sidecarPath(file));
        EXPECT_EQ(after["Xmp.quillora.Favorite"], "True");
        after.erase("Xmp.quillora.Favorite");
        EXPECT_EQ(after, before);
        // And taking the favourite away leaves the other program's sidecar as it read.
        ASSERT_TRUE(library->setFavorite(*library->assetForFile(file), false, &error)) << error;
        EXPECT_EQ(entriesOf(sidecarPath(file)), before);
    }
}

// Packets within the size bound whose parse would take seconds or minutes: many properties side
// by side (at top level, as attributes, as a structure's fields) or many namespaces. Each is refused
// unparsed with its name and cause, the photo is still listed, and a favourite of it is refused
// with the same words, the sidecar untouched; the same kinds at a real sidecar's counts are read.
TEST_F(OtherProgramsSidecar, APacketTooSlowToParseIsRefusedUnparsedWithItsCause) {
    const std::string head = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                             "rdf:about='' xmlns:o='http://example.com/other/'";
    const std::string tail = "</rdf:Description></rdf:RDF></x:xmpmeta>";
    auto properties = [&](int count) {
        std::string p = head + ">";
        for (int n = 0; n < count; ++n) p += "<o:p" + std::to_string(n) + ">v</o:p" + std::to_string(n) + ">";
        return p + tail;
    };
    auto attributes = [&](int count) {
        std::string p = head;
        for (int n = 0; n < count; ++n) p += " o:a" + std::to_string(n) + "='v'";
        return p + ">" + tail;
    };
    auto fields = [&](int count) {
        std::string p = head + "><o:s rdf:parseType='Resource'>";
        for (int n = 0; n < count; ++n) p += "<o:f" + std::to_string(n) + ">v</o:f" + std::to_string(n) + ">";
        return p + "</o:s>" + tail;
    };
    auto namespaces = [&](int count) {
        std::string p = head + ">";
        for (int n = 0; n < count; ++n) {
            const std::string prefix = "n" + std::to_string(n);
            p += "<" + prefix + ":p xmlns:" + prefix + "='http://example.com/" + prefix + "/'>v</" + prefix + ":p>";
        }
        return p + tail;
    };
    // Descriptions side by side fill the same schema.
    auto descriptions = [&](int count) {
        std::string p = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
        for (int n = 0; n < count; ++n)
            p += "<rdf:Description rdf:about='' xmlns:o='http://example.com/other/'><o:p" + std::to_string(n) +
                 ">v</o:p" + std::to_string(n) + "></rdf:Description>";
        return p + "</rdf:RDF></x:xmpmeta>";
    };
    // An editor's list of the documents pasted in, one array of many items (appended to, not searched).
    auto ancestors = [&](int count) {
        std::string p = head + " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'><photoshop:DocumentAncestors><rdf:Bag>";
        for (int n = 0; n < count; ++n) p += "<rdf:li>xmp.did:" + std::to_string(100000 + n) + "</rdf:li>";
        return p + "</rdf:Bag></photoshop:DocumentAncestors>" + tail;
    };
    struct Case {
        const char* name;
        std::string packet;
        bool read;
    };
    const std::vector<Case> cases = {
        {"properties-real.jpg", properties(600), true},
        {"properties.jpg", properties(45000), false},  // 1 MiB: 22 s to parse
        {"attributes.jpg", attributes(60000), false},
        {"fields.jpg", fields(40000), false},
        {"namespaces-real.jpg", namespaces(100), true},
        {"namespaces.jpg", namespaces(4000), false},  // 200 KiB: 0.6 s to parse
        {"descriptions.jpg", descriptions(8000), false},
        {"ancestors-real.jpg", ancestors(25000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.packet.size(), kSidecarSizeLimit);
        const fs::path file = pictures_ / c.name;
        writePicture(file);
        writeBytes(sidecarPath(file), c.packet);
        std::string error;
        const auto sidecar = readSidecar(file, &error);
        EXPECT_EQ(sidecar.has_value(), c.read) << error;
        if (c.read) continue;
        EXPECT_NE(error.find(sidecarPath(file).string()), std::string::npos) << error;
        EXPECT_NE(error.find("too many"), std::string::npos) << error;
    }
    auto library = openLibrary();
    std::size_t refused = 0;
    for (const LibraryError& e : library->scanErrors()) refused += e.message.find("too many") != std::string::npos;
    EXPECT_EQ(refused, 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = pictures_ / c.name;
        auto asset = library->assetForFile(file);
        ASSERT_TRUE(asset);
        std::string error;
        EXPECT_EQ(library->setFavorite(*asset, true, &error), c.read) << error;
        if (c.read) {
            EXPECT_TRUE(library->assetForFile(file)->favorite);
        } else {
            EXPECT_NE(error.find("too many"), std::string::npos) << error;
            EXPECT_EQ(readAll(sidecarPath(file)), c.packet);
        }
    }
}

// A compact packet (no line breaks, as some programs write theirs) of another program's
// description holding `body`.
std::string compactSidecar(const std::string& attributes, const std::string& body) {
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
           "xmlns:ed='http://example.com/editor/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'" +
           attributes + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// An edit history of `entries` steps, each an item of nine attributes.
std::string historySidecar(int entries) {
    std::string body = "<ed:history><rdf:Seq>";
    for (int n = 0; n < entries; ++n)
        body += "<rdf:li ed:num='" + std::to_string(n) +
                "' ed:operation='exposure' ed:enabled='1' ed:modversion='6' ed:params='" + std::string(72, 'a' + n % 26) +
                "' ed:name='' ed:priority='0' ed:blendversion='11' ed:blendparams='" + std::string(80, 'k') + "'/>";
    return compactSidecar(" ed:version='3'", body + "</rdf:Seq></ed:history>");
}

// A description in `items` languages (private tags of four letters, as short as the texts).
std::string languagesSidecar(int items) {
    auto word = [](int n) {
        std::string w;
        for (int k = 0; k < 4; ++k, n /= 26) w += static_cast<char>('a' + n % 26);
        return w;
    };
    std::string body = "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>a meadow</rdf:li>";
    for (int n = 0; n < items; ++n) body += "<rdf:li xml:lang='x-" + word(n) + "'>" + word(n) + "</rdf:li>";
    return compactSidecar("", body + "</rdf:Alt></dc:description>");
}

// Written back with one entry a line, these compact sidecars would pass the size bound (each
// grows by a sixth or a fifth); they are favourited, read back, the favourite taken away, the index
// saying what the file says, also after a restart.
TEST_F(OtherProgramsSidecar, ACompactSidecarNearTheBoundStaysReadableOnceFavourited) {
    struct Case {
        const char* name;
        std::string packet;
    };
    const Case cases[] = {{"history.jpg", historySidecar(3000)}, {"languages.jpg", languagesSidecar(26000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.packet.size(), 900u << 10);
        ASSERT_LE(c.packet.size(), kSidecarSizeLimit);
        const fs::path file = pictures_ / c.name;
        writePicture(file);
        writeBytes(sidecarPath(file), c.packet);
        const auto before = entriesOf(sidecarPath(file));
        for (const bool favourite : {true, false}) {
            SCOPED_TRACE(favourite);
            {
                auto library = openLibrary();
                ASSERT_TRUE(library->scanErrors().empty()) << library->scanErrors().front().message;
                std::string error;
                ASSERT_TRUE(library->setFavorite(*library->assetForFile(file), favourite, &error)) << error;
                EXPECT_LE(fs::file_size(sidecarPath(file)), kSidecarSizeLimit);
                const auto sidecar = readSidecar(file, &error);
                ASSERT_TRUE(sidecar) << error;
                EXPECT_EQ(sidecar->favorite, favourite);
                EXPECT_EQ(library->assetForFile(file)->favorite, favourite);
                auto after = entriesOf(sidecarPath(file));
                EXPECT_EQ(after.erase("Xmp.quillora.Favorite"), favourite ? 1u : 0u);
                EXPECT_TRUE(after == before) << "another program's entries stay as they were";
            }
            auto restarted = openLibrary();
            EXPECT_TRUE(restarted->scanErrors().empty()) << restarted->scanErrors().front().message;
            EXPECT_EQ(restarted->assetForFile(file)->favorite, favourite);
        }
    }
}

// Sidecars within the bounds that our entries would take past one: by size (a compact packet a
// few bytes under it) and by entries side by side (as many as a read takes). A favourite and an
// edit are refused with the cause, the sidecar stays as it was, no rendered version is left, and
// the index keeps saying what the file says.
TEST_F(OtherProgramsSidecar, EntriesThatWouldNotBeReadBackAreRefusedAndNothingChanges) {
    auto attributes = [](int count, std::size_t valueBytes) {
        std::string a;
        for (int n = 0; n < count; ++n) a += " ed:a" + std::to_string(n) + "='" + std::string(valueBytes, 'v') + "'";
        return a;
    };
    // The size case: 3,000 attributes of 300 bytes, the first one longer, 64 bytes under the bound.
    std::string bySize = compactSidecar(attributes(3000, 300), "");
    bySize.insert(bySize.find("ed:a0='") + 7, std::string(kSidecarSizeLimit - 64 - bySize.size(), 'v'));
    // The entries case: the most attributes side by side whose cost a read accepts.
    int most = 4000;
    while (xmpStructureCost(compactSidecar(attributes(most + 1, 1), "")) <= kSidecarStructureLimit) ++most;
    struct Case {
        const char* name;
        std::string packet;
        const char* cause;
    };
    const Case cases[] = {{"by-size.jpg", bySize, "too large"},
                          {"by-entries.jpg", compactSidecar(attributes(most, 1), ""), "too many entries"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = pictures_ / c.name;
        writePicture(file);
        writeBytes(sidecarPath(file), c.packet);
        std::string error;
        ASSERT_TRUE(readSidecar(file, &error)) << error;
    }
    ASSERT_EQ(cases[0].packet.size(), kSidecarSizeLimit - 64);
    {
        auto library = openLibrary();
        ASSERT_TRUE(library->scanErrors().empty()) << library->scanErrors().front().message;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path file = pictures_ / c.name;
            std::string error;
            EXPECT_FALSE(library->setFavorite(*library->assetForFile(file), true, &error));
            EXPECT_NE(error.find(sidecarPath(file).string()), std::string::npos) << error;
            EXPECT_NE(error.find(c.cause), std::string::npos) << error;
            EXPECT_FALSE(library->assetForFile(file)->favorite);

            error.clear();
            EXPECT_FALSE(writeRenderedVersion(file, patternImage(8, 6), media::Metadata{}, {1, 2, 3}, false, &error));
            EXPECT_NE(error.find(c.cause), std::string::npos) << error;
            EXPECT_FALSE(fs::exists(renderedVersionsFolder(file) / (file.filename().string() + ".jpg")));

            EXPECT_EQ(readAll(sidecarPath(file)), c.packet);
            const auto sidecar = readSidecar(file, &error);
            ASSERT_TRUE(sidecar) << error;
            EXPECT_EQ(*sidecar, Sidecar{});
        }
    }
    auto restarted = openLibrary();
    for (const Case& c : cases) EXPECT_FALSE(restarted->assetForFile(pictures_ / c.name)->favorite) << c.name;
}

}  // namespace
}  // namespace library::test
