#include "platform/gl/ProgramCacheCheck.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/RegularFile.h"

namespace platform {

namespace {

// An entry is, as Mesa 22.3 writes it: the driver's keys (a version byte, the driver's identity
// and the GPU's name each ending in a zero, the pointer size in a byte, 8 bytes of driver flags),
// the item's type (4 bytes; a GLSL item then has a count of keys and that many 20-byte keys), the
// checksum of the compressed program and the program's size (4 bytes each), then the program
// compressed (one zstd frame) to the end of the file.
constexpr std::size_t kKeyBytes = 20;
constexpr std::uint32_t kGlslItem = 1;
// Far more than any program the driver keeps: a size past this is garbled.
constexpr std::uint32_t kLargestProgram = 64u << 20;
// An entry larger than this is no entry of ours (the largest seen was 28 KB).
constexpr std::size_t kLargestEntry = 64u << 20;

struct Reader {
    const unsigned char* at;
    const unsigned char* end;
    bool take(std::size_t n) {
        if (static_cast<std::size_t>(end - at) < n) return false;
        at += n;
        return true;
    }
    bool string() {
        const void* zero = std::memchr(at, 0, static_cast<std::size_t>(end - at));
        if (zero == nullptr) return false;
        at = static_cast<const unsigned char*>(zero) + 1;
        return true;
    }
    bool u32(std::uint32_t& value) {
        if (static_cast<std::size_t>(end - at) < 4) return false;
        std::memcpy(&value, at, 4);
        at += 4;
        return true;
    }
};

bool isHex(const std::string& name, std::size_t length) {
    return name.size() == length && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

bool programCacheEntryHolds(const unsigned char* bytes, std::size_t size, std::string* driverKeys) {
    Reader r{bytes, bytes + size};
    const unsigned char* versionAt = r.at;
    if (!r.take(1) || *versionAt != 1) return false;
    if (!r.string() || !r.string()) return false;  // the driver's identity, the GPU's name
    const unsigned char* pointerSize = r.at;
    if (!r.take(1) || (*pointerSize != 4 && *pointerSize != 8)) return false;
    if (!r.take(8)) return false;  // the driver's flags
    if (driverKeys != nullptr) driverKeys->assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(r.at - bytes));
    std::uint32_t type = 0;
    if (!r.u32(type) || type > kGlslItem) return false;
    if (type == kGlslItem) {
        std::uint32_t keys = 0;
        if (!r.u32(keys) || keys > static_cast<std::size_t>(r.end - r.at) / kKeyBytes) return false;
        r.take(keys * kKeyBytes);
    }
    std::uint32_t checksum = 0;
    std::uint32_t programSize = 0;
    if (!r.u32(checksum) || !r.u32(programSize) || programSize > kLargestProgram) return false;
    const std::size_t compressed = static_cast<std::size_t>(r.end - r.at);
    if (compressed == 0) return false;
    // The checksum is of every byte from here to the end of the file (the compressed program),
    // the CRC-32 before its last inversion: a file cut short, grown or garbled past its header
    // fails it.
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0L, r.at, static_cast<uInt>(compressed)));
    return checksum == ~crc;
}

ProgramCacheCheck removeDamagedProgramCacheEntries(const std::filesystem::path& folder) {
    ProgramCacheCheck check;
    const auto remove = [&check](const std::filesystem::path& path) {
        std::error_code removing;
        if (std::filesystem::remove_all(path, removing) > 0 && !removing) ++check.damaged;
    };
    // The whole entries and the driver's keys each begins with.
    std::vector<std::pair<std::filesystem::path, std::string>> whole;
    std::map<std::string, int> keysSeen;
    std::error_code error;
    for (const auto& sub : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = sub.path().filename().string();
        std::error_code kind;
        if (!isHex(name, 2) || !sub.is_directory(kind) || sub.is_symlink(kind)) continue;
        std::error_code inner;
        for (const auto& item : std::filesystem::directory_iterator(sub.path(), inner)) {
            const std::string entry = item.path().filename().string();
            const bool isEntry = isHex(entry, 2 * kKeyBytes - 2);
            // What the driver opens there (an entry, its ".tmp" while written) never blocks it.
            struct stat st {};
            if (::lstat(item.path().c_str(), &st) != 0) continue;
            if (!S_ISREG(st.st_mode)) {
                if (isEntry) {
                    ++check.entries;
                    remove(item.path());
                } else if (entry.ends_with(".tmp")) {
                    // The driver's scratch file, no entry: it goes without counting.
                    std::error_code removing;
                    std::filesystem::remove_all(item.path(), removing);
                }
                continue;
            }
            if (!isEntry) continue;
            ++check.entries;
            const std::optional<std::string> bytes = readRegularFile(item.path(), kLargestEntry);
            std::string keys;
            if (!bytes ||
                !programCacheEntryHolds(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(), &keys)) {
                remove(item.path());
                continue;
            }
            ++keysSeen[keys];
            whole.emplace_back(item.path(), std::move(keys));
        }
    }
    // The driver refuses an entry whose keys are not its own, and the entries of one driver share
    // theirs: keys no other entry has, where others share some, were garbled.
    int mostShared = 0;
    for (const auto& [keys, count] : keysSeen) mostShared = std::max(mostShared, count);
    if (mostShared >= 2)
        for (const auto& [path, keys] : whole)
            if (keysSeen[keys] == 1) remove(path);
    return check;
}

}  // namespace platform
