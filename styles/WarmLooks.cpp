// The markers of warm looks: their key, their files, the count of the program cache's entries and
// the cache made again (styles/WarmLooks.h).
#include "styles/WarmLooks.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <tuple>

#include "platform/files/RegularFile.h"
#include "platform/gl/Context.h"
#include "platform/gl/GL.h"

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

// What a marker is called where something else stands in its place.
constexpr const char* kMarkerWhat = "the warm-up marker";
// A marker far larger than every look's keys at every shape is no marker of ours.
constexpr std::size_t kMarkerBytes = 16u << 20;

// The key hashes a marker lists (one in hexadecimal a line); none when it cannot be read. What
// stands in its place that is no file (a pipe, a folder) is removed, so the marker is written anew.
std::vector<std::uint64_t> listedKeys(const std::filesystem::path& marker) {
    std::vector<std::uint64_t> keys;
    const std::optional<std::string> text = platform::readOwnFile(marker, kMarkerBytes, kMarkerWhat);
    if (!text) return keys;
    for (std::size_t at = 0; at < text->size();) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string_view line(text->data() + at, end - at);
        at = end + 1;
        if (line.size() != 16 || line.find_first_not_of("0123456789abcdef") != std::string_view::npos) continue;
        std::uint64_t key = 0;
        std::from_chars(line.data(), line.data() + line.size(), key, 16);
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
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
    // A pipe there would hold the write for ever; a folder would take no file.
    platform::replaceNotRegular(written, kMarkerWhat);
    bool flushed = false;
    {
        std::ofstream out(written, std::ios::trunc);
        for (const std::uint64_t key : keys) out << hex(key, 16) << '\n';
        flushed = static_cast<bool>(out.flush());
    }
    std::error_code renamed;
    // A disk that took the name but not the keys (full) keeps no half-written file of ours. The
    // removal's own answer is not the rename's: a rename that failed stays a failure.
    if (flushed) std::filesystem::rename(written, marker, renamed);
    std::error_code removed;
    if (!flushed || renamed) std::filesystem::remove(written, removed);
    return flushed && !renamed;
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

namespace {

// Beside the look's marker: its marker went because its frame still made code (no class name holds
// a '.', so no marker is named so).
std::filesystem::path wentNote(const std::filesystem::path& folder, const std::string& key, std::string_view className) {
    return folder / key / (markerName(className) + ".went");
}

}  // namespace

bool WarmLooks::wentBefore(std::string_view className) const {
    const std::filesystem::path note = wentNote(folder_, key_, className);
    const platform::RegularFile file = platform::RegularFile::open(note);
    if (file.notRegular()) platform::replaceNotRegular(note, kMarkerWhat);
    return file.isOpen();
}

void WarmLooks::noteWent(std::string_view className) const {
    std::error_code error;
    std::filesystem::create_directories(folder_ / key_, error);
    const std::filesystem::path note = wentNote(folder_, key_, className);
    platform::replaceNotRegular(note, kMarkerWhat);
    std::ofstream(note).flush();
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
            // its length and blocks kept. A pipe in its place (with no reader) would hold the open
            // for ever: only a regular file is written.
            const platform::RegularFile index = platform::RegularFile::open(item.path(), O_WRONLY);
            if (!index.isOpen()) continue;
            const std::string zeros(64 * 1024, '\0');
            for (off_t at = 0; at < index.size();) {
                const std::size_t n = static_cast<std::size_t>(std::min<off_t>(index.size() - at, zeros.size()));
                const ssize_t wrote = ::pwrite(index.fd(), zeros.data(), n, at);
                if (wrote <= 0) break;
                at += wrote;
            }
        }
    }
    std::fprintf(stderr,
                 "quillora: the compiled programs kept in %s were damaged (a look's first frame kept making them); "
                 "they were removed and are made again\n",
                 own.c_str());
    return true;
}

}  // namespace styles
