#include "library/Sidecar.h"

#include <cstring>
#include <span>
#include <string_view>

#include <QByteArray>

#include "library/Exiv2Support.h"
#include "media/FileUtility.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace library {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFavoriteKey = "Xmp.quillora.Favorite";
constexpr const char* kIdentifierKey = "Xmp.quillora.AdjustmentFormatIdentifier";
constexpr const char* kVersionKey = "Xmp.quillora.AdjustmentFormatVersion";
constexpr const char* kDataKey = "Xmp.quillora.AdjustmentData";
constexpr const char* kRenderedKey = "Xmp.quillora.RenderedVersion";

std::optional<std::string> text(const Exiv2::XmpData& xmp, const char* key) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end()) return std::nullopt;
    return it->toString();
}

void erase(Exiv2::XmpData& xmp, const char* key) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it != xmp.end()) xmp.erase(it);
}

// Whether the packet declares our prefix for another namespace. The XMP toolkit would then write
// our entries under that declaration, into the other namespace, where no read finds them again:
// a save reported as done and lost.
bool givesOurPrefixAway(const std::string& packet) {
    const std::string declaration = std::string("xmlns:") + kXmpPrefix;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (std::size_t at = packet.find(declaration); at != std::string::npos; at = packet.find(declaration, at + 1)) {
        std::size_t p = at + declaration.size();
        while (p < packet.size() && space(packet[p])) ++p;
        if (p >= packet.size() || packet[p] != '=') continue;  // another prefix that starts the same
        ++p;
        while (p < packet.size() && space(packet[p])) ++p;
        if (p >= packet.size() || (packet[p] != '"' && packet[p] != '\'')) return true;
        const std::size_t end = packet.find(packet[p], p + 1);
        if (end == std::string::npos || packet.compare(p + 1, end - p - 1, kXmpNamespace) != 0) return true;
    }
    return false;
}

// Reads the sidecar's packet; an absent file is an empty packet. A packet larger than the bound,
// or one whose structure would take the toolkit too long, is refused unparsed.
bool readPacket(const fs::path& file, Exiv2::XmpData& xmp, std::string* error) {
    fs::path path = sidecarPath(file);
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > kSidecarSizeLimit) {
        if (error)
            *error = "the sidecar " + path.string() + " is too large to read (" + std::to_string(size) +
                     " bytes; at most " + std::to_string(kSidecarSizeLimit) + ")";
        return false;
    }
    // The reader's reason starts with the path: "<path>: not a regular file (a named pipe)".
    std::string why;
    auto bytes = media::readFileChecked(
        path, 0, [](std::span<const std::uint8_t>) { return kSidecarSizeLimit; }, &why);
    if (!bytes) {
        if (error) *error = "cannot read the sidecar " + why;
        return false;
    }
    std::string packet(bytes->begin(), bytes->end());
    if (packet.find_first_not_of(" \t\r\n") == std::string::npos) return true;
    if (givesOurPrefixAway(packet)) {
        if (error) *error = "the sidecar " + path.string() + " gives the prefix \"" + kXmpPrefix + "\" to another namespace";
        return false;
    }
    if (xmpStructureCost(packet) > kSidecarStructureLimit) {
        if (error)
            *error = "the sidecar " + path.string() +
                     " holds too many entries side by side, or too many namespaces, to be read in time";
        return false;
    }
    if (Exiv2::XmpParser::decode(xmp, packet) != 0) {
        if (error) *error = "the sidecar " + path.string() + " is not readable XMP";
        return false;
    }
    return true;
}

}  // namespace

std::uint64_t xmpStructureCost(const std::string& packet, std::uint64_t stopAbove) {
    // The cost is kept as the sum of the squares of the counts so far: a count going from c to c + 1
    // adds 2c + 1. Element i of `targets` is where the entries under the i-th open element go: its
    // own count (the last one then), or for an rdf:Description the count of the element around it.
    // Count 0 is the top's.
    struct Open {
        std::size_t target;
        bool owns;
    };
    std::vector<std::uint64_t> counts{0};
    std::vector<Open> targets;
    std::uint64_t cost = 0, declarations = 0;
    auto entry = [&](std::size_t target) { cost += 2 * counts[target]++ + 1; };
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const std::size_t n = packet.size();
    std::size_t i = 0;
    auto skipPast = [&](const char* end) {
        const std::size_t at = packet.find(end, i);
        i = at == std::string::npos ? n : at + std::strlen(end);
    };
    while (cost <= stopAbove && (i = packet.find('<', i)) != std::string::npos) {
        if (packet.compare(i, 4, "<!--") == 0) {
            skipPast("-->");
        } else if (packet.compare(i, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
        } else if (packet.compare(i, 2, "<?") == 0) {
            skipPast("?>");
        } else if (packet.compare(i, 2, "<!") == 0) {
            skipPast(">");
        } else if (packet.compare(i, 2, "</") == 0) {
            if (!targets.empty()) {
                if (targets.back().owns) counts.pop_back();
                targets.pop_back();
            }
            skipPast(">");
        } else {
            std::size_t j = i + 1;
            while (j < n && !space(packet[j]) && packet[j] != '/' && packet[j] != '>') ++j;
            const std::string_view name(packet.data() + i + 1, j - i - 1);
            const std::size_t around = targets.empty() ? 0 : targets.back().target;
            const bool description = name == "rdf:Description";
            // Array items are appended without a search; a description is the value of the element
            // around it, not an entry of its own.
            if (!description && name != "rdf:li") entry(around);
            std::size_t own = around;
            if (!description) {
                counts.push_back(0);
                own = counts.size() - 1;
            }
            bool empty = false;
            while (j < n) {
                while (j < n && space(packet[j])) ++j;
                if (j >= n) break;
                if (packet[j] == '>') break;
                if (packet[j] == '/') {
                    empty = true;
                    break;
                }
                const std::size_t start = j;
                while (j < n && packet[j] != '=' && !space(packet[j]) && packet[j] != '>') ++j;
                const std::string_view attribute(packet.data() + start, j - start);
                while (j < n && space(packet[j])) ++j;
                if (j >= n || packet[j] != '=') break;  // not well formed: the parser refuses it
                ++j;
                while (j < n && space(packet[j])) ++j;
                if (j >= n || (packet[j] != '"' && packet[j] != '\'')) break;
                const std::size_t close = packet.find(packet[j], j + 1);
                j = close == std::string::npos ? n : close + 1;
                if (attribute == "xmlns" || attribute.starts_with("xmlns:")) {
                    cost += 4 * (2 * declarations++ + 1);
                } else {
                    entry(own);
                }
            }
            if (empty) {
                if (!description) counts.pop_back();
            } else {
                targets.push_back({own, !description});
            }
            i = j;
            skipPast(">");
        }
    }
    return cost;
}

AdjustmentData applicationAdjustmentData(std::vector<std::uint8_t> bytes) {
    return {kAdjustmentFormatIdentifier, kAdjustmentFormatVersion, std::move(bytes)};
}

bool canHandleAdjustmentData(const AdjustmentData& data) {
    return data.formatIdentifier == kAdjustmentFormatIdentifier && data.formatVersion == kAdjustmentFormatVersion;
}

fs::path sidecarPath(const fs::path& file) {
    return fs::path(file.string() + ".xmp");
}

fs::path renderedVersionsFolder(const fs::path& file) {
    return file.parent_path() / ".quillora";
}

std::optional<Sidecar> readSidecar(const fs::path& file, std::string* error) {
    ensureExiv2();
    try {
        Exiv2::XmpData xmp;
        if (!readPacket(file, xmp, error)) return std::nullopt;
        Sidecar sidecar;
        sidecar.favorite = text(xmp, kFavoriteKey) == std::optional<std::string>("True");
        auto identifier = text(xmp, kIdentifierKey);
        auto version = text(xmp, kVersionKey);
        if (identifier && version) {
            AdjustmentData data{*identifier, *version, {}};
            if (auto encoded = text(xmp, kDataKey)) {
                QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(*encoded));
                data.data.assign(raw.begin(), raw.end());
            }
            sidecar.adjustment = std::move(data);
        }
        sidecar.renderedVersion = text(xmp, kRenderedKey).value_or(std::string());
        // Only a plain file name inside the rendered-versions folder is accepted.
        if (sidecar.renderedVersion.find('/') != std::string::npos || sidecar.renderedVersion == "." ||
            sidecar.renderedVersion == "..")
            sidecar.renderedVersion.clear();
        return sidecar;
    } catch (const std::exception& e) {
        if (error) *error = std::string("cannot read the sidecar: ") + e.what();
        return std::nullopt;
    }
}

namespace {

// Why a packet we would write could not be read back by readPacket; empty when it could.
std::string readBackProblem(const fs::path& path, const std::string& packet) {
    if (packet.size() > kSidecarSizeLimit)
        return "the sidecar " + path.string() + " would be too large to read once written (" +
               std::to_string(packet.size()) + " bytes; at most " + std::to_string(kSidecarSizeLimit) + ")";
    if (xmpStructureCost(packet) > kSidecarStructureLimit)
        return "the sidecar " + path.string() +
               " would hold too many entries side by side, or too many namespaces, to be read in time once written";
    return {};
}

// What writing the sidecar comes to: the packet to put in its place, or none when the sidecar is
// to be removed (no entry left). False with the cause when it cannot be written: the old sidecar
// cannot be read, or the new packet could not be read back. The packet keeps one entry a line
// while that stays within the read's bounds; else it is written without the formatting white
// space, which keeps another program's compact sidecar as compact as it came.
bool preparePacket(const fs::path& file, const Sidecar& sidecar, std::optional<std::string>& packet,
                   std::string* error) {
    Exiv2::XmpData xmp;
    if (!readPacket(file, xmp, error)) return false;
    for (const char* key : {kFavoriteKey, kIdentifierKey, kVersionKey, kDataKey, kRenderedKey}) erase(xmp, key);
    if (sidecar.favorite) xmp[kFavoriteKey] = std::string("True");
    if (sidecar.adjustment) {
        xmp[kIdentifierKey] = sidecar.adjustment->formatIdentifier;
        xmp[kVersionKey] = sidecar.adjustment->formatVersion;
        QByteArray raw(reinterpret_cast<const char*>(sidecar.adjustment->data.data()),
                       static_cast<qsizetype>(sidecar.adjustment->data.size()));
        xmp[kDataKey] = raw.toBase64().toStdString();
    }
    if (!sidecar.renderedVersion.empty()) xmp[kRenderedKey] = sidecar.renderedVersion;
    packet.reset();
    if (xmp.empty()) return true;
    std::string problem;
    for (const std::uint16_t flags : {std::uint16_t(Exiv2::XmpParser::useCompactFormat),
                                      std::uint16_t(Exiv2::XmpParser::useCompactFormat |
                                                    Exiv2::XmpParser::omitAllFormatting)}) {
        std::string encoded;
        if (Exiv2::XmpParser::encode(encoded, xmp, flags) != 0) {
            if (error) *error = "cannot encode the sidecar";
            return false;
        }
        problem = readBackProblem(sidecarPath(file), encoded);
        if (problem.empty()) {
            packet = std::move(encoded);
            return true;
        }
    }
    if (error) *error = problem;
    return false;
}

}  // namespace

bool canWriteSidecar(const fs::path& file, const Sidecar& sidecar, std::string* error) {
    ensureExiv2();
    try {
        std::optional<std::string> packet;
        return preparePacket(file, sidecar, packet, error);
    } catch (const std::exception& e) {
        if (error) *error = std::string("cannot write the sidecar: ") + e.what();
        return false;
    }
}

bool writeSidecar(const fs::path& file, const Sidecar& sidecar, std::string* error) {
    ensureExiv2();
    try {
        std::optional<std::string> packet;
        if (!preparePacket(file, sidecar, packet, error)) return false;
        fs::path path = sidecarPath(file);
        if (!packet) {
            std::error_code ec;
            fs::remove(path, ec);
            if (ec) {
                if (error) *error = "cannot remove the sidecar " + path.string() + ": " + ec.message();
                return false;
            }
            return true;
        }
        std::string cause;
        if (!media::writeFileAtomically(path, reinterpret_cast<const std::uint8_t*>(packet->data()), packet->size(),
                                        &cause)) {
            if (error) *error = "cannot write the sidecar " + path.string() + ": " + cause;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (error) *error = std::string("cannot write the sidecar: ") + e.what();
        return false;
    }
}

}  // namespace library
