#include "styles/LookWarmUp.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

#include "engine/EngineRecords.h"
#include "engine/FaceFeature.h"
#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/SizeChain.h"
#include "engine/passes/StructureTensor.h"
#include "graphics/Graphics.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "platform/gl/Context.h"
#include "platform/gl/DrawGate.h"
#include "platform/gl/GL.h"
#include "styles/StyleRegistry.h"

using engine::MoxelGraphicsController;

namespace styles {

namespace {

// Our folder beside Mesa's own in the cache folder.
constexpr const char* kMarkerFolder = "quillora-warm-looks";

std::string hex(std::uint64_t value, int digits) {
    static const char* const kDigits = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return text;
}

// The GNU build identifier (NT_GNU_BUILD_ID, a hash of its contents the linker writes) of a loaded
// object, in hexadecimal; empty when it has none.
std::string buildIdOf(const dl_phdr_info& info) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_NOTE) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(info.dlpi_addr + header.p_vaddr);
        const unsigned char* end = p + header.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const unsigned char* name = p + sizeof(ElfW(Nhdr));
            const unsigned char* desc = name + ((note->n_namesz + 3u) & ~3u);
            if (desc + note->n_descsz > end) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::string_view(reinterpret_cast<const char*>(name), 3) == "GNU") {
                std::string id;
                for (unsigned j = 0; j < note->n_descsz; ++j) id += hex(desc[j], 2);
                return id;
            }
            p = desc + ((note->n_descsz + 3u) & ~3u);
        }
    }
    return {};
}

// The build identifier of the executable, or its size and modification time when it has none:
// what changes whenever the program is rebuilt.
std::string executableBuild() {
    std::string id;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            *static_cast<std::string*>(data) = buildIdOf(*info);
            return 1;  // the first object is the executable: look no further
        },
        &id);
    if (!id.empty()) return "build-id " + id;
    struct stat st {};
    if (::stat("/proc/self/exe", &st) == 0)
        return "exe " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    return "unknown";
}

// Whether a loaded object's file name (its last part) is that of a GL driver (Mesa's DRI drivers,
// or the gallium library newer Mesa loads them from) or of LLVM, which generates llvmpipe's code.
bool isDriverObject(std::string_view base) {
    return base.find("_dri.so") != std::string_view::npos || base.starts_with("libgallium");
}
bool isLlvmObject(std::string_view base) {
    return base.starts_with("libLLVM");
}

// The build identifiers of the GL driver and libLLVM loaded in this process (each object's file
// name and identifier, a line apiece, in load order); empty for what is not loaded. Read once a
// context was made: EGL loads the driver then.
std::pair<std::string, std::string> loadedDriverBuilds() {
    std::pair<std::string, std::string> builds;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& [driver, llvm] = *static_cast<std::pair<std::string, std::string>*>(data);
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
            std::string_view path(info->dlpi_name);
            const std::size_t slash = path.rfind('/');
            const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
            std::string* into = isDriverObject(base) ? &driver : isLlvmObject(base) ? &llvm : nullptr;
            if (into == nullptr) return 0;
            const std::string id = buildIdOf(*info);
            *into += std::string(base) + " " + (id.empty() ? std::string("none") : id) + "\n";
            return 0;
        },
        &builds);
    return builds;
}

// The CPUs this process may run on (its affinity mask), as Mesa counts them: its disk cache keys
// llvmpipe's code by that count among the CPU's capabilities, so a run on fewer CPUs finds none of
// the code made on more.
int affinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}

// The renderer as far as it shapes the generated code: its name (llvmpipe names its LLVM and
// vector width), its version (Mesa's) and the settings that change what llvmpipe generates.
std::string rendererName() {
    const auto text = [](GLenum name) {
        const GLubyte* value = gl::GetString(name);
        return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    std::string name;
    if (platform::GLContext::current() != nullptr) {
        name = text(GL_RENDERER) + "\n" + text(GL_VERSION);
    } else {
        std::unique_ptr<platform::GLContext> context = platform::GLContext::create();
        if (context == nullptr || !context->makeCurrent()) return {};
        name = text(GL_RENDERER) + "\n" + text(GL_VERSION);
        platform::GLContext::clearCurrent();
    }
    if (name == "\n") return {};
    for (const char* variable : {"GALLIVM_PERF", "LP_NATIVE_VECTOR_WIDTH", "GALLIVM_DEBUG"})
        if (const char* value = std::getenv(variable)) name += std::string("\n") + variable + "=" + value;
    return name;
}

// The folder Mesa was told to keep its cache in (it makes its own folder inside).
std::optional<std::filesystem::path> cacheFolder() {
    if (!platform::GLContext::diskProgramCacheEnabled()) return std::nullopt;
    for (const char* variable : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR"})
        if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0')
            return std::filesystem::path(value);
    return std::nullopt;
}

// A marker's file name: the class name with anything but letters, digits, '-' and '_' replaced.
std::string markerName(std::string_view className) {
    std::string name(className);
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            c = '_';
    return name.empty() ? std::string("_") : name;
}

// The key hashes a marker lists (one in hexadecimal a line); none when it cannot be read.
std::vector<std::uint64_t> listedKeys(const std::filesystem::path& marker) {
    std::vector<std::uint64_t> keys;
    std::ifstream in(marker);
    for (std::string line; std::getline(in, line);) {
        if (line.size() != 16 || line.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        keys.push_back(std::stoull(line, nullptr, 16));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The workers a look's warm-up takes at most where draws go one at a time.
constexpr int kSerialisedWarmUpWorkers = 3;

// How many workers warm a look when the caller leaves it open: one per hardware thread, and no
// more than llvmpipe was given threads for its rasteriser (LP_NUM_THREADS) when it was limited.
int defaultWarmUpWorkers() {
    int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (const char* limit = std::getenv("LP_NUM_THREADS"); limit != nullptr && limit[0] != '\0')
        workers = std::min(workers, std::max(1, std::atoi(limit)));
    return workers;
}

}  // namespace

std::string warmLooksKey(const WarmLooksKeyFields& fields) {
    // FNV-1a, 64 bits: the key names a folder; it only has to change when any part does.
    std::uint64_t hash = 14695981039346656037ull;
    const auto byte = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 1099511628211ull;
    };
    // Each part after its length, so that parts never run together.
    const auto add = [&byte](std::string_view text) {
        for (int shift = 0; shift < 64; shift += 8) byte(static_cast<unsigned char>(text.size() >> shift));
        for (const char c : text) byte(static_cast<unsigned char>(c));
    };
    char cpus[16];
    const auto [cpusEnd, cpusError] = std::to_chars(cpus, cpus + sizeof cpus, fields.cpus);
    add(fields.build);
    add(fields.renderer);
    add(cpusError == std::errc() ? std::string_view(cpus, static_cast<std::size_t>(cpusEnd - cpus)) : "?");
    add(fields.driverBuild);
    add(fields.llvmBuild);
    return hex(hash, 16);
}

WarmLooksKeyFields warmLooksKeyFieldsHere() {
    WarmLooksKeyFields fields;
    // Asking for the renderer's name makes a context if none is current, and with it EGL loads
    // the driver (and LLVM) whose builds are read next.
    fields.renderer = rendererName();
    if (fields.renderer.empty()) return fields;
    fields.build = executableBuild();
    fields.cpus = affinityCpus();
    std::tie(fields.driverBuild, fields.llvmBuild) = loadedDriverBuilds();
    return fields;
}

std::optional<WarmLooks> WarmLooks::forThisProcess() {
    if (!platform::GLContext::diskProgramCacheEnabled()) return std::nullopt;
    // The build, the renderer, the CPUs counted and the libraries loaded do not change while the
    // process runs. Asking for the renderer's name starts EGL if nothing has yet, and with it the
    // choice of the cache folder.
    static const std::string key = [] {
        const WarmLooksKeyFields fields = warmLooksKeyFieldsHere();
        return fields.renderer.empty() ? std::string() : warmLooksKey(fields);
    }();
    if (key.empty()) return std::nullopt;
    std::optional<std::filesystem::path> folder = cacheFolder();
    if (!folder) return std::nullopt;
    return WarmLooks(*folder / kMarkerFolder, key);
}

WarmLooks::WarmLooks(std::filesystem::path folder, std::string key) : folder_(std::move(folder)), key_(std::move(key)) {}

long long programCacheEntries() {
    const char* folder = std::getenv("MESA_SHADER_CACHE_DIR");
    if (folder == nullptr || folder[0] == '\0') return 0;
    long long count = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename() == kMarkerFolder) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(error)) ++count;
    }
    return count;
}

namespace {

// A program's key as warmed on pictures of one shape: what a marker lists.
std::uint64_t keyAtShape(std::uint64_t program, std::uint64_t shape) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint64_t part : {program, shape})
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (part >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    return hash;
}

std::vector<std::uint64_t> keysAtShapes(const ProgramKeyHashes& programs, const WarmingSizes& sizes) {
    std::vector<std::uint64_t> keys;
    for (const auto& [width, height] : sizesOrTypical(sizes)) {
        const std::uint64_t shape = warmingShape(width, height);
        for (const std::uint64_t program : programs) keys.push_back(keyAtShape(program, shape));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Written beside and moved into place, so a reader never sees half a list.
bool writeKeys(const std::filesystem::path& marker, const std::vector<std::uint64_t>& keys) {
    const std::filesystem::path written = marker.string() + ".new";
    bool flushed = false;
    {
        std::ofstream out(written, std::ios::trunc);
        for (const std::uint64_t key : keys) out << hex(key, 16) << '\n';
        flushed = static_cast<bool>(out.flush());
    }
    std::error_code error;
    // A disk that took the name but not the keys (full) keeps no half-written file of ours.
    if (flushed) std::filesystem::rename(written, marker, error);
    if (!flushed || error) std::filesystem::remove(written, error);
    return flushed && !error;
}

}  // namespace

bool WarmLooks::isWarm(std::string_view className, const ProgramKeyHashes& programs, const WarmingSizes& sizes) const {
    if (programs.empty()) return false;
    const std::vector<std::uint64_t> listed = listedKeys(folder_ / key_ / markerName(className));
    const std::vector<std::uint64_t> wanted = keysAtShapes(programs, sizes);
    return std::includes(listed.begin(), listed.end(), wanted.begin(), wanted.end());
}

void WarmLooks::markWarm(std::string_view className, const ProgramKeyHashes& programs,
                         const WarmingSizes& sizes) const {
    std::error_code error;
    std::filesystem::create_directories(folder_ / key_, error);
    if (error) return;
    const std::filesystem::path marker = folder_ / key_ / markerName(className);
    std::vector<std::uint64_t> keys = listedKeys(marker);
    const std::vector<std::uint64_t> warmed = keysAtShapes(programs, sizes);
    keys.insert(keys.end(), warmed.begin(), warmed.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (!writeKeys(marker, keys)) return;
    // Markers of other builds or renderers can never be trusted again.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
        if (entry.path().filename() != key_) std::filesystem::remove_all(entry.path(), error);
}

// Beside the look's marker: its marker went because its frame still made code (no class name holds
// a '.', so no marker is named so).
std::filesystem::path wentNote(const std::filesystem::path& folder, const std::string& key, std::string_view className) {
    return folder / key / (markerName(className) + ".went");
}

bool WarmLooks::wentBefore(std::string_view className) const {
    std::error_code error;
    return std::filesystem::exists(wentNote(folder_, key_, className), error);
}

void WarmLooks::noteWent(std::string_view className) const {
    std::error_code error;
    std::filesystem::create_directories(folder_ / key_, error);
    std::ofstream(wentNote(folder_, key_, className)).flush();
}

void WarmLooks::forget(std::string_view className, const ProgramKeyHashes& programs, const WarmingSizes& sizes) const {
    const std::filesystem::path marker = folder_ / key_ / markerName(className);
    std::vector<std::uint64_t> keys = listedKeys(marker);
    const std::vector<std::uint64_t> gone = keysAtShapes(programs, sizes);
    std::vector<std::uint64_t> left;
    std::set_difference(keys.begin(), keys.end(), gone.begin(), gone.end(), std::back_inserter(left));
    if (left.size() == keys.size()) return;
    std::error_code error;
    if (left.empty()) std::filesystem::remove(marker, error);
    else writeKeys(marker, left);
}

namespace {

std::atomic<int> warmUpsHeld{0};
std::atomic<std::uint64_t> warmUpChanges{0};

}  // namespace

WarmUpUnderWay::WarmUpUnderWay() {
    ++warmUpsHeld;
    ++warmUpChanges;
}

WarmUpUnderWay::~WarmUpUnderWay() {
    // Counted before it is let go: a reader that sees none held sees this change too.
    ++warmUpChanges;
    --warmUpsHeld;
}

bool WarmUpUnderWay::any() {
    return warmUpsHeld.load() > 0;
}

std::uint64_t WarmUpUnderWay::changes() {
    return warmUpChanges.load();
}

bool forgetIfItsFrameMadeCode(const StylePreset& look, const LookWarmUp& warmed) {
    if (warmed.cold || warmed.entriesWhenWarm < 0) return false;
    // The background warm-up runs beside the user's first picks: its entries would cost a look it
    // never touched its marker, and the next start would warm that look again for nothing.
    if (WarmUpUnderWay::any() || WarmUpUnderWay::changes() != warmed.warmUpChangesWhenWarm) return false;
    if (programCacheEntries() <= warmed.entriesWhenWarm) return false;
    const std::optional<WarmLooks> markers = WarmLooks::forThisProcess();
    if (!markers) return false;
    // Its marker went before, the look was warmed again, and its frame still made code: Mesa never
    // replaces an entry it has (a damaged one is read, refused and compiled anew each time), so the
    // cache is made again.
    if (markers->wentBefore(look.className()) && rebuildProgramCache()) return true;
    // Only for the shapes of the frame: the look's code for other shapes may still be there.
    markers->forget(look.className(), warmed.programsWhenWarm, warmed.sizesWhenWarm);
    markers->noteWent(look.className());
    return true;
}

bool rebuildProgramCache() {
    // Only the application's own folder: one the user named may be another program's too.
    const std::string own = platform::GLContext::ownDiskProgramCacheFolder();
    if (own.empty()) return false;
    static std::atomic<bool> rebuilt{false};
    if (rebuilt.exchange(true)) return false;
    const std::filesystem::path folder(own);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == kMarkerFolder) {
            std::filesystem::remove_all(entry.path(), error);
            continue;
        }
        if (!name.starts_with("mesa_shader_cache")) continue;
        std::error_code inner;
        for (const auto& item : std::filesystem::directory_iterator(entry.path(), inner)) {
            if (item.path().filename() != "index") {
                std::filesystem::remove_all(item.path(), inner);
                continue;
            }
            // The index is mapped by the driver of this process and written through the mapping:
            // cut short, a page past its end would end the process. Its keys are cleared instead,
            // its length and blocks kept.
            const int fd = ::open(item.path().c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0) {
                const std::string zeros(64 * 1024, '\0');
                for (off_t at = 0; at < st.st_size;) {
                    const std::size_t n = static_cast<std::size_t>(std::min<off_t>(st.st_size - at, zeros.size()));
                    const ssize_t wrote = ::pwrite(fd, zeros.data(), n, at);
                    if (wrote <= 0) break;
                    at += wrote;
                }
            }
            ::close(fd);
        }
    }
    std::fprintf(stderr,
                 "quillora: the compiled programs kept in %s were damaged (a look's first frame kept making them); "
                 "they were removed and are made again\n",
                 own.c_str());
    return true;
}

namespace {

WarmingPicture makeWarmingPicture(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    // Some structure (a gradient and a bright rectangle), so every pass has work to do.
    WarmingPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &picture.rgba[static_cast<std::size_t>((y * width + x) * 4)];
            const bool square = 4 * x > width && 8 * x < 5 * width && 4 * y > height && 3 * y < 2 * height;
            p[0] = static_cast<std::uint8_t>(square ? 240 : (255 * x) / width);
            p[1] = static_cast<std::uint8_t>(square ? 220 : (255 * y) / height);
            p[2] = static_cast<std::uint8_t>(square ? 60 : 128);
            p[3] = 255;
        }
    }
    return picture;
}

// The typical sides and the pictures made so far, by their sides. The pictures are made before
// the workers start and never dropped, so a worker reads them without a lock.
struct WarmingPictureStore {
    WarmingSizes typical = inBothOrientations({{kWarmingFourThirds[0], kWarmingFourThirds[1]},
                                               {kWarmingThreeHalves[0], kWarmingThreeHalves[1]}});
    std::vector<WarmingPicture> typicalPictures;
    std::map<std::pair<int, int>, WarmingPicture> made;
    std::mutex mutex;
};

WarmingPictureStore& warmingPictureStore() {
    static WarmingPictureStore store;
    return store;
}

}  // namespace

WarmingSizes inBothOrientations(const WarmingSizes& sizes) {
    WarmingSizes both;
    const auto add = [&both](int width, int height) {
        if (std::find(both.begin(), both.end(), std::pair{width, height}) == both.end())
            both.emplace_back(width, height);
    };
    for (const auto& [width, height] : sizes) {
        add(width, height);
        add(height, width);
    }
    return both;
}

const WarmingSizes& typicalWarmingSizes() {
    return warmingPictureStore().typical;
}

const WarmingSizes& sizesOrTypical(const WarmingSizes& sizes) {
    return sizes.empty() ? typicalWarmingSizes() : sizes;
}

const WarmingPicture& warmingPicture(int width, int height) {
    WarmingPictureStore& store = warmingPictureStore();
    const std::lock_guard<std::mutex> lock(store.mutex);
    auto found = store.made.find({width, height});
    if (found == store.made.end())
        found = store.made.emplace(std::pair(width, height), makeWarmingPicture(width, height)).first;
    return found->second;
}

const std::vector<WarmingPicture>& warmingPictures() {
    WarmingPictureStore& store = warmingPictureStore();
    {
        const std::lock_guard<std::mutex> lock(store.mutex);
        if (store.typicalPictures.size() == store.typical.size()) return store.typicalPictures;
    }
    std::vector<WarmingPicture> pictures;
    for (const auto& [width, height] : store.typical) pictures.push_back(warmingPicture(width, height));
    const std::lock_guard<std::mutex> lock(store.mutex);
    if (store.typicalPictures.size() != store.typical.size()) store.typicalPictures = std::move(pictures);
    return store.typicalPictures;
}

void useWarmingSizes(const WarmingSizes& sides) {
    WarmingPictureStore& store = warmingPictureStore();
    const std::lock_guard<std::mutex> lock(store.mutex);
    store.typical = sides;
    store.typicalPictures.clear();
}

namespace {
// The first levels of a chain whose kinds count in order (every chain has at least four).
constexpr std::size_t kOrderedLevels = 4;
}  // namespace

std::uint64_t warmingShape(int width, int height) {
    // llvmpipe keys a pass's code on, per texture it samples, whether each side of that texture is a
    // power of two, never on the sides themselves. A pass reads a level and the next (a reduction,
    // an upward merge), so the shape is the set of what neighbouring levels are: two chains whose
    // levels pair alike meet the same code, whatever their sides and however many levels they have.
    const auto powerOfTwo = [](int side) { return side > 0 && (side & (side - 1)) == 0; };
    const engine::LevelSizes chain = engine::levelChain(width, height);
    const auto kind = [&](std::size_t i) {
        return (powerOfTwo(chain.widths[i]) ? 1 : 0) | (powerOfTwo(chain.heights[i]) ? 2 : 0);
    };
    // A bit per pair of kinds met (every chain ends at 1x1, the same for all).
    std::uint64_t pairs = 0;
    for (std::size_t i = 0; i + 1 < chain.widths.size(); ++i) pairs |= std::uint64_t{1} << (kind(i) * 4 + kind(i + 1));
    // Passes also read a level beside one two levels finer (the picture with a coarser level of
    // it), and some draw at a level a setting names (the GPU4 shock chain at its last level, 2 in
    // "Messy", with its flow a level coarser), so the kinds of the first levels count in order:
    // 17x5 pairs its levels as 1280x800 does, but its level 2 (5x2) has a side a power of two where
    // 1280x800's (320x200) has none, and a warm-up on it left "Retro" 11 entries to make at
    // 1280x800; 33x9 met levels 0 to 2 as 1280x800's, but not level 3 (5x2 against 160x100), and
    // left "Messy" the code of its shock chain at every photograph's sides.
    for (std::size_t i = 0; i < kOrderedLevels; ++i)
        pairs |= static_cast<std::uint64_t>(kind(i)) << (16 + 2 * i);
    return pairs;
}

WarmingSizes patternPictures(int width, int height) {
    if (width < 1 || height < 1) return {{width, height}};
    // The search stays among small pictures: every shape a photograph has is met below this.
    constexpr int kSearched = 128;
    // Every level of such a picture fills its holes several steps a pass, with the steps programs
    // of its kind (which sides are powers of two): so those programs meet every kind of level the
    // picture's chain has, as the single step does, and with them every kind a frame of the shape
    // fills several steps a pass on its smaller levels (its larger ones take single steps).
    static_assert(kSearched <= engine::passes::kHoleFillStepsPassSide);
    static std::mutex mutex;
    static std::map<std::pair<int, int>, WarmingSizes> found;
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto known = found.find({width, height}); known != found.end()) return known->second;
    const std::uint64_t shape = warmingShape(width, height);
    std::pair<int, int> smallest{width, height};
    long long fewest = static_cast<long long>(width) * height;
    for (int h = 1; h <= std::min(height, kSearched); ++h)
        for (int w = 1; w <= std::min(width, kSearched); ++w)
            if (static_cast<long long>(w) * h < fewest && warmingShape(w, h) == shape) {
                smallest = {w, h};
                fewest = static_cast<long long>(w) * h;
            }
    WarmingSizes pictures{smallest};
    if (smallest != std::pair{width, height}) {
        // Level 0 of the frame's width, its sides powers of two as the frame's are.
        const bool powerOfTwo = (height & (height - 1)) == 0;
        pictures.emplace_back(width, std::min(height, powerOfTwo ? 1 : 3));
    }
    return found.emplace(std::pair(width, height), std::move(pictures)).first->second;
}

const WarmingSizes& userPatternSizes() {
    static const WarmingSizes sizes = [] {
        // Long sides: the display side first, then the other levels of detail (256 pixels apart),
        // then the frames of a video (drawn 1080 pixels high, or as a 720-pixel export).
        std::vector<int> photoSides{1280};
        for (int level = 0; level <= 4; ++level)
            if (level != 2) photoSides.push_back(1280 + 256 * (level - 2));
        const int ratios[][2] = {{4, 3}, {3, 2}, {16, 10}, {16, 9}, {5, 4}};
        // Each with whether its width counts beside its shape (below).
        std::vector<std::tuple<int, int, bool>> wanted;
        for (const int side : photoSides)
            for (const auto& ratio : ratios) {
                const double shorter = side * static_cast<double>(ratio[1]) / ratio[0];
                // The display picture's shorter side, rounded either way.
                for (const int other : {static_cast<int>(shorter), static_cast<int>(shorter + 0.5)}) {
                    wanted.emplace_back(side, other, side == photoSides.front());
                    wanted.emplace_back(other, side, side == photoSides.front());
                }
            }
        for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1440, 1080}, std::pair{1280, 720}}) {
            wanted.emplace_back(width, height, true);
            wanted.emplace_back(height, width, true);
        }
        // One picture per shape; at the display side and for a video's frames also one per width,
        // for the programs whose keys follow it (the sketch's): a portrait shown at 853x1280 or
        // 800x1280 has 960x1280's shape but a width of its own. At the other levels of detail a
        // frame of a width not drawn here makes those few programs itself (warmLook leaves them to
        // it).
        WarmingSizes patterns;
        std::vector<std::pair<std::uint64_t, int>> met;
        for (const auto& [width, height, widthCounts] : wanted) {
            const std::uint64_t shape = warmingShape(width, height);
            const bool newShape =
                std::none_of(met.begin(), met.end(), [shape](const auto& seen) { return seen.first == shape; });
            const bool newWidth = std::find(met.begin(), met.end(), std::pair{shape, width}) == met.end();
            if (!newShape && !(widthCounts && newWidth)) continue;
            met.emplace_back(shape, width);
            patterns.emplace_back(width, height);
        }
        return patterns;
    }();
    return sizes;
}

bool applyWarmingAnimation(parameters::EngineAdjustmentTarget& target, std::string_view title) {
    bool cacheFrames = false;
    if (title.empty()) return false;
    for (const parameters::AdjustmentAnimation& animation :
         parameters::AdjustmentAnimationController::shared().animations()) {
        if (animation.title != title) continue;
        cacheFrames = animation.cacheEnabled;
        for (const parameters::AdjustmentAnimation::Setting& setting : animation.settings()) {
            if (setting.isNumber) {
                target.setAdjustment(setting.key, setting.number);
            } else {
                target.setAdjustmentWithDescription(setting.key, setting.text);
            }
        }
    }
    return cacheFrames;
}

namespace {

// A face as the face finder hands one over, both eyes and the mouth found, in the middle of the
// picture shown (in the frame of the view that shows it, where the render view places the faces
// it finds).
FaceFeature standInFace(const MoxelGraphicsController& engine) {
    const auto width = static_cast<float>(engine.viewport().width);
    const auto height = static_cast<float>(engine.viewport().height);
    FaceFeature face;
    face.width = width / 3.0f;
    face.height = height / 3.0f;
    face.x = (width - face.width) / 2.0f;
    face.y = (height - face.height) / 2.0f;
    face.leftEye = {face.x + 0.3f * face.width, face.y + 0.65f * face.height};
    face.rightEye = {face.x + 0.7f * face.width, face.y + 0.65f * face.height};
    face.mouth = {face.x + 0.5f * face.width, face.y + 0.25f * face.height};
    face.hasLeftEye = face.hasRightEye = face.hasMouth = true;
    return face;
}

}  // namespace

bool showStandInFace(MoxelGraphicsController& engine) {
    // A look that reads the faces draws a layer limited to them, or the line boil's feature mask,
    // only where the picture has one: with every feature of a face found, the frame draws every
    // program and pass a photograph with a face can make it draw.
    engine.setFaceFeatures({standInFace(engine)});
    bool reads = engine.lineBoilUsesFeatures();
    for (int layer = 0; layer < engine::kEngineLayerCount && !reads; ++layer)
        reads = engine.layerUsesFeatures(layer);
    if (!reads) engine.setFaceFeatures({});
    return reads;
}

bool applyWarmingLook(MoxelGraphicsController& engine, parameters::EngineAdjustmentTarget& target,
                      const StylePreset& look, const WarmingPicture& picture, int layout) {
    static const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    target.setAdjustments(look.dictionary(), &excluded, false);
    // The picture in a view of its own sides, as the edit screen shows one: the faces found in it
    // are placed in that frame.
    engine.setCameraViewport(0, 0, picture.width, picture.height);
    return engine.setInputPixels(
        InputFrame::whole(MediaTime{0, 60, true}, picture.width, picture.height, layout, picture.rgba.data()));
}

bool drawWarmingFrames(MoxelGraphicsController& engine, parameters::EngineAdjustmentTarget& target,
                       const StylePreset& look, bool cacheFrames, int layout, const WarmingSizes& sizes) {
    bool drawn = true;
    // Only a split's draws make the code alone (each colours one pixel), and only a split leaves out
    // the programs a pattern's second picture met on its first.
    const bool split = engine::WarmUpDrawSplit::active();
    for (const auto& [frameWidth, frameHeight] : sizesOrTypical(sizes)) {
        const WarmingSizes pictures = split ? patternPictures(frameWidth, frameHeight)
                                            : WarmingSizes{{frameWidth, frameHeight}};
        for (std::size_t i = 0; i < pictures.size() && drawn; ++i) {
            engine::WarmUpDrawSplit::nextPicture(i > 0);
            const WarmingPicture& picture = warmingPicture(pictures[i].first, pictures[i].second);
            drawn = applyWarmingLook(engine, target, look, picture, layout);
            // The frames of a picture without a face, then, for a look that draws otherwise where
            // the picture has one, with a face. A pattern's second picture is drawn only for the
            // programs whose keys follow the width (the sketch's), which a face does not change.
            for (int faces = 0; faces < (i == 0 ? 2 : 1) && drawn; ++faces) {
                if (faces == 1 && !showStandInFace(engine)) break;
                // The first frame of the line boil draws the layers; with an animation that caches
                // its frames, the second is drawn from the cache as the render view draws it.
                for (int frame = 0; frame < 2 && drawn; ++frame) {
                    if (cacheFrames)
                        engine.setLineBoilCache(frame == 0 ? LineBoilCache::Refresh : LineBoilCache::Reuse);
                    engine.setSquiggleFrameNumber(frame);
                    drawn = engine.drawCurrentImageToImage().has_value();
                }
                if (faces == 1) engine.setFaceFeatures({});
            }
        }
    }
    engine::WarmUpDrawSplit::nextPicture(false);
    return drawn;
}

WorkerDraws drawLookOnWorkers(const StylePreset& look, std::string_view animationTitle, int threads, bool share,
                              int layout, const WarmingSizes& sizes) {
    const int count = std::max(1, threads);
    // The tables are parsed here once rather than by the workers at the same time.
    parameters::AdjustmentAnimationController::shared().animations();
    parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    const WarmingSizes drawn = sizesOrTypical(sizes);
    for (const auto& [frameWidth, frameHeight] : drawn)
        for (const auto& [width, height] :
             share ? patternPictures(frameWidth, frameHeight) : WarmingSizes{{frameWidth, frameHeight}})
            warmingPicture(width, height);
    const std::string animation(animationTitle);
    WorkerDraws result;
    result.seen.assign(static_cast<std::size_t>(count), 0);
    result.made.assign(static_cast<std::size_t>(count), 0);
    std::atomic<int> failed{0};
    engine::WarmUpDrawSplit::ProgramOwners owners;
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto work = [&, i] {
            std::unique_ptr<HM::Graphics::IDevice> device =
                HM::Graphics::createDevice(nullptr, true, false, false, false);
            if (device == nullptr || !device->makeCurrent()) {
                ++failed;
                return;
            }
            {
                auto engine = std::make_unique<MoxelGraphicsController>();
                parameters::EngineAdjustmentTarget target(engine.get());
                const bool cacheFrames = applyWarmingAnimation(target, animation);
                std::optional<engine::WarmUpDrawSplit> mine;
                if (share) mine.emplace(owners, i);
                if (!drawWarmingFrames(*engine, target, look, cacheFrames, layout, drawn)) ++failed;
                if (mine) {
                    result.seen[static_cast<std::size_t>(i)] = mine->seen();
                    result.made[static_cast<std::size_t>(i)] = mine->made();
                }
            }
            device.reset();
        };
        // A worker that runs out of memory has not drawn its share: the warm-up is incomplete,
        // never the end of the process.
        const auto guarded = [&failed, work] {
            try {
                work();
            } catch (const std::exception&) {
                ++failed;
            }
        };
        try {
            workers.emplace_back(guarded);
        } catch (const std::system_error&) {
            // No more threads: those started share every draw out among themselves.
            if (workers.empty()) ++failed;
            break;
        }
    }
    for (std::thread& worker : workers) worker.join();
    result.ok = failed.load() == 0;
    return result;
}

std::optional<std::vector<ProgramKeyHashes>> lookProgramKeysPerSize(MoxelGraphicsController& engine,
                                                                    parameters::EngineAdjustmentTarget& target,
                                                                    const StylePreset& look, int layout,
                                                                    const WarmingSizes& sizes) {
    std::vector<ProgramKeyHashes> keys;
    for (const auto& [width, height] : sizesOrTypical(sizes)) {
        if (!applyWarmingLook(engine, target, look, warmingPicture(width, height), layout)) return std::nullopt;
        ProgramKeyHashes found = engine.programKeyHashes();
        // The programs of the frames with a face too, which the warm-ups draw as well.
        if (showStandInFace(engine)) {
            const ProgramKeyHashes withFace = engine.programKeyHashes();
            engine.setFaceFeatures({});
            found.insert(found.end(), withFace.begin(), withFace.end());
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
        }
        keys.push_back(std::move(found));
    }
    return keys;
}

namespace {

ProgramKeyHashes unionOf(const std::vector<ProgramKeyHashes>& perSize) {
    ProgramKeyHashes keys;
    for (const ProgramKeyHashes& found : perSize) keys.insert(keys.end(), found.begin(), found.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// lookProgramKeysPerSize on an engine of a thread and context of its own, its walks in each of
// `forms` in turn (in that order; none where the keys could not be found).
std::vector<std::optional<std::vector<ProgramKeyHashes>>> findProgramKeysPerSizeInForms(
    const StylePreset& look, std::string_view animationTitle, int layout, const WarmingSizes& sizes,
    const std::vector<shaders::WalkForm>& forms) {
    // The tables are parsed on the calling thread, as drawLookOnWorkers does.
    parameters::AdjustmentAnimationController::shared().animations();
    parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    for (const auto& [width, height] : sizesOrTypical(sizes)) warmingPicture(width, height);
    std::vector<std::optional<std::vector<ProgramKeyHashes>>> keys(forms.size());
    const std::string animation(animationTitle);
    const auto find = [&] {
        std::unique_ptr<HM::Graphics::IDevice> device =
            HM::Graphics::createDevice(nullptr, true, false, false, false);
        if (device == nullptr || !device->makeCurrent()) return;
        {
            auto engine = std::make_unique<MoxelGraphicsController>();
            parameters::EngineAdjustmentTarget target(engine.get());
            applyWarmingAnimation(target, animation);
            for (std::size_t i = 0; i < forms.size(); ++i) {
                engine->setWalkForm(forms[i]);
                keys[i] = lookProgramKeysPerSize(*engine, target, look, layout, sizes);
            }
        }
        device.reset();
    };
    // On a thread of its own: the caller's context stays current on the caller's thread.
    try {
        std::thread finder([&find] {
            try {
                find();
            } catch (const std::exception&) {
            }
        });
        finder.join();
    } catch (const std::system_error&) {
        return std::vector<std::optional<std::vector<ProgramKeyHashes>>>(forms.size());
    }
    return keys;
}

}  // namespace

std::optional<ProgramKeyHashes> lookProgramKeysOn(MoxelGraphicsController& engine,
                                                  parameters::EngineAdjustmentTarget& target,
                                                  const StylePreset& look, int layout, const WarmingSizes& sizes) {
    const std::optional<std::vector<ProgramKeyHashes>> perSize =
        lookProgramKeysPerSize(engine, target, look, layout, sizes);
    if (!perSize) return std::nullopt;
    return unionOf(*perSize);
}

std::optional<ProgramKeyHashes> lookProgramKeys(const StylePreset& look, std::string_view animationTitle,
                                                int layout, const WarmingSizes& sizes, shaders::WalkForm walk) {
    const std::optional<std::vector<ProgramKeyHashes>> perSize =
        findProgramKeysPerSizeInForms(look, animationTitle, layout, sizes, {walk}).front();
    if (!perSize) return std::nullopt;
    return unionOf(*perSize);
}

namespace {

// Takes out of `cold` (and `coldPrograms`) the sizes whose shape the look is warm for but for the
// programs whose keys follow the picture's width (the sketch's blur and high pass, whose kernels
// scale with it): those that its shape's smallest picture does not share. A portrait of a width
// no warm-up drew, or a level of detail's, is then left to make its two programs itself, rather
// than start warm-up processes that read every other program back to draw them (a 1000x1500
// portrait shown at 853x1280 after a background warm-up that drew 960x1280: every look's first
// frame 1.5 to 2.7x warm, for no new entry but the first frame's).
// The programs are those of the walk form `walk`.
void leaveTheWidthsProgramsToTheFrame(const WarmLooks& markers, const StylePreset& look,
                                      std::string_view animationTitle, int layout, WarmingSizes& cold,
                                      std::vector<ProgramKeyHashes>& coldPrograms,
                                      shaders::WalkForm walk = shaders::WalkForm::Loop) {
    WarmingSizes smallest;
    for (const auto& [width, height] : cold) smallest.push_back(patternPictures(width, height).front());
    if (smallest == cold) return;
    const std::optional<std::vector<ProgramKeyHashes>> shared =
        findProgramKeysPerSizeInForms(look, animationTitle, layout, smallest, {walk}).front();
    if (!shared || shared->size() != cold.size()) return;
    WarmingSizes stillCold;
    std::vector<ProgramKeyHashes> stillColdPrograms;
    for (std::size_t i = 0; i < cold.size(); ++i) {
        ProgramKeyHashes common;
        std::set_intersection(coldPrograms[i].begin(), coldPrograms[i].end(), (*shared)[i].begin(),
                              (*shared)[i].end(), std::back_inserter(common));
        const bool onlyTheWidths = common.size() < coldPrograms[i].size() &&
                                   markers.isWarm(look.className(), common, {cold[i]});
        if (onlyTheWidths) continue;
        stillCold.push_back(cold[i]);
        stillColdPrograms.push_back(std::move(coldPrograms[i]));
    }
    cold = std::move(stillCold);
    coldPrograms = std::move(stillColdPrograms);
}

}  // namespace

namespace {

// How the look's programs with their walks written out (`programs`, one list per size of `sizes`)
// stand: the background warm-up draws that form, the look's first use the loop, whose code comes
// sooner. Warm where they are marked warm for every size; WarmButTheWidths where some size is
// warm but for the programs whose keys follow its width (leaveTheWidthsProgramsToTheFrame), which
// the frame makes itself in either form. The programs with no walk are the same in both forms.
enum class WrittenOutWarmth { Cold, Warm, WarmButTheWidths };
WrittenOutWarmth writtenOutWarmth(const WarmLooks& markers, const StylePreset& look, std::string_view animationTitle,
                                  int layout, const std::vector<ProgramKeyHashes>& programs,
                                  const WarmingSizes& sizes) {
    if (programs.size() != sizes.size()) return WrittenOutWarmth::Cold;
    WarmingSizes cold;
    std::vector<ProgramKeyHashes> coldPrograms;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (!markers.isWarm(look.className(), programs[i], {sizes[i]})) {
            cold.push_back(sizes[i]);
            coldPrograms.push_back(programs[i]);
        }
    if (cold.empty()) return WrittenOutWarmth::Warm;
    leaveTheWidthsProgramsToTheFrame(markers, look, animationTitle, layout, cold, coldPrograms,
                                     shaders::WalkForm::WrittenOut);
    return cold.empty() ? WrittenOutWarmth::WarmButTheWidths : WrittenOutWarmth::Cold;
}

}  // namespace

bool lookWarmUpPays() {
    // At 160 pixels on llvmpipe of Mesa 22.3, "Hatched" took 31.7 s to its first frame making its
    // own code and 34.6 s after a warm-up on three workers; "Retro" 31.8 s and 39.1 s.
    return !platform::DrawGate::serialisedHere();
}

LookWarmUp warmLook(const StylePreset& look, std::string_view animationTitle, int threads, int layout,
                    const WarmingSizes& sizes, const std::function<void()>& whenCold,
                    const std::function<bool(const WarmingSizes&)>& draw, bool writtenOutWhereWarm) {
    LookWarmUp result;
    const auto start = std::chrono::steady_clock::now();
    const auto finish = [&result, start] {
        result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return result;
    };
    const std::optional<WarmLooks> markers = WarmLooks::forThisProcess();
    if (!markers) {
        result.ok = true;
        return result;
    }
    // Without the look's keys nothing says what a marker would stand for: the look is drawn
    // without a warm-up.
    const WarmingSizes& wanted = sizesOrTypical(sizes);
    std::vector<shaders::WalkForm> forms{shaders::WalkForm::Loop};
    if (writtenOutWhereWarm) forms.push_back(shaders::WalkForm::WrittenOut);
    const std::vector<std::optional<std::vector<ProgramKeyHashes>>> inForms =
        findProgramKeysPerSizeInForms(look, animationTitle, layout, wanted, forms);
    const std::optional<std::vector<ProgramKeyHashes>>& programs = inForms.front();
    if (!programs) return finish();
    const auto foundWarm = [&](shaders::WalkForm walk, const std::vector<ProgramKeyHashes>& found) {
        // The changes first: a warm-up that ends while the entries are counted is seen as a change.
        result.ok = true;
        result.walk = walk;
        result.warmUpChangesWhenWarm = WarmUpUnderWay::changes();
        result.entriesWhenWarm = programCacheEntries();
        result.programsWhenWarm = unionOf(found);
        result.sizesWhenWarm = wanted;
        return finish();
    };
    if (writtenOutWhereWarm && inForms.back()) {
        switch (writtenOutWarmth(*markers, look, animationTitle, layout, *inForms.back(), wanted)) {
            case WrittenOutWarmth::Warm:
                return foundWarm(shaders::WalkForm::WrittenOut, *inForms.back());
            case WrittenOutWarmth::WarmButTheWidths:
                // As in the loop below: no warm-up and no marker, the frame makes those programs.
                result.ok = true;
                result.cold = true;
                result.walk = shaders::WalkForm::WrittenOut;
                if (whenCold) whenCold();
                return finish();
            case WrittenOutWarmth::Cold:
                break;
        }
    }
    // Only the sizes of a shape not warm yet are drawn.
    WarmingSizes cold;
    std::vector<ProgramKeyHashes> coldPrograms;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (!markers->isWarm(look.className(), (*programs)[i], {wanted[i]})) {
            cold.push_back(wanted[i]);
            coldPrograms.push_back((*programs)[i]);
        }
    result.ok = true;
    if (cold.empty()) return foundWarm(shaders::WalkForm::Loop, *programs);
    result.cold = true;
    if (whenCold) whenCold();
    if (threads < 0) return finish();
    // A cache that keeps nothing now (its disk full) would keep none of the workers' code.
    if (!platform::GLContext::diskProgramCacheTakesEntries()) return finish();
    leaveTheWidthsProgramsToTheFrame(*markers, look, animationTitle, layout, cold, coldPrograms);
    // Nothing left but what the frame makes sooner itself: no warm-up, and no marker (the code is
    // not on disk until the frame has made it).
    if (cold.empty()) return finish();
    if (threads < 1) threads = defaultWarmUpWorkers();
    // Where the driver takes draws one at a time only compiling and linking run side by side, while
    // every worker walks the whole frame and makes its textures: more workers cost more (warming
    // "Cartoon": 44 s on one worker, 38 s on three, 94 s on eight).
    if (platform::DrawGate::serialisedHere()) threads = std::min(threads, kSerialisedWarmUpWorkers);
    result.ran = true;
    result.drawn = cold;
    const WarmUpUnderWay underWay;
    try {
        result.ok = draw ? draw(cold) : drawLookOnWorkers(look, animationTitle, threads, true, layout, cold).ok;
    } catch (const std::exception&) {
        // Not even the workers' tables could be made: the look is drawn without a warm-up.
        result.ok = false;
    }
    // Marked only while the cache takes entries: a disk that filled meanwhile kept some of the code
    // or none.
    if (result.ok && platform::GLContext::diskProgramCacheTakesEntries())
        for (std::size_t i = 0; i < cold.size(); ++i) markers->markWarm(look.className(), coldPrograms[i], {cold[i]});
    return finish();
}

}  // namespace styles
