// Where Mesa is told to keep its compiled programs: in the application's cache folder unless the
// user named a folder or turned the cache off; and a folder that cannot take the cache (unwritable,
// full, or filling up later) turns it off or costs only new entries, never the process. The setting
// is read once, when EGL starts, so each case runs in a child process that starts EGL after setting
// up its environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/Context.h"
#include "platform/gl/GL.h"
#include "platform/gl/ProgramCacheCheck.h"
#include "platform/process/ThisExecutable.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OwnNamespaces.h"

namespace {

struct Case {
    const char* name;
    const char* userFolder;  // MESA_SHADER_CACHE_DIR before start (below the test's folder), or none
    const char* disable;     // MESA_SHADER_CACHE_DISABLE before start, or none
    bool expectApplicationFolder;
    const char* freshCache = nullptr;  // XDG_CACHE_HOME below the test's folder, not made yet
};

const Case kCases[] = {
    {"DefaultGoesToTheApplicationFolder", nullptr, nullptr, true},
    {"DisabledCacheIsLeftOff", nullptr, "true", false},
    {"DisabledSetToFalseStillUsesTheFolder", nullptr, "false", true},
    {"UserFolderIsKept", "user-shader-cache", nullptr, false},
    // A fresh account: the cache folder named by XDG_CACHE_HOME does not exist yet.
    {"FreshAccountMakesTheFolderWithItsParents", nullptr, nullptr, true, "home/.cache"},
};

class ShaderCacheFolder : public ::testing::TestWithParam<Case> {};

TEST_P(ShaderCacheFolder, ChosenWhenEglStarts) {
    const Case& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Named by the process that makes it: the child, which runs this test again from its start.
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("quillora-cache-test-" + std::to_string(::getpid()));
    EXPECT_EXIT(
        {
            std::filesystem::create_directories(cache);
            const std::filesystem::path xdg = c.freshCache ? cache / c.freshCache : cache;
            const std::string user = c.userFolder ? (cache / c.userFolder).string() : std::string();
            ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
            ::unsetenv("MESA_SHADER_CACHE_DIR");
            ::unsetenv("MESA_GLSL_CACHE_DIR");
            ::unsetenv("MESA_SHADER_CACHE_DISABLE");
            if (c.userFolder) ::setenv("MESA_SHADER_CACHE_DIR", user.c_str(), 1);
            if (c.disable) ::setenv("MESA_SHADER_CACHE_DISABLE", c.disable, 1);
            auto context = platform::GLContext::create();
            const char* folder = std::getenv("MESA_SHADER_CACHE_DIR");
            const std::string application = (xdg / "quillora").string();
            bool ok = context != nullptr;
            if (c.expectApplicationFolder) {
                ok = ok && folder != nullptr && application == folder && std::filesystem::is_directory(application);
            } else if (c.userFolder) {
                ok = ok && folder != nullptr && std::string(folder) == user;
            } else {
                ok = ok && folder == nullptr && !std::filesystem::exists(application);
            }
            context.reset();
            std::error_code ec;
            std::filesystem::remove_all(cache, ec);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::error_code ec;
    std::filesystem::remove_all(cache, ec);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderCacheFolder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A program whose text `seed` makes new, compiled, linked and drawn with on the current context (so
// that Mesa compiles it and writes its cache entries): whether it linked and drew.
bool drawWithNewProgram(int seed) {
    const std::string vertex =
        "#version 300 es\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); "
        "gl_PointSize = 1.0; }\n";
    const std::string fragment =
        "#version 300 es\nprecision mediump float;\nout vec4 colour;\nvoid main() { "
        "colour = vec4(" +
        std::to_string(seed % 251) + ".0 / 251.0, " + std::to_string(seed / 251) +
        ".0 / 251.0, 0.5, 1.0); }\n";
    const auto shader = [](GLenum type, const std::string& text) {
        const GLuint id = gl::CreateShader(type);
        const char* source = text.c_str();
        gl::ShaderSource(id, 1, &source, nullptr);
        gl::CompileShader(id);
        return id;
    };
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    gl::GenRenderbuffers(1, &renderbuffer);
    gl::BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    gl::GenFramebuffers(1, &framebuffer);
    gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const GLuint program = gl::CreateProgram();
    gl::AttachShader(program, shader(GL_VERTEX_SHADER, vertex));
    gl::AttachShader(program, shader(GL_FRAGMENT_SHADER, fragment));
    gl::LinkProgram(program);
    GLint linked = 0;
    gl::GetProgramiv(program, GL_LINK_STATUS, &linked);
    gl::UseProgram(program);
    gl::Viewport(0, 0, 4, 4);
    gl::DrawArrays(GL_POINTS, 0, 1);
    unsigned char pixel[4] = {};
    gl::ReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return linked == GL_TRUE && gl::GetError() == GL_NO_ERROR;
}

// Fills the folder's disk: writes until the disk takes no more.
void fillTheDisk(const std::filesystem::path& folder) {
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    static const char block[4096] = {};
    while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
    }
    while (fd >= 0 && ::write(fd, block, 1) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

// What the folder the cache is to go in cannot take.
enum class Disk {
    FileSizeLimit,    // every write past 64 KiB fails (as on a full disk)
    FolderIsAFile,    // the application's cache folder is a file
    FullTmpfs,        // a small tmpfs, full before the start
    TmpfsFilledLater, // a tmpfs with room at the start, full before the next programs
    SmallTmpfs,       // a tmpfs of 4 MiB, empty: the index and a few entries fit, not the cache
    ProbeRefused,     // an index at its full length from an earlier run, then every write past
                      // 32 KiB fails: room on the disk, but no room for an entry
    IndexIsAPipe,     // a pipe in place of the index, whose open would wait for a writer for ever
    IndexIsAFolder    // a folder in place of the index
};

struct DiskCase {
    const char* name;
    Disk disk;
    bool cacheStaysOn;  // whether the cache is on after the start
    const char* cause = nullptr;  // what the line saying the cache is off gives as the cause
};

const DiskCase kDiskCases[] = {
    {"AFileSizeLimitTurnsTheCacheOff", Disk::FileSizeLimit, false},
    {"AFileInPlaceOfTheFolderTurnsTheCacheOff", Disk::FolderIsAFile, false},
    {"AFullTmpfsTurnsTheCacheOff", Disk::FullTmpfs, false},
    {"ATmpfsFilledAfterTheStartCostsOnlyNewEntries", Disk::TmpfsFilledLater, true},
    {"ADiskWithLessFreeThanTheCacheNeedsTurnsTheCacheOff", Disk::SmallTmpfs, false, "KB needed"},
    {"ADiskThatRefusesAnEntrysWriteTurnsTheCacheOff", Disk::ProbeRefused, false, "cannot write in"},
    {"APipeInPlaceOfTheIndexIsReplaced", Disk::IndexIsAPipe, true},
    {"AFolderInPlaceOfTheIndexIsReplaced", Disk::IndexIsAFolder, true},
};

// Exit statuses of the child, each a separate fault.
constexpr int kNoMount = 77;       // tmpfs cannot be mounted here: the case is skipped
constexpr int kNoContext = 10;     // no context or no first program
constexpr int kCacheOnOff = 11;    // the cache on when it should be off, or the reverse
constexpr int kLaterProgram = 12;  // a program after the disk filled failed
constexpr int kNotSaidOnce = 13;   // not one line on standard error saying the cache is off
constexpr int kWrongCause = 14;    // the line does not give the case's cause

int runDiskCase(const DiskCase& c, const std::filesystem::path& root, const std::filesystem::path& said) {
    // What the child says on standard error, to count its lines.
    const int errors = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || ::dup2(errors, STDERR_FILENO) < 0) return kNoContext;
    ::close(errors);
    const std::filesystem::path xdg = root / "cache";
    std::filesystem::create_directories(xdg);
    ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
    ::unsetenv("MESA_SHADER_CACHE_DIR");
    ::unsetenv("MESA_GLSL_CACHE_DIR");
    ::unsetenv("MESA_SHADER_CACHE_DISABLE");
    std::optional<quillora_test::FileSizeLimit> limit;
    switch (c.disk) {
        case Disk::FileSizeLimit:
            limit.emplace(64 * 1024);
            break;
        case Disk::FolderIsAFile:
            std::ofstream(xdg / "quillora") << "not a folder";
            break;
        case Disk::ProbeRefused: {
            const std::filesystem::path folder = xdg / "quillora" / "mesa_shader_cache";
            std::filesystem::create_directories(folder);
            const int index = ::open((folder / "index").c_str(), O_RDWR | O_CREAT, 0600);
            if (index < 0 || ::posix_fallocate(index, 0, 8 + (off_t{1} << 16) * 20) != 0) return kNoContext;
            ::close(index);
            limit.emplace(32 * 1024);
            break;
        }
        case Disk::IndexIsAPipe:
        case Disk::IndexIsAFolder: {
            const std::filesystem::path folder = xdg / "quillora" / "mesa_shader_cache";
            std::filesystem::create_directories(folder);
            if (c.disk == Disk::IndexIsAPipe ? ::mkfifo((folder / "index").c_str(), 0600) != 0
                                             : !std::filesystem::create_directories(folder / "index" / "inside"))
                return kNoContext;
            break;
        }
        case Disk::FullTmpfs:
        case Disk::TmpfsFilledLater:
        case Disk::SmallTmpfs: {
            // In a mount namespace of the child's own, so that nothing is left mounted (inside a
            // user namespace of its own where the tests run as a plain user).
            const char* size = c.disk == Disk::FullTmpfs ? "size=512k" : c.disk == Disk::SmallTmpfs ? "size=4m" : "size=16m";
            if (!test_support::takeOwnNamespaces(CLONE_NEWNS) ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", xdg.c_str(), "tmpfs", 0, size) != 0)
                return kNoMount;
            if (c.disk == Disk::FullTmpfs) fillTheDisk(xdg);
            break;
        }
    }
    const auto context = platform::GLContext::create();
    if (context == nullptr || !context->makeCurrent() || !drawWithNewProgram(0)) return kNoContext;
    if (platform::GLContext::diskProgramCacheEnabled() != c.cacheStaysOn) return kCacheOnOff;
    if (c.disk == Disk::TmpfsFilledLater) {
        // Mesa writes its index through a mapping, and new entries beside it.
        fillTheDisk(xdg);
        for (int seed = 1; seed <= 40; ++seed)
            if (!drawWithNewProgram(seed)) return kLaterProgram;
    }
    std::fflush(stderr);
    std::ifstream text(said);
    int sayingOff = 0;
    bool causeSaid = c.cause == nullptr;
    for (std::string line; std::getline(text, line);) {
        if (line.find("compiled programs are not kept on disk") == std::string::npos) continue;
        ++sayingOff;
        causeSaid = causeSaid || line.find(c.cause) != std::string::npos;
    }
    if (c.cacheStaysOn ? sayingOff != 0 : sayingOff != 1) return kNotSaidOnce;
    if (!causeSaid) return kWrongCause;
    if (c.disk == Disk::IndexIsAPipe || c.disk == Disk::IndexIsAFolder) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(xdg / "quillora" / "mesa_shader_cache" / "index", error))
            return kCacheOnOff;
    }
    return 0;
}

// Waits for the child for up to two minutes; one still running then (blocked) is killed. Whether it
// ended of itself.
bool endsWithin(pid_t child, int& status) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended != 0) return ended == child;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

class ProgramCacheDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(ProgramCacheDisk, NoStateOfTheDiskEndsTheProcess) {
    const DiskCase& c = GetParam();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quillora-cache-disk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    const std::filesystem::path said = root / "stderr.txt";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(runDiskCase(c, root, said));
    int status = 0;
    const bool ended = endsWithin(child, status);
    std::ifstream text(said);
    const std::string stderrText((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    ASSERT_TRUE(ended) << "the start did not end (blocked); said: " << stderrText;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "tmpfs cannot be mounted here";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                   << "; said: " << stderrText;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "said: " << stderrText;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCacheDisk, ::testing::ValuesIn(kDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a user's disk does to the cache's entries, a quarter of them: cut short, emptied, garbled,
// or something that is no file in an entry's place (a pipe, whose open would hold the drawing
// thread for ever; a folder; a link to a device).
enum class Damage { CutShort, Emptied, Garbled, GarbledHeader, Folder, NamedPipe, LinkToDevice };
constexpr Damage kDamages[] = {Damage::CutShort, Damage::Emptied,   Damage::Garbled,     Damage::GarbledHeader,
                               Damage::Folder,   Damage::NamedPipe, Damage::LinkToDevice};

void damage(const std::filesystem::path& entry, Damage how) {
    std::error_code error;
    const auto size = std::filesystem::file_size(entry, error);
    switch (how) {
        case Damage::CutShort:
            std::filesystem::resize_file(entry, size / 2, error);
            return;
        case Damage::Emptied:
            std::filesystem::resize_file(entry, 0, error);
            return;
        case Damage::Garbled:
        case Damage::GarbledHeader: {
            // Bytes written over in its middle (the compressed program), or in the driver's name.
            std::fstream file(entry, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(how == Damage::Garbled ? static_cast<std::streamoff>(size * 2 / 3) : 3);
            file.write("\x5a\xa5\x5a\xa5", 4);
            return;
        }
        case Damage::Folder:
            std::filesystem::remove(entry, error);
            std::filesystem::create_directory(entry, error);
            std::ofstream(entry / "inside") << "x";
            return;
        case Damage::NamedPipe:
            std::filesystem::remove(entry, error);
            ::mkfifo(entry.c_str(), 0600);
            return;
        case Damage::LinkToDevice:
            std::filesystem::remove(entry, error);
            std::filesystem::create_symlink("/dev/null", entry, error);
            return;
    }
}

constexpr int kPrograms = 16;

// A start of the application on the cache in `xdg`: it draws the same programs each time, so the
// driver writes each entry it does not find. Its standard error goes to `said`.
[[noreturn]] void startOnTheCache(const std::filesystem::path& xdg, const std::filesystem::path& said) {
    const int errors = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || ::dup2(errors, STDERR_FILENO) < 0) ::_exit(kNoContext);
    ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
    ::unsetenv("MESA_SHADER_CACHE_DIR");
    ::unsetenv("MESA_GLSL_CACHE_DIR");
    ::unsetenv("MESA_SHADER_CACHE_DISABLE");
    {
        const auto context = platform::GLContext::create();
        if (context == nullptr || !context->makeCurrent()) ::_exit(kNoContext);
        for (int seed = 0; seed < kPrograms; ++seed)
            if (!drawWithNewProgram(seed)) ::_exit(kNoContext);
        platform::GLContext::clearCurrent();
    }
    // The driver writes what it still has queued for the cache.
    platform::GLContext::endDisplays();
    std::fflush(stderr);
    ::_exit(0);
}

// Runs a start in a child; what it said, or why it failed. A start that does not end within the
// limit (a read that blocks) is killed and fails.
std::optional<std::string> runStart(const std::filesystem::path& xdg, const std::filesystem::path& said,
                                    std::string& failure) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) startOnTheCache(xdg, said);
    int status = 0;
    const bool ended = endsWithin(child, status);
    std::ifstream text(said);
    std::string saidText((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    if (!ended) {
        failure = "the start did not end (blocked); said: " + saidText;
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = "the start failed (status " + std::to_string(status) + "); said: " + saidText;
        return std::nullopt;
    }
    return saidText;
}

// The entries of the cache, by path, in order.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (const auto& sub : std::filesystem::directory_iterator(folder, error))
        if (sub.path().filename().string().size() == 2 && sub.is_directory())
            for (const auto& item : std::filesystem::directory_iterator(sub.path(), error))
                if (item.path().filename().string().size() == 38) entries.push_back(item.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<std::string> bytesOf(const std::filesystem::path& entry) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(entry, error))) return std::nullopt;
    std::ifstream in(entry, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool holds(const std::optional<std::string>& bytes) {
    return bytes && platform::programCacheEntryHolds(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
}

int linesSaying(const std::string& said, const std::string& what) {
    int lines = 0;
    for (std::size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++lines;
    return lines;
}

TEST(ProgramCacheDamage, AQuarterOfTheEntriesDamagedIsMadeAgainOnceAndSaidOnce) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quillora-cache-damage-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root / "cache");
    const std::filesystem::path xdg = root / "cache";
    const std::filesystem::path folder = xdg / "quillora" / "mesa_shader_cache";
    const std::filesystem::path markers = xdg / "quillora" / platform::kWarmLooksFolderName;
    std::string failure;
    const std::optional<std::string> first = runStart(xdg, root / "first.txt", failure);
    ASSERT_TRUE(first) << failure;
    const std::vector<std::filesystem::path> entries = entriesOf(folder);
    ASSERT_GE(entries.size(), 2u * std::size(kDamages)) << "too few entries to damage";
    for (const auto& entry : entries) EXPECT_TRUE(holds(bytesOf(entry))) << entry << " as the driver wrote it";
    // A mark of a warm look, which goes with the damage.
    std::filesystem::create_directories(markers / "key");
    std::ofstream(markers / "key" / "Cartoon") << "0123456789abcdef\n";

    std::vector<std::filesystem::path> damaged;
    for (std::size_t i = 0; i < entries.size(); i += 4) {
        damage(entries[i], kDamages[damaged.size() % std::size(kDamages)]);
        damaged.push_back(entries[i]);
    }
    // A pipe where the driver writes an entry before it is moved into place, which would hold its
    // writer for ever (and the end of the process with it).
    ASSERT_EQ(::mkfifo((damaged.front().string() + ".tmp").c_str(), 0600), 0);
    const std::optional<std::string> second = runStart(xdg, root / "second.txt", failure);
    ASSERT_TRUE(second) << failure;
    EXPECT_EQ(linesSaying(*second, "were damaged"), 1) << *second;
    EXPECT_NE(second->find(std::to_string(damaged.size()) + " of the " + std::to_string(entries.size())),
              std::string::npos)
        << *second;
    for (const auto& entry : damaged) EXPECT_TRUE(holds(bytesOf(entry))) << entry << " not made again";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(damaged.front().string() + ".tmp")));
    EXPECT_FALSE(std::filesystem::exists(markers)) << "the looks' marks outlived the damage";

    // Made again once: the next start finds every entry whole, says nothing and changes none.
    std::vector<std::optional<std::string>> afterSecond;
    for (const auto& entry : entries) afterSecond.push_back(bytesOf(entry));
    const std::optional<std::string> third = runStart(xdg, root / "third.txt", failure);
    ASSERT_TRUE(third) << failure;
    EXPECT_EQ(linesSaying(*third, "damaged"), 0) << *third;
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(bytesOf(entries[i]), afterSecond[i]) << entries[i] << " changed at the third start";
    std::filesystem::remove_all(root, ec);
}

// An entry damaged in any one place is found and removed; the whole ones are kept.
TEST(ProgramCacheDamage, AnEntryDamagedAnywhereIsFound) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quillora-cache-entry-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root / "cache");
    std::string failure;
    ASSERT_TRUE(runStart(root / "cache", root / "said.txt", failure)) << failure;
    const std::filesystem::path folder = root / "cache" / "quillora" / "mesa_shader_cache";
    const std::vector<std::filesystem::path> entries = entriesOf(folder);
    ASSERT_GE(entries.size(), 3u);
    const std::filesystem::path& entry = entries[entries.size() / 2];
    const std::optional<std::string> whole = bytesOf(entry);
    ASSERT_TRUE(holds(whole));
    EXPECT_EQ(platform::removeDamagedProgramCacheEntries(folder).damaged, 0);
    struct Change {
        const char* name;
        std::size_t at;
        int by;  // the byte there changed by this; -1: cut there; -2: one byte more
    };
    const std::size_t size = whole->size();
    const Change changes[] = {
        {"TheVersion", 0, 1},          {"TheDriversName", 2, 1},          {"TheLastByte", size - 1, 1},
        {"TheMiddle", size / 2, 0x40}, {"CutAtItsLastByte", size - 1, -1}, {"CutInItsHeader", 5, -1},
        {"OneByteMore", size, -2},
    };
    for (const Change& c : changes) {
        std::string bytes = *whole;
        if (c.by == -1) bytes.resize(c.at);
        else if (c.by == -2) bytes.push_back('\0');
        else bytes[c.at] = static_cast<char>(bytes[c.at] ^ c.by);
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << bytes;
        const platform::ProgramCacheCheck check = platform::removeDamagedProgramCacheEntries(folder);
        EXPECT_EQ(check.damaged, 1) << c.name;
        EXPECT_EQ(check.entries, static_cast<int>(entries.size())) << c.name;
        EXPECT_FALSE(std::filesystem::exists(entry)) << c.name;
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << *whole;
    }
    EXPECT_EQ(platform::removeDamagedProgramCacheEntries(folder).damaged, 0);
    EXPECT_EQ(entriesOf(folder), entries);
    std::filesystem::remove_all(root, ec);
}


bool later(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Returns once the file system's clock has passed the times of every entry in `folder`, so that a
// check made then may remember them all.
void waitForTheClockPastEntries(const std::filesystem::path& folder) {
    timespec newest{};
    for (const auto& entry : entriesOf(folder)) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
        for (const timespec& time : {st.st_ctim, st.st_mtim})
            if (later(time, newest)) newest = time;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::filesystem::path stamp = folder / "clock";
    std::error_code error;
    for (;;) {
        std::ofstream(stamp) << "x";
        struct stat st {};
        ASSERT_EQ(::lstat(stamp.c_str(), &st), 0);
        std::filesystem::remove(stamp, error);
        if (later(st.st_ctim, newest)) return;
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the file system's clock stands still";
        std::this_thread::yield();
    }
}

// A folder of entries as the driver wrote them, copied from `from` (fresh files: new inodes and
// times), once the file system's clock has passed the copies' times.
void copyEntries(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::remove_all(to, error);
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    waitForTheClockPastEntries(to);
}

// Entries the driver wrote at one start, made once for the cases below (removed when the process
// ends).
const std::filesystem::path& driversEntries() {
    static const struct Written {
        std::filesystem::path root;
        std::filesystem::path folder;
        Written() {
            root = std::filesystem::temp_directory_path() / ("quillora-cache-written-" + std::to_string(::getpid()));
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
            std::filesystem::create_directories(root / "cache");
            std::string failure;
            if (!runStart(root / "cache", root / "said.txt", failure)) return;
            folder = root / "cache" / "quillora" / "mesa_shader_cache";
            std::filesystem::remove(folder / platform::kCheckedProgramsRecordName, ec);
        }
        ~Written() {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
    } written;
    return written.folder;
}

struct RootRemoved {
    std::filesystem::path root;
    ~RootRemoved() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// What changes between two checks, and what the second one finds.
enum class Between { Nothing, GarbledInPlace, GarbledTimesKept, RenamedOver, CutShort, Added, Removed,
                     RecordGarbled, RecordCutShort, RecordForeign, RecordAFolder, RecordLeftHalfWritten };

struct RecordCase {
    const char* name;
    Between between;
    bool everyEntryRead;  // the second check reads every entry again (else only the changed one, if any)
    int read;             // else: the entries it reads
    int damaged;          // the entries it removes
};

const RecordCase kRecordCases[] = {
    {"NothingChangedReadsNothing", Between::Nothing, false, 0, 0},
    {"AnEntryGarbledInPlaceIsRead", Between::GarbledInPlace, false, 1, 1},
    {"AnEntryGarbledWithItsTimesPutBackIsRead", Between::GarbledTimesKept, false, 1, 1},
    {"AnEntryRenamedOverIsRead", Between::RenamedOver, false, 1, 0},
    {"AnEntryCutShortIsRead", Between::CutShort, false, 1, 1},
    {"ANewEntryIsRead", Between::Added, false, 1, 0},
    {"AnEntryGoneIsForgotten", Between::Removed, false, 0, 0},
    {"AGarbledRecordReadsEveryEntry", Between::RecordGarbled, true, 0, 0},
    {"ARecordCutShortReadsEveryEntry", Between::RecordCutShort, true, 0, 0},
    {"AnotherProgramsFileReadsEveryEntry", Between::RecordForeign, true, 0, 0},
    {"AFolderInTheRecordsPlaceReadsEveryEntry", Between::RecordAFolder, true, 0, 0},
    // A check that ended while it wrote its record: what it left goes, the record stands.
    {"ARecordLeftHalfWrittenGoes", Between::RecordLeftHalfWritten, false, 0, 0},
};

class ProgramCacheRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ProgramCacheRecord, OnlyWhatChangedSinceTheLastCheckIsRead) {
    const RecordCase& c = GetParam();
    ASSERT_FALSE(driversEntries().empty()) << "no start wrote entries";
    const RootRemoved root{std::filesystem::temp_directory_path() / ("quillora-cache-record-" + std::to_string(::getpid()))};
    const std::filesystem::path folder = root.root / "mesa_shader_cache";
    const std::filesystem::path record = folder / platform::kCheckedProgramsRecordName;
    copyEntries(driversEntries(), folder);
    std::vector<std::filesystem::path> entries = entriesOf(folder);
    ASSERT_GE(entries.size(), 4u);
    const std::filesystem::path& entry = entries[entries.size() / 2];
    // An entry of the second start's own, kept aside to be added.
    std::error_code ec;
    const std::filesystem::path aside = root.root / "aside";
    const std::filesystem::path added = entries.back();
    std::filesystem::rename(added, aside, ec);
    ASSERT_FALSE(ec);
    entries.pop_back();

    const platform::ProgramCacheCheck first = platform::removeDamagedProgramCacheEntries(folder, record);
    EXPECT_EQ(first.read, static_cast<int>(entries.size()));
    EXPECT_EQ(first.damaged, 0);
    ASSERT_TRUE(std::filesystem::is_regular_file(record)) << "nothing remembered";

    const std::optional<std::string> whole = bytesOf(entry);
    ASSERT_TRUE(holds(whole));
    struct stat was {};
    ASSERT_EQ(::lstat(entry.c_str(), &was), 0);
    const auto garble = [&] {
        std::string bytes = *whole;
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
        std::ofstream(entry, std::ios::binary | std::ios::in | std::ios::out) << bytes;
    };
    std::string recordBytes = *bytesOf(record);
    int expectedEntries = static_cast<int>(entries.size());
    switch (c.between) {
        case Between::Nothing:
            break;
        case Between::GarbledInPlace:
            garble();
            break;
        case Between::GarbledTimesKept: {
            garble();
            const timespec times[2] = {was.st_atim, was.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
            break;
        }
        case Between::RenamedOver: {
            const std::filesystem::path other = entry.string() + ".tmp";
            std::ofstream(other, std::ios::binary) << *whole;
            std::filesystem::rename(other, entry);
            break;
        }
        case Between::CutShort:
            std::filesystem::resize_file(entry, whole->size() - 1);
            break;
        case Between::Added:
            std::filesystem::rename(aside, added);
            ++expectedEntries;
            break;
        case Between::Removed:
            std::filesystem::remove(entry);
            --expectedEntries;
            break;
        case Between::RecordGarbled:
            recordBytes[recordBytes.size() / 2] = static_cast<char>(recordBytes[recordBytes.size() / 2] ^ 0x01);
            std::ofstream(record, std::ios::binary | std::ios::trunc) << recordBytes;
            break;
        case Between::RecordCutShort:
            std::ofstream(record, std::ios::binary | std::ios::trunc) << recordBytes.substr(0, recordBytes.size() - 2);
            break;
        case Between::RecordForeign:
            std::ofstream(record, std::ios::binary | std::ios::trunc) << "[Desktop Entry]\nName=notes\n";
            break;
        case Between::RecordAFolder:
            std::filesystem::remove(record);
            std::filesystem::create_directories(record / "inside");
            break;
        case Between::RecordLeftHalfWritten:
            std::ofstream(record.string() + ".new", std::ios::binary) << recordBytes.substr(0, recordBytes.size() / 2);
            break;
    }
    ASSERT_EQ(static_cast<int>(entriesOf(folder).size()), expectedEntries) << "the change was not made";
    // The change made in an earlier tick than the check's (one made in the same tick is the case
    // below).
    waitForTheClockPastEntries(folder);
    const platform::ProgramCacheCheck second = platform::removeDamagedProgramCacheEntries(folder, record);
    EXPECT_EQ(second.entries, expectedEntries);
    EXPECT_EQ(second.read, c.everyEntryRead ? expectedEntries : c.read);
    EXPECT_EQ(second.damaged, c.damaged);
    if (c.damaged > 0) {
        EXPECT_FALSE(std::filesystem::exists(entry));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(record));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(record.string() + ".new")));
    // What the second check found whole it remembers: a third reads nothing.
    const platform::ProgramCacheCheck third = platform::removeDamagedProgramCacheEntries(folder, record);
    EXPECT_EQ(third.read, 0);
    EXPECT_EQ(third.damaged, 0);
    EXPECT_EQ(third.entries, expectedEntries - c.damaged);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCacheRecord, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A start remembers the entries it checked where the next start looks: that start reads none of
// those again, and says nothing.
TEST(ProgramCacheRecord, AStartRemembersWhatItChecked) {
    ASSERT_FALSE(driversEntries().empty()) << "no start wrote entries";
    const RootRemoved root{std::filesystem::temp_directory_path() / ("quillora-cache-starts-" + std::to_string(::getpid()))};
    const std::filesystem::path xdg = root.root / "cache";
    const std::filesystem::path folder = xdg / "quillora" / "mesa_shader_cache";
    copyEntries(driversEntries(), folder);
    std::string failure;
    const std::optional<std::string> said = runStart(xdg, root.root / "said.txt", failure);
    ASSERT_TRUE(said) << failure;
    EXPECT_EQ(linesSaying(*said, "damaged"), 0) << *said;
    const std::filesystem::path record = folder / platform::kCheckedProgramsRecordName;
    ASSERT_TRUE(std::filesystem::is_regular_file(record)) << "the start remembered nothing";
    waitForTheClockPastEntries(folder);
    const platform::ProgramCacheCheck next = platform::removeDamagedProgramCacheEntries(folder, record);
    EXPECT_EQ(next.damaged, 0);
    // What the start's driver wrote itself (none: the programs were there) may be read.
    EXPECT_EQ(next.read, next.entries - static_cast<int>(entriesOf(driversEntries()).size()));
    EXPECT_FALSE(std::filesystem::exists(folder / (std::string(platform::kCheckedProgramsRecordName) + ".new")));
}

// An entry written in the tick the check began in is never remembered: a change made in that tick
// could leave its size and times as they were.
TEST(ProgramCacheRecordTimes, AnEntryWrittenAsTheCheckBeginsIsReadAgain) {
    ASSERT_FALSE(driversEntries().empty()) << "no start wrote entries";
    const RootRemoved root{std::filesystem::temp_directory_path() / ("quillora-cache-fresh-" + std::to_string(::getpid()))};
    const std::filesystem::path folder = root.root / "mesa_shader_cache";
    const std::filesystem::path record = folder / platform::kCheckedProgramsRecordName;
    copyEntries(driversEntries(), folder);
    const std::vector<std::filesystem::path> entries = entriesOf(folder);
    // Its times set ahead of the clock: as if written in the very tick the check began in.
    timespec ahead[2];
    ::clock_gettime(CLOCK_REALTIME, &ahead[0]);
    ahead[0].tv_sec += 3600;
    ahead[1] = ahead[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, entries.front().c_str(), ahead, 0), 0);
    EXPECT_EQ(platform::removeDamagedProgramCacheEntries(folder, record).read, static_cast<int>(entries.size()));
    EXPECT_EQ(platform::removeDamagedProgramCacheEntries(folder, record).read, 1);
}

// A sub-folder that is a link is no folder of the cache's: what it points at is never walked, so
// nothing outside the cache is removed, whatever it holds.
TEST(ProgramCacheDamage, ALinkedSubFolderIsNotWalked) {
    const RootRemoved root{std::filesystem::temp_directory_path() / ("quillora-cache-linked-" + std::to_string(::getpid()))};
    const std::filesystem::path folder = root.root / "mesa_shader_cache";
    const std::filesystem::path outside = root.root / "outside";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(outside);
    // Named as an entry and damaged (not the driver's bytes), outside the cache.
    const std::filesystem::path file = outside / "0123456789abcdef0123456789abcdef012345";
    std::ofstream(file) << "a user's notes, not a program";
    std::filesystem::create_directory_symlink(outside, folder / "ab");
    for (const bool remembering : {false, true}) {
        const platform::ProgramCacheCheck check = platform::removeDamagedProgramCacheEntries(
            folder, remembering ? folder / platform::kCheckedProgramsRecordName : std::filesystem::path());
        EXPECT_EQ(check.damaged, 0) << remembering;
        EXPECT_TRUE(std::filesystem::exists(file)) << "a file outside the cache was removed";
    }
}

// The cache's folder itself as a link (a user keeping the cache on another disk): the folder it
// leads to is checked where it is the user's, and one of another owner's is left as it is.
TEST(ProgramCacheDamage, ACacheFolderThatIsALinkIsCheckedWhereItLeadsToTheUsersFolder) {
    for (const bool othersFolder : {false, true}) {
        if (othersFolder && ::geteuid() != 0) continue;  // only root makes a folder of another owner's
        const RootRemoved root{std::filesystem::temp_directory_path() /
                               ("quillora-cache-link-" + std::to_string(::getpid()))};
        const std::filesystem::path elsewhere = root.root / "elsewhere";
        const std::filesystem::path folder = root.root / "mesa_shader_cache";
        std::filesystem::create_directories(elsewhere / "ab");
        const std::filesystem::path damaged = elsewhere / "ab" / "0123456789abcdef0123456789abcdef012345";
        std::ofstream(damaged) << "cut short";
        std::filesystem::create_directory_symlink(elsewhere, folder);
        if (othersFolder) {
            ASSERT_EQ(::chown(elsewhere.c_str(), 65534, 65534), 0);
        }
        const platform::ProgramCacheCheck check =
            platform::removeDamagedProgramCacheEntries(folder, folder / platform::kCheckedProgramsRecordName);
        EXPECT_EQ(check.damaged, othersFolder ? 0 : 1) << othersFolder;
        EXPECT_EQ(std::filesystem::exists(damaged), othersFolder) << othersFolder;
    }
}

struct LinkedCase {
    const char* name;
    int leadsTo;  // 0: a folder of the user's, 1: a file that is no folder, 2: a folder of another owner's
    bool kept;    // the cache on, and checked
};

const LinkedCase kLinkedCases[] = {
    {"ToAFolderOfTheUsersIsCheckedAndKept", 0, true},
    {"ToWhatIsNoFolderTurnsTheCacheOffAndIsSaid", 1, false},
    {"ToAFolderOfAnotherOwnersTurnsTheCacheOffAndIsSaid", 2, false},
};

class LinkedCacheFolder : public ::testing::TestWithParam<LinkedCase> {};

// The application's own cache folder with its driver's folder a link: checked as the cache where
// it leads to a folder of the user's; otherwise the cache is off for the process, and said.
TEST_P(LinkedCacheFolder, IsCheckedOrSaid) {
    const LinkedCase& c = GetParam();
    if (c.leadsTo == 2 && ::geteuid() != 0) GTEST_SKIP() << "only root makes a folder of another owner's";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quillora-cache-linked-folder-" + std::to_string(::getpid()));
    EXPECT_EXIT(
        {
            const std::filesystem::path elsewhere = root / "elsewhere";
            std::filesystem::create_directories(root / "xdg" / "quillora");
            std::filesystem::create_directories(elsewhere / "ab");
            const std::filesystem::path damaged = elsewhere / "ab" / "0123456789abcdef0123456789abcdef012345";
            std::ofstream(damaged) << "cut short";
            if (c.leadsTo == 2 && ::chown(elsewhere.c_str(), 65534, 65534) != 0) std::_Exit(3);
            const std::filesystem::path target = c.leadsTo == 1 ? std::filesystem::path("/dev/null") : elsewhere;
            std::filesystem::create_directory_symlink(target, root / "xdg" / "quillora" / "mesa_shader_cache");
            ::setenv("XDG_CACHE_HOME", (root / "xdg").c_str(), 1);
            ::unsetenv("MESA_SHADER_CACHE_DIR");
            ::unsetenv("MESA_GLSL_CACHE_DIR");
            ::unsetenv("MESA_SHADER_CACHE_DISABLE");
            const bool on = platform::GLContext::diskProgramCacheEnabled();
            const bool checked = !std::filesystem::exists(damaged);
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
            std::_Exit(on == c.kept && checked == c.kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), c.kept ? "" : "not kept on disk .*mesa_shader_cache is a link to what is not a folder of this user's");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkedCacheFolder, ::testing::ValuesIn(kLinkedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The probes of the cache's room an older build left in the folder when it ended while probing go
// at the check; what only looks like one stays.
TEST(ProgramCacheDamage, ProbesLeftByAnOlderBuildAreRemoved) {
    const RootRemoved root{std::filesystem::temp_directory_path() / ("quillora-cache-probes-" + std::to_string(::getpid()))};
    const std::filesystem::path folder = root.root / "mesa_shader_cache";
    std::filesystem::create_directories(folder);
    struct Left {
        const char* name;
        bool folder;
        bool removed;
    };
    const Left left[] = {
        {"probe-Ab3xZ9", false, true},
        {"probe-000000", false, true},
        {"probe-notes.txt", false, false},
        {"probe-Ab3xZ", false, false},
        {"probe-Qq7Qq7", true, false},
    };
    for (const Left& l : left) {
        if (l.folder) std::filesystem::create_directories(folder / l.name / "inside");
        else std::ofstream(folder / l.name) << std::string(64 * 1024, '\0');
    }
    platform::removeDamagedProgramCacheEntries(folder);
    for (const Left& l : left)
        EXPECT_EQ(std::filesystem::exists(folder / l.name), !l.removed) << l.name;
}

// Makes every open of an unnamed file fail as on a file system that has none.
bool refuseUnnamedFiles() {
    constexpr unsigned kTmpfileBit = 020000000;  // __O_TMPFILE
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether the folder holds anything but the driver's index; what, said.
std::string filesLeft(const std::filesystem::path& folder) {
    std::string left;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().filename() != "index") left += " " + item.path().filename().string();
    return left;
}

// Runs `probes` probes of the cache's room in a child process on the cache in `root` (with or
// without unnamed files); with `probes` 0 it probes until it is killed, right after its first.
// Whether its probes started and it ended as asked.
bool probeInAChild(const std::filesystem::path& root, bool unnamedFiles, int probes) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(ready[0]);
        ::setenv("MESA_SHADER_CACHE_DIR", root.c_str(), 1);
        ::unsetenv("MESA_GLSL_CACHE_DIR");
        ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
        if (!unnamedFiles && !refuseUnnamedFiles()) ::_exit(2);
        if (!platform::GLContext::diskProgramCacheTakesEntries()) ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        for (int probe = 1; probes == 0 || probe < probes; ++probe) platform::GLContext::diskProgramCacheTakesEntries();
        ::_exit(0);
    }
    ::close(ready[1]);
    char said = 0;
    const bool probing = ::read(ready[0], &said, 1) == 1;
    ::close(ready[0]);
    if (probes == 0) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return probing && (probes == 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
}

// A probe of the cache's room leaves no file in the cache, and neither does a process that ends
// while it probes (a warm-up's watcher, whose process ends at any moment) where the file system
// has unnamed files; where it has none, what such an end leaves goes at the next start's check.
TEST(ProgramCacheProbe, NoProbeLeavesAFileInTheCache) {
    for (const bool unnamedFiles : {true, false}) {
        const std::string how = unnamedFiles ? "with unnamed files:" : "without unnamed files:";
        const RootRemoved root{std::filesystem::temp_directory_path() /
                               ("quillora-cache-probe-" + std::to_string(::getpid()))};
        const std::filesystem::path folder = root.root / "mesa_shader_cache";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(probeInAChild(root.root, unnamedFiles, 5)) << how;
        EXPECT_EQ(filesLeft(folder), "") << how << " a probe left files";
        for (int end = 0; end < 20; ++end) ASSERT_TRUE(probeInAChild(root.root, unnamedFiles, 0)) << how;
        if (!unnamedFiles) platform::removeDamagedProgramCacheEntries(folder);
        EXPECT_EQ(filesLeft(folder), "") << how << " ends while probing left files";
    }
}

// The processes this program starts (the warm-ups', as this executable with its environment) find
// the cache checked by the start that made it theirs and never read it again: a damaged entry put
// in after that start's check is left to the next start.
constexpr const char* kCheckedStartsEntry = "QUILLORA_TEST_ENTRY_OF_A_CHECKED_START";

// What went wrong in a start below, by its status.
constexpr const char* kCheckedStartsFailures[] = {
    "",
    "the cache was off at the start",
    "the cache was not in the application's folder",
    "the start's cache held no entries",
    "no process started",
    "the process started did not end",
    "the process started failed or checked again",
    "the entry was checked again",
};

// A start on a copy of the cache below `root`, which damages an entry after its check and starts
// `test` as a process of its own: its status, 0 or a failure's above.
int startThatStartsAProcess(const std::filesystem::path& root, const std::string& test) {
    const std::filesystem::path xdg = root / "cache";
    const std::filesystem::path folder = xdg / "quillora" / "mesa_shader_cache";
    copyEntries(driversEntries(), folder);
    ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
    ::unsetenv("MESA_SHADER_CACHE_DIR");
    ::unsetenv("MESA_GLSL_CACHE_DIR");
    // On, so that the process started (whose test environment would turn it off) has it on too.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
    // This start's check.
    if (!platform::GLContext::diskProgramCacheEnabled()) return 1;
    if (platform::GLContext::ownDiskProgramCacheFolder() != (xdg / "quillora").string()) return 2;
    const std::vector<std::filesystem::path> entries = entriesOf(folder);
    if (entries.empty()) return 3;
    std::filesystem::resize_file(entries.front(), 3);
    ::setenv(kCheckedStartsEntry, entries.front().c_str(), 1);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::optional<pid_t> child = platform::startThisExecutable({"--gtest_filter=" + test}, output);
    ::close(output);
    if (!child) return 4;
    int status = 0;
    if (!endsWithin(*child, status)) return 5;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 6;
    std::error_code error;
    return std::filesystem::file_size(entries.front(), error) == 3 ? 0 : 7;
}

TEST(ProgramCacheDamage, AProcessStartedByACheckedStartDoesNotCheckAgain) {
    if (const char* damaged = std::getenv(kCheckedStartsEntry)) {
        // The process started: its cache set up as a warm-up's is.
        const auto context = platform::GLContext::create();
        std::error_code error;
        std::_Exit(context != nullptr && std::filesystem::file_size(damaged, error) == 3 ? 0 : 1);
    }
    ASSERT_FALSE(driversEntries().empty()) << "no start wrote entries";
    const RootRemoved root{std::filesystem::temp_directory_path() /
                           ("quillora-cache-child-" + std::to_string(::getpid()))};
    const std::string test =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "." +
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The start in a child of this process, as every other case's: EGL starts once a process, with
    // the environment of its moment, and the cases after this one fork their starts from here.
    std::fflush(nullptr);
    const pid_t start = ::fork();
    ASSERT_GE(start, 0);
    if (start == 0) ::_exit(startThatStartsAProcess(root.root, test));
    int status = 0;
    ASSERT_TRUE(endsWithin(start, status)) << "the start did not end (blocked)";
    ASSERT_TRUE(WIFEXITED(status)) << "the start ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << kCheckedStartsFailures[std::min(WEXITSTATUS(status), 7)];
}

}  // namespace
