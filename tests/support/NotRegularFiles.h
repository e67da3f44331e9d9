// What a user's disk may hold where a file should be, made at a path for a test: a named pipe
// with no writer, a bound socket, a folder, a link to a device. And a read run on a thread of its
// own with a generous limit, so a read that blocks fails its test rather than hangs it.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <system_error>

namespace test_support {

enum class InPlace { NamedPipe, Socket, Folder, LinkToDevice, LinkToNamedPipe };

inline const char* inPlaceName(InPlace kind) {
    switch (kind) {
        case InPlace::NamedPipe: return "NamedPipe";
        case InPlace::Socket: return "Socket";
        case InPlace::Folder: return "Folder";
        case InPlace::LinkToDevice: return "LinkToDevice";
        case InPlace::LinkToNamedPipe: return "LinkToNamedPipe";
    }
    return "?";
}

// Puts `kind` at `path` (its folder made); whether it could. A socket stays bound while the
// returned descriptor is open (-1 for the others); a link to a pipe makes the pipe beside it.
inline bool makeInPlace(InPlace kind, const std::filesystem::path& path, int* socketFd) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::remove_all(path, error);
    *socketFd = -1;
    switch (kind) {
        case InPlace::NamedPipe: return ::mkfifo(path.c_str(), 0600) == 0;
        case InPlace::Folder: return std::filesystem::create_directory(path, error) && !error;
        case InPlace::LinkToDevice: return ::symlink("/dev/null", path.c_str()) == 0;
        case InPlace::LinkToNamedPipe: {
            const std::string pipe = path.string() + ".pipe";
            std::filesystem::remove(pipe, error);
            return ::mkfifo(pipe.c_str(), 0600) == 0 && ::symlink(pipe.c_str(), path.c_str()) == 0;
        }
        case InPlace::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.string().size() >= sizeof address.sun_path) return false;
            std::strcpy(address.sun_path, path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                return false;
            }
            *socketFd = fd;
            return true;
        }
    }
    return false;
}

// Runs `read` on a thread of its own; whether it returned within `limit`. A read (or write) still
// blocked then is let go by opening the pipe at `pipe` at both ends (a blocked open of either end
// returns), so the test ends either way.
inline bool returnsWithin(const std::function<void()>& read, const std::filesystem::path& pipe,
                          std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(limit) == std::future_status::ready) {
        done.get();
        return true;
    }
    // Each blocked open let go in turn, until the read has returned.
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        for (const std::string& end : {pipe.string(), pipe.string() + ".pipe"}) {
            const int reader = ::open(end.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int writer = ::open(end.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            done.wait_for(std::chrono::milliseconds(200));
            if (writer >= 0) ::close(writer);
            if (reader >= 0) ::close(reader);
        }
    }
    done.wait();
    return false;
}

// Puts `kind` at `path` and runs `read` on it (whether it read anything, `why` when not): the read
// must return within the limit, read nothing and say why. For tests, with GoogleTest's checks.
template <class Read>
void expectRefusedWithoutBlocking(InPlace kind, const std::filesystem::path& path, const Read& read) {
    int socketFd = -1;
    ASSERT_TRUE(makeInPlace(kind, path, &socketFd));
    bool readSomething = true;
    std::string why;
    EXPECT_TRUE(returnsWithin([&] { readSomething = read(path, why); }, path));
    EXPECT_FALSE(readSomething);
    EXPECT_FALSE(why.empty());
    if (socketFd >= 0) ::close(socketFd);
}

}  // namespace test_support
