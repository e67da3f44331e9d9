// Where Mesa is told to keep its compiled programs: in the application's cache folder unless the
// user named a folder or turned the cache off; and a folder that cannot take the cache (unwritable,
// full, or filling up later) turns it off or costs only new entries, never the process. The setting
// is read once, when EGL starts, so each case runs in a child process that starts EGL after setting
// up its environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/gl/Context.h"
#include "platform/gl/GL.h"
#include "tests/support/FileSizeLimit.h"

namespace {

struct Case {
    const char* name;
    const char* userFolder;  // MESA_SHADER_CACHE_DIR before start, or none
    const char* disable;     // MESA_SHADER_CACHE_DISABLE before start, or none
    bool expectApplicationFolder;
    const char* freshCache = nullptr;  // XDG_CACHE_HOME below the test's folder, not made yet
};

const Case kCases[] = {
    {"DefaultGoesToTheApplicationFolder", nullptr, nullptr, true},
    {"DisabledCacheIsLeftOff", nullptr, "true", false},
    {"DisabledSetToFalseStillUsesTheFolder", nullptr, "false", true},
    {"UserFolderIsKept", "/tmp/quillora-user-shader-cache", nullptr, false},
    // A fresh account: the cache folder named by XDG_CACHE_HOME does not exist yet.
    {"FreshAccountMakesTheFolderWithItsParents", nullptr, nullptr, true, "home/.cache"},
};

class ShaderCacheFolder : public ::testing::TestWithParam<Case> {};

TEST_P(ShaderCacheFolder, ChosenWhenEglStarts) {
    const Case& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("quillora-cache-test-" + std::to_string(::getpid()));
    EXPECT_EXIT(
        {
            std::filesystem::create_directories(cache);
            const std::filesystem::path xdg = c.freshCache ? cache / c.freshCache : cache;
            ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
            ::unsetenv("MESA_SHADER_CACHE_DIR");
            ::unsetenv("MESA_GLSL_CACHE_DIR");
            ::unsetenv("MESA_SHADER_CACHE_DISABLE");
            if (c.userFolder) ::setenv("MESA_SHADER_CACHE_DIR", c.userFolder, 1);
            if (c.disable) ::setenv("MESA_SHADER_CACHE_DISABLE", c.disable, 1);
            const auto context = platform::GLContext::create();
            const char* folder = std::getenv("MESA_SHADER_CACHE_DIR");
            const std::string application = (xdg / "quillora").string();
            bool ok = context != nullptr;
            if (c.expectApplicationFolder) {
                ok = ok && folder != nullptr && application == folder && std::filesystem::is_directory(application);
            } else if (c.userFolder) {
                ok = ok && folder != nullptr && std::string(folder) == c.userFolder;
            } else {
                ok = ok && folder == nullptr && !std::filesystem::exists(application);
            }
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
    ProbeRefused      // an index at its full length from an earlier run, then every write past
                      // 32 KiB fails: room on the disk, but no room for an entry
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
        case Disk::FullTmpfs:
        case Disk::TmpfsFilledLater:
        case Disk::SmallTmpfs: {
            // In a mount namespace of the child's own, so that nothing is left mounted.
            const char* size = c.disk == Disk::FullTmpfs ? "size=512k" : c.disk == Disk::SmallTmpfs ? "size=4m" : "size=16m";
            if (::unshare(CLONE_NEWNS) != 0 ||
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
    return 0;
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
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::ifstream text(said);
    const std::string stderrText((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "tmpfs cannot be mounted here";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                   << "; said: " << stderrText;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "said: " << stderrText;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCacheDisk, ::testing::ValuesIn(kDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
